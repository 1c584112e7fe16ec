#pragma once

#include "writer/data_writer.h"
#include "writer/sql_creator.h"
#include "writer/batch_operate_executor.h"
#include "writer/one_by_one_executor.h"

#include "db/pg/transaction_scope.h"
#include "platform/error.h"

#include <QString>
#include <memory>

namespace lorvane {

namespace pg {
class Connection;
}
class TableStruct;

// Executor kinds.
inline const QString kBatchOperateExecutor = QStringLiteral("batch_operate");
inline const QString kOneByOneExecutor = QStringLiteral("one_by_one");

// A writer into a database table: the target structure (not owned) and the statement builder.
class DBWriter : public DataWriter {
public:
    DBWriter();
    ~DBWriter() override;

    // Binds the structure and hands it to the statement builder.
    void SetTableStruct(TableStruct* structure);
    TableStruct* GetTableStruct() const { return struct_; }
    QString GetLoadType() const;
    SqlCreator& Creator() { return *creator_; }

    QStringList GetFieldNames() const override;
    QString Describe() const override;
    bool NeedsInitBySourceTableStruct() const override { return false; }
    bool NeedsSourceSample() const override;
    void ReadSourceSample(const SampleRows& sampleRows) override;

protected:
    virtual void BeforeClearTable() {}
    virtual void AfterClearTable() {}
    virtual void AfterFinish() {}

    TableStruct* struct_ = nullptr;
    std::unique_ptr<SqlCreator> creator_;
};

// Sends a run's rows through a write executor on one connection.
class UniDBWriter : public DBWriter {
    LORVANE_RTTI_CLASS(TUniDBWriter)
public:
    UniDBWriter();
    ~UniDBWriter() override;

    void SetConnection(pg::Connection* connection) { connection_ = connection; }
    pg::Connection* Connection() const { return connection_; }

    // Empties the table for "Replace", chooses and prepares the executor. An UPDATE or upsert
    // whose key is not a written field is refused before anything is sent.
    void SetRun(const WriterRun& run) override;
    void BeforeWork() override;
    // Commits the run ("Replace" empties the table and loads it in one transaction).
    void AfterWork() override;
    // Rolls a "Replace" back: the table keeps its old rows. True when there was one to roll back.
    bool CancelWork() override;
    bool WorkIsUndoable() const override { return replace_ != nullptr; }
    bool CommitOutcomeUnknown() const override { return commitUnknown_; }
    void NewRecord() override;
    void SetValue(int fieldIndex, const QString& value) override;
    bool SetValueUtf8(int fieldIndex, Utf8Text value) override;
    void Write() override;
    bool IsBatchMode() const override;
    QString GetFailedRowsText() const override;
    QString GetErrorMessages() const override;
    int GetFailedRowCount() const override;
    QList<FailedRow> GetFailedRows() const override;
    bool NextFailure(QString* message) override;
    void Flush() override;

    virtual QString ChooseExecutorKind() const { return kOneByOneExecutor; }
    const QString& ExecutorKind() const { return executorKind_; }
    DBWriteExecutor* Executor() const { return executor_.get(); }
    int RowCount() const override { return rowCount_; }
    // The 1-based number of the last row of the run the server has stored, 0 when none, and how
    // many it stored (none once a "Replace" was rolled back); kept after AfterWork until the next
    // BeforeWork.
    int LastStoredRow() const override;
    int StoredRows() const override;
    int LastUnsureRow() const override;

    // Batches may go by COPY (else every batch is a multi-row INSERT); on by default. Read by
    // BeforeWork.
    void SetCopyAllowed(bool allowed) { copyAllowed_ = allowed; }

    // With an error limit (> 0) rows of the row executor go one at a time and batches go one
    // COPY each (no chunk streams), so no row past the limit is written. Read by BeforeWork.
    void SetErrorLimit(int limit) { errorLimit_ = limit; }
    bool CopyAllowed() const { return copyAllowed_; }
    // COPY batches go as one stream per chunk of rows (see BatchOperateExecutor); off by
    // default, the import run turns it on. Read by BeforeWork.
    void SetStreamChunks(bool on) { streamChunks_ = on; }

private:
    DBWriteExecutor& executor() const;
    void clearTable();
    void checkFieldsExist();

    void finishExecutor();

    std::unique_ptr<DBWriteExecutor> executor_;
    pg::Connection* connection_ = nullptr;
    // "Replace": the transaction that empties the table and holds every row of the run.
    std::unique_ptr<pg::TransactionScope> replace_;
    const RunContext* context_ = nullptr;
    int rowCount_ = 0;
    int lastStoredRow_ = 0;
    int storedRows_ = 0;
    int lastUnsureRow_ = 0;
    bool commitUnknown_ = false;
    bool copyAllowed_ = true;
    bool streamChunks_ = false;
    int errorLimit_ = 0;
    bool clearPending_ = false; // "Replace": emptied just before the first rows are sent
    QString executorKind_;
};

// The PostgreSQL writer: array batches for "Append" and "Replace" (unless a binary large object
// is written), one statement per row otherwise.
// The target cannot take any more rows (emptying the "Replace" table failed): the run ends.
class TargetUnusable final : public Error {
public:
    using Error::Error;
};

class PostgresWriter final : public UniDBWriter {
    LORVANE_RTTI_CLASS(TPostgresWriter)
public:
    QString ChooseExecutorKind() const override;
};

// A PostgreSQL writer on the connection for the structure (neither owned), ready for BeforeWork.
std::unique_ptr<PostgresWriter> CreatePostgresWriter(pg::Connection* connection, TableStruct* structure);

// Registers "UPostgresWriter.TPostgresWriter" (and "UUniDBWriter.TUniDBWriter").
void RegisterWriterClasses();

} // namespace lorvane
