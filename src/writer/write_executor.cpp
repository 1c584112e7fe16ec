/*
 * Collects each row's converted values and sends them by one of two routes: rows queue in pending_
 * until they make a batch for the subclass's sendRows, or, once startChunks sets a row limit, each
 * row is appended as COPY text to a chunk that is ended, applied and committed on a batch
 * boundary. The current row is filled by SetValue or SetValueUtf8, moved on by Write, and reset by
 * startRow. A failed chunk's rows are read back and go again through resendChunk. Failures gather
 * per batch and queue for NextFailure, and a lost connection turns unsent rows into failed rows
 * before pg::ConnectionLost is raised.
 */
#include "writer/write_executor.h"

#include "app/log.h"
#include "app/run_context.h"
#include "db/pg/connection.h"
#include "platform/code_pages.h"
#include "platform/error.h"
#include "db/pg/pipeline.h"
#include "writer/copy_chunk.h"
#include "writer/sql_creator.h"

#include <QRandomGenerator>
#include <algorithm>

namespace lorvane {

namespace {

// A chunk's bytes leave in parts of this size while the next rows are converted.
constexpr qsizetype kStreamPart = 64 * 1024;

// One setting for the whole process, read from the environment on first use. A value that does not
// parse, or a negative one, gives kChunkRows, while 0 is kept and turns chunks off.
int& chunkRowsSetting() {
    static int rows = [] {
        bool ok = false;
        const int n = qEnvironmentVariableIntValue("LORVANE_COPY_CHUNK_ROWS", &ok);
        return ok && n >= 0 ? n : DBWriteExecutor::kChunkRows;
    }();
    return rows;
}

} // namespace

DBWriteExecutor::DBWriteExecutor() : chunk_(std::make_unique<CopyChunk>()) {}

DBWriteExecutor::~DBWriteExecutor() = default;

// Unlike the environment variable, a call cannot turn chunks off: 0 or less restores kChunkRows.
void DBWriteExecutor::SetChunkRows(int rows) { chunkRowsSetting() = rows > 0 ? rows : kChunkRows; }

// Rounds the setting up to whole batches, at least one. For example, a setting of 50000 with batch
// 300 gives (50000+299)/300 = 167 batches, so 50100 rows, and a setting of 10 gives 300.
int DBWriteExecutor::ChunkRowLimit(int batchSize) {
    if (chunkRowsSetting() <= 0)
        return 0;
    // Whole batches: a chunk sent again goes as the very batches the rows would have made.
    return std::max(1, (chunkRowsSetting() + batchSize - 1) / batchSize) * batchSize;
}

qsizetype DBWriteExecutor::ChunkBytes() const { return chunk_->Size(); }

// Throws until SetQuery has supplied a connection, so callers never receive a null reference.
pg::Connection& DBWriteExecutor::connection() const {
    if (!connection_)
        throw Error(QStringLiteral("TDBWriteExecutor: no database connection"));
    return *connection_;
}

SqlCreator& DBWriteExecutor::creator() const {
    if (!creator_)
        throw Error(QStringLiteral("TDBWriteExecutor: no statement builder"));
    return *creator_;
}

// The 64 random bits become 16 zero-padded hex digits after the kind, so "stage" gives
// lorvane_stage_ followed by 16 hex digits.
QString DBWriteExecutor::uniqueName(const char* kind) {
    return QStringLiteral("lorvane_%1_%2")
        .arg(QLatin1String(kind))
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QChar(u'0'));
}

QString DBWriteExecutor::GetErrorMessages() const { return errorMessages_.join(QStringLiteral("\r\n")); }

void DBWriteExecutor::AddError(int rowNumber, const QString& message, const QString& statement) {
    // Calls 1 to 50 add and log their line; the 51st appends the marker once and lifts the count
    // past 50, so it and every later call return without adding.
    if (errorMessageCount_ == 50) {
        errorMessages_.append(QStringLiteral("Write Error Count>50"));
        ++errorMessageCount_;
    }
    if (errorMessageCount_ > 50)
        return;
    const QString line = QStringLiteral("At: ") + QString::number(rowNumber) + QStringLiteral(", ") + message +
                         QStringLiteral("\r\n") + statement;
    errorMessages_.append(line);
    Log::Global().Error(line);
    ++errorMessageCount_;
}

