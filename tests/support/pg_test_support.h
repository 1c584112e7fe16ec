#pragma once

// The test server as the database tests reach it: connection settings, a logon option filled
// from the environment, a raw libpq connection, and a free loopback port.

#include "db/pg/connection.h"
#include "db/postgres_db_logon_option.h"
#include "support/test_env.h"

#include <QList>
#include <QProcessEnvironment>
#include <arpa/inet.h>
#include <libpq-fe.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace lorvane::test {

// The test role over TCP with its password (on the shared server unless another is given).
inline pg::ConnectSettings PgTestSettings(const PgServer& s = PgServer::FromEnv()) {
    pg::ConnectSettings c;
    c.Server = s.host;
    c.Port = s.port.toInt();
    c.Username = s.user;
    c.Password = s.password;
    c.Database = s.database;
    return c;
}

// The superuser over the private socket, for what the test role may not do.
inline pg::ConnectSettings PgSuperuserSettings() {
    const PgServer s = PgServer::FromEnv();
    pg::ConnectSettings c;
    c.Server = s.socketDir;
    c.Port = s.port.toInt();
    c.Username = QStringLiteral("postgres");
    c.Database = QStringLiteral("postgres");
    return c;
}

// The test role's connection, Unicode on.
inline std::unique_ptr<pg::Connection> OpenTestDatabase() {
    auto db = std::make_unique<pg::Connection>();
    db->Settings() = PgTestSettings();
    db->Settings().UseUnicode = true;
    db->Connect();
    return db;
}

// Creates the schema unless it exists. Tests that share a schema run at the same time, and two
// "create schema if not exists" at once can still collide; a lock keeps them apart.
inline void EnsureSchema(pg::Connection& db, const QString& name) {
    db.Exec(QStringLiteral("select pg_advisory_xact_lock(hashtext('lorvane test schemas')); "
                           "create schema if not exists ") +
            db.EscapeIdentifier(name));
}

// A logon option for the test role and database, Unicode on.
inline void FillTestLogon(PostgresDBLogonOption& logon) {
    const PgServer s = PgServer::FromEnv();
    logon.Server = s.host;
    logon.Port = s.port;
    logon.Username = s.user;
    logon.Password = s.password;
    logon.Database = s.database;
    logon.UseUnicode = QStringLiteral("True");
}

// The program's logon parameters for the test role: "server=…", "port=…", "database=…",
// "username=…", "password=…", each name after prefix (for example "postgres_"); without the
// password, the run takes it from PGPASSWORD (PasswordEnvironment). Another server than the
// shared one when pg is given.
inline QStringList LogonParams(const QString& prefix = {}, bool withPassword = true,
                               const PgServer& pg = PgServer::FromEnv()) {
    QStringList params{prefix + QStringLiteral("server=") + pg.host, prefix + QStringLiteral("port=") + pg.port,
                       prefix + QStringLiteral("database=") + pg.database,
                       prefix + QStringLiteral("username=") + pg.user};
    if (withPassword)
        params << prefix + QStringLiteral("password=") + pg.password;
    return params;
}

// The calling process's environment with the test role's password in PGPASSWORD.
inline QProcessEnvironment PasswordEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), PgServer::FromEnv().password);
    return env;
}

// libpq straight to the test role, without our connection layer; extra keyword/value pairs go
// after the server's. The caller owns the result (PQfinish), also when it failed.
inline PGconn* ConnectLibpq(const QList<std::pair<QByteArray, QByteArray>>& extra = {}) {
    const PgServer server = PgServer::FromEnv();
    QList<QByteArray> keys, values;
    for (const QString& k : server.Keywords())
        keys.append(k.toUtf8());
    for (const QString& v : server.Values())
        values.append(v.toUtf8());
    for (const auto& [k, v] : extra) {
        keys.append(k);
        values.append(v);
    }
    std::vector<const char*> k, v;
    for (int i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    return PQconnectdbParams(k.data(), v.data(), 0);
}

// A loopback port nobody listens on (a stand-in for a server that is down).
inline int UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

} // namespace lorvane::test
