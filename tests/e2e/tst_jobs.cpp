/*
 * Runs folder sessions with several files loading at once, through the jobs argument or the
 * session's Jobs key, and compares the result with that of a run one file at a time. Each test
 * builds a folder with an in and a done directory and writes an .xin session that loads every
 * *.xml file in "in" into one table of schema e2e_jobs, moving loaded files to done. runFolder
 * runs the binary and gathers an Outcome: exit status, table rows, the log without its times, the
 * moved and remaining files, the bad files and the filtered terminal output. A statement trigger
 * records each server backend that inserts, so a test can tell one connection from several.
 */
#include "db/pg/connection.h"
#include "db/pg/result.h"
#include "platform/file_util.h"
#include "support/e2e_support.h"
#include "support/test_env.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>

using namespace lorvane;

// Folder sessions that load several files at once: whatever the number, the table, the bad
// files, the log, the moved files and the exit status are those of a run one file at a time.
class JobsTest : public QObject {
    Q_OBJECT
    QString root_;
    // The test's own connection, opened in initTestCase and used for setup and checks.
    std::unique_ptr<pg::Connection> db_;

    // Ids run from first to first + count - 1. With badEvery n, the last id of each block of n
    // gets the price "cheap", which numeric(10,2) refuses. For example, first 2000 and badEvery 40
    // make ids 2039, 2079 … 2399 bad. Good prices are id % 1000 plus .25.
    static QByteArray itemsXml(int first, int count, int badEvery = 0) {
        QByteArray xml = "<?xml version=\"1.0\"?>\n<items>\n";
        for (int id = first; id < first + count; ++id) {
            const QByteArray price = badEvery > 0 && (id - first) % badEvery == badEvery - 1
                                         ? QByteArray("cheap")
                                         : QByteArray::number(id % 1000) + ".25";
            xml += "  <item><id>" + QByteArray::number(id) + "</id><name>item " + QByteArray::number(id) +
                   "</name><price>" + price + "</price></item>\n";
        }
        return xml + "</items>\n";
    }

    // Each run starts from an empty table; id is the primary key, so a row stored twice would
    // collide.
    void resetTable(const QString& table) {
        db_->Exec(QStringLiteral("drop table if exists e2e_jobs.") + table);
        db_->Exec(QStringLiteral("create table e2e_jobs.") + table +
                  QStringLiteral(" (id int primary key, name text, price numeric(10,2))"));
    }

    // Which server sessions store rows into the table from now on: one, or several at once.
    void noteWriters(const QString& table) {
        // The table of writers is recreated empty. The trigger fires once per insert statement and
        // adds pg_backend_pid(); on conflict do nothing keeps one row per backend, so the count is
        // the number of distinct server sessions that stored rows. The null it returns is ignored
        // for an after trigger.
        db_->Exec(QStringLiteral(
                      "drop table if exists e2e_jobs.writers; create table e2e_jobs.writers (pid int primary key);"
                      "create or replace function e2e_jobs.note_writer() returns trigger language plpgsql as $$ begin "
                      "insert into e2e_jobs.writers values (pg_backend_pid()) on conflict do nothing; return null; "
                      "end $$; create trigger note_writer after insert on e2e_jobs.") +
                  table + QStringLiteral(" for each statement execute function e2e_jobs.note_writer()"));
    }
    int writerCount() { return db_->QueryValue(QStringLiteral("select count(*) from e2e_jobs.writers")).toInt(); }

    // One string per row, as id|name|price in id order, so the rows of two runs compare as plain
    // lists.
    QStringList rows(const QString& table) {
        return db_->QueryColumn(QStringLiteral("select id || '|' || name || '|' || price from e2e_jobs.") + table +
                                QStringLiteral(" order by id"));
    }

    // A fresh folder "in" (and an empty "done") under dir with the files given.
    static void makeFolder(const QString& dir, const QList<std::pair<QString, QByteArray>>& files) {
        // Removing the folder first drops files moved to done and bad files left by an earlier
        // run.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir + QStringLiteral("/in"));
        QDir().mkpath(dir + QStringLiteral("/done"));
        for (const auto& [name, bytes] : files)
            test::WriteTestFile(dir + QStringLiteral("/in"), name, bytes);
    }

