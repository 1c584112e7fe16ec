#pragma once

#include "platform/error.h"
#include "writer/data_writer.h"
#include "writer/value_conversion.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace lorvane {

class CopyChunk;
class EncodedParams;
class RunContext;
class SqlCreator;
namespace pg {
class Connection;
}

// A row handed to Write: its 1-based number in the run and its converted values.
struct PendingRow {
    int rowNumber = 0;
    QList<Cell> cells;
    QString dateValues; // row executor: the date diagnostic text, kept for the first rows only
};

// Raised by a send that the run's stop request cut short while failed rows were being sent again:
// the rows from FirstRow on, Rows of them, were neither stored nor rejected (nothing of them is in
// the table or among the failures). Their records count as not loaded, as records a stop leaves
// unread do. The failures found before the stop are held (see NextFailure).
class WriteStopped final : public Error {
public:
    WriteStopped(int firstRow, int rows)
        : Error(QStringLiteral("Stopped")), firstRow_(firstRow), rows_(rows) {}
    int FirstRow() const { return firstRow_; }
    int Rows() const { return rows_; }

private:
    int firstRow_;
    int rows_;
};

// Does the sending for the database writer during one run: prepares the statement, receives each
// row's values, sends rows and collects what failed. Written rows wait until they make a batch
// (or Flush comes), then go to the server together through the executor's sendRows.
//
// A failure that leaves the connection alive fails only rows: the executor sends them again one
// by one to find which. A lost connection (SQLSTATE class 08, the server ending the session, or
// libpq reporting the connection bad) raises pg::ConnectionLost with the database's message; the
// rows not stored then are the failed rows, and LastStoredRow tells how far the run got.
//
// Both executors may send rows as one COPY stream per chunk instead (Streams): each row is
// written as COPY text the moment it is complete and leaves in parts while the next are
// converted, so the client never waits for the server between rows. A chunk holds whole batches
// (kChunkRows rows, or fewer once it holds kChunkBytes bytes) and its bytes are kept until the
// server has taken it. A chunk that fails stored nothing: its rows are read back from those bytes
// and sent again the executor's own way (resendChunk), so the table, the messages and the bad
// file are those of batches alone.
class DBWriteExecutor {
public:
    static constexpr int kChunkRows = 50000;
    static constexpr qsizetype kChunkBytes = 16 * 1024 * 1024;

    DBWriteExecutor();
    virtual ~DBWriteExecutor();

    // Rows per chunk (rounded up to whole batches), read by Init; 0 restores the default. The
    // environment variable LORVANE_COPY_CHUNK_ROWS sets it for a whole process (tests make chunks
    // small with it).
    static void SetChunkRows(int rows);
    // Rows per chunk for a batch size: whole batches, never fewer rows than asked; 0 when chunks
    // are turned off.
    static int ChunkRowLimit(int batchSize);
    bool Streams() const { return chunkRowLimit_ > 0; }
    // The bytes the open chunk holds.
    qsizetype ChunkBytes() const;

    virtual void Init() = 0;
    // Converts the value into the current row; raises the class name + ".SetValue " + field
    // name + CR LF + the message for a value its field cannot take.
    virtual void SetValue(int rowIndex, int fieldIndex, const QString& value);
    // SetValue of UTF-8 bytes valid until Write returns: taken as they are when rows stream into
    // a chunk (Write copies them there) and the field's conversion would not change them.
    bool SetValueUtf8(int fieldIndex, Utf8Text value);
    // Queues the current row; a full batch goes to the server at once.
    virtual void Write(int rowIndex);
    // Sends the rows still waiting.
    virtual void Flush();
    // Ends the run: releases the prepared statement; rows never flushed are dropped.
    virtual void Finish();
    virtual void NewRecord();
    virtual void SetQuery(pg::Connection* connection) { connection_ = connection; }
    // True while rows may wait for Flush (their failures are then reported for the batch).
    virtual bool HoldsPendingRows() const { return true; }

    // Runs once, just before the first rows of the run leave for the server (a failure raises
    // from Write or Flush and no row is sent).
    void SetBeforeFirstSend(std::function<void()> work) { beforeFirstSend_ = std::move(work); }
    // Runs the work set by SetBeforeFirstSend if it has not run yet, else nothing.
    void RunBeforeFirstSend();
    void DropBeforeFirstSend() { beforeFirstSend_ = nullptr; }

    // The run whose stop request ends the sending again of failed rows between two rows (or two
    // batches): see WriteStopped. Not owned; nullptr (the default) never stops.
    void SetContext(const RunContext* context) { context_ = context; }

    // Rows may go by COPY where the rule allows it (CopyRoute); on by default. Takes effect at Init.
    void SetCopyAllowed(bool allowed) { copyAllowed_ = allowed; }
    bool CopyAllowed() const { return copyAllowed_; }

    void SetStatementBuilder(SqlCreator* creator) { creator_ = creator; }
    void SetFieldNames(const QStringList& names) { fieldNames_ = names; }

    // The messages of the run, one per line.
    QString GetErrorMessages() const;
    // Up to 50 messages a run are kept and logged, then one "Write Error Count>50".
    void AddError(int rowNumber, const QString& message, const QString& statement);

