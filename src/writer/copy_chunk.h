#pragma once

#include "db/pg/transaction_scope.h"
#include "writer/write_executor.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <vector>

namespace lorvane {

namespace pg {
class Connection;
class CopyIn;
} // namespace pg

// The rows of one chunk as COPY text, kept until the server has taken them, and the COPY that
// streams them: rows are appended as they come, Send passes on whole rows while the next are
// converted, and End finishes the COPY. A chunk that failed is read back into rows (Rows) to be
// sent again another way.
class CopyChunk {
public:
    CopyChunk();
    ~CopyChunk();

    // Per field, 1 where COPY sends the cell's copyText (a date read on the client) rather than
    // its text; the text is kept beside the chunk, for the rows read back. Set before Append.
    void SetClientDates(std::vector<char> fields);
    // A row of cells; with rowNumber, the row's number goes after them as one more field.
    void Append(const PendingRow& row, bool rowNumber);
    // The row as Append would write it, into a COPY of its own.
    void PutRow(pg::CopyIn& copy, const PendingRow& row) const;
    int RowCount() const { return rowCount_; }
    int FirstRow() const { return firstRow_; }
    int LastRow() const { return firstRow_ + rowCount_ - 1; }
    qsizetype Size() const { return size_; }
    qsizetype Unsent() const { return size_ - sent_; }
    // Its COPY failed before its end: the server keeps nothing of it.
    bool Failed() const { return failed_; }
    void SetFailed();

    // How the chunk's COPY opens: in a transaction of its own (Always), or only inside a block
    // already open, as a savepoint (IfInTransaction, the default); and the statements run in it
    // first (a staging table the COPY fills). Read when the COPY opens.
    void SetOpening(pg::TransactionScope::Mode mode, QStringList statements);
    // No transaction of its own: outside a block the COPY commits by itself as it ends.
    bool CommitsAtEnd() const { return openingMode_ != pg::TransactionScope::Always; }
    // Sends the rows not sent yet, opening the COPY (copySql) first.
    void Send(pg::Connection& connection, const QString& copySql);
    // Sends the rest and ends the COPY; raises the server's error. What it sent is kept by Commit,
    // undone by SetFailed or Clear.
    void End(pg::Connection& connection, const QString& copySql);
    void Commit();
    // The rows, cells of the kinds given per field (null for \N); a field past them (the row
    // number) is skipped.
    std::vector<PendingRow> Rows(const std::vector<Cell::Kind>& kinds) const;
    // Empty again (a COPY still open is aborted); keeps the buffer.
    void Clear();
    // Empty again and the buffer given back.
    void Release();

private:
    // Destroyed after the COPY: an open COPY is aborted before its transaction rolls back.
    std::unique_ptr<pg::TransactionScope> scope_;
    pg::TransactionScope::Mode openingMode_ = pg::TransactionScope::IfInTransaction;
    QStringList openingStatements_;
    std::unique_ptr<pg::CopyIn> copy_;
    std::vector<char> clientDates_;
    bool anyClientDates_ = false;
    // The texts of the client-read dates, row by row, each ended by a NUL (converted dates hold
    // none): one buffer, not a text each.
    QString dateTexts_;
    std::unique_ptr<char[]> data_;
    qsizetype capacity_ = 0;
    qsizetype size_ = 0;
    qsizetype sent_ = 0;
    int firstRow_ = 0;
    int rowCount_ = 0;
    bool failed_ = false;
};

// What COPY is sent for a date the client declined to read: no date or time input takes it, so
// the rows go again by statements, and the server reads that date with its function.
inline constexpr QStringView kUnreadDate = u"unread date";

// The kind of cell each field's values convert to (for CopyChunk::Rows).
std::vector<Cell::Kind> CellKinds(const class SqlCreator& creator, int fieldCount);

} // namespace lorvane