// ---- the rows of a run ------------------------------------------------------------------------------

void DBWriteExecutor::SetValue(int rowIndex, int fieldIndex, const QString& value) {
    try {
        // Resized here as well, since the field list may have changed since the row was started.
        if (current_.cells.size() != fieldNames_.size())
            current_.cells.resize(fieldNames_.size());
        current_.cells[fieldIndex] = creator().ConvertValue(fieldIndex, value);
    } catch (const Error& e) {
        // fieldNames_.value yields an empty name for an index outside the list rather than
        // failing.
        throw Error(className() + QStringLiteral(".SetValue ") + fieldNames_.value(fieldIndex) +
                    QStringLiteral("\r\n") + e.message());
    }
}

bool DBWriteExecutor::SetValueUtf8(int fieldIndex, Utf8Text value) {
    // False when rows are not streaming, so the caller falls back to SetValue; otherwise the
    // field's conversion decides.
    if (!Streams())
        return false;
    if (current_.cells.size() != fieldNames_.size())
        current_.cells.resize(fieldNames_.size());
    return creator().ConvertValueUtf8(fieldIndex, value, &current_.cells[fieldIndex]);
}

void DBWriteExecutor::NewRecord() { startRow(); }

void DBWriteExecutor::startRow() {
    // A row that stayed (chunks take its values, not its list) keeps its list: no allocation a row.
    current_.rowNumber = 0;
    current_.dateValues.clear();
    // Same field count: each cell is reset in place, keeping the list's storage.
    if (current_.cells.size() == fieldNames_.size()) {
        for (Cell& cell : current_.cells)
            cell = Cell();
        return;
    }
    // Taken after queueRow has moved the cells away, or when the field count changed.
    current_.cells = QList<Cell>();
    current_.cells.resize(fieldNames_.size());
}

bool DBWriteExecutor::queueRow(int rowIndex) {
    lastRowIndex_ = rowIndex;
    // Row numbers are 1-based, so rowIndex 0 is row 1.
    current_.rowNumber = rowIndex + 1;
    pending_.push_back(std::move(current_));
    startRow();
    // With batch 300, true on the 300th queued row.
    return int(pending_.size()) >= batchSize_;
}

void DBWriteExecutor::RunBeforeFirstSend() {
    if (!beforeFirstSend_)
        return;
    // The work is moved out and cleared before it runs, so it runs at most once, even when it
    // throws.
    const std::function<void()> work = std::move(beforeFirstSend_);
    beforeFirstSend_ = nullptr;
    try {
        work();
    } catch (const pg::PgError& e) {
        // Not a rejected row: the run cannot go on (a pooler refusing the transaction, a lost server).
        if (e.IsConnectionLost() && !dynamic_cast<const pg::ConnectionLost*>(&e))
            throw pg::ConnectionLost(e);
        throw;
    }
}

