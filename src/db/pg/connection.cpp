#include "db/pg/connection.h"

#include "app/log.h"
#include "platform/strings.h"

#include <cstring>
#include <libpq-fe.h>

namespace lorvane::pg {

namespace {

// Keeps the encoded texts alive while libpq reads the pointer arrays.
struct ParamArrays {
    std::vector<QByteArray> storage;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    std::vector<Oid> types;

    ParamArrays(const Params& params, const ClientCodec& codec) {
        const auto& vs = params.Values();
        storage.reserve(vs.size());
        for (const Params::Value& v : vs) {
            if (v.isNull) {
                storage.emplace_back();
                values.push_back(nullptr);
            } else {
                storage.push_back(v.isBytes ? v.bytes : codec.Encode(v.text));
                values.push_back(storage.back().constData());
            }
            lengths.push_back(int(storage.back().size()));
            formats.push_back(v.binary ? 1 : 0);
            types.push_back(v.type);
        }
    }
    int count() const { return int(values.size()); }
};

} // namespace

QString ConnectionTitle(const ConnectSettings& s) {
    QString title;
    if (!s.Username.isEmpty())
        title += s.Username + u'@';
    if (!s.Server.isEmpty())
        title += s.Server + u':';
    if (s.Port > 0)
        title += QString::number(s.Port) + u':';
    title += s.Database;
    if (title.endsWith(u':'))
        title.chop(1);
    return title;
}

void Connection::noticeReceived(void* self, const PGresult* res) {
    auto* c = static_cast<Connection*>(self);
    Log::Global().Debug(TrimRight(c->codec_.Decode(PQresultErrorMessage(res))));
    // An error while no command runs comes here too: the server's last word before it closes.
    const char* severity = PQresultErrorField(res, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (severity && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0)) {
        const PgError said = PgError::FromResult(res, nullptr, c->codec_);
        c->farewell_.emplace(said.message(), said.AllFields(), true);
    }
}

Connection::Connection() = default;

Connection::~Connection() { Disconnect(); }

void Connection::Disconnect() noexcept {
    if (cancel_) {
        PQfreeCancel(cancel_);
        cancel_ = nullptr;
    }
    if (conn_) {
        PQfinish(conn_);
        conn_ = nullptr;
    }
    codec_ = ClientCodec();
    codecEncodingId_ = -1;
    farewell_.reset();
    poolerRefusal_.reset();
}

bool Connection::IsConnected() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

void Connection::Connect() {
    Disconnect();
    const QByteArray host = settings_.Server.toUtf8();
    const QByteArray port = QByteArray::number(settings_.Port);
    const QByteArray user = settings_.Username.toUtf8();
    const QByteArray password = settings_.Password.toUtf8();
    const QByteArray dbname = settings_.Database.toUtf8();
    const QByteArray timeout = QByteArray::number(settings_.ConnectTimeoutSeconds);
    std::vector<const char*> keys{
        "host", "port", "user", "password", "dbname", "connect_timeout", "fallback_application_name"};
    std::vector<const char*> values{host.constData(),   port.constData(),    user.constData(),
                                    password.constData(), dbname.constData(), timeout.constData(),
                                    "Lorvane"};
    if (settings_.UseUnicode) {
        keys.push_back("client_encoding");
        values.push_back("UTF8");
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // expand_dbname = 0: a database name is a name, never a connection string or URI.
    conn_ = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        PgError error = PgError::FromConnection(conn_, codec_);
        Disconnect();
        throw error;
    }
    try {
        PQsetNoticeReceiver(conn_, noticeReceived, this);
        refreshCodec();
        if (!codec_.IsSupported()) {
            Log::Global().Debug(QStringLiteral("client encoding ") + codec_.Name() +
                                QStringLiteral(" cannot be converted here; using UTF8."));
            Exec(QStringLiteral("SET client_encoding TO 'UTF8'"));
        }
        // Literal escaping doubles quotes only; that is right only with standard strings.
        if (ParameterStatus(QStringLiteral("standard_conforming_strings")) != u"on")
            Exec(QStringLiteral("SET standard_conforming_strings TO on"));
        cancel_ = PQgetCancel(conn_);
    } catch (...) {
        Disconnect();
        throw;
    }
}

void Connection::requireOpen() const {
    if (!conn_)
        throw PgError(QStringLiteral("connection is not open"), PgError::Fields{}, true);
}

PgError Connection::Failure(const PGresult* res) const {
    const bool gone = !conn_ || PQstatus(conn_) == CONNECTION_BAD;
    // libpq's own results (a lost connection) carry no SQLSTATE.
    if (gone) {
        // libpq keeps every message of the command: a pooler's refusal may come before its own
        // "server closed the connection", whose result is the one handed over. Once refused, every
        // later failure on the connection is that refusal.
        const QString all = ConnectionMessage(conn_, codec_);
        if (all.contains(QStringLiteral("statement pooling mode")))
            poolerRefusal_.emplace(NamePoolerMode(PgError(all, PgError::Fields{}, true)));
        if (poolerRefusal_)
            return *poolerRefusal_;
    }
    if (gone && farewell_ && (!res || !PQresultErrorField(res, PG_DIAG_SQLSTATE)))
        return NamePoolerMode(*farewell_);
    return NamePoolerMode(res ? PgError::FromResult(res, conn_, codec_) : PgError::FromConnection(conn_, codec_));
}

void Connection::BeforeCommand() {
    requireOpen();
    // Never blocks: libpq's socket does not. Parsing the input hands an error the server sent
    // while idle to the notice receiver.
    PQconsumeInput(conn_);
    PQisBusy(conn_);
    if (PQstatus(conn_) == CONNECTION_BAD)
        throw Failure();
}

void Connection::refreshCodec() {
    if (!conn_)
        return;
    const int id = PQclientEncoding(conn_);
    if (id == codecEncodingId_)
        return;
    codecEncodingId_ = id;
    codec_ = ClientCodec::ForEncoding(QString::fromLatin1(pg_encoding_to_char(id)));
}

void Connection::drain() noexcept {
    if (!conn_)
        return;
    while (PGresult* extra = PQgetResult(conn_)) {
        const ExecStatusType st = PQresultStatus(extra);
        if (st == PGRES_COPY_IN) {
            PQputCopyEnd(conn_, "unexpected COPY FROM STDIN");
        } else if (st == PGRES_COPY_OUT) {
            char* buf = nullptr;
            while (PQgetCopyData(conn_, &buf, 0) > 0)
                PQfreemem(buf);
        }
        PQclear(extra);
        if (PQstatus(conn_) == CONNECTION_BAD)
            break;
    }
}

Result Connection::finish(PGresult* res) {
    refreshCodec();
    if (!res)
        throw Failure();
    const ExecStatusType status = PQresultStatus(res);
    switch (status) {
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_EMPTY_QUERY: {
        Result result(res, codec_);
        drain();
        return result;
    }
    case PGRES_COPY_IN:
    case PGRES_COPY_OUT:
    case PGRES_COPY_BOTH:
        PQclear(res);
        if (status == PGRES_COPY_IN)
            PQputCopyEnd(conn_, "COPY FROM STDIN goes through CopyIn");
        drain();
        throw PgError(QStringLiteral("COPY with STDIN or STDOUT is not supported in a statement"),
                      PgError::Fields{}, false);
    default: {
        PgError error = Failure(res);
        PQclear(res);
        drain();
        throw error;
    }
    }
}

Result Connection::TakeFinalResult(PGresult* first) { return finish(first); }

Result Connection::Exec(const QString& sql) {
    BeforeCommand();
    const QByteArray text = codec_.Encode(sql);
    return finish(PQexec(conn_, text.constData()));
}

Result Connection::Exec(const QString& sql, const Params& params) {
    BeforeCommand();
    const QByteArray text = codec_.Encode(sql);
    ParamArrays a(params, codec_);
    return finish(PQexecParams(conn_, text.constData(), a.count(), a.types.data(), a.values.data(),
                               a.lengths.data(), a.formats.data(), 0));
}

QString Connection::QueryValue(const QString& sql, const Params& params) {
    const Result r = Exec(sql, params);
    return r.Rows() > 0 && r.Columns() > 0 ? r.Value(0, 0) : QString();
}

QStringList Connection::QueryColumn(const QString& sql, const Params& params) {
    const Result r = Exec(sql, params);
    return r.Columns() > 0 ? r.ColumnValues(0) : QStringList();
}

void Connection::Prepare(const QString& name, const QString& sql, const std::vector<Oid>& paramTypes) {
    BeforeCommand();
    const QByteArray n = codec_.Encode(name);
    const QByteArray text = codec_.Encode(sql);
    finish(PQprepare(conn_, n.constData(), text.constData(), int(paramTypes.size()),
                     paramTypes.empty() ? nullptr : paramTypes.data()));
}

Result Connection::ExecPrepared(const QString& name, const Params& params) {
    BeforeCommand();
    const QByteArray n = codec_.Encode(name);
    ParamArrays a(params, codec_);
    return finish(
        PQexecPrepared(conn_, n.constData(), a.count(), a.values.data(), a.lengths.data(), a.formats.data(), 0));
}

void Connection::Deallocate(const QString& name) { Exec(QStringLiteral("DEALLOCATE ") + EscapeIdentifier(name)); }

QString Connection::ParameterStatus(const QString& name) const {
    if (!conn_)
        return {};
    return codec_.Decode(PQparameterStatus(conn_, name.toUtf8().constData()));
}

QString Connection::ServerVersion() const { return ParameterStatus(QStringLiteral("server_version")); }

int Connection::ServerVersionNumber() const { return conn_ ? PQserverVersion(conn_) : 0; }

QString Connection::ClientEncoding() const {
    return conn_ ? QString::fromLatin1(pg_encoding_to_char(PQclientEncoding(conn_))) : QString();
}

int Connection::BackendPid() const { return conn_ ? PQbackendPID(conn_) : 0; }

bool Connection::InTransaction() const {
    if (!conn_)
        return false;
    const PGTransactionStatusType st = PQtransactionStatus(conn_);
    return st == PQTRANS_INTRANS || st == PQTRANS_INERROR;
}

QString Connection::EscapeIdentifier(const QString& name) const {
    requireOpen();
    const QByteArray bytes = codec_.Encode(name);
    char* quoted = PQescapeIdentifier(conn_, bytes.constData(), size_t(bytes.size()));
    if (!quoted)
        throw PgError::FromConnection(conn_, codec_);
    QString result = codec_.Decode(quoted);
    PQfreemem(quoted);
    return result;
}

QString Connection::EscapeLiteral(const QString& text) const {
    requireOpen();
    const QByteArray bytes = codec_.Encode(text);
    char* quoted = PQescapeLiteral(conn_, bytes.constData(), size_t(bytes.size()));
    if (!quoted)
        throw PgError::FromConnection(conn_, codec_);
    QString result = codec_.Decode(quoted);
    PQfreemem(quoted);
    return result;
}

void Connection::RequestCancel() {
    if (!cancel_)
        return;
    char err[256];
    PQcancel(cancel_, err, sizeof err);
}

} // namespace lorvane::pg
