#pragma once

#include "app/class_registry.h"
#include "platform/utf8.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace lorvane {

class TableStruct;
class RunContext;
using SampleRows = QList<QStringList>;

// A row the target refused: its 1-based number among the rows handed to Write in the run, and why.
struct FailedRow {
    int row = 0;
    QString reason;
};

// What a run asks of its writer, given before BeforeWork.
struct WriterRun {
    bool copyAllowed = true;   // rows may go by COPY where the table and values allow it
    int errorLimit = 0;        // > 0: no row past the limit may be written (rows go one at a time)
    bool streamChunks = false; // rows may go as one COPY stream per chunk
    const RunContext* context = nullptr; // its stop request cuts the sending again of failed rows short
};

// What the record loop knows of a target: one record at a time, value by value.
// The base does nothing, so a writer overrides only what it needs.
class DataWriter : public RttiObject {
public:
    virtual QStringList GetFieldNames() const = 0;
    virtual void SetRun(const WriterRun& run) {}
    virtual void BeforeWork() {}
    // The run ended well ("Success" or "Partly"): what it wrote is kept.
    virtual void AfterWork() {}
    // The run failed or was stopped: a writer that can undoes what the run did to its target and
    // answers true; the base finishes as AfterWork does and answers false.
    virtual bool CancelWork() {
        AfterWork();
        return false;
    }
    // True while what the run stored stays only when the run ends well (a "Replace" whose
    // emptying and rows commit together): until then no record counts as stored.
    virtual bool WorkIsUndoable() const { return false; }
    // After AfterWork lost the connection: true when the run's one commit had gone to the server,
    // which may have committed it and lost only its answer.
    virtual bool CommitOutcomeUnknown() const { return false; }
    virtual void NewRecord() {}
    virtual void SetValue(int fieldIndex, const QString& value) {}
    // SetValue of a value given as UTF-8 bytes that stay valid until Write returns; false (and
    // nothing set) when the writer takes that value only as a text.
    virtual bool SetValueUtf8(int fieldIndex, Utf8Text value) {
        (void)fieldIndex;
        (void)value;
        return false;
    }
    virtual void Write() {}
    // True when a batch of records may be pending (Flush sends it).
    virtual bool IsBatchMode() const { return false; }
    // After a failed Write or Flush of a batch: the failed records as bad-file lines, the
    // error text and the number of failed records.
    virtual QString GetFailedRowsText() const { return {}; }
    virtual QString GetErrorMessages() const { return {}; }
    virtual int GetFailedRowCount() const { return 0; }
    // The same failures row by row; empty from a writer that cannot tell them apart.
    virtual QList<FailedRow> GetFailedRows() const { return {}; }
    // After GetFailedRowCount's failures were reported: makes the failures of the next batch of the
    // same send the current ones and gives their message; false when there are none.
    virtual bool NextFailure(QString* message) { return false; }
    // Rows handed to Write since BeforeWork.
    virtual int RowCount() const { return 0; }
    // The 1-based number of the last row the target has stored, and how many rows it has stored;
    // -1 from a writer that stores every row as Write returns.
    virtual int LastStoredRow() const { return -1; }
    virtual int StoredRows() const { return -1; }
    // After a lost connection: the last row whose storing the target may or may not have
    // finished (rows after LastStoredRow up to it); 0 when every row's fate is known.
    virtual int LastUnsureRow() const { return 0; }
    virtual void Flush() {}
    virtual QString Describe() const { return {}; }
    virtual bool NeedsInitBySourceTableStruct() const { return true; }
    virtual void InitBySourceTableStruct(TableStruct* sourceStructure) {}
    virtual bool NeedsSourceSample() const { return false; }
    virtual void ReadSourceSample(const SampleRows& sampleRows) {}
};

} // namespace lorvane