    // Returns the path of items.xin. extra goes after the last key, so a caller can add a key such
    // as Jobs.
    static QString writeSession(const QString& dir, const QString& table, const QByteArray& extra = {}) {
        return test::WriteTestFile(
            dir, QStringLiteral("items.xin"),
            "[Load]\nConvertType=XmlSetToTable\nDataFolder=" + (dir + QStringLiteral("/in")).toUtf8() +
                "\nRecursive=0\nFilter=*.xml\nMoveFiles=1\nMoveToFolder=" + (dir + QStringLiteral("/done")).toUtf8() +
                "\nDataItem=<items>|<item>\nSublevel=1\nDestSchema=e2e_jobs\nDestTable=" + table.toUtf8() +
                "\nLoadType=0\nErrorsToAllow=0\n" + extra);
    }

    // The log without what differs from run to run: the time stamps and the elapsed times.
    static QStringList stableLines(const QString& log) {
        // Lines are split with empty ones skipped. The bracketed prefix at the start of a line
        // goes, and elapsed times become "Elapsed: *", so two runs compare line by line.
        static const QRegularExpression stamp(QStringLiteral("^\\[[^\\]]*\\] "));
        static const QRegularExpression elapsed(QStringLiteral("Elapsed: [0-9:.]+"));
        QStringList out;
        for (QString line : log.split(u'\n', Qt::SkipEmptyParts)) {
            line.remove(stamp);
            line.replace(elapsed, QStringLiteral("Elapsed: *"));
            out << line;
        }
        return out;
    }

    // status is -2 when the process did not exit normally. moved lists done, left lists the files
    // still in "in" other than bad files, and badFiles maps each *_bad.txt there to its contents.
    struct Outcome {
        int status = 0;
        QStringList rows, log, moved, left, terminal;
        QMap<QString, QByteArray> badFiles;
    };