    int LastRowIndex() const { return lastRowIndex_; }
    // The 1-based number of the last row of the run the server has stored, 0 when none. Rows are
    // sent in order, so no row after it is stored.
    int LastStoredRow() const { return lastStoredRow_; }
    // How many rows of the run the server has stored.
    int StoredRows() const { return storedRows_; }
    // After a lost connection: the 1-based number of the last row that was on its way to the
    // server then, in a statement that commits by itself (0 when none). The server may have
    // stored the rows after LastStoredRow up to it, or some of them: the client cannot know.
    int LastUnsureRow() const { return lastUnsureRow_; }
    const QString& FailedRowsText() const { return failedRowsText_; }
    int FailedRowCount() const { return failedRowCount_; }
    const QList<FailedRow>& FailedRows() const { return failedRows_; }
    int BatchSize() const { return batchSize_; }
    // When one send found failed rows in several batches, Write or Flush raises for the first
    // batch; each call here makes the next batch's failures the current ones (count, messages,
    // bad-file lines) and gives its message, so every batch is reported as if it had gone alone.
    // False when none is left.
    bool NextFailure(QString* message);

protected:
    // Sends rows taken from the pending list, in run order.
    virtual void sendRows(const std::vector<PendingRow>& rows) = 0;

    // ---- the chunk stream
    // From Init: rows go as chunks from now on, by copySql (rowNumbers: each row's number goes
    // after its fields), unless chunks are turned off.
    void startChunks(const QString& copySql, bool rowNumbers);
    // Ends the COPY of the chunk, applies it and waits for the server's result.
    void endChunk();
    // The chunk failed (failure null: it must not go as one): nothing of it is stored, or, when
    // the connection went while the chunk ended, maybe all of it. Its rows go again by
    // resendChunk; the failures of each of its batches are held and the first raised.
    void failChunk(const Error* failure, bool ending = false);
    // After the COPY of a chunk, before its commit; false: the chunk must go another way.
    virtual bool chunkApply(pg::Connection& connection) { return true; }
    // A chunk's rows, sent again the executor's own way.
    virtual void resendChunk(const PendingRow* first, const PendingRow* end) = 0;
    // The chunk reached rows (a batch ends there), or ends with a partial batch of rows.
    virtual void chunkBatch(int rows) {}
    // The trace line's head for a failed chunk.
    virtual QString chunkTrace() const = 0;
    // The class name in messages and trace lines ("TBatchOperateExecutor").
    virtual QString className() const = 0;

    pg::Connection& connection() const;
    SqlCreator& creator() const;
    // A name no other run meets (another client's included): staging tables.
    static QString uniqueName(const char* kind);
    // The values of rows as parameters in the connection's encoding, in row order.
    EncodedParams encodeRows(const PendingRow* first, const PendingRow* last) const;
    // The literal INSERT of a row and its value list (the line for the bad file).
    QString literalInsert(const PendingRow& row, QString* valueList) const;
    void startRow();
    // Moves the current row to the pending ones; true when they make a full batch.
    bool queueRow(int rowIndex);
    // Rows up to the run's row lastRow are stored, count more of them.
    void rowsStored(int lastRow, int count) {
        lastStoredRow_ = lastRow;
        storedRows_ += count;
    }

    // Failed rows: counted, described (messages, bad-file lines) and raised together as
    // "Write error at index: " + their numbers.
    void resetFailures();
    void addFailedRow(const PendingRow& row, const QString& statement, const QString& databaseMessage);
    void raiseFailures();
    // Keeps the current failures, if any, for NextFailure and resets them.
    void holdFailures();
    // Raises the first failures held, if any.
    void raiseHeldFailures();
    // True when the failure means the connection is gone: nothing more can be sent on it.
    bool isConnectionLost(const Error& failure) const;
    // The rows [first, last) were not stored: they become failed rows (bad-file lines, no message
    // each), then pg::ConnectionLost carries the database's message up. The rows [first, sent)
    // had been sent: whether the server stored them is not known (LastUnsureRow).
    [[noreturn]] void raiseConnectionLost(const Error& failure, const PendingRow* first, const PendingRow* last,
                                          const PendingRow* sent = nullptr);
    // True when the run has been asked to stop.
    bool stopRequested() const;
    // The rows [first, last) are left unsent for a stop: the current failures are held, then
    // WriteStopped is raised. Call only with first != last.
    [[noreturn]] void raiseStopped(const PendingRow* first, const PendingRow* last);

    int lastRowIndex_ = -1;
    int lastStoredRow_ = 0;
    int storedRows_ = 0;
    int lastUnsureRow_ = 0;
    QString failedRowsText_;
    pg::Connection* connection_ = nullptr;
    int batchSize_ = 0;
    QStringList errorMessages_;
    int failedRowCount_ = 0;
    int errorMessageCount_ = 0;
    QStringList fieldNames_;
    SqlCreator* creator_ = nullptr;
    QString failedNumbers_;
    QList<FailedRow> failedRows_;
    struct FailureGroup {
        int count = 0;
        QStringList messages;
        QString rowsText;
        QString numbers;
        QList<FailedRow> rows;
    };
    std::deque<FailureGroup> heldFailures_;
    PendingRow current_;
    std::vector<PendingRow> pending_;
    std::function<void()> beforeFirstSend_;
    const RunContext* context_ = nullptr;
    bool copyAllowed_ = true;
    std::unique_ptr<CopyChunk> chunk_;
    int chunkRowLimit_ = 0;
    QString chunkCopySql_;
    bool chunkRowNumbers_ = false;
    QStringList firstDates_; // the date diagnostics of the first rows, by row number
};

} // namespace lorvane
