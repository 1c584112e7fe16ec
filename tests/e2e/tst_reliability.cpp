#include "db/pg/connection.h"
#include "db/pg/result.h"
#include "platform/file_util.h"
#include "support/e2e_support.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>

using namespace lorvane;

// Every source record ends in the table or in the bad file, whichever way rows are sent and
// whatever the server does to the connection.
class ReliabilityTest : public QObject {
    Q_OBJECT
    QString dir_;
    std::unique_ptr<pg::Connection> db_;

    QString writeFile(const QString& name, const QByteArray& bytes) { return test::WriteTestFile(dir_, name, bytes); }

    QString session(const QString& name, const QString& xml, const QString& table, int loadType, int errors) {
        return test::LoadSession{.source = xml,
                                 .dataItem = "<rows>|<r>",
                                 .schema = "rel",
                                 .table = table,
                                 .loadType = loadType,
                                 .updateKey = "id",
                                 .destFields = "id***|qty***|price***|day*date*yyyy-mm-dd*|name***",
                                 .errorsToAllow = errors}
            .Write(dir_, name);
    }

    static QSet<int> badIds(const QString& file) { return test::BadFileIds(file); }

    QSet<int> tableIds(const QString& table) {
        QSet<int> ids;
        for (const QString& v : db_->QueryColumn(QStringLiteral("select id::text from rel.") + table))
            ids.insert(v.toInt());
        return ids;
    }

