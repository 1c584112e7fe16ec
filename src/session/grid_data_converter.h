#pragma once

#include "app/run_context.h"
#include "session/bad_file_creator.h"
#include "session/convert_status.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <utility>

namespace lorvane {

struct ConvertItem;
class DataReader;
class DataWriter;
class UniDBWriter;
namespace pg {
class ConnectionLost;
}

// The record loop: a driver that calls named steps in a fixed order, so a failure's step is known.
class IterativeConverter {
public:
    virtual ~IterativeConverter() = default;

    // Init; unless skipped: StartConvert, the record loop, EndConvert; Finish in any case.
    // Holds the run context for its duration (a busy context refuses with an Error).
    void Execute();
    // The same inside a run that already holds this converter's context (the session executor).
    void ExecuteIn(const RunScope& scope);
    // Asks the loop to stop before its next record; any thread may call it.
    void Stop() { Context().RequestStop(); }
    bool StopRequested() const { return context_->StopRequested(); }

    // The context the converter runs in (not owned); nullptr gives back its own.
    void SetContext(RunContext* context) { context_ = context ? context : &ownContext_; }
    RunContext& Context() const { return *context_; }
    // A run is every item of one session execution; a folder session writes all its files
    // through one writer that is prepared once and finished once.
    virtual void BeginRun() {}
    // Finishes what the items left open (the last file failed or the user stopped); returns the
    // failure's message, or empty.
    virtual QString EndRun() { return {}; }
    // The item failed: the run does not end well, whatever the later items do.
    virtual void ItemFailed() {}

    ConvertStatus Status;
    int MaxErrors = 0; // 0 = no limit
    QString Stage;
    qint64 ProcessedCount = 0;
    int LoggedErrorCount = 0;
    // The item's source ended before its document did (a half-written export): what it had was
    // converted, but the item must not look complete.
    bool SourceCutShort = false;
    // The source's warnings and what its rows left out, after the item's rows were read.
    QStringList SourceNotes;

protected:
    virtual void Init() = 0;
    virtual void StartConvert();
    virtual void AfterLoop() {}
    virtual void EndConvert();
    virtual void Finish() {}
    virtual bool ShouldSkip() { return false; }
    virtual bool HasNext() = 0;
    virtual void Next() = 0;
    virtual void ConvertOneRecord() = 0;
    virtual bool IsRowCountUnknown() { return Status.Total == -1; }
    virtual void CalcTotalRows() {}
    virtual qint64 CurrentIndex() = 0;

    void RecordLoop();
    bool StopCondition();
    // Converted := CurrentIndex - errors (one less after the loop, which leaves the reader one past).
    void AfterConvertSome(bool adjust);
    // Counts the error, keeps it as LastError, notifies, logs the first five.
    void RecordError(qint64 count, const QString& message, const QString& exceptionMessage);
    // A failure of StartConvert or EndConvert: "On record index N, message".
    void RecordStageFailure(const QString& message);

    // Records the writer left unsent for a stop: neither converted nor failed.
    qint64 unsentRecords_ = 0;
    // Set when finishing the target failed: the item then ends as failed, not converted.
    QString finishError_;

private:
    void execute();

    RunContext ownContext_;
    RunContext* context_ = &ownContext_;
};

// The record loop over a convert item's reader and writer.
class GridDataConverter final : public IterativeConverter {
public:
    // The session's convert item (not owned).
    void SetItem(ConvertItem* item) { item_ = item; }
    ConvertItem* Item() const { return item_; }
    BadFileCreator& BadFile() { return badFile_; }
    DataWriter* Writer() const { return writer_; }
    void BeginRun() override;
    QString EndRun() override;
    void ItemFailed() override;
    // The records of the current item the target holds now (after a failure: up to the last
    // stored; after a roll back: none).
    qint64 StoredRecords() const;
    // No record of the run is known to stay in the target: its work was undone (a stopped or
    // failed "Replace"), or the connection went while its one commit was with the server.
    bool RolledBack = false;

protected:
    void Init() override;
    void StartConvert() override;
    void AfterLoop() override;
    void EndConvert() override;
    void Finish() override;
    bool ShouldSkip() override;
    bool HasNext() override;
    void Next() override;
    void ConvertOneRecord() override;
    bool IsRowCountUnknown() override;
    void CalcTotalRows() override;
    qint64 CurrentIndex() override;

private:
    void prepareItem();
    void writeError(const QString& exceptionMessage);
    bool nTo1() const;
    // Ends the item as failed, naming the server's message and the last record stored.
    [[noreturn]] void connectionLost(const pg::ConnectionLost& e);
    void forgetStoredRows();
    // A stop cut the sending again of failed rows short: rows from the writer's row firstRow on
    // (count of them) were not loaded.
    void writeStopped(int firstRow, int count);
    // Ends the item as failed when a rejected record could not be saved to the bad file.
    // Reports the failures the writer still holds from its last send (see UniDBWriter::NextFailure).
    void reportHeldFailures();
    void checkBadFile();
    void cancelWork();

    ConvertItem* item_ = nullptr;
    DataReader* reader_ = nullptr;
    DataWriter* writer_ = nullptr;
    std::unique_ptr<DataReader> rowWindow_;
    BadFileCreator badFile_;
    int columnCount_ = 0;
    // The current record's values; UTF-8 ones are the reader's bytes, taken only by a writer that
    // streams (its failures are reported by batch, never with these values after the record).
    std::vector<BadFileCreator::CsvValue> values_;
    bool writerPrepared_ = false;  // this run's writer is chosen (folder sessions)
    bool workStarted_ = false;     // BeforeWork ran and AfterWork has not yet
    // The rows not yet known stored, plus the last one stored: the writer's row number within this
    // item, the source record, and where its bad-file line ends in pendingLines_ (the bytes of
    // the lines, from linesBase_ on; a line starts where the one before ends).
    struct PendingRecord {
        int row;
        qint64 record;
        qint64 lineEnd;
    };
    std::deque<PendingRecord> rowRecords_;
    QByteArray pendingLines_;
    qint64 linesBase_ = 0;  // the position of pendingLines_[0]
    qint64 linesStart_ = 0; // where the line of rowRecords_.front() starts
    int writtenRows_ = 0;
    // Rejected rows the writer names: each counted and logged with its record, its source values
    // saved to the bad file.
    void reportFailedRows(const QString& exceptionMessage);
    bool tracksStored_ = false; // the writer tells which rows it has stored
    bool runFailed_ = false;
    int rowBase_ = 0;    // the writer's rows of earlier items of a folder session
    int storedBase_ = 0; // and the rows it stored for them
};

} // namespace lorvane
