#include "db/pg/copy_in.h"

#include "platform/utf8.h"

#include <algorithm>
#include <cstring>
#include <libpq-fe.h>

namespace lorvane::pg {

namespace {

// Rows go out in parts of this size: the server parses one while the next is built, and libpq
// needs no buffer larger than a part.
constexpr qsizetype kPartBytes = 16 * 1024;

bool isError(const PGresult* res) {
    const ExecStatusType st = PQresultStatus(res);
    return st == PGRES_FATAL_ERROR || st == PGRES_NONFATAL_ERROR || st == PGRES_BAD_RESPONSE;
}

} // namespace

CopyIn::CopyIn(Connection& connection, const QString& copyStatement)
    : connection_(connection), data_(new char[size_t(kPartBytes + 4096)]), capacity_(kPartBytes + 4096) {
    connection_.BeforeCommand();
    PGconn* conn = connection_.Handle();
    const QByteArray text = connection_.Encode(copyStatement);
    PGresult* res = PQexec(conn, text.constData());
    if (res && PQresultStatus(res) == PGRES_COPY_IN) {
        PQclear(res);
        active_ = true;
        return;
    }
    // An error raises here; any other outcome means the statement was no COPY FROM STDIN.
    connection_.finish(res);
    throw PgError(QStringLiteral("the statement did not start COPY FROM STDIN"), PgError::Fields{}, false);
}

CopyIn::~CopyIn() {
    if (active_)
        Abort(QStringLiteral("aborted because of local failure"));
}

void CopyIn::room(qsizetype extra) {
    if (size_ + extra <= capacity_)
        return;
    const qsizetype capacity = std::max(2 * capacity_, size_ + extra);
    std::unique_ptr<char[]> grown(new char[size_t(capacity)]);
    std::memcpy(grown.get(), data_.get(), size_t(size_));
    data_ = std::move(grown);
    capacity_ = capacity;
}

void CopyIn::fieldSeparator() {
    if (rowStarted_)
        data_[size_t(size_++)] = '\t';
    rowStarted_ = true;
}

void CopyIn::AddField(QStringView text) {
    room(1 + MaxUtf8Bytes(text.size()));
    fieldSeparator();
    size_ = WriteUtf8(data_.get() + size_, text, Utf8Escapes::CopyText) - data_.get();
}

void CopyIn::AddNull() {
    room(3);
    fieldSeparator();
    data_[size_t(size_++)] = '\\';
    data_[size_t(size_++)] = 'N';
}

void CopyIn::EndRow() {
    room(1);
    data_[size_t(size_++)] = '\n';
    rowStarted_ = false;
    if (size_ >= kPartBytes)
        sendBuilt();
}

void CopyIn::Put(QByteArrayView bytes) {
    sendBuilt();
    if (!bytes.isEmpty())
        send(bytes.data(), bytes.size());
}

void CopyIn::sendBuilt() {
    if (size_ == 0)
        return;
    // Whole rows only, so a part never ends inside a character. The escapes are ASCII, which every
    // client encoding keeps as it is; a character the encoding cannot hold raises here.
    if (connection_.Codec().IsUtf8()) {
        send(data_.get(), size_);
    } else {
        const QByteArray bytes = connection_.Encode(QString::fromUtf8(data_.get(), size_));
        send(bytes.constData(), bytes.size());
    }
    size_ = 0;
}

void CopyIn::send(const char* data, qsizetype size) {
    if (!active_)
        throw PgError(QStringLiteral("COPY FROM STDIN has ended"), PgError::Fields{}, false);
    // In parts: libpq copies what it is given into its own buffer first, and a part of a large
    // value's size would be held twice. The server reads the parts as one stream.
    constexpr qsizetype kPart = qsizetype(1) << 20;
    for (;;) {
        const qsizetype part = std::min(size, kPart);
        if (PQputCopyData(connection_.Handle(), data, int(part)) != 1)
            break;
        data += part;
        size -= part;
        if (size == 0)
            return;
    }
    // The connection failed. The server may have said why before it went: end() reads that and
    // raises it, or libpq's own message when there is none.
    end("aborted because of send failure");
    throw connection_.Failure();
}

Result CopyIn::Finish() {
    sendBuilt();
    return end(nullptr);
}

void CopyIn::Abort(const QString& reason) noexcept {
    if (!active_)
        return;
    try {
        end(reason.toUtf8().constData());
    } catch (...) {
        // the expected "COPY from stdin failed", or the connection is gone
    }
}

Result CopyIn::end(const char* reason) {
    active_ = false;
    size_ = 0;
    rowStarted_ = false;
    PGconn* conn = connection_.Handle();
    PQputCopyEnd(conn, reason);
    // As psql does: while the server still says COPY_IN, keep ending it. Then read to the end, so
    // the connection is idle; the first error wins, else the last result.
    Result final;
    Result failure;
    while (PGresult* next = PQgetResult(conn)) {
        Result res(next, connection_.Codec());
        if (PQresultStatus(next) == PGRES_COPY_IN) {
            if (PQputCopyEnd(conn, "trying to exit copy mode") != 1 && PQstatus(conn) == CONNECTION_BAD)
                break;
            continue;
        }
        if (isError(next)) {
            if (!failure)
                failure = std::move(res);
        } else {
            final = std::move(res);
        }
    }
    connection_.refreshCodec();
    if (failure)
        throw connection_.Failure(failure.Handle());
    if (!final)
        throw connection_.Failure();
    return final;
}

} // namespace lorvane::pg
