#include "db/pg/pg_error.h"

#include "app/log.h"
#include "db/pg/client_codec.h"
#include "platform/strings.h"

#include <libpq-fe.h>

namespace lorvane::pg {

namespace {

QString field(const PGresult* res, int code, const ClientCodec& codec) {
    return res ? codec.Decode(PQresultErrorField(res, code)) : QString();
}

void logDetailAndHint(const PgError::Fields& f) {
    if (!f.detail.isEmpty())
        Log::Global().Debug(QStringLiteral("DETAIL: ") + f.detail);
    if (!f.hint.isEmpty())
        Log::Global().Debug(QStringLiteral("HINT: ") + f.hint);
}

} // namespace

ErrorKind ClassifySqlState(const QString& s) {
    if (s.size() != 5)
        return ErrorKind::Other;
    const QStringView cls = QStringView(s).left(2);
    if (cls == u"08" || s == u"57P01" || s == u"57P02" || s == u"57P03")
        return ErrorKind::ConnectionLost;
    if (cls == u"23")
        return ErrorKind::IntegrityViolation;
    if (cls == u"22")
        return ErrorKind::DataException;
    if (cls == u"42")
        return ErrorKind::SyntaxOrAccess;
    if (s == u"57014")
        return ErrorKind::Canceled;
    if (s == u"25P02")
        return ErrorKind::TransactionAborted;
    if (s == u"40001" || s == u"40P01")
        return ErrorKind::RetryableConflict;
    return ErrorKind::Other;
}

PgError::PgError(QString message, Fields fields, bool connectionLost)
    : Error(std::move(message)), fields_(std::move(fields)),
      kind_(connectionLost ? ErrorKind::ConnectionLost : ClassifySqlState(fields_.sqlState)) {}

PgError NamePoolerMode(PgError error) {
    // pgbouncer's text: "transaction blocks not allowed in statement pooling mode".
    if (!error.message().contains(QStringLiteral("statement pooling mode")))
        return error;
    return PgError(QStringLiteral("The connection pooler between this program and the database runs in statement "
                                  "pooling mode, which allows no transaction, and this load needs transactions: "
                                  "connect to the database directly, or through a pool in transaction or session "
                                  "pooling mode."),
                   error.AllFields(), error.IsConnectionLost());
}

QString ConnectionMessage(PGconn* conn, const ClientCodec& codec) {
    if (!conn)
        return QStringLiteral("out of memory");
    return TrimRight(codec.Decode(PQerrorMessage(conn)));
}

PgError PgError::FromResult(const PGresult* res, PGconn* conn, const ClientCodec& codec) {
    Fields f;
    f.sqlState = field(res, PG_DIAG_SQLSTATE, codec);
    f.detail = field(res, PG_DIAG_MESSAGE_DETAIL, codec);
    f.hint = field(res, PG_DIAG_MESSAGE_HINT, codec);
    f.schema = field(res, PG_DIAG_SCHEMA_NAME, codec);
    f.table = field(res, PG_DIAG_TABLE_NAME, codec);
    f.column = field(res, PG_DIAG_COLUMN_NAME, codec);
    f.constraint = field(res, PG_DIAG_CONSTRAINT_NAME, codec);
    f.position = field(res, PG_DIAG_STATEMENT_POSITION, codec).toInt();
    QString message = field(res, PG_DIAG_MESSAGE_PRIMARY, codec);
    if (message.isEmpty() && res)
        message = TrimRight(codec.Decode(PQresultErrorMessage(res)));
    if (message.isEmpty())
        message = ConnectionMessage(conn, codec);
    const bool lost = conn && PQstatus(conn) == CONNECTION_BAD;
    logDetailAndHint(f);
    return PgError(message, std::move(f), lost);
}

PgError PgError::FromConnection(PGconn* conn, const ClientCodec& codec) {
    return PgError(ConnectionMessage(conn, codec), Fields{}, !conn || PQstatus(conn) == CONNECTION_BAD);
}

} // namespace lorvane::pg
