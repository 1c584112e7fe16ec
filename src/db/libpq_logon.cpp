#include "db/libpq_logon.h"

#include "app/log.h"
#include "db/db_logon.h"
#include "db/pg/connection.h"
#include "db/postgres_db_logon_option.h"
#include "db/ssh_tunnel.h"
#include "platform/error.h"
#include "platform/secret_args.h"

#include <QHash>
#include <cstdlib>
#include <libpq-fe.h>
#include <vector>

namespace lorvane {

namespace {

// What the connection layer passes to libpq itself.
bool isOwnKeyword(const QByteArray& keyword) {
    static const QList<QByteArray> own = {"host",          "port",     "user",
                                          "password",      "dbname",   "connect_timeout",
                                          "application_name", "client_encoding"};
    return own.contains(keyword);
}

// Sets environment variables for its lifetime and puts back what was there before.
class ScopedEnvironment {
public:
    void Set(const QByteArray& name, const QByteArray& value) {
        const char* old = std::getenv(name.constData());
        saved_.push_back({name, old ? QByteArray(old) : QByteArray(), old != nullptr});
        ::setenv(name.constData(), value.constData(), 1);
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had)
                ::setenv(it->name.constData(), it->value.constData(), 1);
            else
                ::unsetenv(it->name.constData());
        }
    }

private:
    struct Saved {
        QByteArray name, value;
        bool had;
    };
    std::vector<Saved> saved_;
};

struct ConnOptions {
    QHash<QByteArray, QByteArray> values; // keywords given, with their values
};

// libpq's defaults (service file, PG* variables, compiled-in values) as it would apply them to
// a logon that names only the given service.
QHash<QByteArray, QByteArray> libpqDefaults(const QByteArray& service, QHash<QByteArray, QByteArray>* envVars) {
    ScopedEnvironment env;
    if (!service.isEmpty())
        env.Set("PGSERVICE", service);
    QHash<QByteArray, QByteArray> values;
    PQconninfoOption* options = PQconndefaults();
    if (!options)
        throw Error(QStringLiteral("out of memory"));
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (o->val)
            values.insert(o->keyword, o->val);
        if (envVars && o->envvar)
            envVars->insert(o->keyword, o->envvar);
    }
    PQconninfoFree(options);
    return values;
}

ConnOptions parseConnInfo(const QString& connInfo) {
    const QByteArray text = connInfo.toUtf8();
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(text.constData(), &error);
    if (!options) {
        QString message = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("out of memory");
        PQfreemem(error);
        // libpq quotes the text it could not read; it may hold the password.
        throw Error(QStringLiteral("dburl: ") + MaskConnInfoError(message, connInfo));
    }
    ConnOptions parsed;
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (o->val)
            parsed.values.insert(o->keyword, o->val);
    PQconninfoFree(options);
    return parsed;
}

int portNumber(const QByteArray& port, const QString& where) {
    bool ok = false;
    const int n = port.trimmed().toInt(&ok);
    if (!ok || n <= 0 || n > 65535)
        throw Error(where + QStringLiteral(": the port \"") + QString::fromUtf8(port) +
                    QStringLiteral("\" is not one port number (lists of hosts and ports are not supported here)"));
    return n;
}

// Connects with the given keywords; the rest comes from libpq's defaults at connect time.
void connect(DBLogon& logon, const ConnOptions& given, const QString& where) {
    QHash<QByteArray, QByteArray> envVars;
    const QHash<QByteArray, QByteArray> defaults = libpqDefaults(given.values.value("service"), &envVars);
    pg::Connection& connection = logon.GetConnection();
    pg::ConnectSettings& s = connection.Settings();
    // Empty values are left to libpq: the service, the PG* variables, the socket, the OS user.
    s.Server = QString::fromUtf8(given.values.value("host"));
    s.Username = QString::fromUtf8(given.values.value("user"));
    s.Password = QString::fromUtf8(given.values.value("password"));
    s.Database = QString::fromUtf8(given.values.value("dbname"));
    s.Port = portNumber(given.values.value("port", defaults.value("port", "5432")), where);
    if (given.values.contains("connect_timeout"))
        s.ConnectTimeoutSeconds = given.values.value("connect_timeout").toInt();
    s.UseUnicode = true;
    ScopedEnvironment env;
    for (auto it = given.values.constBegin(); it != given.values.constEnd(); ++it) {
        if (isOwnKeyword(it.key()))
            continue;
        const QByteArray var = envVars.value(it.key());
        if (var.isEmpty())
            throw Error(where + QStringLiteral(": the option \"") + QString::fromUtf8(it.key()) +
                        QStringLiteral("\" cannot be used here"));
        env.Set(var, it.value());
    }
    logon.GetTunnel().Disconnect();
    connection.Connect();
}

// The logon's own option and title follow the connection libpq made.
void adoptConnection(DBLogon& logon) {
    pg::Connection& connection = logon.GetConnection();
    PGconn* conn = connection.Handle();
    pg::ConnectSettings& s = connection.Settings();
    if (conn) {
        const QString host = QString::fromUtf8(PQhost(conn));
        // A socket directory is how libpq reached the server, not a server name to show.
        s.Server = host.startsWith(u'/') ? QStringLiteral("localhost") : host;
        s.Port = QByteArray(PQport(conn)).toInt();
        s.Username = QString::fromUtf8(PQuser(conn));
        s.Database = QString::fromUtf8(PQdb(conn));
    }
    if (auto* option = dynamic_cast<PostgresDBLogonOption*>(logon.GetLogonOption())) {
        option->Server = s.Server;
        option->Port = QString::number(s.Port);
        option->Username = s.Username;
        option->Database = s.Database;
        option->UseUnicode = QStringLiteral("True");
        option->UseSSH = false;
    }
}

} // namespace

bool LogonWithLibpqDefaults(DBLogon& logon, Logger& log) {
    log.Info(QStringLiteral("No logon parameters and no [TargetDB] section: logging on with libpq's defaults "
                            "(PGHOST, PGPORT, PGUSER, PGDATABASE, PGSERVICE, PGPASSWORD, ~/.pgpass, service file)."));
    connect(logon, ConnOptions{}, QStringLiteral("libpq defaults"));
    adoptConnection(logon);
    log.Info(QStringLiteral("Logged on with libpq's defaults as ") + logon.GetConnectionTitle());
    logon.GetLogonOption()->AfterConnect(logon.GetConnection());
    return logon.IsConnected();
}

bool LogonByConnInfo(DBLogon& logon, const QString& connInfo, Logger& log) {
    log.Info(QStringLiteral("Logging on with dburl=") + MaskConnInfoPassword(connInfo));
    const ConnOptions given = parseConnInfo(connInfo);
    try {
        connect(logon, given, QStringLiteral("dburl"));
    } catch (const Error& e) {
        throw Error(QStringLiteral("Can not via cmd login database ") + QString::fromUtf8(given.values.value("dbname")) +
                    QStringLiteral(". ") + e.message());
    }
    adoptConnection(logon);
    log.Info(QStringLiteral("Logged on as ") + logon.GetConnectionTitle());
    logon.GetLogonOption()->AfterConnect(logon.GetConnection());
    return logon.IsConnected();
}

void WipeLogonPassword(DBLogon& logon) {
    WipeText(logon.GetConnection().Settings().Password);
    if (DBLogonOption* option = logon.GetLogonOption())
        WipeText(option->Password);
}

} // namespace lorvane
