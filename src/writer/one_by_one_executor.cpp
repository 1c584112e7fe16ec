#include "writer/one_by_one_executor.h"

#include "app/log.h"
#include "db/db_helper.h"
#include "db/pg/connection.h"
#include "platform/error.h"
#include "platform/strings.h"
#include "table/table_struct.h"
#include "writer/pg_pipeline.h"
#include "writer/sql_creator.h"

namespace lorvane {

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
    preparedName_.clear();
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
        QString positional;
        c.RenderPositional(positional, template_, 0);
        const QString name = newStatementName("row");
        conn.Prepare(name, positional, types);
        preparedName_ = name;
    } catch (const Error& e) {
        throw Error(statement_ + QStringLiteral("\r\n") + e.message());
    }
    if (rowAtATime_)
        batchSize_ = 1;
    startRow();
    pending_.clear();
    pending_.reserve(batchSize_);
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
    std::vector<EncodedParams> params;
    params.push_back(encodeRows(&row, &row + 1));
    resetFailures();
    std::optional<pg::PgError> failure;
    try {
        failure = PgPipeline::ExecPreparedEach(connection(), preparedName_, params).front();
    } catch (const pg::PgError& e) {
        failure = e;
    }
    if (!failure) {
        rowsStored(row);
        return;
    }
    if (isConnectionLost(*failure))
        raiseConnectionLost(*failure, &row, &row + 1);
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
    pg::Connection& conn = connection();
    std::vector<EncodedParams> params;
    params.reserve(rows.size());
    for (const PendingRow& row : rows)
        params.push_back(encodeRows(&row, &row + 1));
    const PendingRow* end = rows.data() + rows.size();
    // The group goes as one transaction; when a row of it fails nothing of it stays, and every
    // row is sent again as a transaction of its own, so each failure is reported with its row.
    std::optional<pg::PgError> groupFailure;
    try {
        groupFailure = PgPipeline::ExecPreparedGroup(conn, preparedName_, params);
    } catch (const pg::PgError& e) {
        // The group could not be sent.
        resetFailures();
        if (isConnectionLost(e))
            raiseConnectionLost(e, rows.data(), end);
        throw;
    }
    resetFailures();
    if (!groupFailure) {
        rowsStored(rows.back());
        return;
    }
    Log::Global().Debug(QStringLiteral("TOneByOneExecutor.Write group \r\n") + groupFailure->message());
    if (isConnectionLost(*groupFailure))
        raiseConnectionLost(*groupFailure, rows.data(), end);
    const auto outcome = PgPipeline::ExecPreparedEach(conn, preparedName_, params);
    for (size_t r = 0; r < rows.size(); ++r) {
        const PendingRow& row = rows[r];
        if (!outcome[r]) {
            rowsStored(row);
            continue;
        }
        if (outcome[r]->IsConnectionLost())
            raiseConnectionLost(*outcome[r], &row, end);
        if (row.rowNumber <= 21 && !row.dateValues.isEmpty())
            Log::Global().Error(QStringLiteral("In TUniDBWriter.Write, All Date: ") + row.dateValues);
        addFailedRow(row, literalStatement(row), outcome[r]->message());
    }
    raiseFailures();
}

} // namespace lorvane
