#pragma once

#include "db/pg/connection.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <memory>

namespace lorvane::pg {

// One COPY ... FROM STDIN on a connection, in the text format. The constructor sends the
// statement. Rows are built field by field (AddField, AddNull, EndRow): each field is escaped as
// it is written in UTF-8, and every part of some kilobytes goes to the server while the next is
// built, converted first when the client encoding is not UTF-8. Put sends bytes the caller built.
// Finish ends the COPY and returns the server's result (the command tag holds the row count) or
// raises its error; Abort ends it with a reason so the server keeps none of the rows. Either way
// every result is read and the connection is idle again (or gone); a CopyIn destroyed while open
// aborts.
class CopyIn {
public:
    CopyIn(Connection& connection, const QString& copyStatement);
    ~CopyIn();
    CopyIn(const CopyIn&) = delete;
    CopyIn& operator=(const CopyIn&) = delete;

    bool IsActive() const { return active_; }

    // One field of the current row (a tab goes before every field but the first).
    void AddField(QStringView text);
    void AddNull();
    // Ends the current row; sends what was built when it makes a part.
    void EndRow();
    // Bytes in the client encoding and COPY text format, sent after the rows built so far.
    void Put(QByteArrayView bytes);

    Result Finish();
    void Abort(const QString& reason) noexcept;

private:
    void room(qsizetype extra);
    void fieldSeparator();
    void sendBuilt();
    void send(const char* data, qsizetype size);
    // Ends the COPY (reason null: a normal end) and reads every result up to the last; returns
    // the final one, or raises the first error among them.
    Result end(const char* reason);

    Connection& connection_;
    std::unique_ptr<char[]> data_;
    qsizetype capacity_ = 0;
    qsizetype size_ = 0;
    bool rowStarted_ = false;
    bool active_ = false;
};

} // namespace lorvane::pg
