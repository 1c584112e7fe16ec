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

std::function<void(BatchTransportKind, int)>& batchObserver() {
    static std::function<void(BatchTransportKind, int)> observer;
    return observer;
}

// A stream's bytes leave in parts of this size while the next rows are converted.
constexpr qsizetype kStreamPart = 64 * 1024;

int& chunkRowsSetting() {
    static int rows = [] {
        bool ok = false;
        const int n = qEnvironmentVariableIntValue("LORVANE_COPY_CHUNK_ROWS", &ok);
        return ok && n >= 0 ? n : BatchOperateExecutor::kChunkRows;
    }();
    return rows;
}

} // namespace

BatchOperateExecutor::BatchOperateExecutor() : chunk_(std::make_unique<CopyChunk>()) {}

BatchOperateExecutor::~BatchOperateExecutor() = default;

qsizetype BatchOperateExecutor::ChunkBytes() const { return chunk_->Size(); }

void BatchOperateExecutor::SetChunkRows(int rows) { chunkRowsSetting() = rows > 0 ? rows : kChunkRows; }

int BatchOperateExecutor::ChunkRowLimit(int batchSize) {
    if (chunkRowsSetting() <= 0)
        return 0;
    // Whole batches: a chunk sent again goes as the very batches the rows would have made.
    return std::max(1, (chunkRowsSetting() + batchSize - 1) / batchSize) * batchSize;
}

void BatchOperateExecutor::SetBatchObserver(std::function<void(BatchTransportKind, int)> observer) {
    batchObserver() = std::move(observer);
}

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
        weight += fc == FieldClass::Date ? 2 : IsLargeObjectClass(fc) ? 5 : 1;
    }
    batchSize_ = BatchSizeForWeight(weight);
    literalPrefix_ = c.InsertHead();
    startRow();
    pending_.clear();
    pending_.reserve(batchSize_);
    const int fields = std::max(1, c.FieldCount());
    rowsPerStatement_ = std::max(1, std::min(batchSize_, kMaxParams / fields));

    transport_ = BatchTransportKind::Insert;
    if (RowsMayGoByCopy(c, connection(), fieldNames_, copyAllowed_, CopyRoute::Direct)) {
        transport_ = BatchTransportKind::Copy;
        copySql_ = QStringLiteral("copy ") + c.GetQualifiedTableName() + QStringLiteral(" (") +
                   c.Helper().QuoteNameList(fieldNames_) + QStringLiteral(") from stdin");
    }
    chunk_->SetClientDates(c.ClientReadDateFields());
    chunk_->Clear();
    chunkRowLimit_ = 0;
    if (transport_ == BatchTransportKind::Copy && streamChunks_ && chunkRowsSetting() > 0) {
        // Whole batches: a chunk sent again goes as the very batches the rows would have made.
        chunkRowLimit_ = ChunkRowLimit(batchSize_);
    }
    Log::Global().Debug(QStringLiteral("TBatchOperateExecutor.Init BatchSize: ") + QString::number(batchSize_) +
                        QStringLiteral(", Transport: ") +
                        (transport_ == BatchTransportKind::Copy ? QStringLiteral("copy") : QStringLiteral("insert")) +
                        (Streams() ? QStringLiteral(", Chunk: ") + QString::number(chunkRowLimit_) : QString()));
}

void BatchOperateExecutor::sendRows(const std::vector<PendingRow>& rows) {
    reportBatch(int(rows.size()));
    try {
        pg::TransactionScope scope(connection(), pg::TransactionScope::IfInTransaction);
        if (transport_ == BatchTransportKind::Copy)
            sendCopy(rows.data(), rows.data() + rows.size());
        else
            sendInsert(rows);
        scope.Commit();
        rowsStored(rows.back().rowNumber, int(rows.size()));
        return;
    } catch (const Error& e) {
        Log::Global().Debug(QStringLiteral("TBatchOperateExecutor.ExecureBatch \r\n") + e.message());
        if (isConnectionLost(e)) {
            resetFailures();
            raiseConnectionLost(e, rows.data(), rows.data() + rows.size());
        }
    }
    // A value or constraint error: the failed statement stored none of its rows, and each goes
    // again on its own to find the ones at fault.
    resetFailures();
    const PendingRow* end = rows.data() + rows.size();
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
        const QString statement = literalInsert(*row, nullptr);
        try {
            pg::TransactionScope scope(conn, pg::TransactionScope::IfInTransaction);
            ExecEncoded(conn, statement, EncodedParams());
            scope.Commit();
            rowsStored(row->rowNumber, 1);
        } catch (const Error& e) {
            if (isConnectionLost(e))
                raiseConnectionLost(e, row, end);
            addFailedRow(*row, statement, e.message());
        }
    }
}

