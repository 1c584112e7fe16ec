#pragma once

#include "db/pg/pg_error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

typedef unsigned int Oid;

namespace lorvane {

namespace pg {
class Connection;
}

// Parameter values of one statement, already in the client encoding, in one buffer. Every value
// ends with a NUL: libpq reads text parameters up to it.
class EncodedParams {
public:
    void Reserve(size_t count, qsizetype bytes) {
        entries_.reserve(count);
        bytes_.reserve(bytes);
    }
    void AddText(QByteArrayView bytes) { add(bytes, false); }
    void AddBinary(QByteArrayView bytes) { add(bytes, true); }
    // Text for a UTF-8 connection, encoded straight into the buffer.
    void AddUtf8(QStringView text);
    void AddNull() { entries_.push_back(Entry{0, 0, true, false}); }
    int Count() const { return int(entries_.size()); }

    bool IsNull(int i) const { return entries_[size_t(i)].null; }
    bool IsBinary(int i) const { return entries_[size_t(i)].binary; }
    const char* Value(int i) const {
        return entries_[size_t(i)].null ? nullptr : bytes_.constData() + entries_[size_t(i)].offset;
    }
    int Length(int i) const { return entries_[size_t(i)].length; }

private:
    struct Entry {
        qsizetype offset;
        int length;
        bool null;
        bool binary;
    };
    void add(QByteArrayView bytes, bool binary);

    QByteArray bytes_;
    std::vector<Entry> entries_;
};

// Sends several statements in one round trip (libpq pipeline mode) and reads every result before
// it returns, so the connection is idle again afterwards. No statement is left prepared on the
// connection: a pooler may hand the connection to another client between two transactions.
class PgPipeline {
public:
    // Each execution of the statement is its own transaction (one sync each): a failure touches
    // only its own row. Returns one entry per execution, the error of those that failed.
    // paramTypes: per parameter, 0 for the server to decide.
    static std::vector<std::optional<pg::PgError>> ExecEach(pg::Connection& connection, const QString& sql,
                                                            const std::vector<Oid>& paramTypes,
                                                            const std::vector<EncodedParams>& rows);
    // Every execution in one transaction (one sync at the end; the statement parsed once, unnamed):
    // all take effect or, when one fails, none. Returns the first failure.
    static std::optional<pg::PgError> ExecGroup(pg::Connection& connection, const QString& sql,
                                                const std::vector<Oid>& paramTypes,
                                                const std::vector<EncodedParams>& rows);
    // All statements as one transaction (one sync at the end): either all take effect or none.
    // Raises the first failure.
    static void ExecAllOrNothing(pg::Connection& connection, const QStringList& statements,
                                 const std::vector<EncodedParams>& params);
};

// One statement with parameters, synchronous (PQexecParams).
void ExecEncoded(pg::Connection& connection, const QString& sql, const EncodedParams& params);

} // namespace lorvane
