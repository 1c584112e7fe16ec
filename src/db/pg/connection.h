#pragma once

#include "db/pg/client_codec.h"
#include "db/pg/params.h"
#include "db/pg/pg_error.h"
#include "db/pg/result.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

typedef struct pg_conn PGconn;
typedef struct pg_cancel PGcancel;

namespace lorvane::pg {

// What a connection is opened with; set while closed, like the properties of a connection
// component (the logon points Server/Port at the SSH tunnel before connecting).
struct ConnectSettings {
    QString Server;
    int Port = 5432;
    QString Username;
    QString Password;
    QString Database;
    // "UseUnicode": client encoding UTF8; otherwise the server's (or PGCLIENTENCODING), with the
    // text converted by this layer.
    bool UseUnicode = true;
    int ConnectTimeoutSeconds = 15;
};

// The text that names a logon: user "@" server ":" port ":" database, each part only when set,
// without a trailing ":".
QString ConnectionTitle(const ConnectSettings& settings);

// One PostgreSQL connection over libpq.
//
// Every call is synchronous and returns with the connection idle: no unread results, never in
// COPY or pipeline state, so callers may process window events between calls. Failures raise
// PgError whose message is the database's message (detail and hint go to the debug log).
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The provider name the connection was made for ("PostgreSQL").
    QString ProviderName = QStringLiteral("PostgreSQL");

    ConnectSettings& Settings() { return settings_; }
    const ConnectSettings& Settings() const { return settings_; }

    // Opens with the settings (keyword/value pairs, never a conninfo text: a database or server
    // value is taken literally). Makes sure standard_conforming_strings is on. Closes first.
    void Connect();
    void Disconnect() noexcept;
    // True while libpq reports the connection good (a lost server shows after the next call).
    bool IsConnected() const;

    // One or more statements as plain SQL text; the result of the last one.
    Result Exec(const QString& sql);
    // One statement with $n parameters.
    Result Exec(const QString& sql, const Params& params);
    // The first column of the first row, or an empty text when there is no row.
    QString QueryValue(const QString& sql, const Params& params = {});
    // The first column of every row.
    QStringList QueryColumn(const QString& sql, const Params& params = {});

    // Named prepared statements (the row-by-row writer).
    void Prepare(const QString& name, const QString& sql, const std::vector<Oid>& paramTypes = {});
    Result ExecPrepared(const QString& name, const Params& params);
    void Deallocate(const QString& name);

    // Server facts reported at connect time.
    QString ServerVersion() const;        // "15.6 (Debian 15.6-0+deb12u1)" as the server reports it
    int ServerVersionNumber() const;      // 150006
    QString ParameterStatus(const QString& name) const;
    QString ClientEncoding() const;       // "UTF8", "LATIN1", ...
    const ClientCodec& Codec() const { return codec_; }
    int BackendPid() const;
    bool InTransaction() const;           // a transaction block is open (BEGIN without COMMIT)

    // Text in the client encoding, and back (raises when a character cannot be held).
    QByteArray Encode(QStringView text) const { return codec_.Encode(text); }
    QString Decode(const QByteArray& bytes) const { return codec_.Decode(bytes.constData(), bytes.size()); }

    // Quoting by libpq for the connection's encoding: "name" with inner quotes doubled, and a
    // string literal. Raises on a text the server could not read.
    QString EscapeIdentifier(const QString& name) const;
    QString EscapeLiteral(const QString& text) const;

    // Asks the server to cancel the running statement; safe to call from another thread.
    void RequestCancel();

    PGconn* Handle() const { return conn_; }

    // Reads a result that ended the connection's current command and drains the rest to idle.
    // Raises PgError for a failed result. For callers that send through libpq themselves.
    Result TakeFinalResult(PGresult* first);
    // The error of a failed result, or of the connection itself when res is null. A server that
    // ends a session (shutdown, pg_terminate_backend, a timeout) says why just before it closes;
    // when libpq then reports the connection gone without the server's word, that reason is the
    // message, as a lost connection.
    PgError Failure(const PGresult* res = nullptr) const;
    // Before a command sent through Handle(): reads what the server sent while the connection
    // was idle, and raises Failure() when the server has ended the session meanwhile.
    void BeforeCommand();

private:
    friend class CopyIn;
    static void noticeReceived(void* self, const PGresult* res);
    void requireOpen() const;
    void refreshCodec();
    Result finish(PGresult* res);
    void drain() noexcept;

    ConnectSettings settings_;
    PGconn* conn_ = nullptr;
    PGcancel* cancel_ = nullptr;
    ClientCodec codec_;
    int codecEncodingId_ = -1;
    std::optional<PgError> farewell_; // the server's reason for ending the session
    mutable std::optional<PgError> poolerRefusal_; // a pooler in statement mode ended it
};

} // namespace lorvane::pg
