/*
 * Sends pending rows to PostgreSQL in batches, choosing once in Init between COPY FROM STDIN and a
 * multi-row parameterized INSERT, and falling back to one literal INSERT per row when a batch
 * fails. Init derives the batch size from field weights, the rows per INSERT statement from the
 * parameter cap, and the COPY statement. sendRows sends one batch inside a transaction scope and,
 * on a value or constraint error, hands each of its rows to retryEach. resendChunk replays a
 * failed streamed chunk as batch-sized COPYs, again with retryEach for any batch that fails. A
 * process-wide observer sees each batch's transport and row count.
 */
#include "writer/batch_operate_executor.h"

#include "app/log.h"
#include "db/db_helper.h"
#include "db/pg/connection.h"
#include "db/pg/copy_in.h"
#include "db/pg/transaction_scope.h"
#include "platform/error.h"
#include "platform/strings.h"
#include "writer/copy_chunk.h"
#include "writer/copy_rule.h"
#include "db/pg/pipeline.h"
#include "writer/sql_creator.h"

#include <algorithm>

namespace lorvane {

namespace {

// PostgreSQL accepts at most this many parameters in one statement.
constexpr int kMaxParams = 65535;

// A function-local static, so the observer exists on first use; it is shared by every executor in
// the process, and SetBatchObserver replaces it for all of them.
std::function<void(BatchTransportKind, int)>& batchObserver() {
    static std::function<void(BatchTransportKind, int)> observer;
    return observer;
}

} // namespace

BatchOperateExecutor::BatchOperateExecutor() = default;

BatchOperateExecutor::~BatchOperateExecutor() = default;

void BatchOperateExecutor::SetBatchObserver(std::function<void(BatchTransportKind, int)> observer) {
    batchObserver() = std::move(observer);
}

// Thresholds step by 5: ten text fields and three date fields weigh 16, giving 1000 rows; two text
// fields and six large objects weigh 32, giving 500; a weight of 50 or more gives 100.
int BatchOperateExecutor::BatchSizeForWeight(int weight) {
    if (weight < 20)
        return 1000;
    if (weight < 25)
        return 800;
    if (weight < 30)
        return 600;
    if (weight < 35)
        return 500;
    if (weight < 40)
        return 400;
    if (weight < 45)
        return 300;
    if (weight < 50)
        return 200;
    return 100;
}

void BatchOperateExecutor::Init() {
    SqlCreator& c = creator();
    paramInsertSql_ = c.BuildParamInsertSql();
    int weight = 0;
    for (int i = 0; i < c.FieldCount(); ++i) {
        const FieldClass fc = c.GetFieldClass(i);
        // A date field weighs 2, a large object class 5, and any other field 1.
        weight += fc == FieldClass::Date ? 2 : IsLargeObjectClass(fc) ? 5 : 1;
    }
    batchSize_ = BatchSizeForWeight(weight);
    literalPrefix_ = c.InsertHead();
    startRow();
    pending_.clear();
    pending_.reserve(batchSize_);
    // The max keeps the division below off zero for a table with no fields.
    const int fields = std::max(1, c.FieldCount());
    // Each row binds one parameter per field, so one statement holds at most 65535 / fields rows:
    // with 200 fields that is 327 rows even when the batch size is 1000, and never fewer than 1.
    rowsPerStatement_ = std::max(1, std::min(batchSize_, kMaxParams / fields));

    transport_ = BatchTransportKind::Insert;
    // COPY only where the shared rule allows direct loading; otherwise every batch stays a
    // multi-row INSERT.
    if (RowsMayGoByCopy(c, connection(), fieldNames_, copyAllowed_, CopyRoute::Direct)) {
        transport_ = BatchTransportKind::Copy;
        copySql_ = QStringLiteral("copy ") + c.GetQualifiedTableName() + QStringLiteral(" (") +
                   c.Helper().QuoteNameList(fieldNames_) + QStringLiteral(") from stdin");
    }
    // The chunk must know which fields carry client-read dates before any row is appended to it.
    chunk_->SetClientDates(c.ClientReadDateFields());
    chunk_->Clear();
    chunkRowLimit_ = 0;
    // Streaming applies only to the COPY transport; with INSERT, streamChunks_ has no effect.
    if (transport_ == BatchTransportKind::Copy && streamChunks_)
        startChunks(copySql_, false);
    Log::Global().Debug(QStringLiteral("TBatchOperateExecutor.Init BatchSize: ") + QString::number(batchSize_) +
                        QStringLiteral(", Transport: ") +
                        (transport_ == BatchTransportKind::Copy ? QStringLiteral("copy") : QStringLiteral("insert")) +
                        (Streams() ? QStringLiteral(", Chunk: ") + QString::number(chunkRowLimit_) : QString()));
}

void BatchOperateExecutor::sendRows(const std::vector<PendingRow>& rows) {
    // Reported before sending, so a batch that then fails is counted too.
    reportBatch(int(rows.size()));
    try {
        // In IfInTransaction mode, a block that is already open gets a savepoint, so a failure
        // rolls back only this batch.
        pg::TransactionScope scope(connection(), pg::TransactionScope::IfInTransaction);
        if (transport_ == BatchTransportKind::Copy)
            sendCopy(rows.data(), rows.data() + rows.size());
        else
            sendInsert(rows);
        scope.Commit();
        // The batch's last row number and its size, since the commit stored all of it.
        rowsStored(rows.back().rowNumber, int(rows.size()));
        return;
    } catch (const Error& e) {
        Log::Global().Debug(QStringLiteral("TBatchOperateExecutor.ExecureBatch \r\n") + e.message());
        // A lost connection is passed on at once; no row of the batch is sent again.
        if (isConnectionLost(e)) {
            resetFailures();
            raiseConnectionLost(e, rows.data(), rows.data() + rows.size(), rows.data() + rows.size());
        }
    }
    // A value or constraint error: the failed statement stored none of its rows, and each goes
    // again on its own to find the ones at fault.
    resetFailures();
    const PendingRow* end = rows.data() + rows.size();
    // last and end are both the batch's end, so a stop or lost connection during the retry covers
    // the rest of the batch.
    retryEach(rows.data(), end, end);
    raiseFailures();
}

void BatchOperateExecutor::reportBatch(int rows) {
    if (auto& observer = batchObserver())
        observer(transport_, rows);
}

void BatchOperateExecutor::retryEach(const PendingRow* first, const PendingRow* last, const PendingRow* end) {
    pg::Connection& conn = connection();
    for (const PendingRow* row = first; row != last; ++row) {
        // A row alone is quick, a batch of them is not: a stop is answered between two rows.
        if (stopRequested())
            raiseStopped(row, end);
        // The literal statement, with no parameters, is also the text addFailedRow records beside
        // the server's error.
        const QString statement = literalInsert(*row, nullptr);
        try {
            pg::TransactionScope scope(conn, pg::TransactionScope::IfInTransaction);
            ExecEncoded(conn, statement, EncodedParams());
            scope.Commit();
            rowsStored(row->rowNumber, 1);
        } catch (const Error& e) {
            // row + 1 bounds the rows in flight to this one row, where sendRows passes the whole
            // batch.
            if (isConnectionLost(e))
                raiseConnectionLost(e, row, end, row + 1);
            addFailedRow(*row, statement, e.message());
        }
    }
}

// One COPY whose rows go to the server in parts while the next are encoded, so client and server
// work at once. A failure leaves the CopyIn to abort: the server keeps none of the rows.
void BatchOperateExecutor::sendCopy(const PendingRow* first, const PendingRow* last) {
    // If PutRow or Finish throws, copy leaves scope unfinished.
    pg::CopyIn copy(connection(), copySql_);
    for (const PendingRow* row = first; row != last; ++row)
        chunk_->PutRow(copy, *row);
    copy.Finish();
}

QString BatchOperateExecutor::insertSql(int rowCount) const {
    const SqlCreator& c = creator();
    QString sql = literalPrefix_;
    const int n = c.FieldCount();
    for (int r = 0; r < rowCount; ++r) {
        if (r > 0)
            sql += u',';
        // The offset r * n makes each row's markers continue from the previous row's: with 3
        // fields, the second row starts at offset 3.
        c.RenderPositional(sql, c.InsertRowTemplate(), r * n);
    }
    return sql;
}

void BatchOperateExecutor::sendInsert(const std::vector<PendingRow>& rows) {
    pg::Connection& conn = connection();
    const int count = int(rows.size());
    const PendingRow* first = rows.data();
    if (count <= rowsPerStatement_) {
        ExecEncoded(conn, insertSql(count), encodeRows(first, first + count));
        return;
    }
    // Too many values for one statement: several statements, still one transaction.
    QStringList statements;
    std::vector<EncodedParams> params;
    // For example, 1000 rows at 327 rows per statement go as statements of 327, 327, 327 and 19
    // rows.
    for (int at = 0; at < count; at += rowsPerStatement_) {
        const int n = std::min(rowsPerStatement_, count - at);
        statements.append(insertSql(n));
        params.push_back(encodeRows(first + at, first + at + n));
    }
    // All the statements go together, so the batch still stores all of its rows or none, which the
    // per-row retry in sendRows relies on.
    PgPipeline::ExecAllOrNothing(conn, statements, params);
}

// ---- the chunk stream ---------------------------------------------------------------------------------

void BatchOperateExecutor::chunkBatch(int rows) { reportBatch(rows); }

// The same trace text sendRows logs, so a failed chunk reads like a failed batch.
QString BatchOperateExecutor::chunkTrace() const { return QStringLiteral("TBatchOperateExecutor.ExecureBatch \r\n"); }

void BatchOperateExecutor::resendChunk(const PendingRow* first, const PendingRow* end) {
    // Batch by batch, as they would have gone without the stream; each batch's failures are
    // reported on their own.
    while (first != end) {
        if (stopRequested())
            raiseStopped(first, end);
        // For example, 2300 rows with a batch size of 1000 go as 1000, 1000 and 300.
        const PendingRow* last = first + std::min<qsizetype>(batchSize_, end - first);
        try {
            pg::TransactionScope scope(connection(), pg::TransactionScope::IfInTransaction);
            sendCopy(first, last);
            scope.Commit();
            // (last - 1) is the batch's last row, stored once the scope commits.
            rowsStored((last - 1)->rowNumber, int(last - first));
        } catch (const Error& e) {
            Log::Global().Debug(chunkTrace() + e.message());
            if (isConnectionLost(e)) {
                // The failures gathered so far are held before raising, so earlier batches'
                // reports stay separate from this one.
                holdFailures();
                raiseConnectionLost(e, first, end, last);
            }
            // end, not last, so a stop during this retry also covers the later batches of the
            // chunk.
            retryEach(first, last, end);
            holdFailures();
        }
        first = last;
    }
}

} // namespace lorvane
