#pragma once

#include "writer/write_executor.h"

#include <QString>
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

    // A row of cells; with rowNumber, the row's number goes after them as one more field.
    void Append(const PendingRow& row, bool rowNumber);
    int RowCount() const { return rowCount_; }
    int FirstRow() const { return firstRow_; }
    int LastRow() const { return firstRow_ + rowCount_ - 1; }
    qsizetype Size() const { return size_; }
    qsizetype Unsent() const { return size_ - sent_; }
    // Its COPY failed before its end: the server keeps nothing of it.
    bool Failed() const { return failed_; }
    void SetFailed();

    // Sends the rows not sent yet, opening the COPY (copySql) first.
    void Send(pg::Connection& connection, const QString& copySql);
    // Sends the rest and ends the COPY; raises the server's error.
    void End(pg::Connection& connection, const QString& copySql);
    // The rows, cells of the kinds given per field (null for \N); a field past them (the row
    // number) is skipped.
    std::vector<PendingRow> Rows(const std::vector<Cell::Kind>& kinds) const;
    // Empty again (a COPY still open is aborted); keeps the buffer.
    void Clear();
    // Empty again and the buffer given back.
    void Release();

private:
    std::unique_ptr<pg::CopyIn> copy_;
    std::unique_ptr<char[]> data_;
    qsizetype capacity_ = 0;
    qsizetype size_ = 0;
    qsizetype sent_ = 0;
    int firstRow_ = 0;
    int rowCount_ = 0;
    bool failed_ = false;
};

// The kind of cell each field's values convert to (for CopyChunk::Rows).
std::vector<Cell::Kind> CellKinds(const class SqlCreator& creator, int fieldCount);

} // namespace lorvane
