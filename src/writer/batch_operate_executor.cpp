#include "writer/batch_operate_executor.h"

#include "app/log.h"
#include "db/db_helper.h"
#include "db/pg/connection.h"
#include "db/pg/copy_in.h"
#include "platform/error.h"
#include "platform/strings.h"
#include "writer/pg_pipeline.h"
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

} // namespace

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
    preparedName_.clear();

    bool plainMarkers = true;
    for (int i = 0; i < c.FieldCount(); ++i)
        plainMarkers = plainMarkers && c.GetValueExpression(i).IsBareMarker();
    transport_ = BatchTransportKind::Insert;
    if (copyAllowed_ && plainMarkers && tableTakesCopy()) {
        transport_ = BatchTransportKind::Copy;
        copySql_ = QStringLiteral("copy ") + c.GetQualifiedTableName() + QStringLiteral(" (") +
                   c.Helper().QuoteNameList(fieldNames_) + QStringLiteral(") from stdin");
    }
    Log::Global().Debug(QStringLiteral("TBatchOperateExecutor.Init BatchSize: ") + QString::number(batchSize_) +
                        QStringLiteral(", Transport: ") +
                        (transport_ == BatchTransportKind::Copy ? QStringLiteral("copy") : QStringLiteral("insert")));
}

bool BatchOperateExecutor::tableTakesCopy() const {
    // COPY feeds the column input functions directly, as an INSERT of the literal values would,
    // but skips rules, writes identity columns INSERT refuses and cannot load views.
    try {
        pg::Connection& conn = connection();
        const QString table = creator().GetQualifiedTableName();
        const pg::Result rel = conn.Exec(
            QStringLiteral("select c.relkind::text, c.relhasrules from pg_catalog.pg_class c "
                           "where c.oid = pg_catalog.to_regclass($1)"),
            pg::Params{table});
        if (rel.Rows() != 1)
            return false;
        const QString kind = rel.Value(0, 0);
        if ((kind != u"r" && kind != u"p") || rel.Value(0, 1) != u"f")
            return false;
        const QStringList special = conn.QueryColumn(
            QStringLiteral("select attname::text from pg_catalog.pg_attribute where attrelid = "
                           "pg_catalog.to_regclass($1) and attnum > 0 and not attisdropped and "
                           "(attidentity = 'a' or attgenerated <> '')"),
            pg::Params{table});
        for (const QString& name : special)
            if (IndexOfText(fieldNames_, name) >= 0)
                return false;
        return true;
    } catch (const Error& e) {
        Log::Global().Debug(QStringLiteral("TBatchOperateExecutor.Init no copy: ") + e.message());
        return false;
    }
}

void BatchOperateExecutor::sendRows(const std::vector<PendingRow>& rows) {
    if (auto& observer = batchObserver())
        observer(transport_, int(rows.size()));
    try {
        if (transport_ == BatchTransportKind::Copy)
            sendCopy(rows);
        else
            sendInsert(rows);
        rowsStored(rows.back());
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
    retryEach(rows);
}

void BatchOperateExecutor::retryEach(const std::vector<PendingRow>& rows) {
    resetFailures();
    pg::Connection& conn = connection();
    for (const PendingRow& row : rows) {
        const QString statement = literalInsert(row, nullptr);
        try {
            ExecEncoded(conn, statement, EncodedParams());
            rowsStored(row);
        } catch (const Error& e) {
            if (isConnectionLost(e))
                raiseConnectionLost(e, &row, rows.data() + rows.size());
            addFailedRow(row, statement, e.message());
        }
    }
    raiseFailures();
}

// One COPY whose rows go to the server in parts while the next are encoded, so client and server
// work at once. A failure leaves the CopyIn to abort: the server keeps none of the rows.
void BatchOperateExecutor::sendCopy(const std::vector<PendingRow>& rows) {
    pg::CopyIn copy(connection(), copySql_);
    for (const PendingRow& row : rows) {
        for (const Cell& cell : row.cells) {
            if (cell.IsNull())
                copy.AddNull();
            else
                copy.AddField(cell.text);
        }
        copy.EndRow();
    }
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
        const EncodedParams params = encodeRows(first, first + count);
        if (count == batchSize_) {
            if (preparedName_.isEmpty()) {
                const QString name = newStatementName("batch");
                conn.Prepare(name, insertSql(count));
                preparedName_ = name;
            }
            ExecPreparedEncoded(conn, preparedName_, params);
        } else {
            ExecEncoded(conn, insertSql(count), params);
        }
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

} // namespace lorvane
