#include "writer/one_by_one_executor.h"

#include "app/log.h"
#include "db/db_helper.h"
#include "db/pg/connection.h"
#include "platform/error.h"
#include "platform/strings.h"
#include "table/table_struct.h"
#include "writer/copy_chunk.h"
#include "writer/copy_rule.h"
#include "db/pg/pipeline.h"
#include "db/pg/transaction_scope.h"
#include "writer/sql_creator.h"

#include <algorithm>
#include <iterator>

namespace lorvane {

namespace {

// Rows of a failed group sent again in one round trip.
constexpr size_t kRetrySlice = 50;

} // namespace

OneByOneExecutor::OneByOneExecutor() = default;

OneByOneExecutor::~OneByOneExecutor() = default;

void OneByOneExecutor::SetQuery(pg::Connection* connection) {
    DBWriteExecutor::SetQuery(connection);
    providerName_ = connection ? connection->ProviderName.toLower() : QString();
}

void OneByOneExecutor::Init() {
    SqlCreator& c = creator();
    pg::Connection& conn = connection();
    providerName_ = conn.ProviderName.toLower();
    batchSize_ = c.Helper().GetCommitInterval();
    unicode_ = conn.Settings().UseUnicode;
    // PostgreSQL's helper uses no commit batches: the server commits every statement itself.
    statement_ = c.BuildStatement();
    try {
        template_ = c.StatementTemplateFor(c.GetTableStruct()->LoadType);
        const int n = c.FieldCount();
        std::vector<bool> present(n, false);
        for (const StatementTemplate::Part& p : template_.Parts())
            if (p.field >= 0)
                present[p.field] = true;
        std::vector<Oid> types(n, 0);
        for (int i = 0; i < n; ++i) {
            if (c.GetFieldClass(i) == FieldClass::BinaryLob)
                types[i] = 17; // bytea, sent as raw bytes
            else if (!present[i])
                types[i] = 25; // a field the statement does not use still needs a type
        }
        positionalSql_.clear();
        c.RenderPositional(positionalSql_, template_, 0);
        paramTypes_ = types;
        // Parsed once now so that a statement the table cannot take fails before any row; unnamed,
        // so nothing of it stays on the connection.
        conn.Prepare(QString(), positionalSql_, paramTypes_);
    } catch (const Error& e) {
        throw Error(statement_ + QStringLiteral("\r\n") + e.message());
    }
    if (rowAtATime_)
        batchSize_ = 1;
    startRow();
    pending_.clear();
    pending_.reserve(batchSize_);
    initBulk();
}

void OneByOneExecutor::initBulk() {
    chunkRowLimit_ = 0;
    chunk_->Clear();
    SqlCreator& c = creator();
    const QString type = c.GetTableStruct()->LoadType.toLower();
    if (!streamChunks_ || rowAtATime_ || batchSize_ < 1 || (type != u"update" && type != u"upsert"))
        return;
    const QStringList& names = fieldNames_;
    if (IndexOfText(names, c.GetTableStruct()->UpdateKey) < 0)
        return;
    if (!RowsMayGoByCopy(c, connection(), names, copyAllowed_, CopyRoute::Staged))
        return;
    chunk_->SetClientDates(c.ClientReadDateFields());
    // Each chunk fills a staging table of its own transaction, dropped with it, under a name no
    // other run meets: nothing of it outlives the chunk on the connection.
    const QString stage = uniqueName("stage");
    const SqlCreator::StagingStatements staging = c.BuildStagingStatements(stage, type == u"upsert");
    chunk_->SetOpening(pg::TransactionScope::Always, {staging.create});
    duplicateKeySql_ = staging.duplicateKeys;
    applySql_ = staging.apply;
    startChunks(staging.copy, true);
    Log::Global().Debug(QStringLiteral("TOneByOneExecutor.Init bulk chunks: ") + QString::number(chunkRowLimit_) +
                        QStringLiteral(", staging table ") + stage);
}

void OneByOneExecutor::Write(int rowIndex) {
    if (!rowAtATime_) {
        DBWriteExecutor::Write(rowIndex);
        return;
    }
    queueRow(rowIndex);
    RunBeforeFirstSend();
    std::vector<PendingRow> rows;
    rows.swap(pending_);
    const PendingRow& row = rows.front();
    resetFailures();
    std::optional<pg::PgError> failure = execRow(row);
    if (!failure) {
        rowsStored(row.rowNumber, 1);
        return;
    }
    if (isConnectionLost(*failure))
        raiseConnectionLost(*failure, &row, &row + 1, &row + 1);
    if (row.rowNumber <= 21 && !row.dateValues.isEmpty())
        Log::Global().Error(QStringLiteral("In TUniDBWriter.Write, All Date: ") + row.dateValues);
    throw Error(literalStatement(row) + QStringLiteral("\r\n") + failure->message());
}

void OneByOneExecutor::SetValue(int rowIndex, int fieldIndex, const QString& value) {
    if (rowIndex <= 20 && creator().GetFieldClass(fieldIndex) == FieldClass::Date)
        current_.dateValues += fieldNames_.value(fieldIndex) + QStringLiteral("=>\"") + Trim(value) +
                               QStringLiteral("\"    ");
    DBWriteExecutor::SetValue(rowIndex, fieldIndex, value);
}

QString OneByOneExecutor::literalStatement(const PendingRow& row) const {
    QString out;
    creator().RenderLiteral(out, template_, row.cells);
    return out;
}

void OneByOneExecutor::sendRows(const std::vector<PendingRow>& rows) {
    resetFailures();
    const PendingRow* end = rows.data() + rows.size();
    sendGroup(rows.data(), end, end);
    raiseFailures();
}

std::optional<pg::PgError> OneByOneExecutor::execRow(const PendingRow& row) {
    pg::Connection& conn = connection();
    std::vector<EncodedParams> params;
    params.push_back(encodeRows(&row, &row + 1));
    try {
        pg::TransactionScope scope(conn, pg::TransactionScope::IfInTransaction);
        std::optional<pg::PgError> failure = PgPipeline::ExecEach(conn, positionalSql_, paramTypes_, params).front();
        if (!failure)
            scope.Commit();
        return failure;
    } catch (const pg::PgError& e) {
        return e;
    }
}

void OneByOneExecutor::sendGroup(const PendingRow* first, const PendingRow* last, const PendingRow* end) {
    pg::Connection& conn = connection();
    std::vector<EncodedParams> params;
    params.reserve(size_t(last - first));
    for (const PendingRow* row = first; row != last; ++row)
        params.push_back(encodeRows(row, row + 1));
    // The group goes as one transaction; when a row of it fails nothing of it stays, and every
    // row is sent again as a transaction of its own, so each failure is reported with its row.
    std::optional<pg::PgError> groupFailure;
    try {
        pg::TransactionScope scope(conn, pg::TransactionScope::IfInTransaction);
        groupFailure = PgPipeline::ExecGroup(conn, positionalSql_, paramTypes_, params);
        if (!groupFailure)
            scope.Commit();
    } catch (const pg::PgError& e) {
        // The group could not be sent, or its answer did not come back.
        if (isConnectionLost(e))
            raiseConnectionLost(e, first, end, last);
        throw;
    }
    if (!groupFailure) {
        rowsStored((last - 1)->rowNumber, int(last - first));
        return;
    }
    Log::Global().Debug(QStringLiteral("TOneByOneExecutor.Write group \r\n") + groupFailure->message());
    if (isConnectionLost(*groupFailure))
        raiseConnectionLost(*groupFailure, first, end, last);
    // Inside a transaction block every row needs a savepoint of its own: one at a time.
    const size_t slice = conn.InTransaction() ? 1 : kRetrySlice;
    // The rows go again in slices, so that a stop is answered after a slice rather than a group.
    for (size_t at = 0; at < params.size(); at += slice) {
        if (stopRequested())
            raiseStopped(first + at, end);
        const size_t count = std::min(slice, params.size() - at);
        std::vector<std::optional<pg::PgError>> outcome;
        if (slice == 1) {
            outcome.push_back(execRow(first[at]));
        } else {
            const std::vector<EncodedParams> part(std::make_move_iterator(params.begin() + qsizetype(at)),
                                                  std::make_move_iterator(params.begin() + qsizetype(at + count)));
            outcome = PgPipeline::ExecEach(conn, positionalSql_, paramTypes_, part);
        }
        for (size_t r = 0; r < outcome.size(); ++r) {
            const PendingRow& row = first[at + r];
            if (!outcome[r]) {
                rowsStored(row.rowNumber, 1);
                continue;
            }
            // The rest of the slice had gone too, each row a transaction of its own.
            if (outcome[r]->IsConnectionLost())
                raiseConnectionLost(*outcome[r], &row, end, first + at + count);
            if (row.rowNumber <= 21 && !row.dateValues.isEmpty())
                Log::Global().Error(QStringLiteral("In TUniDBWriter.Write, All Date: ") + row.dateValues);
            addFailedRow(row, literalStatement(row), outcome[r]->message());
        }
    }
}

// ---- bulk chunks -----------------------------------------------------------------------------------------

QString OneByOneExecutor::chunkTrace() const { return QStringLiteral("TOneByOneExecutor.Write chunk \r\n"); }

bool OneByOneExecutor::chunkApply(pg::Connection& conn) {
    // The row path stores each row of a repeated key, and reports each that fails: only the
    // groups can do the same.
    if (conn.QueryValue(duplicateKeySql_) == u"t")
        return false;
    for (const QString& sql : applySql_)
        conn.Exec(sql);
    return true;
}

void OneByOneExecutor::resendChunk(const PendingRow* first, const PendingRow* end) {
    while (first != end) {
        if (stopRequested())
            raiseStopped(first, end);
        const PendingRow* last = first + std::min<qsizetype>(batchSize_, end - first);
        try {
            sendGroup(first, last, end);
        } catch (const pg::ConnectionLost&) {
            throw;
        } catch (const Error&) {
            holdFailures();
            throw;
        }
        holdFailures();
        first = last;
    }
}

} // namespace lorvane
