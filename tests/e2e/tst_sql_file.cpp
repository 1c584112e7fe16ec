/*
 * Checks saving an import session as an SQL script instead of loading it into the table.
 * initTestCase creates e2e.sqlfile, runs a plain session over a three-book XML file and keeps the
 * resulting rows in direct_ as the baseline. Each encoding row then runs a session with SaveToSql
 * set and confirms the table is untouched. It also checks the script's leading mark and first
 * statement, feeds the script to psql and expects the baseline again. All tests share dir_, db_
 * and the books.xml written by initTestCase.
 */
#include "db/pg/connection.h"
#include "db/pg/result.h"
#include "platform/file_util.h"
#include "support/e2e_support.h"
#include "support/test_env.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>

using namespace lorvane;

// A session saved to an SQL file: the program writes the script and leaves the table alone; the
// script, read back in its encoding and run by psql, leaves the table as a direct import does.
class SqlFileTest : public QObject {
    Q_OBJECT
    QString dir_;
    // Opened in initTestCase; rows() reads through it and the encoding test inserts its extra row
    // with it.
    std::unique_ptr<pg::Connection> db_;
    // Rows the plain import left, in the rows() format; every script run must reproduce them
    // exactly.
    QStringList direct_;

    // Book bk1 has multibyte text. Book bk2's title has a quote, a semicolon, a comment dash,
    // double quotes and a backslash, and its price has a thousands comma. Book bk3 is all empty,
    // so the script's escaping and empty values are compared against the direct import.
    static QByteArray booksXml() {
        return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n"
                          " <book id=\"bk1\"><title>Caf\xC3\xA9 \xE2\x82\xAC 5</title><price>44.95</price>"
                          "<published>2000-10-01</published></book>\n"
                          " <book id=\"bk2\"><title>O'Brien; -- \"x\" \\n</title><price>1,234.50</price>"
                          "<published>2000-12-16</published></book>\n"
                          " <book id=\"bk3\"><title></title><price></price><published></published></book>\n"
                          "</catalog>\n");
    }

    QString writeFile(const QString& name, const QByteArray& bytes) { return test::WriteTestFile(dir_, name, bytes); }

    // Every session reads the same book items into e2e.sqlfile with load type 1; extra carries the
    // additional settings lines, which is where the SQL-file options go.
    QString writeSession(const QString& name, const QString& xml, const QByteArray& extra) {
        return test::LoadSession{.source = xml,
                                 .dataItem = "<catalog>|<book>",
                                 .schema = "e2e",
                                 .table = "sqlfile",
                                 .loadType = 1,
                                 .destFields = "id***|title***|price***|published***",
                                 .extra = extra}
            .Write(dir_, name);
    }

    // The result is the program's exit code; log receives the run's log text, which the encoding
    // test searches for the record count.
    int run(const QString& session, QString* log) {
        return test::RunLorvane(QStringList{QStringLiteral("session=") + session} + test::LogonParams(),
                                dir_ + QStringLiteral("/run.log"), log);
    }

    // psql with the script on standard input, stopping at the first error.
    QString psql(const QByteArray& script, const QString& clientEncoding) {
        // The password goes through PGPASSWORD so psql does not need to ask for it.
        const test::PgServer pg = test::PgServer::FromEnv();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), pg.password);
        // The client encoding tells the server how to read the script's bytes, for example WIN1252
        // for the ANSI script.
        env.insert(QStringLiteral("PGCLIENTENCODING"), clientEncoding);
        p.setProcessEnvironment(env);
        // Error output is merged with standard output, so a failure message carries psql's
        // complaint.
        p.setProcessChannelMode(QProcess::MergedChannels);
        // -X skips the user's startup file, and ON_ERROR_STOP makes the first failing statement
        // end psql with a non-zero exit code. -f - reads the script from standard input.
        p.start(QStringLiteral("psql"), {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", pg.host, "-p", pg.port, "-U",
                                         pg.user, "-d", pg.database, "-f", "-"});
        if (!p.waitForStarted(10000))
            return QStringLiteral("psql did not start");
        p.write(script);
        // Closing the channel gives psql end of input; without it psql would keep waiting for more
        // statements.
        p.closeWriteChannel();
        p.waitForFinished(60000);
        const QString out = QString::fromUtf8(p.readAll());
        // Success returns an empty string, so a QCOMPARE against QString() prints psql's output
        // when it fails.
        return p.exitCode() == 0 ? QString() : QStringLiteral("psql failed: ") + out;
    }

    QStringList rows() {
        // NULLs become '<null>' so an empty text and a missing value differ, and ordering by id
        // makes the lists comparable.
        const pg::Result r = db_->Exec(QStringLiteral(
            "select id || '|' || coalesce(title, '<null>') || '|' || coalesce(price::text, '<null>') || '|' || "
            "coalesce(published::text, '<null>') from e2e.sqlfile order by id"));
        QStringList out;
        for (int i = 0; i < r.Rows(); ++i)
            out << r.Value(i, 0);
        return out;
    }

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        // The folder name holds a space and a dollar sign, so every path passed to the program and
        // written into sessions carries them.
        dir_ = test::Env().MakeDir(QStringLiteral("sql file $x"));
        db_ = test::OpenTestDatabase();
        test::EnsureSchema(*db_, QStringLiteral("e2e"));
        // Dropping and recreating gives each test run the fixed column types regardless of earlier
        // runs.
        db_->Exec(QStringLiteral("drop table if exists e2e.sqlfile"));
        db_->Exec(QStringLiteral(
            "create table e2e.sqlfile (id text primary key, title text, price numeric(8,2), published date)"));

        const QString xml = writeFile(QStringLiteral("books.xml"), booksXml());
        const QString session = writeSession(QStringLiteral("direct.xif"), xml, {});
        QString log;
        QCOMPARE(run(session, &log), 0);
        direct_ = rows();
        QCOMPARE(direct_.size(), 3);
        QCOMPARE(direct_.first(), QStringLiteral("bk1|Café € 5|44.95|2000-10-01"));
    }

    // Columns: the encoding name as the session writes it, the mark the script must begin with,
    // and the client encoding psql uses to read it.
    void scriptInEachEncoding_data() {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("mark");
        QTest::addColumn<QString>("clientEncoding");
        QTest::newRow("ANSI") << "ANSI" << QByteArray() << "WIN1252";
        QTest::newRow("UTF-8") << "UTF-8" << QByteArray() << "UTF8";
        QTest::newRow("UTF-8 + BOM") << "UTF-8 + BOM" << QByteArray("\xEF\xBB\xBF") << "UTF8";
        QTest::newRow("Unicode") << "Unicode" << QByteArray("\xFF\xFE") << "UTF8";
    }
    void scriptInEachEncoding() {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, mark);
        QFETCH(QString, clientEncoding);
        const QString xml = dir_ + QStringLiteral("/books.xml");
        // Spaces become underscores, so the "UTF-8 + BOM" row writes "out UTF-8_+_BOM.sql".
        const QString script = dir_ + QStringLiteral("/out ") + QString(encoding).replace(u' ', u'_') +
                               QStringLiteral(".sql");
        const QString session = writeSession(QStringLiteral("script.xif"), xml,
                                             "SaveToSql=1\nSaveToSqlFile=" + script.toUtf8() +
                                                 "\nSqlToSqlEncoding=" + encoding.toUtf8() + "\n");

        // The run writes the file and leaves the table as it is, although the load type is Replace.
        db_->Exec(QStringLiteral("insert into e2e.sqlfile (id) values ('zz')"));
        // The id zz is not in the XML, so it only survives if the run left the table alone; the
        // script's delete later removes it.
        const QStringList before = rows();
        QString log;
        QCOMPARE(run(session, &log), 0);
        QCOMPARE(rows(), before);
        // All three books are converted even though none of them reaches the table.
        QVERIFY2(log.contains(QStringLiteral("Total Convert Records: 3")), qPrintable(log));

        const QByteArray bytes = ReadWholeFile(script);
        // A row with a mark needs it first; a row with none must also not begin with the mark the
        // "UTF-8 + BOM" row expects. On failure the first four bytes are shown in hex.
        QVERIFY2(bytes.startsWith(mark) && (!mark.isEmpty() || !bytes.startsWith("\xEF\xBB\xBF")), bytes.left(4).toHex());
        // The body is the script without its mark, used for the text checks below.
        QByteArray body = bytes.mid(mark.size());
        // psql reads the file as it is (a UTF-8 mark included); UTF-16 it cannot read, so that
        // script is decoded and handed over as UTF-8.
        QByteArray forPsql = bytes;
        if (encoding == QLatin1String("Unicode")) {
            // The "Unicode" row's body is read as UTF-16 little-endian; a decode error fails the
            // row.
            QStringDecoder decoder(QStringConverter::Utf16LE);
            const QString text = decoder.decode(body);
            QVERIFY(!decoder.hasError());
            body = text.toUtf8();
            forPsql = body;
        }
        // The script first empties the table, with quoted identifiers and CRLF line ends, then
        // holds one insert per book.
        QVERIFY2(body.startsWith("delete from \"e2e\".\"sqlfile\";\r\n"), body.left(60));
        QCOMPARE(body.count("insert into"), 3);

        // Run by psql, the script empties the table and leaves what the direct import left.
        QCOMPARE(psql(forPsql, clientEncoding), QString());
        // Matching direct_ shows zz was deleted and that every value, escaped text and empties
        // included, came through the script's encoding unchanged.
        QCOMPARE(rows(), direct_);
    }

    void createsFoldersAndKeepsThePreviousScript() {
        const QString xml = dir_ + QStringLiteral("/books.xml");
        // The path's folders do not exist yet; the written path below shows #yyyy# being replaced
        // by the current year.
        const QString script = dir_ + QStringLiteral("/new folder/#yyyy#/books.sql");
        const QString session = writeSession(QStringLiteral("dated.xif"), xml,
                                             "SaveToSql=1\nSaveToSqlFile=" + script.toUtf8() +
                                                 "\nSqlToSqlEncoding=UTF-8\n");
        QString log;
        QCOMPARE(run(session, &log), 0);
        const QString written =
            dir_ + QStringLiteral("/new folder/") + QString::number(QDate::currentDate().year()) + QStringLiteral("/books.sql");
        const QByteArray first = ReadWholeFile(written);
        QVERIFY(first.contains("insert into"));
        // The second run writes the script again; the first copy must survive unchanged as
        // books.sql.bak.
        QCOMPARE(run(session, &log), 0);
        QCOMPARE(ReadWholeFile(written + QStringLiteral(".bak")), first);
    }
};

LORVANE_TEST_MAIN(SqlFileTest)
#include "tst_sql_file.moc"