void DBWriteExecutor::Write(int rowIndex) {
    if (Streams()) {
        lastRowIndex_ = rowIndex;
        current_.rowNumber = rowIndex + 1;
        // Date diagnostics are kept only for rows 1 to 21, in a list of 22 indexed by row number,
        // because the chunk's COPY text does not carry them; failChunk copies them back.
        if (current_.rowNumber <= 21 && !current_.dateValues.isEmpty()) {
            firstDates_.resize(22);
            firstDates_[current_.rowNumber] = current_.dateValues;
        }
        chunk_->Append(current_, chunkRowNumbers_);
        // The row's list is kept for the next row: only its values go.
        for (Cell& cell : current_.cells)
            cell = Cell();
        current_.dateValues.clear();
        const int rows = chunk_->RowCount();
        // The chunk ends only on a batch boundary, once it reaches chunkRowLimit_ or kChunkBytes.
        // With limit 50100 and batch 300 that is after row 50100, or at an earlier multiple of 300
        // if 16 MiB is reached first.
        if (rows % batchSize_ == 0) {
            chunkBatch(batchSize_);
            // A chunk ends with a batch, as the batches would.
            if (rows >= chunkRowLimit_ || chunk_->Size() >= kChunkBytes) {
                endChunk();
                return;
            }
        }
        // Bytes leave only once at least kStreamPart is unsent. A failed chunk keeps collecting
        // rows without sending.
        if (chunk_->Failed() || chunk_->Unsent() < kStreamPart)
            return;
        RunBeforeFirstSend();
        try {
            chunk_->Send(connection(), chunkCopySql_);
        } catch (const Error& e) {
            // failChunk raises for a lost connection, so the lines below run only when the server
            // refused the data.
            if (isConnectionLost(e))
                failChunk(&e);
            // The server keeps nothing of the chunk now: its rows wait for its end and go again then.
            Log::Global().Debug(chunkTrace() + e.message());
            chunk_->SetFailed();
        }
        return;
    }
    // Until a batch is full, the row just waits in pending_.
    if (!queueRow(rowIndex))
        return;
    RunBeforeFirstSend();
    // The rows leave the pending list before they are sent: whatever happens, no row goes twice.
    std::vector<PendingRow> rows;
    rows.swap(pending_);
    pending_.reserve(batchSize_);
    sendRows(rows);
}

void DBWriteExecutor::Flush() {
    // Streaming: the open chunk ends even with a partial last batch.
    if (Streams()) {
        endChunk();
        return;
    }
    // Any rows left, fewer than a batch, go now.
    if (pending_.empty())
        return;
    RunBeforeFirstSend();
    std::vector<PendingRow> rows;
    rows.swap(pending_);
    pending_.reserve(batchSize_);
    sendRows(rows);
}

void DBWriteExecutor::Finish() {
    // A chunk never ended is dropped: the server keeps none of it.
    if (chunk_->RowCount() > 0)
        Log::Global().Debug(className() + QStringLiteral(".Finish, rows never flushed: ") +
                            QString::number(chunk_->RowCount()));
    chunk_->Release();
    // Streams turns false until startChunks runs again.
    chunkRowLimit_ = 0;
    if (!pending_.empty())
        Log::Global().Debug(className() + QStringLiteral(".Finish, rows never flushed: ") +
                            QString::number(pending_.size()));
    pending_.clear();
    current_ = PendingRow();
}

void DBWriteExecutor::startChunks(const QString& copySql, bool rowNumbers) {
    chunk_->Clear();
    firstDates_.clear();
    chunkCopySql_ = copySql;
    chunkRowNumbers_ = rowNumbers;
    // A batch size of 0 leaves chunks off and keeps ChunkRowLimit from dividing by zero.
    chunkRowLimit_ = batchSize_ > 0 ? ChunkRowLimit(batchSize_) : 0;
}

void DBWriteExecutor::endChunk() {
    const int rows = chunk_->RowCount();
    if (rows == 0)
        return;
    // The partial last batch is reported as well: 650 rows with batch 300 gives chunkBatch(50).
    if (rows % batchSize_ != 0)
        chunkBatch(rows % batchSize_);
    RunBeforeFirstSend();
    // A chunk whose COPY already failed is not ended; its rows go again through failChunk.
    if (chunk_->Failed()) {
        const Error failure(QStringLiteral("the chunk's COPY failed"));
        failChunk(&failure);
        return;
    }
    pg::Connection& conn = connection();
    // From here on a lost answer leaves the chunk's fate unknown: it may have been committed.
    bool ending = chunk_->CommitsAtEnd();
    try {
        chunk_->End(conn, chunkCopySql_);
        // chunkApply refusing is not an error: there is no trace line, and the rows go the
        // executor's own way.
        if (!chunkApply(conn)) {
            failChunk(nullptr);
            return;
        }
        ending = true;
        // After End and chunkApply succeed, a lost answer during Commit may still have committed
        // the chunk.
        chunk_->Commit();
    } catch (const Error& e) {
        failChunk(&e, ending);
        return;
    }
    // Counted only after the commit returns, then the chunk is emptied for the next rows.
    rowsStored(chunk_->LastRow(), rows);
    chunk_->Clear();
}

