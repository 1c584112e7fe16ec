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

void UniDBWriter::BeforeWork() {
    rowCount_ = 0;
    lastStoredRow_ = 0;
    executor_.reset();
    if (GetFieldNames().isEmpty())
        throw Error(QStringLiteral("FieldNames is not init."));
    if (!connection_)
        throw Error(QStringLiteral("TUniDBWriter: no database connection"));
    // Before the table is emptied: an UPDATE without its key would change every row.
    creator_->CheckUpdateKey();
    // "Replace" empties the table only once rows are about to be stored: a run that fails before
    // (unusable field list, lost logon, unreadable source) keeps the old rows.
    clearPending_ = GetLoadType().toLower() == QStringLiteral("replace");
    if (clearPending_)
        checkFieldsExist();

    creator_->Prepare();
    executorKind_ = ChooseExecutorKind();
    std::unique_ptr<DBWriteExecutor> e;
    if (executorKind_ == kBatchOperateExecutor) {
        auto batch = std::make_unique<BatchOperateExecutor>();
        batch->SetCopyAllowed(copyAllowed_);
        batch->SetStreamChunks(streamChunks_ && errorLimit_ == 0);
        e = std::move(batch);
    } else {
        auto rows = std::make_unique<OneByOneExecutor>();
        rows->SetRowAtATime(errorLimit_ > 0);
        rows->SetStreamChunks(streamChunks_ && errorLimit_ == 0);
        e = std::move(rows);
    }
    e->SetStatementBuilder(creator_.get());
    e->SetFieldNames(GetFieldNames());
    e->SetQuery(connection_);
    e->Init();
    if (clearPending_)
        e->SetBeforeFirstSend([this] {
            clearPending_ = false;
            BeforeClearTable();
            clearTable();
            AfterClearTable();
        });
    executor_ = std::move(e);
}

void UniDBWriter::checkFieldsExist() {
    // A field the table lacks would reject every row after the table was emptied.
    const QString sql = QStringLiteral("select ") + creator_->Helper().QuoteNameList(GetFieldNames()) +
                        QStringLiteral(" from ") + creator_->GetQualifiedTableName() + QStringLiteral(" where false");
    try {
        connection_->Exec(sql);
    } catch (const Error& e) {
        throw Error(sql + QStringLiteral("\r\n") + e.message());
    }
}

void UniDBWriter::KeepTableUnlessStored() {
    clearPending_ = false;
    if (executor_)
        executor_->DropBeforeFirstSend();
}

void UniDBWriter::clearTable() {
    const QString truncateSql = creator_->GetTruncateSql();
    try {
        connection_->Exec(truncateSql);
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

void UniDBWriter::AfterWork() {
    // A run without rows (an empty source) still empties a "Replace" table.
    if (executor_)
        executor_->RunBeforeFirstSend();
    if (executor_) {
        std::unique_ptr<DBWriteExecutor> e = std::move(executor_);
        lastStoredRow_ = e->LastStoredRow();
        e->Finish();
    }
    AfterFinish();
}

void UniDBWriter::NewRecord() { executor().NewRecord(); }

void UniDBWriter::SetValue(int fieldIndex, const QString& value) { executor().SetValue(rowCount_, fieldIndex, value); }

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

bool UniDBWriter::NextFailure(QString* message) { return executor_ && executor_->NextFailure(message); }

void UniDBWriter::Flush() { executor().Flush(); }

int UniDBWriter::LastStoredRow() const { return executor_ ? executor_->LastStoredRow() : lastStoredRow_; }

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
