/*
 * End-to-end checks of the built binary run as a user would: name=value parameters, a session file
 * and the test PostgreSQL. The helpers write a books export and a session that maps each book to a
 * row, run the binary with a log path, and read the table back as sorted
 * "id|title|price|published" strings. Each test creates its own table, writes its files into dir_,
 * runs the binary, then checks the exit code, the log's lines and the stored rows. The tests
 * expect exit 0 for a clean run, 2 when a run completes but rejects or stops short, and 1 for a
 * failure. initTestCase must run first, since it sets dir_ and db_ and creates the e2e schema.
 */
#include "db/pg/connection.h"
#include "db/pg/result.h"
#include "db/postgres_db_logon_option.h"
#include "platform/file_util.h"
#include "support/e2e_support.h"
#include "support/test_env.h"

using namespace lorvane;

// The program as users run it: the Lorvane binary with name=value parameters, a session file
// and the test PostgreSQL; the rows are checked in the table.
class CmdLineTest : public QObject {
    Q_OBJECT
    QString dir_;
    // The test's own connection, used only to create tables and check what the binary stored; the
    // binary logs on by itself.
    std::unique_ptr<pg::Connection> db_;

    // Three books. With withBadPrice the second price is "cheap", which the numeric(8,2) column
    // cannot take, so bk2 becomes the one rejected record. Its title holds a UTF-8 ü so the checks
    // also cover the encoding reaching the table.
    static QByteArray booksXml(bool withBadPrice) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n"
                          " <book id=\"bk1\"><title>Guide</title><price>44.95</price><published>2000-10-01</published></book>\n"
                          " <book id=\"bk2\"><title>Rain \xC3\xBC</title><price>") +
               (withBadPrice ? "cheap" : "5.95") +
               "</price><published>2000-12-16</published></book>\n"
               " <book id=\"bk3\"><title>Maeve</title><price>5.95</price><published>2000-11-17</published></book>\n"
               "</catalog>\n";
    }

    QString writeFile(const QString& name, const QByteArray& bytes) { return test::WriteTestFile(dir_, name, bytes); }

    // Maps each <book> under <catalog> to a row of e2e.<table> with the four listed fields; extra
    // is handed to LoadSession unchanged.
    QString writeSession(const QString& name, const QString& xml, const QString& table, const QByteArray& extra = {}) {
        return test::LoadSession{.source = xml,
                                 .dataItem = "<catalog>|<book>",
                                 .schema = "e2e",
                                 .table = table,
                                 .destFields = "id***|title***|price***|published***",
                                 .extra = extra}
            .Write(dir_, name);
    }

    // Every run writes its log to the same run.log in dir_; the binary's exit code is returned
    // and, when log is given, the log's text is stored in it.
    int run(const QStringList& args, QString* log = nullptr) {
        return test::RunLorvane(args, dir_ + QStringLiteral("/run.log"), log);
    }

    // Concatenates the columns and orders by id so the comparison does not depend on insert order;
    // in PostgreSQL a null in any column makes the whole value null.
    QStringList rows(const QString& table) {
        const pg::Result r = db_->Exec(QStringLiteral("select id || '|' || title || '|' || price || '|' || published from e2e.") +
                                       table + QStringLiteral(" order by id"));
        QStringList out;
        for (int i = 0; i < r.Rows(); ++i)
            out << r.Value(i, 0);
        return out;
    }

    // Dropping first makes a rerun start from an empty table; the text primary key keeps each book
    // id once.
    void createTable(const QString& table) {
        db_->Exec(QStringLiteral("drop table if exists e2e.") + table);
        db_->Exec(QStringLiteral("create table e2e.") + table +
                  QStringLiteral(" (id text primary key, title text, price numeric(8,2), published date)"));
    }

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        // The space and the "$x" in the directory name make every path handed to the binary prove
        // it is neither split nor expanded.
        dir_ = test::Env().MakeDir(QStringLiteral("e2e dir $x"));
        db_ = test::OpenTestDatabase();
        test::EnsureSchema(*db_, QStringLiteral("e2e"));
    }

    // Logs on through command-line parameters only; the last check makes sure the test password
    // never shows in the log.
    void importsWithLogonParameters() {
        createTable(QStringLiteral("books"));
        const QString xml = writeFile(QStringLiteral("books.xml"), booksXml(false));
        const QString session = writeSession(QStringLiteral("books.xif"), xml, QStringLiteral("books"));
        QString log;
        QCOMPARE(run(QStringList{QStringLiteral("session=") + session} + test::LogonParams(), &log), 0);
        QCOMPARE(rows(QStringLiteral("books")),
                 (QStringList{"bk1|Guide|44.95|2000-10-01", QStringLiteral("bk2|Rain ü|5.95|2000-12-16"),
                              "bk3|Maeve|5.95|2000-11-17"}));
        QVERIFY2(log.contains(QStringLiteral("Total Convert Records: 3")), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("End Convert")));
        QVERIFY(!log.contains(QStringLiteral("Total 1 ")));
        QVERIFY(!log.contains(test::PgServer::FromEnv().password)); // never logged
    }

    // Logs on from the session's TargetDB section instead of parameters; with SavePassword set,
    // the password is saved but must not appear as plain text in the file.
    void importsWithTargetDBSectionAndRejectsBadRecords() {
        createTable(QStringLiteral("books2"));
        const QString xml = writeFile(QStringLiteral("bad.xml"), booksXml(true));
        const QString session = writeSession(QStringLiteral("bad.xif"), xml, QStringLiteral("books2"));
        PostgresDBLogonOption option;
        test::FillTestLogon(option);
        option.SavePassword = true;
        option.SaveToIniFile(session, QStringLiteral("TargetDB"));
        QVERIFY(!ReadWholeFile(session).contains(option.Password.toUtf8())); // enciphered
        QString log;
        QCOMPARE(run({QStringLiteral("session=") + session}, &log), 2); // completed, one record rejected
        QCOMPARE(rows(QStringLiteral("books2")).size(), 2);
        // The bad file sits beside the source and is named from its base name: bad.xml gives
        // bad_bad.txt.
        const QByteArray bad = ReadWholeFile(dir_ + QStringLiteral("/bad_bad.txt"));
        QVERIFY2(bad.contains("\"bk2\""), bad.constData());
        QVERIFY(log.contains(QStringLiteral("Total Convert Records: 2")));
    }

    // A half-written export stores what it has but never looks complete: the item ends "Partly".
    void truncatedFileEndsPartly() {
        createTable(QStringLiteral("cut"));
        QByteArray whole = booksXml(false);
        // Keeps 30 bytes of bk3's element, `<book id="bk3">` (15) + `<title>` (7) + `Maeve` (5) +
        // `</t` (3), so the file ends inside a closing tag.
        const QByteArray cut = whole.left(whole.indexOf("<book id=\"bk3\"") + 30);
        const QString xml = writeFile(QStringLiteral("cut.xml"), cut);
        const QString session = writeSession(QStringLiteral("cut.xif"), xml, QStringLiteral("cut"));
        QString log;
        QCOMPARE(run(QStringList{QStringLiteral("session=") + session} + test::LogonParams(), &log), 2);
        QVERIFY2(log.contains(QStringLiteral("cut short")), qPrintable(log));
        // Only the first two rows are compared, so whether a third row is stored does not decide
        // the test.
        QCOMPARE(rows(QStringLiteral("cut")).mid(0, 2),
                 (QStringList{"bk1|Guide|44.95|2000-10-01", QStringLiteral("bk2|Rain ü|5.95|2000-12-16")}));
    }

    // An export with no records stores nothing and says so.
    void emptyExportCountsNothing() {
        createTable(QStringLiteral("none"));
        // A catalog element with no book in it.
        const QString xml = writeFile(QStringLiteral("none.xml"), "<?xml version=\"1.0\"?>\n<catalog>\n</catalog>\n");
        const QString session = writeSession(QStringLiteral("none.xif"), xml, QStringLiteral("none"));
        QString log;
        QCOMPARE(run(QStringList{QStringLiteral("session=") + session} + test::LogonParams(), &log), 0);
        QVERIFY(rows(QStringLiteral("none")).isEmpty());
        QVERIFY2(log.contains(QStringLiteral("Total Convert Records: 0")), qPrintable(log));
    }

    void failures_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing session") << QStringList{"session=/nonexistent/a.xif", "server=127.0.0.1"}
                                         << "session file: /nonexistent/a.xif not exists.";
        QTest::newRow("no logon") << QStringList{"session=/nonexistent/a.xif"}
                                  << "Can not logon Target DB, no cmd params, no ini values.";
        QTest::newRow("missing workspace") << QStringList{"workspace=/nonexistent/w.txt", "server=127.0.0.1"}
                                           << "workspace file: /nonexistent/w.txt not exists.";
    }
    void failures() {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        QStringList full;
        for (const QString& a : args)
            full << (a == QStringLiteral("server=127.0.0.1") ? QStringList{} : QStringList{a});
        if (args.contains(QStringLiteral("server=127.0.0.1")))
            full << test::LogonParams();
        QString log;
        QCOMPARE(run(full, &log), 1);
        QVERIFY2(log.contains(QStringLiteral("[error]\t") + expected), qPrintable(log));
    }

    // Only the lower-case .xif extension counts as a session; "upper.XIF" is refused as invalid
    // and the run exits 1.
    void upperCaseExtensionIsNoSession() {
        const QString session = writeFile(QStringLiteral("upper.XIF"), "[Load]\n");
        QString log;
        QCOMPARE(run(QStringList{QStringLiteral("session=") + session} + test::LogonParams(), &log), 1);
        QVERIFY(log.contains(QStringLiteral("invalid session file: ") + session));
    }

    void workspaceRunsEachLineAndContinuesPastEmptyOnes() {
        createTable(QStringLiteral("ws"));
        const QString xml = writeFile(QStringLiteral("ws.xml"), booksXml(false));
        const QString session = writeSession(QStringLiteral("ws.xif"), xml, QStringLiteral("ws"),
                                             "");
        // A leading empty line, then the session's path.
        const QString workspace = writeFile(QStringLiteral("w.txt"), "\n" + session.toUtf8() + "\n");
        QString log;
        // The empty line is reported as a session with an empty path ("session file:  not
        // exists.", two spaces), which makes the exit 1, yet the next line still runs and stores
        // all three books.
        QCOMPARE(run(QStringList{QStringLiteral("workspace=") + workspace} + test::LogonParams(), &log), 1);
        QVERIFY(log.contains(QStringLiteral("session file:  not exists.")));
        QCOMPARE(rows(QStringLiteral("ws")).size(), 3);
    }

    // A failure anywhere in a workspace decides the exit status, whichever session comes later.
    void workspaceWithAMissingAndAPartlySession_data() {
        QTest::addColumn<bool>("missingFirst");
        QTest::newRow("missing, then rejecting") << true;
        QTest::newRow("rejecting, then missing") << false;
    }
    // Run with the missing session first and then last: either way the exit is 1, not the 2 the
    // rejecting session alone would give, and the rejecting session still stores its two rows.
    void workspaceWithAMissingAndAPartlySession() {
        QFETCH(bool, missingFirst);
        createTable(QStringLiteral("wsp"));
        const QString xml = writeFile(QStringLiteral("wsp.xml"), booksXml(true));
        const QByteArray session =
            writeSession(QStringLiteral("wsp.xif"), xml, QStringLiteral("wsp")).toUtf8();
        const QByteArray missing = (dir_ + QStringLiteral("/no such session.xif")).toUtf8();
        const QString workspace =
            writeFile(QStringLiteral("wsp.txt"),
                      missingFirst ? missing + "\n" + session + "\n" : session + "\n" + missing + "\n");
        QString log;
        QCOMPARE(run(QStringList{QStringLiteral("workspace=") + workspace} + test::LogonParams(), &log), 1);
        QVERIFY2(log.contains(QStringLiteral("[error]\tsession file: ") + QString::fromUtf8(missing) +
                              QStringLiteral(" not exists.")),
                 qPrintable(log));
        // The other session ran all the same.
        QVERIFY2(log.contains(QStringLiteral("Total Convert Records: 2")), qPrintable(log));
        QCOMPARE(rows(QStringLiteral("wsp")).size(), 2);
    }

    // "sql=" runs a script on the destination and logs its start and end; a script that fails
    // under "dest_sql=" ends the run with exit 1 and an "exception:" error.
    void sqlScriptRunsOnTheDestination() {
        const QString script = writeFile(QStringLiteral("s.sql"),
                                         "drop table if exists e2e.s;\ncreate table e2e.s (a int);\ninsert into e2e.s values (1),(2);\n");
        QString log;
        QCOMPARE(run(QStringList{QStringLiteral("sql=") + script} + test::LogonParams(), &log), 0);
        QVERIFY(log.contains(QStringLiteral("start execute sql.")));
        QVERIFY(log.contains(QStringLiteral("end execute sql.")));
        QCOMPARE(db_->QueryValue(QStringLiteral("select count(*) from e2e.s")), QStringLiteral("2"));
        const QString broken = writeFile(QStringLiteral("broken.sql"), "select nosuchcolumn from e2e.s;\n");
        QCOMPARE(run(QStringList{QStringLiteral("dest_sql=") + broken} + test::LogonParams(), &log), 1);
        QVERIFY(log.contains(QStringLiteral("[error]\texception: ")));
    }
};

LORVANE_TEST_MAIN(CmdLineTest)
#include "tst_cmd_line.moc"
