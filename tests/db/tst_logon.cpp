/*
 * Checks logging on to a live PostgreSQL server through DBLogon and DBObjectFactory. Parameters
 * arrive either as a command-line list (cmdParams) or as an ini section (writeTargetDB). The slots
 * cover the failure messages, how the client encoding is set, and reconnecting after the backend
 * is killed. init clears the debug log before each slot, so the debugLog checks see only the
 * current slot's lines. Several checks require that no password text appears in an error message
 * or in the log.
 */
#include "support/test_env.h"

#include "support/pg_test_support.h"

#include "app/log.h"
#include "app/ui_services.h"
#include "db/db_logon.h"
#include "db/db_object_factory.h"
#include "db/pg/connection.h"
#include "db/postgres_db_helper.h"
#include "db/postgres_db_logon_option.h"
#include "db/sql_executor.h"
#include "db/ssh_tunnel.h"


using namespace lorvane;

namespace {

// Collects each message text instead of showing it. ensureConnected installs it as the global
// UiServices and removes it again at the end.
class RecordingUi final : public UiServices {
public:
    void ShowMessage(const QString& text) override { Messages << text; }
    QStringList Messages;
};

// Builds key=value pairs as given on a command line, with server, port and user from the test
// environment. unicode defaults to "true".
QStringList cmdParams(const QString& database, const QString& password, const QString& unicode = QStringLiteral("true")) {
    const test::PgServer s = test::PgServer::FromEnv();
    return {QStringLiteral("session=x.xif"), QStringLiteral("server=") + s.host, QStringLiteral("port=") + s.port,
            QStringLiteral("username=") + s.user, QStringLiteral("password=") + password,
            QStringLiteral("database=") + database, QStringLiteral("unicode=") + unicode};
}

// A "TargetDB" section written the way batch files store a logon.
QString writeTargetDB(const QString& database, bool useUnicode) {
    // Each call writes a new numbered file, so sections from earlier calls in the run are never
    // reused.
    static int n = 0;
    const QString file = test::Env().MakeDir(QStringLiteral("logon")) + QStringLiteral("/s%1.xif").arg(++n);
    PostgresDBLogonOption o;
    // Fills the option from the test server first, then overrides the database and stores
    // UseUnicode as the text "True" or "False".
    test::FillTestLogon(o);
    o.Database = database;
    o.UseUnicode = useUnicode ? QStringLiteral("True") : QStringLiteral("False");
    o.SaveToIniFile(file, QStringLiteral("TargetDB"));
    return file;
}

QString debugLog() { return DebugHelper::GetLogText(); }

} // namespace

