#include "support/test_env.h"

#include "support/pg_test_support.h"

#include "db/pg/connection.h"
#include "db/sql_executor.h"
#include "support/capture_log.h"

using namespace lorvane;

class SqlExecutorTest : public QObject {
    Q_OBJECT
    pg::Connection conn_;

    QString tableCount(const QString& name) {
        return conn_.QueryValue(QStringLiteral("select count(*) from pg_class c join pg_namespace n on "
                                               "n.oid = c.relnamespace where n.nspname = 'cat_exec' and relname = $1"),
                                {name});
    }

private slots:
    void split_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("two") << "select 1; select 2" << QStringList{"select 1", "select 2"};
        QTest::newRow("trailing and empty") << " ;; select 1 ;\n;" << QStringList{"select 1"};
        QTest::newRow("quoted semicolon") << "select ';'; select 'it''s;'"
                                          << QStringList{"select ';'", "select 'it''s;'"};
        QTest::newRow("escape string") << "select E'\\';'; select 2" << QStringList{"select E'\\';'", "select 2"};
        QTest::newRow("backslash in plain string") << "select 'a\\'; select 2"
                                                   << QStringList{"select 'a\\'", "select 2"};
        QTest::newRow("identifier") << "select 1 as \"a;b\"; select 2"
                                    << QStringList{"select 1 as \"a;b\"", "select 2"};
        QTest::newRow("identifier with doubled quote") << "select 1 as \"a\"\";b\"; select 2"
                                                       << QStringList{"select 1 as \"a\"\";b\"", "select 2"};
        QTest::newRow("line comment") << "select 1 -- x; y\n; select 2"
                                      << QStringList{"select 1 -- x; y", "select 2"};
        QTest::newRow("nested block comment") << "select 1 /* ; /* ; */ ; */; select 2"
                                              << QStringList{"select 1 /* ; /* ; */ ; */", "select 2"};
        QTest::newRow("dollar body")
            << "create function f() returns int as $$ select 1; $$ language sql; select 2"
            << QStringList{"create function f() returns int as $$ select 1; $$ language sql", "select 2"};
        QTest::newRow("tagged dollar body") << "do $x$ begin perform 1; end $x$; select $1"
                                            << QStringList{"do $x$ begin perform 1; end $x$", "select $1"};
        QTest::newRow("dollar in identifier") << "select a$b$c; select 2" << QStringList{"select a$b$c", "select 2"};
        QTest::newRow("unterminated string") << "select 'a; select 2" << QStringList{"select 'a; select 2"};
        QTest::newRow("only comments") << "-- nothing;" << QStringList{"-- nothing;"};
    }
    void split() {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        QCOMPARE(SplitSqlStatements(script), statements);
    }

    void initTestCase() {
        if (!test::PgServer::Available())
            return; // the splitter needs no server
        conn_.Settings() = test::PgTestSettings();
        conn_.Connect();
        conn_.Exec(QStringLiteral("drop schema if exists cat_exec cascade; create schema cat_exec"));
    }

    void runsEveryStatementAndLogsTheText() {
        LORVANE_REQUIRE_PG();
        test::CaptureLog log;
        SqlExecutor exec(&conn_);
        const QString script = QStringLiteral(
            "create table cat_exec.\"A;b\" (x int, s text);\n"
            "insert into cat_exec.\"A;b\" values (1, 'one;two'), (2, E'\\';');\n"
            "create function cat_exec.f() returns int as $$ select 1; $$ language sql;\n"
            "-- a comment; with a semicolon\n"
            "/* block ; */ insert into cat_exec.\"A;b\" select cat_exec.f(), 'x'");
        int ran = 0;
        exec.AfterStatement = [&](const QString&, const pg::Result&) { ++ran; };
        QVERIFY(exec.Execute(script));
        QCOMPARE(ran, 4);
        QCOMPARE(conn_.QueryColumn(QStringLiteral("select s from cat_exec.\"A;b\" order by x, s")),
                 (QStringList{"one;two", "x", "';"}));
        QVERIFY(log.Has(QStringLiteral("[debug]\t") + script));
    }

    void failingStatementStopsTheScript() {
        LORVANE_REQUIRE_PG();
        SqlExecutor exec(&conn_);
        try {
            exec.Execute(QStringLiteral("create table cat_exec.a (x int);\ninsert into cat_exec.nope values (1);\n"
                                        "create table cat_exec.never (x int)"));
            QFAIL("no error raised");
        } catch (const SqlExecuteError& e) {
            QCOMPARE(e.message(), QStringLiteral("insert into cat_exec.nope values (1)\r\n"
                                                 "relation \"cat_exec.nope\" does not exist"));
            QCOMPARE(e.DatabaseMessage(), QStringLiteral("relation \"cat_exec.nope\" does not exist"));
            QCOMPARE(e.SqlState(), QStringLiteral("42P01"));
        }
        QCOMPARE(tableCount("a"), QStringLiteral("1"));     // the first statement took effect
        QCOMPARE(tableCount("never"), QStringLiteral("0")); // the rest did not run
    }

    void failureInsideOwnTransactionIsRolledBack() {
        LORVANE_REQUIRE_PG();
        SqlExecutor exec(&conn_);
        QVERIFY_THROWS_EXCEPTION(SqlExecuteError,
                                 exec.Execute(QStringLiteral("begin; create table cat_exec.t1 (x int); "
                                                             "select 1/0; commit")));
        QVERIFY(!conn_.InTransaction());
        QCOMPARE(tableCount("t1"), QStringLiteral("0"));
        QVERIFY(exec.Execute(QStringLiteral("select 1")));
    }

    void copyFromStdinFailsAndLeavesTheConnectionUsable() {
        LORVANE_REQUIRE_PG();
        SqlExecutor exec(&conn_);
        exec.Execute(QStringLiteral("create table cat_exec.c (x int)"));
        QVERIFY_THROWS_EXCEPTION(SqlExecuteError, exec.Execute(QStringLiteral("copy cat_exec.c from stdin")));
        QVERIFY(exec.Execute(QStringLiteral("insert into cat_exec.c values (1)")));
        QCOMPARE(conn_.QueryValue(QStringLiteral("select count(*) from cat_exec.c")), QStringLiteral("1"));
    }

    void emptyScriptRunsNothing() {
        LORVANE_REQUIRE_PG();
        SqlExecutor exec(&conn_);
        QVERIFY(exec.Execute(QStringLiteral(" ;; ")));
    }

    void cleanupTestCase() {
        if (conn_.IsConnected())
            conn_.Exec(QStringLiteral("drop schema if exists cat_exec cascade"));
    }
};

LORVANE_TEST_MAIN(SqlExecutorTest)
#include "tst_sql_executor.moc"