    void cutConnection(int loadType);

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        dir_ = test::Env().MakeDir(QStringLiteral("reliability"));
        db_ = test::OpenTestDatabase();
        db_->Exec(QStringLiteral("drop schema if exists rel cascade"));
        db_->Exec(QStringLiteral("create schema rel"));
    }

    void everyRecordEndsInTheTableOrTheBadFile_data() {
        QTest::addColumn<int>("loadType");
        QTest::newRow("batches (Append)") << 0;
        QTest::newRow("row by row (Upsert)") << 3;
    }
    void everyRecordEndsInTheTableOrTheBadFile() {
        QFETCH(int, loadType);
        const QString table = QStringLiteral("t%1").arg(loadType);
        db_->Exec(QStringLiteral("create table rel.") + table +
                  QStringLiteral(" (id int primary key, qty int not null check (qty >= 0), price numeric(6,2), day date, "
                                 "name varchar(8))"));
        // 2500 records: more than two batches; bad ones in the first, second and last batch.
        const QSet<int> bad = {2, 3, 4, 5, 6, 999, 1000, 1001, 1777, 2400, 2499};
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
        for (int i = 1; i <= 2500; ++i) {
            QByteArray qty = "1", price = "1.50", day = "2024-01-31", name = "ok";
            if (i == 2 || i == 1777)
                qty = "-1"; // check violation
            if (i == 3 || i == 999)
                price = "abc"; // not a number
            if (i == 4 || i == 1000)
                day = "2024-13-45"; // not a date
            if (i == 5 || i == 1001 || i == 2499)
                name = "far too long a name"; // over-long text
            if (i == 6 || i == 2400)
                qty = ""; // not null
            xml += "<r><id>" + QByteArray::number(i) + "</id><qty>" + qty + "</qty><price>" + price + "</price><day>" +
                   day + "</day><name>" + name + "</name></r>\n";
        }
        xml += "</rows>\n";
        const QString source = writeFile(table + QStringLiteral(".xml"), xml);
        const QString file = session(table + QStringLiteral(".xif"), source, table, loadType, 0);
        QCOMPARE(test::RunLorvane(QStringList{QStringLiteral("session=") + file} + test::LogonParams(),
                                  dir_ + u'/' + table + QStringLiteral(".log")),
                 2); // completed with rejected records
        const QSet<int> inTable = tableIds(table);
        const QSet<int> inBad = badIds(dir_ + u'/' + table + QStringLiteral("_bad.txt"));
        QCOMPARE(inBad, bad);
        QCOMPARE(inTable.size(), 2500 - bad.size());
        QVERIFY(!inTable.intersects(bad));
        const QString log = QString::fromUtf8(ReadWholeFile(dir_ + u'/' + table + QStringLiteral(".log")));
        QVERIFY2(log.contains(QStringLiteral("Total Convert Records: %1").arg(2500 - bad.size())), qPrintable(log.right(2000)));
    }

    // The program names its connections "Lorvane" unless PGAPPNAME says otherwise, so a test can
    // tell its own program's connections from those of tests running beside it.
    void connectionsCarryPGAPPNAMEElseLorvane() {
        const QByteArray saved = qgetenv("PGAPPNAME");
        auto nameOfANewConnection = [] {
            pg::Connection c;
            c.Settings() = test::PgTestSettings();
            c.Connect();
            return c.QueryValue(QStringLiteral("select current_setting('application_name')"));
        };
        qunsetenv("PGAPPNAME");
        const QString byDefault = nameOfANewConnection();
        qputenv("PGAPPNAME", "Lorvane test 42");
        const QString fromEnvironment = nameOfANewConnection();
        if (saved.isNull())
            qunsetenv("PGAPPNAME");
        else
            qputenv("PGAPPNAME", saved);
        QCOMPARE(byDefault, QStringLiteral("Lorvane"));
        QCOMPARE(fromEnvironment, QStringLiteral("Lorvane test 42"));
    }

    void replaceKeepsTheOldRowsWhenNothingIsStored_data() {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<int>("records");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("logText");
        QTest::addColumn<QString>("ids");
        const QString all = QStringLiteral("id int, qty int, price numeric(6,2), day date, name text");
        QTest::newRow("loaded") << all << 5 << QByteArray() << 0 << QString() << QStringLiteral("1,2,3,4,5");
        QTest::newRow("empty source still empties") << all << 0 << QByteArray() << 0 << QString() << QString();
        QTest::newRow("a field the table lacks")
            << QStringLiteral("id int, qty int, price numeric(6,2), day date") << 5 << QByteArray() << 1
            << QStringLiteral("Convert Failed") << QStringLiteral("101,102,103");
        QTest::newRow("skip rows past the end")
            << all << 5 << QByteArray("LoadRowsType=Part\nSkipRows=5\nLoadRows=0\n") << 1
            << QStringLiteral("Error: Skip rows (5) >= Total rows (5)") << QStringLiteral("101,102,103");
    }
    void replaceKeepsTheOldRowsWhenNothingIsStored() {
        QFETCH(QString, columns);
        QFETCH(int, records);
        QFETCH(QByteArray, extra);
        QFETCH(int, status);
        QFETCH(QString, logText);
        QFETCH(QString, ids);
        db_->Exec(QStringLiteral("drop table if exists rel.keep"));
        db_->Exec(QStringLiteral("create table rel.keep (") + columns + u')');
        db_->Exec(QStringLiteral("insert into rel.keep (id) values (101), (102), (103)"));
        QByteArray xml = "<rows>\n";
        for (int i = 1; i <= records; ++i)
            xml += "<r><id>" + QByteArray::number(i) + "</id><qty>1</qty><price>2.5</price><day>2024-01-31</day><name>n</name></r>\n";
        xml += "</rows>\n";
        const QString source = writeFile(QStringLiteral("keep.xml"), xml);
        const QString file = writeFile(QStringLiteral("keep.xif"),
                                       session(QStringLiteral("keep.tmp"), source, QStringLiteral("keep"), 1, 0)
                                           .isEmpty()
                                           ? QByteArray()
                                           : ReadWholeFile(dir_ + QStringLiteral("/keep.tmp")) + extra);
        const QString logFile = dir_ + QStringLiteral("/keep.log");
        QFile::remove(logFile);
        const int exit = test::RunLorvane(QStringList{QStringLiteral("session=") + file} + test::LogonParams(), logFile);
        const QString log = QString::fromUtf8(ReadWholeFile(logFile));
        QVERIFY2(exit == status, qPrintable(QString::number(exit) + u'\n' + log.right(3000)));
        if (!logText.isEmpty())
            QVERIFY2(log.contains(logText), qPrintable(log.right(3000)));
        QCOMPARE(db_->QueryColumn(QStringLiteral("select id::text from rel.keep order by id")).join(u','), ids);
    }

    void errorLimitHoldsRowByRow_data() {
        QTest::addColumn<int>("loadType");
        QTest::newRow("Update") << 2;
        QTest::newRow("Upsert") << 3;
    }
    void errorLimitHoldsRowByRow() {
        QFETCH(int, loadType);
        db_->Exec(QStringLiteral("drop table if exists rel.lim"));
        db_->Exec(QStringLiteral("create table rel.lim (id int primary key, qty int check (qty >= 0), price numeric(6,2), "
                                 "day date, name varchar(8))"));
        if (loadType == 2)
            db_->Exec(QStringLiteral("insert into rel.lim (id, qty) select g, 0 from generate_series(1, 50) g"));
        // Every even record breaks the check; the limit of 3 stops the loop at the fourth (id 8).
        QByteArray xml = "<rows>\n";
        for (int i = 1; i <= 50; ++i)
            xml += "<r><id>" + QByteArray::number(i) + "</id><qty>" + (i % 2 == 0 ? "-1" : "1") +
                   "</qty><price>2.5</price><day>2024-01-31</day><name>n</name></r>\n";
        xml += "</rows>\n";
        const QString source = writeFile(QStringLiteral("lim.xml"), xml);
        const QString file = session(QStringLiteral("lim.xif"), source, QStringLiteral("lim"), loadType, 3);
        const QString logFile = dir_ + QStringLiteral("/lim.log");
        QFile::remove(logFile);
        QCOMPARE(test::RunLorvane(QStringList{QStringLiteral("session=") + file} + test::LogonParams(), logFile), 2);
        const QString log = QString::fromUtf8(ReadWholeFile(logFile));
        QVERIFY2(log.contains(QStringLiteral("Maxinum error count (3) exceeded. ")), qPrintable(log.right(3000)));
        // No row past the limit was written.
        QCOMPARE(db_->QueryColumn(QStringLiteral("select id::text from rel.lim where qty = 1 order by id")).join(u','),
                 QStringLiteral("1,3,5,7"));
        QCOMPARE(badIds(dir_ + QStringLiteral("/lim_bad.txt")), (QSet<int>{2, 4, 6, 8}));
        // The texts of a row sent on its own, not those of a batch.
        QVERIFY2(!log.contains(QStringLiteral("Write error at index: ")), qPrintable(log.right(3000)));
    }

    // A full disk under the bad file: the rejected records it cannot take end the run as failed,
    // and the log says how many were lost instead of pointing to the bad file.
    void rejectsTheBadFileCannotTakeFailTheRun() {
        const auto disk = test::SmallDisk::Mount(dir_ + QStringLiteral("/full"), QStringLiteral("64k"));
        if (!disk)
            QSKIP("a small file system cannot be mounted here");
        const QString mount = disk->Path();

        db_->Exec(QStringLiteral("create table rel.badfull (id int, qty int check (qty >= 0), price numeric(6,2), "
                                 "day date, name text)"));
        QByteArray xml = "<rows>\n";
        for (int i = 1; i <= 300; ++i)
            xml += "<r><id>" + QByteArray::number(i) + "</id><qty>" + (i % 3 == 0 ? "-1" : "1") +
                   "</qty><price>2.5</price><day>2024-01-31</day><name>n</name></r>\n";
        xml += "</rows>\n";
        const QString source = test::WriteTestFile(mount, QStringLiteral("badfull.xml"), xml);
        disk->Fill();
        const QString file = session(QStringLiteral("badfull.xif"), source, QStringLiteral("badfull"), 0, 0);
        const QString logFile = dir_ + QStringLiteral("/badfull.log");
        QCOMPARE(test::RunLorvane(QStringList{QStringLiteral("session=") + file} + test::LogonParams(), logFile), 1);
        const QString log = QString::fromUtf8(ReadWholeFile(logFile));
        QVERIFY2(log.contains(QStringLiteral("100 rejected records could not be saved to the bad file ") + mount +
                              QStringLiteral("/badfull_bad.txt: ")),
                 qPrintable(log.right(3000)));
        QVERIFY2(log.contains(QStringLiteral("Convert Failed")), qPrintable(log.right(3000)));
        QVERIFY2(!log.contains(QStringLiteral("Please see the Bad File")), qPrintable(log.right(3000)));
        // What was not rejected is stored.
        QCOMPARE(db_->QueryValue(QStringLiteral("select count(*) from rel.badfull")), QStringLiteral("200"));
    }

    // The connection goes while a Replace's one commit is with the server: the server may have
    // committed it or not, and the client cannot tell which. The log must not claim either. A
    // folder's files commit together at the end of the last one.
    void replaceLostInItsCommitIsNotKnown_data() {
        QTest::addColumn<int>("files");
        QTest::newRow("one file") << 1;
        QTest::newRow("a folder of two files") << 2;
    }
    void replaceLostInItsCommitIsNotKnown() {
        QFETCH(int, files);
        db_->Exec(QStringLiteral("drop table if exists rel.fin; drop function if exists rel.hold()"));
        db_->Exec(QStringLiteral("create table rel.fin (id int, qty int, price numeric(6,2), day date, name text)"));
        db_->Exec(QStringLiteral("insert into rel.fin (id, name) values (101, 'old'), (102, 'old'), (103, 'old')"));
        // A deferred trigger holds the commit on a lock this test keeps until the backend is gone.
        const qint64 key = 7300000 + QCoreApplication::applicationPid();
        db_->Exec(QStringLiteral("create function rel.hold() returns trigger language plpgsql as $$ begin "
                                 "perform pg_advisory_xact_lock_shared(%1); return null; end $$")
                      .arg(key));
        db_->Exec(QStringLiteral("create constraint trigger hold after insert on rel.fin deferrable initially deferred "
                                 "for each row when (new.id = 1) execute function rel.hold()"));
        pg::Connection super;
        super.Settings() = test::PgSuperuserSettings();
        super.Connect();
        // Advisory locks belong to a database: the test's own connection holds it.
        db_->QueryValue(QStringLiteral("select pg_advisory_lock(%1)").arg(key));

        const QString folder = dir_ + QStringLiteral("/fin%1").arg(files);
        QDir().mkpath(folder);
        QString source;
        for (int f = 0; f < files; ++f) {
            QByteArray xml = "<rows>\n";
            for (int i = f * 5 + 1; i <= f * 5 + 5; ++i)
                xml += "<r><id>" + QByteArray::number(i) +
                       "</id><qty>1</qty><price>2.5</price><day>2024-01-31</day><name>new</name></r>\n";
            xml += "</rows>\n";
            source = test::WriteTestFile(folder, QStringLiteral("fin%1.xml").arg(f), xml);
        }
        QString file = session(QStringLiteral("fin.xif"), source, QStringLiteral("fin"), 1, 0);
        if (files > 1) {
            QByteArray text = ReadWholeFile(file);
            text.replace("ConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\n", "ConvertType=XmlSetToTable\n");
            text.replace("SourceFile=" + source.toUtf8(), "DataFolder=" + folder.toUtf8() + "\nRecursive=0\nFilter=*.xml");
            file = writeFile(QStringLiteral("fin.xin"), text);
        }
        const QString logFile = dir_ + QStringLiteral("/fin.log");
        QFile::remove(logFile);
        const QString appName = QStringLiteral("Lorvane commit %1").arg(QCoreApplication::applicationPid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGAPPNAME"), appName);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(test::LorvaneBinary(),
                QStringList{QStringLiteral("session=") + file, QStringLiteral("logfile=") + logFile} +
                    test::LogonParams());
        QVERIFY(p.waitForStarted());
        bool cut = false;
        test::WaitUntil([&] {
            if (p.state() == QProcess::NotRunning)
                return true;
            cut = super.QueryValue(QStringLiteral("select count(pg_terminate_backend(pid)) from pg_stat_activity "
                                                  "where application_name = $1 and wait_event_type = 'Lock' "
                                                  "and query ilike 'commit%'"),
                                   {appName}) != QStringLiteral("0");
            return cut;
        });
        QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(120000));
        db_->QueryValue(QStringLiteral("select pg_advisory_unlock(%1)").arg(key));
        const QString log = QString::fromUtf8(ReadWholeFile(logFile));
        QVERIFY2(cut, qPrintable(log.right(3000)));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(log.contains(QStringLiteral("The connection to the database was lost: ")), qPrintable(log.right(3000)));
        QVERIFY2(log.contains(QStringLiteral("Whether this run was stored is not known (To Table: ")),
                 qPrintable(log.right(3000)));
        QVERIFY2(!log.contains(QStringLiteral("Nothing of this run was stored")), qPrintable(log.right(3000)));
        QVERIFY2(log.contains(QStringLiteral("Convert Failed")), qPrintable(log.right(3000)));
        // Only what is known to be stored is counted.
        QVERIFY2(log.contains(QStringLiteral("Total Convert Records: 0")), qPrintable(log.right(3000)));
        // The table is one of the two outcomes the log names, never a mix.
        const QString ids = db_->QueryColumn(QStringLiteral("select id::text from rel.fin order by id")).join(u',');
        QStringList all;
        for (int i = 1; i <= files * 5; ++i)
            all << QString::number(i);
        QVERIFY2(ids == QStringLiteral("101,102,103") || ids == all.join(u','), qPrintable(ids));
        for (int f = 0; f < files; ++f)
            QVERIFY2(badIds(folder + QStringLiteral("/fin%1_bad.txt").arg(f)).isEmpty(), qPrintable(log.right(3000)));
        db_->Exec(QStringLiteral("drop table rel.fin; drop function rel.hold()"));
    }

    void cutConnectionIsReportedAndNothingIsCountedThatIsNotInTheTable_data() {
        QTest::addColumn<int>("loadType");
        QTest::newRow("Append") << 0;
        QTest::newRow("Replace") << 1;
    }
    void cutConnectionIsReportedAndNothingIsCountedThatIsNotInTheTable() {
        QFETCH(int, loadType);
        try {
            cutConnection(loadType);
        } catch (const Error& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

};

void ReliabilityTest::cutConnection(int loadType) {
        db_->Exec(QStringLiteral("drop table if exists rel.cut"));
        db_->Exec(QStringLiteral("create table rel.cut (id int, qty int, price numeric(6,2), day date, name text)"));
        // A Replace starts from old rows, which a lost connection must leave as they were.
        const bool replace = loadType == 1;
        if (replace)
            db_->Exec(QStringLiteral("insert into rel.cut select -g, 0, 0, null, 'old' from generate_series(1, 500) g"));
        QByteArray xml = "<rows>\n";
        for (int i = 1; i <= 300000; ++i)
            xml += "<r><id>" + QByteArray::number(i) + "</id><qty>1</qty><price>2.5</price><day>2024-01-31</day><name>n</name></r>\n";
        xml += "</rows>\n";
        const QString source = writeFile(QStringLiteral("cut.xml"), xml);
        // No error limit: a lost connection must end the run by itself, not by counting its records bad.
        const QString file = session(QStringLiteral("cut.xif"), source, QStringLiteral("cut"), loadType, 0);
        const QString logFile = dir_ + QStringLiteral("/cut%1.log").arg(loadType);
        // The program's connections carry a name of this run only: the cut must not reach the
        // connections of other tests that run at the same time.
        const QString appName =
            QStringLiteral("Lorvane reliability %1").arg(QCoreApplication::applicationPid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGAPPNAME"), appName);
        // Small chunks, so that the cut comes after some of them went through.
        if (replace)
            env.insert(QStringLiteral("LORVANE_COPY_CHUNK_ROWS"), QStringLiteral("1000"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(test::LorvaneBinary(),
                QStringList{QStringLiteral("session=") + file, QStringLiteral("logfile=") + logFile} +
                    test::LogonParams());
        QVERIFY(p.waitForStarted());
        // Wait until rows arrive, then cut the program's connection from the server side.
        pg::Connection super;
        super.Settings() = test::PgSuperuserSettings();
        super.Connect();
        bool cut = false;
        QString firstCopy;
        test::WaitUntil([&] {
            if (p.state() == QProcess::NotRunning)
                return true;
            // A Replace's rows are not visible before it commits: a second chunk's COPY (a new
            // query start in its session) shows that the first one went through.
            bool loading = false;
            if (replace) {
                const QString started = super.QueryValue(
                    QStringLiteral("select max(query_start)::text from pg_stat_activity "
                                   "where application_name = $1 and query ilike 'copy%'"),
                    {appName});
                if (firstCopy.isEmpty())
                    firstCopy = started;
                loading = !started.isEmpty() && started != firstCopy;
            } else {
                loading = db_->QueryValue(QStringLiteral("select count(*) > 0 from rel.cut")) == QStringLiteral("t");
            }
            if (loading)
                cut = super.QueryValue(
                          QStringLiteral("select count(pg_terminate_backend(pid)) from pg_stat_activity "
                                         "where application_name = $1"),
                          {appName}) != QStringLiteral("0");
            return cut;
        });
        QVERIFY(p.waitForFinished(180000));
        if (!cut)
            QSKIP("the import finished before the connection could be cut");
        QCOMPARE(p.exitCode(), 1);
        const QString log = QString::fromUtf8(ReadWholeFile(logFile));
        static const QRegularExpression total(QStringLiteral("Total Convert Records: (\\d+)"));
        const auto m = total.match(log);
        QVERIFY2(m.hasMatch(), qPrintable(log.right(2000)));
        const int inTable = db_->QueryValue(QStringLiteral("select count(*) from rel.cut where id > 0")).toInt();
        if (replace)
            QCOMPARE(db_->QueryValue(QStringLiteral("select count(*) from rel.cut where name = 'old'")), QStringLiteral("500"));
        // The total is the rows stored, not none.
        QVERIFY2(m.captured(1).toInt() == inTable,
                 qPrintable(m.captured(0) + QStringLiteral(" vs %1 rows\n").arg(inTable) + log.right(3000)));
        QVERIFY2(log.contains(QStringLiteral("Convert Failed")), qPrintable(log.right(3000)));
        // The database's own message (the server's, or libpq's when the server's did not arrive),
        // not a count of rejected records.
        QVERIFY2(log.contains(QStringLiteral("The connection to the database was lost: ")), qPrintable(log.right(3000)));
        QVERIFY2(log.contains(QStringLiteral("terminating connection due to administrator command")) ||
                     log.contains(QStringLiteral("server closed the connection unexpectedly")),
                 qPrintable(log.right(3000)));
        QVERIFY2(!log.contains(QStringLiteral("Maxinum error count")), qPrintable(log.right(3000)));
        if (replace) {
            // Nothing of the run stayed, so no record is named as the last one stored.
            QCOMPARE(inTable, 0);
            QVERIFY2(!log.contains(QStringLiteral("The last stored record is record")), qPrintable(log.right(3000)));
            QVERIFY2(log.contains(QStringLiteral("Nothing of this run was stored")), qPrintable(log.right(3000)));
        } else {
            // Rows go in order, so the last stored record is the table's row count.
            QVERIFY2(log.contains(QStringLiteral("The last stored record is record %1 of ").arg(inTable)),
                     qPrintable(QStringLiteral("%1 rows\n").arg(inTable) + log.right(3000)));
        }
        // The records not stored were not rejected: the bad file holds none of them.
        QVERIFY2(badIds(dir_ + QStringLiteral("/cut_bad.txt")).isEmpty(), qPrintable(log.right(3000)));
    }

LORVANE_TEST_MAIN(ReliabilityTest)
#include "tst_reliability.moc"
