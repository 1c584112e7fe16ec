#pragma once

#include "platform/error.h"

#include <QString>

typedef struct pg_result PGresult;
typedef struct pg_conn PGconn;

namespace lorvane::pg {

class ClientCodec;

// What a failure means to the caller, from the SQLSTATE class (never from the message text).
enum class ErrorKind {
    ConnectionLost,      // class 08, admin shutdown 57P01..57P03, or a broken connection without SQLSTATE
    IntegrityViolation,  // class 23: unique, foreign key, not null, check
    DataException,       // class 22: bad value for the column type
    SyntaxOrAccess,      // class 42: syntax, unknown table/column, privilege
    Canceled,            // 57014
    TransactionAborted,  // 25P02: statements ignored until the end of a transaction block
    RetryableConflict,   // 40001, 40P01
    Other,
};

ErrorKind ClassifySqlState(const QString& sqlState);

// A failure reported by the server or by libpq. message() is the database's message: the
// server's primary message, or libpq's own text when there is no server result.
class PgError : public Error {
public:
    struct Fields {
        QString sqlState, detail, hint, schema, table, column, constraint;
        int position = 0; // 1-based character position in the statement, 0 when none
    };

    PgError(QString message, Fields fields, bool connectionLost);

    const QString& SqlState() const { return fields_.sqlState; }
    const QString& Detail() const { return fields_.detail; }
    const QString& Hint() const { return fields_.hint; }
    const Fields& AllFields() const { return fields_; }
    ErrorKind Kind() const { return kind_; }
    bool IsConnectionLost() const { return kind_ == ErrorKind::ConnectionLost; }

    // The error of a failed result (may be null) on conn; detail and hint go to the debug log.
    // Texts are decoded from the connection's client encoding.
    static PgError FromResult(const PGresult* res, PGconn* conn, const ClientCodec& codec);
    // The error of the connection itself (failed connect, lost connection).
    static PgError FromConnection(PGconn* conn, const ClientCodec& codec);

private:
    Fields fields_;
    ErrorKind kind_;
};

// The connection was lost (or the server ended it) while a statement or COPY ran: nothing more
// can be sent on it, so a writer stops rather than retry row by row. message() is the database's
// message of the failure ("terminating connection due to administrator command").
class ConnectionLost final : public PgError {
public:
    explicit ConnectionLost(const PgError& cause) : PgError(cause.message(), cause.AllFields(), true) {}
};

// A connection pooler in statement pooling mode ends a session that opens a transaction block;
// what reaches the client then is the pooler's word with libpq's "server closed the connection".
// Such a failure becomes one message that names the pooler's mode and what to do; any other
// error is returned as it is.
PgError NamePoolerMode(PgError error);

// libpq's message text without its trailing line end.
QString ConnectionMessage(PGconn* conn, const ClientCodec& codec);

} // namespace lorvane::pg
