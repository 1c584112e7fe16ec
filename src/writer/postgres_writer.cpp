#include "writer/postgres_writer.h"

#include "app/class_registry.h"
#include "app/log.h"
#include "db/db_helper.h"
#include "db/pg/connection.h"
#include "db/pg/pg_error.h"
#include "platform/error.h"
#include "table/table_struct.h"

namespace lorvane {

// ---- DBWriter ------------------------------------------------------------------------------------------

DBWriter::DBWriter() : creator_(std::make_unique<SqlCreator>()) {}

DBWriter::~DBWriter() = default;

void DBWriter::SetTableStruct(TableStruct* structure) {
    struct_ = structure;
    creator_->SetTableStruct(structure);
}

QString DBWriter::GetLoadType() const { return struct_ ? struct_->LoadType : QString(); }

QStringList DBWriter::GetFieldNames() const { return struct_ ? struct_->FieldNames : QStringList(); }

QString DBWriter::Describe() const {
    return QStringLiteral("To Table: ") + (struct_ ? creator_->GetQualifiedTableName() : QString());
}

bool DBWriter::NeedsSourceSample() const { return struct_ && struct_->HasAutoDetectFormats(); }

void DBWriter::ReadSourceSample(const SampleRows& sampleRows) {
    if (struct_)
        struct_->ReadSourceSample(sampleRows);
}

// ---- UniDBWriter -------------------------------------------------------------------------------------

UniDBWriter::UniDBWriter() = default;

UniDBWriter::~UniDBWriter() = default;

DBWriteExecutor& UniDBWriter::executor() const {
    if (!executor_)
        throw Error(QStringLiteral("TUniDBWriter: BeforeWork has not run"));
    return *executor_;
}

void UniDBWriter::SetRun(const WriterRun& run) {
    copyAllowed_ = run.copyAllowed;
    errorLimit_ = run.errorLimit;
    streamChunks_ = run.streamChunks;
    context_ = run.context;
}

void UniDBWriter::BeforeWork() {
    rowCount_ = 0;
    lastStoredRow_ = 0;
    storedRows_ = 0;
    lastUnsureRow_ = 0;
    commitUnknown_ = false;
    executor_.reset();
    replace_.reset();
    if (GetFieldNames().isEmpty())
        throw Error(QStringLiteral("FieldNames is not init."));
    if (!connection_)
        throw Error(QStringLiteral("TUniDBWriter: no database connection"));
    // Before the table is emptied: an UPDATE without its key would change every row.
    creator_->CheckUpdateKey();
    // "Replace" empties the table only once rows are about to be stored: a run that fails before
    // (unusable field list, lost logon, unreadable source) keeps the old rows.
    clearPending_ = GetLoadType().toLower() == QStringLiteral("replace");
    // Once, before any row: a column the table lacks would refuse every row.
    checkFieldsExist();

    // Dates read on the client must come out as the server's date functions give them, which
    // depends on the session's time zone.
    creator_->SetServerTimeZone(connection_->ParameterStatus(QStringLiteral("TimeZone")));
    creator_->Prepare();
    executorKind_ = ChooseExecutorKind();
    std::unique_ptr<DBWriteExecutor> e;
    if (executorKind_ == kBatchOperateExecutor) {
        auto batch = std::make_unique<BatchOperateExecutor>();
        batch->SetStreamChunks(streamChunks_ && errorLimit_ == 0);
        e = std::move(batch);
    } else {
        auto rows = std::make_unique<OneByOneExecutor>();
        rows->SetRowAtATime(errorLimit_ > 0);
        rows->SetStreamChunks(streamChunks_ && errorLimit_ == 0);
        e = std::move(rows);
    }
    e->SetCopyAllowed(copyAllowed_);
    e->SetStatementBuilder(creator_.get());
    e->SetFieldNames(GetFieldNames());
    e->SetQuery(connection_);
    e->SetContext(context_);
    e->Init();
    if (clearPending_)
        e->SetBeforeFirstSend([this] {
            clearPending_ = false;
            // The emptying and every row commit together when the run ends well.
            replace_ = std::make_unique<pg::TransactionScope>(*connection_, pg::TransactionScope::Always);
            BeforeClearTable();
            clearTable();
            AfterClearTable();
        });
    executor_ = std::move(e);
}

void UniDBWriter::checkFieldsExist() {
    const QString table = creator_->GetQualifiedTableName();
    const QStringList columns = connection_->QueryColumn(
        QStringLiteral("select attname::text from pg_catalog.pg_attribute where attrelid = pg_catalog.to_regclass($1) "
                       "and attnum > 0 and not attisdropped"),
        pg::Params{table});
    QStringList missing;
    for (const QString& field : GetFieldNames())
        if (!columns.contains(field))
            missing << creator_->Helper().QuoteName(field);
    if (missing.isEmpty())
        return;
    if (columns.isEmpty()) {
        // No such table (or none this role may see): the server says which.
        const QString sql = QStringLiteral("select ") + creator_->Helper().QuoteNameList(GetFieldNames()) +
                            QStringLiteral(" from ") + table + QStringLiteral(" where false");
        try {
            connection_->Exec(sql);
        } catch (const Error& e) {
            throw Error(sql + QStringLiteral("\r\n") + e.message());
        }
    }
    throw Error(QStringLiteral("The table ") + table + QStringLiteral(" has no column") +
                (missing.size() > 1 ? QStringLiteral("s ") : QStringLiteral(" ")) + missing.join(QStringLiteral(", ")) +
                QStringLiteral(": nothing was written."));
}

void UniDBWriter::clearTable() {
    const QString truncateSql = creator_->GetTruncateSql();
    try {
        pg::TransactionScope attempt(*connection_, pg::TransactionScope::IfInTransaction);
        connection_->Exec(truncateSql);
        attempt.Commit();
        return;
    } catch (const Error& e) {
        Log::Global().Debug(QStringLiteral("TUniDBWriter.BeforeWork ") + truncateSql + QStringLiteral("\r\n") +
                            e.message());
    }
    const QString deleteSql = creator_->GetDeleteSql();
    try {
        connection_->Exec(deleteSql);
    } catch (const pg::PgError& e) {
        if (e.IsConnectionLost())
            throw pg::ConnectionLost(e);
        throw TargetUnusable(deleteSql + QStringLiteral("\r\n") + e.message());
    } catch (const Error& e) {
        throw TargetUnusable(deleteSql + QStringLiteral("\r\n") + e.message());
    }
}

void UniDBWriter::finishExecutor() {
    if (!executor_)
        return;
    std::unique_ptr<DBWriteExecutor> e = std::move(executor_);
    lastStoredRow_ = e->LastStoredRow();
    storedRows_ = e->StoredRows();
    lastUnsureRow_ = e->LastUnsureRow();
    e->Finish();
}

void UniDBWriter::AfterWork() {
    // A run without rows (an empty source) still empties a "Replace" table.
    if (executor_)
        executor_->RunBeforeFirstSend();
    finishExecutor();
    if (std::unique_ptr<pg::TransactionScope> replace = std::move(replace_)) {
        try {
            replace->Commit();
        } catch (const pg::PgError& e) {
            lastStoredRow_ = storedRows_ = 0;
            if (e.IsConnectionLost()) {
                // The commit may have reached the server, and only its answer been lost.
                commitUnknown_ = true;
                throw pg::ConnectionLost(e);
            }
            throw;
        }
    }
    AfterFinish();
}

bool UniDBWriter::CancelWork() {
    clearPending_ = false;
    if (executor_)
        executor_->DropBeforeFirstSend();
    finishExecutor();
    std::unique_ptr<pg::TransactionScope> replace = std::move(replace_);
    AfterFinish();
    if (!replace)
        return false;
    replace->Rollback();
    lastStoredRow_ = storedRows_ = 0;
    Log::Global().Debug(QStringLiteral("TUniDBWriter.CancelWork rolled back the emptying of ") +
                        creator_->GetQualifiedTableName());
    return true;
}

void UniDBWriter::NewRecord() { executor().NewRecord(); }

void UniDBWriter::SetValue(int fieldIndex, const QString& value) { executor().SetValue(rowCount_, fieldIndex, value); }

bool UniDBWriter::SetValueUtf8(int fieldIndex, Utf8Text value) { return executor().SetValueUtf8(fieldIndex, value); }

void UniDBWriter::Write() {
    DBWriteExecutor& e = executor();
    // The row has its index whether or not its batch went through: a later row never reuses it.
    const int index = rowCount_++;
    e.Write(index);
}

bool UniDBWriter::IsBatchMode() const {
    if (executor_)
        return executor_->HoldsPendingRows();
    return executorKind_ != kOneByOneExecutor;
}

QString UniDBWriter::GetFailedRowsText() const { return executor_ ? executor_->FailedRowsText() : QString(); }

QString UniDBWriter::GetErrorMessages() const { return executor_ ? executor_->GetErrorMessages() : QString(); }

int UniDBWriter::GetFailedRowCount() const { return executor_ ? executor_->FailedRowCount() : 0; }

QList<FailedRow> UniDBWriter::GetFailedRows() const { return executor_ ? executor_->FailedRows() : QList<FailedRow>(); }

bool UniDBWriter::NextFailure(QString* message) { return executor_ && executor_->NextFailure(message); }

void UniDBWriter::Flush() { executor().Flush(); }

int UniDBWriter::LastStoredRow() const { return executor_ ? executor_->LastStoredRow() : lastStoredRow_; }

int UniDBWriter::LastUnsureRow() const { return executor_ ? executor_->LastUnsureRow() : lastUnsureRow_; }
int UniDBWriter::StoredRows() const { return executor_ ? executor_->StoredRows() : storedRows_; }

// ---- PostgresWriter ----------------------------------------------------------------------------------

QString PostgresWriter::ChooseExecutorKind() const {
    if (creator_->HasBinaryLobFields())
        return kOneByOneExecutor;
    const QString type = GetLoadType().toLower();
    if (type == QStringLiteral("append") || type == QStringLiteral("replace"))
        return kBatchOperateExecutor;
    return kOneByOneExecutor;
}

std::unique_ptr<PostgresWriter> CreatePostgresWriter(pg::Connection* connection, TableStruct* structure) {
    auto writer = std::make_unique<PostgresWriter>();
    writer->SetConnection(connection);
    writer->SetTableStruct(structure);
    return writer;
}

void RegisterWriterClasses() {
    RttiUtil::RegisterRttiClass<PostgresWriter>(QStringLiteral("UPostgresWriter.TPostgresWriter"));
    RttiUtil::RegisterRttiClass<UniDBWriter>(QStringLiteral("UUniDBWriter.TUniDBWriter"));
}

} // namespace lorvane