void DBWriteExecutor::failChunk(const Error* failure, bool ending) {
    chunk_->SetFailed();
    if (failure)
        Log::Global().Debug(chunkTrace() + failure->message());
    // The rows are rebuilt from the chunk's bytes, using the fields' cell kinds.
    std::vector<PendingRow> rows = chunk_->Rows(CellKinds(creator(), int(fieldNames_.size())));
    chunk_->Clear();
    for (PendingRow& row : rows)
        if (row.rowNumber < firstDates_.size())
            row.dateValues = firstDates_[row.rowNumber];
    // Cleared so that only this chunk's resend failures are reported and held.
    resetFailures();
    const PendingRow* end = rows.data() + rows.size();
    if (failure && isConnectionLost(*failure))
        raiseConnectionLost(*failure, rows.data(), end, ending ? end : nullptr);
    resendChunk(rows.data(), end);
    // After the resend, the first batch's held failures, if any, are raised.
    raiseHeldFailures();
}

// Each cell becomes a null, ANSI-encoded binary, UTF-8 text when the connection uses UTF-8, or
// text in the connection's encoding.
EncodedParams DBWriteExecutor::encodeRows(const PendingRow* first, const PendingRow* last) const {
    const pg::Connection& conn = connection();
    const bool utf8 = conn.Codec().IsUtf8();
    EncodedParams p;
    // Room for every value in UTF-8 at most.
    size_t count = 0;
    qsizetype units = 0;
    for (const PendingRow* row = first; row != last; ++row)
        for (const Cell& cell : row->cells) {
            ++count;
            units += cell.text.size();
        }
    // Three bytes per UTF-16 unit bound the UTF-8 size, plus one per value and one more. For
    // example, cells of 4 and 6 units reserve 3*10+2+1 = 33.
    p.Reserve(count, 3 * units + qsizetype(count) + 1);
    for (const PendingRow* row = first; row != last; ++row)
        for (const Cell& cell : row->cells) {
            if (cell.IsNull())
                p.AddNull();
            else if (cell.kind == Cell::Binary)
                p.AddBinary(EncodeAnsi(cell.text));
            else if (utf8)
                p.AddUtf8(cell.text);
            else
                p.AddText(conn.Encode(cell.text));
        }
    return p;
}

QString DBWriteExecutor::literalInsert(const PendingRow& row, QString* valueList) const {
    const SqlCreator& c = creator();
    QString values;
    for (int i = 0; i < row.cells.size(); ++i) {
        if (i > 0)
            values += u',';
        bool whole = false;
        const QString literal = c.Literal(i, row.cells[i], &whole);
        const ValueExpression& e = c.GetValueExpression(i);
        // Each literal is wrapped in its field's value expression unless Literal marks it whole.
        values += whole ? literal : e.prefix + literal + e.suffix;
    }
    if (valueList)
        *valueList = values;
    // The value list alone, comma-separated, becomes the bad-file line.
    return c.InsertHead() + QStringLiteral("\r\n") + QStringLiteral(" (") + values + QStringLiteral(") ");
}

// ---- failures -------------------------------------------------------------------------------------------

void DBWriteExecutor::resetFailures() {
    // Held groups are cleared too, unlike holdFailures.
    heldFailures_.clear();
    failedRowCount_ = 0;
    errorMessages_.clear();
    failedRowsText_.clear();
    failedNumbers_.clear();
    failedRows_.clear();
}