class TestLogon : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        RegisterLogonClasses();
        RegisterValueClasses();
    }
    // Runs before every slot, so log checks see only that slot's output.
    void init() { DebugHelper::ClearLog(); }

    // The type name "Postgres" maps to the provider "PostgreSQL", and the executor shares the
    // factory's connection. An unregistered type throws an Error that names the unit-qualified
    // class it searched for.
    void factoryBuildsTheSide() {
        DBObjectFactory factory(QStringLiteral("Postgres"));
        QCOMPARE(factory.GetDBType(), QStringLiteral("Postgres"));
        QVERIFY(factory.GetConnection());
        QCOMPARE(factory.GetConnection()->ProviderName, QStringLiteral("PostgreSQL"));
        QCOMPARE(factory.GetLogon()->GetLogonOption()->ClassName(), QStringLiteral("TPostgresDBLogonOption"));
        QVERIFY(factory.GetSqlExecutor());
        QCOMPARE(factory.GetSqlExecutor()->Connection(), factory.GetConnection());
        QCOMPARE(DBObjectFactory::CreateDBHelper(QStringLiteral("PostgreSQL"))->GetTestSql(), QStringLiteral("select now()"));
        try {
            DBObjectFactory::CreateDBLogonOption(QStringLiteral("MySQL"));
            QFAIL("created an unregistered class");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("Can not find class type: UMysqlDBLogonOption.TMysqlDBLogonOption"));
        }
    }

    void logonByCmdParams() {
        const test::PgServer s = test::PgServer::FromEnv();
        DBLogon logon(QStringLiteral("Postgres"));
        QVERIFY(logon.LogonByCmdParams(cmdParams(s.database, s.password)));
        QVERIFY(logon.IsConnected());
        QCOMPARE(logon.GetConnectionTitle(), s.user + u'@' + s.host + u':' + s.port + u':' + s.database);
        QCOMPARE(logon.GetConnection().QueryValue(QStringLiteral("select current_database()")), s.database);
        // The log reports the server encoding and the unicode setting from the parameters.
        QVERIFY2(debugLog().contains(u"server encoding UTF8."), qPrintable(debugLog()));
        QVERIFY(debugLog().contains(u"use unicode true."));
        logon.Disconnect();
        QVERIFY(!logon.IsConnected());
    }

    // how selects the path: "cmd", "ini", or "down" (cmd with an unused port). prefix is the start
    // of the error message, and server is a fragment of the server's own error text.
    void logonFailures_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("server");
        QTest::newRow("cmd, wrong password") << "cmd" << "lorvane_test" << "Can not via cmd login database lorvane_test. "
                                             << "password authentication failed";
        QTest::newRow("ini, unknown database") << "ini" << "nosuch" << "Can not via ini login database nosuch. "
                                               << "database \"nosuch\" does not exist";
        QTest::newRow("cmd, server down") << "down" << "lorvane_test" << "Can not via cmd login database lorvane_test. "
                                          << "Connection refused";
    }
    void logonFailures() {
        QFETCH(QString, how);
        QFETCH(QString, database);
        QFETCH(QString, prefix);
        QFETCH(QString, server);
        const test::PgServer s = test::PgServer::FromEnv();
        // Only the nosuch row uses the real password, so its failure comes from the missing
        // database. The other rows use wrong-pw-x, and the checks below make sure that text never
        // reaches the error or the log.
        const QString password = database == u"nosuch" ? s.password : QStringLiteral("wrong-pw-x");
        DBLogon logon(QStringLiteral("Postgres"));
        try {
            if (how == u"ini") {
                logon.LogonByIniFile(writeTargetDB(database, true), QStringLiteral("TargetDB"));
            } else {
                QStringList params = cmdParams(database, password);
                if (how == u"down")
                    params << QStringLiteral("postgres_port=") + QString::number(test::UnusedPort()) << QStringLiteral("postgres_password=") + s.password;
                logon.LogonByCmdParams(params);
            }
            QFAIL("logon succeeded");
        } catch (const Error& e) {
            QVERIFY2(e.message().startsWith(prefix), qPrintable(e.message()));
            QVERIFY2(e.message().contains(server), qPrintable(e.message()));
            QVERIFY(!e.message().contains(u"wrong-pw-x"));
        }
        QVERIFY(!logon.IsConnected());
        QVERIFY(!debugLog().contains(u"wrong-pw-x"));
        QVERIFY(!debugLog().contains(s.password));
    }

    // Loads the saved section, changes only its password and saves it again, so the ini path fails
    // at authentication with the section's database name in the message.
    void iniLogonWithSpoiledPassword() {
        const QString file = writeTargetDB(QStringLiteral("lorvane_test"), true);
        PostgresDBLogonOption o;
        o.LoadFromIniFile(file, QStringLiteral("TargetDB"));
        o.Password = QStringLiteral("not-it");
        o.SaveToIniFile(file, QStringLiteral("TargetDB"));
        DBLogon logon(QStringLiteral("Postgres"));
        try {
            logon.LogonByIniFile(file, QStringLiteral("TargetDB"));
            QFAIL("logon succeeded");
        } catch (const Error& e) {
            QVERIFY2(e.message().startsWith(u"Can not via ini login database lorvane_test. "), qPrintable(e.message()));
            QVERIFY(e.message().contains(u"password authentication failed"));
        }
    }

    // clientEnv, when set, goes into PGCLIENTENCODING for the logon. lines must appear in the log
    // and absent must not. By these rows, unicode ends on a UTF8 client, while without unicode the
    // client follows the server encoding, with a logged switch when the environment chose another
    // one.
    void encodingCheck_data() {
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("unicode");
        QTest::addColumn<QByteArray>("clientEnv");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("absent");
        QTest::addColumn<QString>("finalEncoding");
        QTest::newRow("UTF8 db, unicode") << "lorvane_test" << true << QByteArray()
                                          << QStringList{"server encoding UTF8.", "client encoding UTF8.", "use unicode True."}
                                          << "set client_encoding" << "UTF8";
        QTest::newRow("UTF8 db, LATIN1 client")
            << "lorvane_test" << false << QByteArray("LATIN1")
            << QStringList{"client encoding LATIN1.", "use unicode False.", "set client_encoding from LATIN1 to UTF8, ok."}
            << "" << "UTF8";
        QTest::newRow("LATIN1 db, server encoding") << "lorvane_logon_latin1" << false << QByteArray()
                                                    << QStringList{"server encoding LATIN1.", "client encoding LATIN1."}
                                                    << "set client_encoding" << "LATIN1";
        QTest::newRow("LATIN1 db, unicode") << "lorvane_logon_latin1" << true << QByteArray()
                                            << QStringList{"server encoding LATIN1.", "client encoding UTF8."}
                                            << "set client_encoding" << "UTF8";
        // The name is bound, so a quote in it cannot break the query.
        QTest::newRow("quote in name") << "lorvane_logon_o'q" << true << QByteArray()
                                       << QStringList{"server encoding UTF8."} << "set client_encoding" << "UTF8";
    }
    void encodingCheck() {
        QFETCH(QString, database);
        QFETCH(bool, unicode);
        QFETCH(QByteArray, clientEnv);
        QFETCH(QStringList, lines);
        QFETCH(QString, absent);
        QFETCH(QString, finalEncoding);
        {
            // A superuser creates each test database once, if it is missing. The name check is a
            // bound parameter, while CREATE DATABASE needs an escaped identifier. template0 is
            // used because the encoding may differ from the default template's. The block closes
            // this connection before the logon.
            pg::Connection su;
            su.Settings() = test::PgSuperuserSettings();
            su.Connect();
            if (su.QueryValue(QStringLiteral("select count(*) from pg_database where datname = $1"), pg::Params{database}) == u"0")
                su.Exec(QStringLiteral("CREATE DATABASE %1 ENCODING '%2' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0 OWNER %3")
                            .arg(su.EscapeIdentifier(database),
                                 database.contains(u"latin1") ? QStringLiteral("LATIN1") : QStringLiteral("UTF8"),
                                 su.EscapeIdentifier(test::PgServer::FromEnv().user)));
        }
        if (!clientEnv.isEmpty())
            qputenv("PGCLIENTENCODING", clientEnv);
        DBLogon logon(QStringLiteral("Postgres"));
        const bool ok = logon.LogonByIniFile(writeTargetDB(database, unicode), QStringLiteral("TargetDB"));
        // Unset before QVERIFY can return, so the variable never leaks into later rows.
        qunsetenv("PGCLIENTENCODING");
        QVERIFY(ok);
        for (const QString& line : lines)
            QVERIFY2(debugLog().contains(line), qPrintable(line + QStringLiteral(" missing in\n") + debugLog()));
        if (!absent.isEmpty())
            QVERIFY(!debugLog().contains(absent));
        QVERIFY(debugLog().contains(u"system language "));
        QCOMPARE(logon.GetConnection().ClientEncoding(), finalEncoding);
    }

    // Killing the backend from a second session forces EnsureConnected to reopen; that succeeds
    // without a message. A later failed reopen must show exactly one message with the server's
    // text.
    void ensureConnected() {
        const test::PgServer s = test::PgServer::FromEnv();
        RecordingUi ui;
        UiServices::Install(&ui);
        DBObjectFactory factory(QStringLiteral("Postgres"));
        DBLogon& logon = *factory.GetLogon();
        QVERIFY(logon.LogonByCmdParams(cmdParams(s.database, s.password)));
        QVERIFY(logon.EnsureConnected());
        const int firstPid = logon.GetConnection().BackendPid();
        {
            pg::Connection admin;
            admin.Settings() = test::PgSuperuserSettings();
            admin.Connect();
            // The pid is sent as text and cast by the server.
            admin.Exec(QStringLiteral("select pg_terminate_backend($1::int)"), pg::Params{QString::number(firstPid)});
        }
        QVERIFY(logon.EnsureConnected()); // reopened
        QVERIFY(logon.GetConnection().BackendPid() != firstPid);
        QVERIFY(ui.Messages.isEmpty());

        logon.Disconnect();
        // Changed after Disconnect, so EnsureConnected's next attempt goes to a closed port.
        logon.GetConnection().Settings().Port = test::UnusedPort(); // the server is gone
        QVERIFY(!logon.EnsureConnected());
        QCOMPARE(ui.Messages.size(), 1);
        QVERIFY2(ui.Messages[0].contains(u"Connection refused"), qPrintable(ui.Messages[0]));

        // Logs on again so that the facade built on the same factory starts connected.
        QVERIFY(logon.LogonByCmdParams(cmdParams(s.database, s.password)));
        DBFacade facade(&factory);
        QVERIFY(facade.IsConnected());
        QVERIFY(facade.Logoff());
        QVERIFY(!facade.IsConnected());
        // Removes the recorder before the stack object ui goes away.
        UiServices::Install(nullptr);
    }
};

LORVANE_TEST_MAIN(TestLogon)
#include "tst_logon.moc"
