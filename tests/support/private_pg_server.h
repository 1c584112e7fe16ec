#pragma once

// A PostgreSQL server of one test's own, on loopback in a temporary folder, for tests that stop
// the server under a running import: the shared test server must stay up for every other test.
// Made with the binaries scripts/lib/services.sh finds (LORVANE_PG_BIN), with the same logons:
// the test role with a password over TCP, the superuser over a private socket.

#include "db/pg/connection.h"
#include "support/pg_test_support.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>
#include <unistd.h>

namespace lorvane::test {

class PrivatePgServer {
public:
    // A running server with the test role and its database; null, with the reason in *why, when
    // one cannot be made here.
    static std::unique_ptr<PrivatePgServer> Create(QString* why) {
        const QString bin = qEnvironmentVariable("LORVANE_PG_BIN");
        if (bin.isEmpty() || !QFile::exists(bin + QStringLiteral("/pg_ctl"))) {
            *why = QStringLiteral("no PostgreSQL binaries (LORVANE_PG_BIN, set by scripts/test)");
            return nullptr;
        }
        std::unique_ptr<PrivatePgServer> s(new PrivatePgServer(bin));
        if (!s->make(why))
            return nullptr;
        return s;
    }

    PrivatePgServer(const PrivatePgServer&) = delete;
    PrivatePgServer& operator=(const PrivatePgServer&) = delete;
    ~PrivatePgServer() {
        if (made_)
            pgCtl({QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
    }

    // Coordinates as PgServer::FromEnv gives them for the shared server.
    const PgServer& Server() const { return server_; }

    std::unique_ptr<pg::Connection> OpenTestDatabase() const {
        auto db = std::make_unique<pg::Connection>();
        db->Settings() = PgTestSettings(server_);
        db->Connect();
        return db;
    }

    // Starts the server unless it runs; returns when it takes connections.
    bool Start() {
        if (pgCtl({QStringLiteral("status")}))
            return true;
        // Commits are on disk before the client hears of them, so that a stop keeps every row a
        // run was told is stored (no fsync: the machine does not go down, only the server).
        return pgCtl({QStringLiteral("-l"), dir_.path() + QStringLiteral("/server.log"), QStringLiteral("-t"),
                      QStringLiteral("60"), QStringLiteral("-o"),
                      QStringLiteral("-k %1 -p %2 -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=on "
                                     "-c TimeZone=UTC -c max_connections=30")
                          .arg(server_.socketDir, server_.port),
                      QStringLiteral("start")});
    }

    // "pg_ctl stop -m immediate": every backend goes at once, nothing is rolled back cleanly.
    bool StopImmediately() { return pgCtl({QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")}); }

    // The server's own log, to show when a test fails.
    QString Log() const {
        QFile f(dir_.path() + QStringLiteral("/server.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    explicit PrivatePgServer(QString bin) : bin_(std::move(bin)), dir_(QDir::tempPath() + QStringLiteral("/lorvane-pg-XXXXXX")) {}

    // Runs a PostgreSQL program as the user that owns the data (root may not run a server).
    bool run(const QString& program, const QStringList& args, QString* output = nullptr) const {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (::geteuid() == 0)
            p.start(QStringLiteral("runuser"),
                    QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), bin_ + u'/' + program} +
                        args);
        else
            p.start(bin_ + u'/' + program, args);
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (output)
            *output = QString::fromUtf8(p.readAll());
        return ok;
    }

    bool pgCtl(const QStringList& args, QString* output = nullptr) const {
        return run(QStringLiteral("pg_ctl"), QStringList{QStringLiteral("-D"), data(), QStringLiteral("-w")} + args, output);
    }

    QString data() const { return dir_.path() + QStringLiteral("/data"); }

    bool make(QString* why) {
        if (!dir_.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return false;
        }
        // The server's user must reach its folder.
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                               QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        server_.socketDir = dir_.path() + QStringLiteral("/sock");
        QDir().mkpath(server_.socketDir);
        if (::geteuid() == 0)
            QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("postgres:postgres"), dir_.path()});
        QString out;
        if (!run(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), data(), QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-A"),
                  QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8")},
                 &out)) {
            *why = QStringLiteral("initdb failed: ") + out;
            return false;
        }
        // Password logons over TCP for the test role; the superuser keeps the private socket.
        QFile hba(data() + QStringLiteral("/pg_hba.conf"));
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *why = QStringLiteral("cannot write pg_hba.conf");
            return false;
        }
        hba.write("local all postgres trust\nlocal all all scram-sha-256\nhost all all 127.0.0.1/32 scram-sha-256\n");
        hba.close();
        server_.host = QStringLiteral("127.0.0.1");
        server_.port = QString::number(UnusedPort());
        server_.user = QStringLiteral("lorvane_test");
        server_.database = QStringLiteral("lorvane_test");
        server_.password = QStringLiteral("pw-") + QString::number(QRandomGenerator::global()->generate64(), 16);
        if (!Start()) {
            *why = QStringLiteral("the server did not start: ") + Log();
            return false;
        }
        made_ = true;
        try {
            pg::Connection super;
            super.Settings().Server = server_.socketDir;
            super.Settings().Port = server_.port.toInt();
            super.Settings().Username = QStringLiteral("postgres");
            super.Settings().Database = QStringLiteral("postgres");
            super.Connect();
            super.Exec(QStringLiteral("create role lorvane_test login createdb password ") +
                       super.EscapeLiteral(server_.password));
            super.Exec(QStringLiteral("create database lorvane_test owner lorvane_test"));
        } catch (const std::exception& e) {
            *why = QStringLiteral("the test role could not be made: ") + QString::fromUtf8(e.what());
            return false;
        }
        return true;
    }

    QString bin_;
    QTemporaryDir dir_;
    PgServer server_;
    bool made_ = false;
};

} // namespace lorvane::test
