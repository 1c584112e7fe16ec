/*
 * Builds a chunk's rows as COPY text in one growing byte buffer, streams the unsent part through a
 * COPY opened lazily in a transaction scope, and can parse the buffer back into rows when the
 * chunk must go again another way. Append writes each row tab-separated with COPY escapes; for
 * client-read date fields it writes the converted copyText and keeps the original text in
 * dateTexts_. Rows reverses this, pairing each date field with the next NUL-ended text. Send and
 * End move the bytes from sent_ to size_; Commit, SetFailed, Clear and Release end or drop the
 * scope and the COPY.
 */
#include "writer/copy_chunk.h"

#include "db/pg/connection.h"
#include "db/pg/copy_in.h"
#include "platform/utf8.h"
#include "writer/sql_creator.h"

#include <QStringList>
#include <algorithm>
#include <cstring>

namespace lorvane {

namespace {

// Reads one COPY text field back (the escapes WriteUtf8 writes for CopyText).
QString unescapeCopyField(const char* p, const char* end) {
    // Only \t, \n and \r change. Any other escaped byte, a backslash included, stands for itself,
    // and a lone backslash at the very end is kept as it is.
    QByteArray bytes;
    bytes.reserve(end - p);
    for (; p < end; ++p) {
        if (*p != '\\' || p + 1 == end) {
            bytes.append(*p);
            continue;
        }
        switch (*++p) {
        case 't':
            bytes.append('\t');
            break;
        case 'n':
            bytes.append('\n');
            break;
        case 'r':
            bytes.append('\r');
            break;
        default:
            bytes.append(*p);
        }
    }
    // Decoded once as UTF-8, the encoding the buffer is written in.
    return QString::fromUtf8(bytes);
}

} // namespace

std::vector<Cell::Kind> CellKinds(const SqlCreator& creator, int fieldCount) {
    // Every field starts as Text; a field past the creator's count, such as the row number, stays
    // Text.
    std::vector<Cell::Kind> kinds(size_t(fieldCount), Cell::Text);
    for (int i = 0; i < fieldCount && i < creator.FieldCount(); ++i) {
        switch (creator.GetFieldClass(i)) {
        case FieldClass::Numeric:
            kinds[size_t(i)] = Cell::Number;
            break;
        case FieldClass::Boolean:
            kinds[size_t(i)] = Cell::Boolean;
            break;
        case FieldClass::BinaryLob:
            kinds[size_t(i)] = Cell::Binary;
            break;
        default:
            break;
        }
    }
    return kinds;
}

CopyChunk::CopyChunk() = default;

CopyChunk::~CopyChunk() = default;

void CopyChunk::SetClientDates(std::vector<char> fields) {
    clientDates_ = std::move(fields);
    // The flag lets Append and PutRow skip the per-field lookup when no field is a client-read
    // date.
    anyClientDates_ = false;
    for (char f : clientDates_)
        anyClientDates_ = anyClientDates_ || f;
}

void CopyChunk::PutRow(pg::CopyIn& copy, const PendingRow& row) const {
    for (qsizetype i = 0; i < row.cells.size(); ++i) {
        const Cell& cell = row.cells[i];
        // The same choice as Append makes, but sent straight into a COPY of its own, so no date
        // text is kept.
        if (cell.IsNull())
            copy.AddNull();
        else if (anyClientDates_ && size_t(i) < clientDates_.size() && clientDates_[size_t(i)])
            copy.AddField(cell.copyText.isEmpty() ? kUnreadDate : QStringView(cell.copyText));
        else if (cell.inUtf8)
            copy.AddField(cell.utf8.ToString());
        else
            copy.AddField(cell.text);
    }
    copy.EndRow();
}

void CopyChunk::Append(const PendingRow& row, bool rowNumber) {
    if (rowCount_ == 0)
        firstRow_ = row.rowNumber;
    // An upper bound, not the exact size: 1 byte for the newline and 12 for a tab and the row
    // number. Each cell adds 1 for its tab plus 2 for \N or its maximum escaped size. A text cell
    // is sized by the longest of text, copyText and kUnreadDate, because the date branch may write
    // either of the last two.
    qsizetype need = 1 + (rowNumber ? 12 : 0);
    for (const Cell& cell : row.cells)
        need += 1 + (cell.IsNull()   ? 2
                     : cell.inUtf8 ? cell.utf8.MaxEscapedBytes()
                                   : MaxUtf8Bytes(std::max(cell.text.size(), std::max(cell.copyText.size(), kUnreadDate.size()))));
    if (size_ + need > capacity_) {
        // The buffer at least doubles, always fits the row, and starts at no less than 256 KiB: a
        // first row needing 300 bytes gets 262144.
        const qsizetype capacity = std::max({capacity_ * 2, size_ + need, qsizetype(256 * 1024)});
        std::unique_ptr<char[]> grown(new char[size_t(capacity)]);
        // Only the filled bytes move; the new buffer's tail is written by the rows that follow.
        if (size_ > 0)
            std::memcpy(grown.get(), data_.get(), size_t(size_));
        data_ = std::move(grown);
        capacity_ = capacity;
    }
    char* out = data_.get() + size_;
    bool first = true;
    for (qsizetype i = 0; i < row.cells.size(); ++i) {
        const Cell& cell = row.cells[i];
        if (!first)
            *out++ = '\t';
        first = false;
        if (cell.IsNull()) {
            *out++ = '\\';
            *out++ = 'N';
        } else if (anyClientDates_ && size_t(i) < clientDates_.size() && clientDates_[size_t(i)]) {
            out = WriteUtf8(out, cell.copyText.isEmpty() ? kUnreadDate : QStringView(cell.copyText),
                            Utf8Escapes::CopyText);
            // One NUL-ended text per date cell, in row and field order, which is the order Rows
            // reads them back in.
            dateTexts_.append(cell.text);
            dateTexts_.append(QChar(u'\0'));
        } else if (cell.inUtf8) {
            out = WriteCopyField(out, cell.utf8);
        } else {
            out = WriteUtf8(out, cell.text, Utf8Escapes::CopyText);
        }
    }
    if (rowNumber) {
        *out++ = '\t';
        const QByteArray n = QByteArray::number(row.rowNumber);
        std::memcpy(out, n.constData(), size_t(n.size()));
        out += n.size();
    }
    *out++ = '\n';
    size_ = out - data_.get();
    ++rowCount_;
}

void CopyChunk::SetFailed() {
    // The COPY is reset before the scope, so an open COPY is aborted before its transaction rolls
    // back.
    copy_.reset(); // aborts: the server keeps none of the rows
    scope_.reset();
    failed_ = true;
}

void CopyChunk::SetOpening(pg::TransactionScope::Mode mode, QStringList statements) {
    openingMode_ = mode;
    openingStatements_ = std::move(statements);
}

void CopyChunk::Send(pg::Connection& connection, const QString& copySql) {
    // The first Send opens the scope, runs the opening statements, then starts the COPY; later
    // calls only pass bytes.
    if (!copy_) {
        scope_ = std::make_unique<pg::TransactionScope>(connection, openingMode_);
        for (const QString& statement : openingStatements_)
            connection.Exec(statement);
        copy_ = std::make_unique<pg::CopyIn>(connection, copySql);
    }
    // With nothing new appended since the last Send, nothing is sent, though the COPY is now open.
    if (sent_ == size_)
        return;
    // Whole rows only, so a part never ends inside a character.
    const char* from = data_.get() + sent_;
    const qsizetype size = size_ - sent_;
    // The buffer holds UTF-8; on a connection with another encoding, the slice is decoded and
    // encoded again with the connection's codec.
    if (connection.Codec().IsUtf8())
        copy_->Put(QByteArrayView(from, size));
    else
        copy_->Put(connection.Encode(QString::fromUtf8(from, size)));
    sent_ = size_;
}

void CopyChunk::End(pg::Connection& connection, const QString& copySql) {
    Send(connection, copySql);
    // copy_ is moved out first, so whether Finish returns or throws, the chunk holds no COPY
    // afterwards; the scope stays for Commit or SetFailed.
    std::unique_ptr<pg::CopyIn> copy = std::move(copy_);
    copy->Finish();
}

void CopyChunk::Commit() {
    // The scope is moved out, so it is released after committing; a chunk that never opened a COPY
    // has none and commits nothing.
    std::unique_ptr<pg::TransactionScope> scope = std::move(scope_);
    if (scope)
        scope->Commit();
}

std::vector<PendingRow> CopyChunk::Rows(const std::vector<Cell::Kind>& kinds) const {
    const int fields = int(kinds.size());
    std::vector<PendingRow> rows;
    rows.reserve(size_t(rowCount_));
    const char* p = data_.get();
    const char* end = p + size_;
    // Rows are numbered upward from firstRow_, one per line, so the appended rows are taken to be
    // numbered consecutively.
    int number = firstRow_;
    qsizetype dateText = 0; // where the next date text starts in dateTexts_
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        PendingRow row;
        row.rowNumber = number++;
        row.cells.reserve(fields);
        while (true) {
            const char* tab = static_cast<const char*>(std::memchr(p, '\t', size_t(lineEnd - p)));
            const char* fieldEnd = tab ? tab : lineEnd;
            // A field past kinds.size(), such as the row number, gets no cell, but p still moves
            // past it.
            if (row.cells.size() < fields) {
                const size_t field = size_t(row.cells.size());
                Cell cell;
                // A field of exactly \N is null and stays a default cell.
                if (!(fieldEnd - p == 2 && p[0] == '\\' && p[1] == 'N')) {
                    cell.kind = kinds[field];
                    cell.text = unescapeCopyField(p, fieldEnd);
                    if (anyClientDates_ && field < clientDates_.size() && clientDates_[field]) {
                        // kUnreadDate turns back into an empty copyText, and the cell's text
                        // becomes the original from dateTexts_.
                        cell.copyText = cell.text == kUnreadDate ? QString() : cell.text;
                        const qsizetype nul = dateTexts_.indexOf(QChar(u'\0'), dateText);
                        cell.text = dateTexts_.mid(dateText, nul - dateText);
                        dateText = nul + 1;
                    }
                }
                row.cells.append(std::move(cell));
            }
            // Past the tab, or past the newline on the last field, so p starts the next field or
            // the next row.
            p = fieldEnd + 1;
            if (!tab)
                break;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void CopyChunk::Clear() {
    copy_.reset();
    scope_.reset();
    // truncate keeps the buffer's capacity for the next chunk; Release squeezes it.
    dateTexts_.truncate(0);
    size_ = 0;
    sent_ = 0;
    rowCount_ = 0;
    firstRow_ = 0;
    failed_ = false;
}

void CopyChunk::Release() {
    Clear();
    dateTexts_.squeeze();
    data_.reset();
    capacity_ = 0;
}

} // namespace lorvane