void DBWriteExecutor::addFailedRow(const PendingRow& row, const QString& statement, const QString& databaseMessage) {
    ++failedRowCount_;
    // The message is the statement, CR LF and the database's message.
    AddError(row.rowNumber, statement + QStringLiteral("\r\n") + databaseMessage, statement);
    QString valueList;
    literalInsert(row, &valueList);
    failedRowsText_ += QStringLiteral("\r\n") + valueList;
    // Each number is preceded by a space, so rows 5 and 12 give " 5 12".
    failedNumbers_ += u' ' + QString::number(row.rowNumber);
    failedRows_.append(FailedRow{row.rowNumber, databaseMessage});
}

void DBWriteExecutor::raiseFailures() {
    if (failedRowCount_ > 0)
        throw Error(QStringLiteral("Write error at index: ") + failedNumbers_);
}

void DBWriteExecutor::holdFailures() {
    // A group is pushed only when there are failures, but the current ones are always reset.
    if (failedRowCount_ > 0)
        heldFailures_.push_back({failedRowCount_, errorMessages_, failedRowsText_, failedNumbers_, failedRows_});
    failedRowCount_ = 0;
    errorMessages_.clear();
    failedRowsText_.clear();
    failedNumbers_.clear();
    failedRows_.clear();
}

// Groups come out in the order they were held, each becoming the current failures again.
bool DBWriteExecutor::NextFailure(QString* message) {
    if (heldFailures_.empty())
        return false;
    FailureGroup g = std::move(heldFailures_.front());
    heldFailures_.pop_front();
    failedRowCount_ = g.count;
    errorMessages_ = std::move(g.messages);
    failedRowsText_ = std::move(g.rowsText);
    failedNumbers_ = std::move(g.numbers);
    failedRows_ = std::move(g.rows);
    if (message)
        *message = QStringLiteral("Write error at index: ") + failedNumbers_;
    return true;
}

void DBWriteExecutor::raiseHeldFailures() {
    QString message;
    if (NextFailure(&message))
        throw Error(message);
}

bool DBWriteExecutor::isConnectionLost(const Error& failure) const {
    if (const auto* pgError = dynamic_cast<const pg::PgError*>(&failure); pgError && pgError->IsConnectionLost())
        return true;
    // Also true when the error itself says nothing but the connection reports itself down.
    return connection_ && !connection_->IsConnected();
}

void DBWriteExecutor::raiseConnectionLost(const Error& failure, const PendingRow* first, const PendingRow* last,
                                          const PendingRow* sent) {
    // A statement that commits by itself may have been committed before its answer was lost.
    if (sent && sent > first && !connection().InTransaction())
        lastUnsureRow_ = (sent - 1)->rowNumber;
    for (const PendingRow* row = first; row != last; ++row) {
        // Failed rows here get a bad-file line and a count but no AddError message.
        ++failedRowCount_;
        QString valueList;
        literalInsert(*row, &valueList);
        failedRowsText_ += QStringLiteral("\r\n") + valueList;
    }
    const auto* pgError = dynamic_cast<const pg::PgError*>(&failure);
    // For an error that is not a PgError, the connection's own failure supplies the message.
    const pg::ConnectionLost lost = pgError ? pg::ConnectionLost(*pgError) : pg::ConnectionLost(connection().Failure());
    Log::Global().Debug(className() + QStringLiteral(" connection lost after row ") +
                        QString::number(lastStoredRow_) + QStringLiteral(": ") + lost.message());
    throw lost;
}

// Without a context, a stop is never requested.
bool DBWriteExecutor::stopRequested() const { return context_ && context_->StopRequested(); }

void DBWriteExecutor::raiseStopped(const PendingRow* first, const PendingRow* last) {
    // Held first so that, after WriteStopped is caught, NextFailure still hands out the failures
    // found before the stop.
    holdFailures();
    Log::Global().Debug(className() + QStringLiteral(" stopped before row ") + QString::number(first->rowNumber) +
                        QStringLiteral(", rows not sent: ") + QString::number(last - first));
    throw WriteStopped(first->rowNumber, int(last - first));
}

} // namespace lorvane