// One COPY whose rows go to the server in parts while the next are encoded, so client and server
// work at once. A failure leaves the CopyIn to abort: the server keeps none of the rows.
void BatchOperateExecutor::sendCopy(const PendingRow* first, const PendingRow* last) {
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
    for (int at = 0; at < count; at += rowsPerStatement_) {
        const int n = std::min(rowsPerStatement_, count - at);
        statements.append(insertSql(n));
        params.push_back(encodeRows(first + at, first + at + n));
    }
    PgPipeline::ExecAllOrNothing(conn, statements, params);
}

// ---- the chunk stream ---------------------------------------------------------------------------------

void BatchOperateExecutor::Write(int rowIndex) {
    if (!Streams()) {
        DBWriteExecutor::Write(rowIndex);
        return;
    }
    lastRowIndex_ = rowIndex;
    current_.rowNumber = rowIndex + 1;
    chunk_->Append(current_, false);
    // The row's list is kept for the next row: only its values go.
    for (Cell& cell : current_.cells)
        cell = Cell();
    const int rows = chunk_->RowCount();
    if (rows % batchSize_ == 0) {
        reportBatch(batchSize_);
        // A chunk ends with a batch, as the batches would.
        if (rows >= chunkRowLimit_ || chunk_->Size() >= kChunkBytes) {
            endChunk();
            return;
        }
    }
    if (chunk_->Failed() || chunk_->Unsent() < kStreamPart)
        return;
    RunBeforeFirstSend();
    try {
        chunk_->Send(connection(), copySql_);
    } catch (const Error& e) {
        if (isConnectionLost(e))
            failChunk(e);
        // The server keeps nothing of the chunk now: its rows wait for its end and go again then.
        Log::Global().Debug(QStringLiteral("TBatchOperateExecutor.ExecureBatch \r\n") + e.message());
        chunk_->SetFailed();
    }
}

void BatchOperateExecutor::Flush() {
    if (!Streams()) {
        DBWriteExecutor::Flush();
        return;
    }
    endChunk();
}

void BatchOperateExecutor::Finish() {
    // A chunk never ended is dropped: the server keeps none of it.
    if (chunk_->RowCount() > 0)
        Log::Global().Debug(className() + QStringLiteral(".Finish, rows never flushed: ") +
                            QString::number(chunk_->RowCount()));
    chunk_->Release();
    DBWriteExecutor::Finish();
}

void BatchOperateExecutor::endChunk() {
    const int rows = chunk_->RowCount();
    if (rows == 0)
        return;
    if (rows % batchSize_ != 0)
        reportBatch(rows % batchSize_);
    RunBeforeFirstSend();
    if (chunk_->Failed()) {
        failChunk(Error(QStringLiteral("the chunk's COPY failed")));
        return;
    }
    try {
        chunk_->End(connection(), copySql_);
        chunk_->Commit();
    } catch (const Error& e) {
        failChunk(e);
        return;
    }
    rowsStored(chunk_->LastRow(), chunk_->RowCount());
    chunk_->Clear();
}

void BatchOperateExecutor::failChunk(const Error& failure) {
    chunk_->SetFailed();
    Log::Global().Debug(QStringLiteral("TBatchOperateExecutor.ExecureBatch \r\n") + failure.message());
    const std::vector<PendingRow> rows = chunk_->Rows(CellKinds(creator(), int(fieldNames_.size())));
    chunk_->Clear();
    resetFailures();
    const PendingRow* end = rows.data() + rows.size();
    if (isConnectionLost(failure))
        raiseConnectionLost(failure, rows.data(), end);
    // Batch by batch, as they would have gone without the stream; each batch's failures are
    // reported on their own.
    for (const PendingRow* first = rows.data(); first != end;) {
        if (stopRequested())
            raiseStopped(first, end);
        const PendingRow* last = first + std::min<qsizetype>(batchSize_, end - first);
        try {
            pg::TransactionScope scope(connection(), pg::TransactionScope::IfInTransaction);
            sendCopy(first, last);
            scope.Commit();
            rowsStored((last - 1)->rowNumber, int(last - first));
        } catch (const Error& e) {
            Log::Global().Debug(QStringLiteral("TBatchOperateExecutor.ExecureBatch \r\n") + e.message());
            if (isConnectionLost(e)) {
                holdFailures();
                raiseConnectionLost(e, first, end);
            }
            retryEach(first, last, end);
            holdFailures();
        }
        first = last;
    }
    raiseHeldFailures();
}

} // namespace lorvane