    Outcome runFolder(const QString& dir, const QString& table, const QStringList& extraArgs) {
        Outcome o;
        // The old log is removed first, so a run that writes none leaves text empty rather than
        // showing an earlier run's log.
        const QString log = dir + QStringLiteral("/run.log");
        QString text;
        QFile::remove(log);
        QProcess p;
        p.start(test::LorvaneBinary(), QStringList{QStringLiteral("session=") + dir + QStringLiteral("/items.xin"),
                                                   QStringLiteral("logfile=") + log} +
                                           extraArgs + test::LogonParams());
        // After 120 s the process is killed; the crash exit that follows gives status -2.
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
        }
        o.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        text = QString::fromUtf8(ReadWholeFile(log));
        // What the terminal showed, less the progress lines and the times.
        static const QRegularExpression time(QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d"));
        // Lines with ": rows " and lines starting with "opening " are progress output whose count
        // and order depend on timing. Clock times hh:mm:ss.mmm become * and whitespace is
        // simplified, so column widths do not matter.
        for (QString line : QString::fromUtf8(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts)) {
            if (line.contains(QStringLiteral(": rows ")) || line.startsWith(QStringLiteral("opening ")))
                continue;
            o.terminal << line.replace(time, QStringLiteral("*")).simplified();
        }
        o.rows = rows(table);
        o.log = stableLines(text);
        o.moved = QDir(dir + QStringLiteral("/done")).entryList(QDir::Files, QDir::Name);
        // Bad files are written into "in" next to their source, so they are kept apart from the
        // data files that were not moved.
        for (const QString& name : QDir(dir + QStringLiteral("/in")).entryList(QDir::Files, QDir::Name)) {
            if (name.endsWith(QStringLiteral("_bad.txt")))
                o.badFiles[name] = ReadWholeFile(dir + QStringLiteral("/in/") + name);
            else
                o.left << name;
        }
        return o;
    }

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        root_ = test::Env().MakeDir(QStringLiteral("jobs"));
        db_ = test::OpenTestDatabase();
        test::EnsureSchema(*db_, QStringLiteral("e2e_jobs"));
    }

    // Nine files: six good ones, two with rejected records, one that is no XML at all.
    void sameOutcomeForAnyNumberOfJobs() {
        // f0 to f7 have 300, 350 … 650 items starting at f*1000, so ids never overlap. f2 has 10
        // bad prices and f5 has 13, one every 40 records. f8 is no XML, which makes three partly
        // failed files and six that are moved.
        QList<std::pair<QString, QByteArray>> files;
        for (int f = 0; f < 8; ++f)
            files.append({QStringLiteral("f%1.xml").arg(f), itemsXml(f * 1000, 300 + f * 50, f == 2 || f == 5 ? 40 : 0)});
        files.append({QStringLiteral("f8.xml"), QByteArray("this is not XML\n")});
        const QString dir = root_ + QStringLiteral("/same");
        const QString table = QStringLiteral("same");

        Outcome one;
        // The jobs=1 run comes first and becomes the reference for 2 and 4. Each run rebuilds the
        // folder, session, table and trigger, so runs do not see each other's files or rows.
        for (const int jobs : {1, 2, 4}) {
            makeFolder(dir, files);
            writeSession(dir, table);
            resetTable(table);
            noteWriters(table);
            const Outcome o = runFolder(dir, table, {QStringLiteral("jobs=%1").arg(jobs)});
            const int writers = writerCount();
            // One job must store through exactly one server session and more jobs through more
            // than one, which shows the files really loaded at once.
            QVERIFY2(jobs == 1 ? writers == 1 : writers > 1, qPrintable(QString::number(writers)));
            if (jobs == 1) {
                one = o;
                // The folder has what the comparison needs: rejects, a failure and moves.
                QVERIFY2(one.status == 1, qPrintable(one.log.join(u'\n')));
                QCOMPARE(one.badFiles.size(), 2);
                QVERIFY(one.log.contains(QStringLiteral("Convert Failed")));
                QVERIFY(one.log.contains(QStringLiteral("Total 9 files")));
                QVERIFY(one.log.contains(QStringLiteral("Failed (partly) 3 files")));
                QCOMPARE(one.moved.size(), 6);
                // The terminal carries the summary header exactly once, and one summary line marks
                // f8 as failed.
                QVERIFY2(one.terminal.filter(QStringLiteral("Source Target Read Stored Rejected Time Result")).size() == 1,
                         qPrintable(one.terminal.join(u'\n')));
                QVERIFY(one.terminal.filter(QRegularExpression(QStringLiteral("/f8\\.xml .* Failed"))).size() == 1);
                QVERIFY(one.rows.size() > 2000);
                continue;
            }
            // Label for the failure messages of this jobs count.
            const QByteArray which = QByteArray("jobs=") + QByteArray::number(jobs);
            QVERIFY2(o.status == one.status, which.constData());
            QVERIFY2(o.rows == one.rows, which.constData());
            QVERIFY2(o.badFiles == one.badFiles, which.constData());
            QVERIFY2(o.moved == one.moved, which.constData());
            QVERIFY2(o.left == one.left, which.constData());
            // The same lines in the same order: each file's lines together, in folder order.
            if (o.log != one.log) {
                // Where the two first part, and a few lines on.
                qsizetype at = 0;
                while (at < o.log.size() && at < one.log.size() && o.log[at] == one.log[at])
                    ++at;
                qWarning("one at a time:\n%s", qPrintable(one.log.mid(at, 12).join(u'\n')));
                qWarning("%s:\n%s", which.constData(), qPrintable(o.log.mid(at, 12).join(u'\n')));
            }
            QCOMPARE(o.log, one.log);
            // The terminal too: errors, and the summary of every file in folder order.
            QVERIFY2(o.terminal == one.terminal, qPrintable(one.terminal.join(u'\n') + QStringLiteral("\n---\n") +
                                                            o.terminal.join(u'\n')));
        }
    }

    // The session's own key asks for the same; it loads every file as one at a time would.
    void sessionKeyLoadsTheFolder() {
        // 500 + 700 + 20 = 1220 rows. No jobs argument is passed, so the three jobs come from the
        // session's key; all three files are moved, listed in name order.
        const QString dir = root_ + QStringLiteral("/key");
        const QString table = QStringLiteral("bykey");
        makeFolder(dir, {{QStringLiteral("a.xml"), itemsXml(1, 500)},
                         {QStringLiteral("b.xml"), itemsXml(1000, 700)},
                         {QStringLiteral("c.xml"), itemsXml(5000, 20)}});
        writeSession(dir, table, "Jobs=3\n");
        resetTable(table);
        const Outcome o = runFolder(dir, table, {});
        QVERIFY2(o.status == 0, qPrintable(o.log.join(u'\n')));
        QCOMPARE(o.rows.size(), 1220);
        QCOMPARE(o.moved, (QStringList{"a.xml", "b.xml", "c.xml"}));
        QVERIFY(o.log.contains(QStringLiteral("Total Convert Records: 1220")));
    }

    // A connection string is read again for every connection: what it says (sslmode, the
    // password) holds for all of them, and the log tells the logon once.
    void connectionStringLogonOpensEveryConnection() {
        // Six files of 2000 rows give 12000. The logon here is the connection string alone,
        // without the usual logon parameters.
        const QString dir = root_ + QStringLiteral("/url");
        const QString table = QStringLiteral("byurl");
        QList<std::pair<QString, QByteArray>> files;
        for (int f = 0; f < 6; ++f)
            files.append({QStringLiteral("u%1.xml").arg(f), itemsXml(f * 2000, 2000)});
        makeFolder(dir, files);
        writeSession(dir, table);
        resetTable(table);
        noteWriters(table);
        const test::PgServer pg = test::PgServer::FromEnv();
        const QString url = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password='%5' sslmode=disable")
                                .arg(pg.host, pg.port, pg.database, pg.user, pg.password);
        QString log;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without PGPASSWORD in the child's environment, the password can come only from the dburl
        // string.
        env.remove(QStringLiteral("PGPASSWORD"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(test::LorvaneBinary(), {QStringLiteral("session=") + dir + QStringLiteral("/items.xin"),
                                        QStringLiteral("dburl=") + url, QStringLiteral("jobs=3"),
                                        QStringLiteral("logfile=") + dir + QStringLiteral("/run.log")});
        QVERIFY(p.waitForFinished(120000));
        log = QString::fromUtf8(ReadWholeFile(dir + QStringLiteral("/run.log")));
        QVERIFY2(p.exitCode() == 0, qPrintable(QString::fromUtf8(p.readAllStandardError()) + log));
        QCOMPARE(rows(table).size(), 12000);
        QVERIFY2(writerCount() > 1, qPrintable(log));
        // Each loader opens its own connection from the string, yet the log names the logon once
        // and never shows the password.
        QCOMPARE(log.count(QStringLiteral("Logging on with dburl=")), 1);
        QVERIFY(!log.contains(pg.password));
    }

    // A load that must keep its files in order keeps one connection, and says so.
    void replaceLoadsOneFileAtATime() {
        // The session is written with LoadType=0 and its text is rewritten to LoadType=1. The old
        // row 9999 must be gone afterwards and both files of 50 rows stored: 100 rows. Even with
        // jobs=4, the log says once that the files are loaded one at a time.
        const QString dir = root_ + QStringLiteral("/replace");
        const QString table = QStringLiteral("replaced");
        makeFolder(dir, {{QStringLiteral("a.xml"), itemsXml(1, 50)}, {QStringLiteral("b.xml"), itemsXml(100, 50)}});
        test::WriteTestFile(dir, QStringLiteral("items.xin"),
                            ReadWholeFile(writeSession(dir, table)).replace("LoadType=0", "LoadType=1"));
        resetTable(table);
        db_->Exec(QStringLiteral("insert into e2e_jobs.replaced values (9999, 'old', 1)"));
        const Outcome o = runFolder(dir, table, {QStringLiteral("jobs=4")});
        QVERIFY2(o.status == 0, qPrintable(o.log.join(u'\n')));
        QCOMPARE(o.rows.size(), 100);
        QVERIFY2(o.log.filter(QStringLiteral("the files are loaded one at a time")).size() == 1,
                 qPrintable(o.log.join(u'\n')));
    }

    void badJobsValues_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Anything but a whole number from 1 to 16 is refused with status 1, including a value too
        // large for an int. A number above 16 is accepted and capped at 16, with status 0.
        const QString notANumber = QStringLiteral(" is not a number of files to load at once (1 to 16).");
        QTest::newRow("zero") << "0" << 1 << QStringLiteral("jobs=0") + notANumber;
        QTest::newRow("negative") << "-2" << 1 << QStringLiteral("jobs=-2") + notANumber;
        QTest::newRow("word") << "many" << 1 << QStringLiteral("jobs=many") + notANumber;
        QTest::newRow("fraction") << "2.5" << 1 << QStringLiteral("jobs=2.5") + notANumber;
        QTest::newRow("empty") << "" << 1 << QStringLiteral("jobs=") + notANumber;
        QTest::newRow("huge") << "99999999999999999999" << 1 << QStringLiteral("jobs=99999999999999999999") + notANumber;
        QTest::newRow("too many") << "500" << 0 << QStringLiteral("jobs=500 is more than 16: 16 files are loaded at once.");
    }
    void badJobsValues() {
        QFETCH(QString, value);
        QFETCH(int, status);
        QFETCH(QString, message);
        // No logfile is given, so the message is looked for on stderr.
        const QString dir = root_ + QStringLiteral("/bad");
        const QString table = QStringLiteral("badjobs");
        makeFolder(dir, {{QStringLiteral("a.xml"), itemsXml(1, 5)}, {QStringLiteral("b.xml"), itemsXml(10, 5)}});
        writeSession(dir, table);
        resetTable(table);
        QProcess p;
        p.start(test::LorvaneBinary(), QStringList{QStringLiteral("session=") + dir + QStringLiteral("/items.xin"),
                                                   QStringLiteral("jobs=") + value} +
                                           test::LogonParams());
        QVERIFY(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitCode() == status, qPrintable(err));
        QVERIFY2(err.contains(message), qPrintable(err));
        // A refused value runs nothing.
        QCOMPARE(rows(table).size(), status == 1 ? 0 : 10);
    }

    // SIGINT while two files load: both stop, no further file starts, and the run is a stopped
    // one (status 2) whose log and table agree.
    void sigintStopsEveryLoader() {
        // Eight files of 60000 items, so the run is still loading when the signal comes.
        const int fileCount = 8, perFile = 60000;
        QList<std::pair<QString, QByteArray>> files;
        for (int f = 0; f < fileCount; ++f)
            files.append({QStringLiteral("s%1.xml").arg(f), itemsXml(f * perFile, perFile)});
        const QString dir = root_ + QStringLiteral("/stop");
        const QString table = QStringLiteral("stopped");
        makeFolder(dir, files);
        writeSession(dir, table);
        resetTable(table);
        const QString log = dir + QStringLiteral("/run.log");
        QProcess p;
        p.start(test::LorvaneBinary(), QStringList{QStringLiteral("session=") + dir + QStringLiteral("/items.xin"),
                                                   QStringLiteral("jobs=2"), QStringLiteral("logfile=") + log} +
                                           test::LogonParams());
        QVERIFY(p.waitForStarted());
        // Rows arrive: the loaders are at work.
        while (p.state() == QProcess::Running &&
               db_->QueryValue(QStringLiteral("select count(*) from e2e_jobs.stopped")).toLongLong() == 0)
            p.waitForFinished(20);
        QVERIFY2(p.state() == QProcess::Running, "the run ended before it could be interrupted");
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitCode() == 2, qPrintable(err));
        const QStringList lines = stableLines(QString::fromUtf8(ReadWholeFile(log)));
        const QString all = lines.join(u'\n');
        QVERIFY2(lines.contains(QStringLiteral("Stopped")), qPrintable(all));
        QVERIFY2(lines.contains(QStringLiteral("Total 8 files")), qPrintable(all));
        // The last "Converted N files" line tells how many files finished; it must be more than
        // none and fewer than all eight.
        const QRegularExpression converted(QStringLiteral("^Converted (\\d+) files$"));
        int reached = -1;
        for (const QString& line : lines)
            if (const auto m = converted.match(line); m.hasMatch())
                reached = m.captured(1).toInt();
        QVERIFY2(reached > 0 && reached < fileCount, qPrintable(all));
        // Only the files that were loading when the stop came ended in part.
        QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^Failed \\(partly\\) [12] files$"))).size() == 1,
                 qPrintable(all));
        const qint64 inTable = db_->QueryValue(QStringLiteral("select count(*) from e2e_jobs.stopped")).toLongLong();
        // The record total in the log must equal what the table holds.
        QVERIFY2(lines.contains(QStringLiteral("Total Convert Records: ") + QString::number(inTable)), qPrintable(all));
        QVERIFY(inTable < qint64(fileCount) * perFile);
        // Files never started stay where they were.
        const QStringList left = QDir(dir + QStringLiteral("/in")).entryList({QStringLiteral("*.xml")}, QDir::Files);
        // At least the files that were never converted are still in "in", that is fileCount -
        // reached of them.
        QVERIFY(left.size() >= fileCount - reached);
    }
};

LORVANE_TEST_MAIN(JobsTest)
#include "tst_jobs.moc"
