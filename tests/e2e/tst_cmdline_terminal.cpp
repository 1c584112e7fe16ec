#include "db/pg/connection.h"
#include "db/pg/result.h"
#include "support/e2e_support.h"
#include "platform/file_util.h"
#include "session/cmd_help.h"
#include "session/signal_stop.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lorvane;

// The program as a terminal user meets it: help, messages and summary on stderr, progress,
// signals and the faults a command line must refuse instead of running something else.
class CmdLineTerminalTest : public QObject {
    Q_OBJECT
    QString dir_;
    // A fresh connection for each use: a parallel test cuts every connection named "Lorvane".
    static std::unique_ptr<pg::Connection> db() { return test::OpenTestDatabase(); }

    struct Run {
        int status = -1;
        QString out, err, log;
    };

    QString writeFile(const QString& name, const QByteArray& bytes) { return test::WriteTestFile(dir_, name, bytes); }

    static QByteArray booksXml(bool withBadPrice) {
        return QByteArray("<?xml version=\"1.0\"?>\n<catalog>\n"
                          " <book id=\"bk1\"><title>Guide</title><price>44.95</price></book>\n"
                          " <book id=\"bk2\"><title>Rain</title><price>") +
               (withBadPrice ? "cheap" : "5.95") +
               "</price></book>\n <book id=\"bk3\"><title>Maeve</title><price>5.95</price></book>\n</catalog>\n";
    }

    QString writeSession(const QString& name, const QString& xml, const QString& table, const QByteArray& extra = {}) {
        return writeFile(name, "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceFile=" +
                                   xml.toUtf8() + "\nDataItem=<catalog>|<book>\nSublevel=1\nDestSchema=cli\nDestTable=" +
                                   table.toUtf8() + "\nLoadType=0\nDestFields=id***|title***|price***\nErrorsToAllow=0\n" +
                                   extra);
    }

    void createTable(const QString& table) {
        db()->Exec(QStringLiteral("drop table if exists cli.") + table);
        db()->Exec(QStringLiteral("create table cli.") + table + QStringLiteral(" (id text, title text, price numeric(8,2))"));
    }

    qint64 count(const QString& table) {
        return db()->QueryValue(QStringLiteral("select count(*) from cli.") + table).toLongLong();
    }

    Run run(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
            const QString& logFile = {}) {
        Run r;
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir_);
        p.start(test::LorvaneBinary(), args);
        if (!p.waitForFinished(120000))
            return r;
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        if (!logFile.isEmpty() && QFile::exists(logFile))
            r.log = QString::fromUtf8(ReadWholeFile(logFile));
        return r;
    }

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        dir_ = test::Env().MakeDir(QStringLiteral("cli terminal"));
        db()->Exec(QStringLiteral("create schema if not exists cli"));
    }

    void helpAndVersion_data() {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--help") << "--help" << "Usage: Lorvane [name=value ...]";
        QTest::newRow("-h") << "-h" << "Exit status:";
        QTest::newRow("--version") << "--version" << "Lorvane 0.";
    }
    void helpAndVersion() {
        QFETCH(QString, arg);
        QFETCH(QString, expected);
        const Run r = run({arg});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains(expected), qPrintable(r.out));
        QVERIFY(r.err.isEmpty());
    }

    void manPageNamesEveryParameterOfTheHelp() {
        const QString top = test::DataDir() + QStringLiteral("/../..");
        const QString page = QString::fromUtf8(ReadWholeFile(top + QStringLiteral("/docs/Lorvane.1")));
        QVERIFY(page.startsWith(QStringLiteral(".TH LORVANE 1")));
        const QString help = HelpText();
        for (const QString& name : KnownParameterNames()) {
            QVERIFY2(help.contains(name + u'='), qPrintable(name));
            QVERIFY2(page.contains(QStringLiteral("\\fB") + name + QStringLiteral("\\fR=")), qPrintable(name));
        }
        for (const char* word : {"Exit status", "PGPASSWORD", ".pgpass", "SIGINT", "_bad.txt", "EXAMPLE"})
            QVERIFY2(page.contains(QLatin1String(word), Qt::CaseInsensitive), word);
        const QString completion =
            QString::fromUtf8(ReadWholeFile(top + QStringLiteral("/packaging/lorvane.bash-completion")));
        for (const QString& name : KnownParameterNames())
            QVERIFY2(completion.contains(name + u'='), qPrintable(name));
    }

    // Errors and the summary reach stderr whether or not there is a log file; the log keeps its lines.
    void errorsAndSummaryOnStderr() {
        createTable(QStringLiteral("s1"));
        const QString xml = writeFile(QStringLiteral("s1.xml"), booksXml(true));
        const QString session = writeSession(QStringLiteral("s1.xif"), xml, QStringLiteral("s1"));
        const QString log = dir_ + QStringLiteral("/s1.log");
        for (bool withLog : {true, false}) {
            QFile::remove(log);
            QStringList args{QStringLiteral("session=") + session};
            if (withLog)
                args << QStringLiteral("logfile=") + log;
            const Run r = run(args + test::LogonParams(), QProcessEnvironment::systemEnvironment(), log);
            QCOMPARE(r.status, 2);
            QVERIFY2(r.err.contains(QStringLiteral("error: Set Value Error, at  Row 2")), qPrintable(r.err));
            QVERIFY2(r.err.contains(QStringLiteral("Please see the Bad File: ")), qPrintable(r.err));
            // The summary: source, target, read, stored, rejected, time, result, bad file.
            const QStringList lines = r.err.split(u'\n');
            const qsizetype head = lines.indexOf(QRegularExpression(QStringLiteral("^Source +Target +Read +Stored +Rejected +Time +Result +Bad file$")));
            QVERIFY2(head >= 0, qPrintable(r.err));
            QVERIFY2(lines.value(head + 1).contains(QRegularExpression(
                         QStringLiteral("s1\\.xml +cli\\.s1 +3 +2 +1 +\\d\\d:\\d\\d:\\d\\d\\.\\d{3} +Partly +.*s1_bad\\.txt$"))),
                     qPrintable(lines.value(head + 1)));
            QCOMPARE(QFile::exists(log), withLog);
            if (withLog) {
                QVERIFY(r.log.contains(QStringLiteral("Total Convert Records: 2")));
                QVERIFY(r.log.contains(QStringLiteral("Set Value Error, at  Row 2")));
            }
        }
        QCOMPARE(count(QStringLiteral("s1")), 4);
    }

    void quietShowsOnlyErrors() {
        createTable(QStringLiteral("q"));
        const QString good = writeSession(QStringLiteral("q.xif"), writeFile(QStringLiteral("q.xml"), booksXml(false)),
                                          QStringLiteral("q"));
        Run r = run(QStringList{QStringLiteral("session=") + good, QStringLiteral("quiet=1")} + test::LogonParams());
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QString());
        r = run(QStringList{QStringLiteral("session=") + good} + test::LogonParams());
        QVERIFY2(r.err.contains(QStringLiteral("Success")), qPrintable(r.err));
        const QString bad = writeSession(QStringLiteral("qb.xif"), writeFile(QStringLiteral("qb.xml"), booksXml(true)),
                                         QStringLiteral("q"));
        r = run(QStringList{QStringLiteral("session=") + bad, QStringLiteral("quiet=1")} + test::LogonParams());
        QCOMPARE(r.status, 2);
        QVERIFY(r.err.contains(QStringLiteral("error: Set Value Error")));
        QVERIFY(!r.err.contains(QStringLiteral("Source ")));
    }

    // Files that are not sessions, and settings the program cannot honour, stop the run with one
    // line naming the file and the key; nothing is loaded.
    void refusesWhatItCannotRun_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QByteArray() << " is empty.";
        QTest::newRow("binary") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0", 20)
                                << " is not a session file (it holds binary data).";
        QTest::newRow("no [Load]") << QByteArray("[Other]\nx=1\n") << " is not a session file: it has no [Load] section.";
        QTest::newRow("unknown ConvertType") << QByteArray("[Load]\nConvertType=XmlToCsv\n")
                                             << ": \"ConvertType\" XmlToCsv is not a session type this program runs";
        QTest::newRow("LoadType 7") << QByteArray("[Load]\nConvertType=XmlToTable\nLoadType=7\n")
                                    << ": \"LoadType\" 7 is not a load type (0 Append, 1 Replace, 2 Update, 3 Upsert).";
        QTest::newRow("LoadType word") << QByteArray("[Load]\nConvertType=XmlToTable\nLoadType=Replace\n")
                                       << ": \"LoadType\" Replace is not a load type";
    }
    void refusesWhatItCannotRun() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString session = writeFile(QStringLiteral("bad.xif"), content);
        const QString log = dir_ + QStringLiteral("/bad.log");
        QFile::remove(log);
        const Run r = run(QStringList{QStringLiteral("session=") + session, QStringLiteral("logfile=") + log} +
                              test::LogonParams(),
                          QProcessEnvironment::systemEnvironment(), log);
        QCOMPARE(r.status, 1);
        const QString line = QStringLiteral("session file: ") + session + message;
        QVERIFY2(r.err.contains(QStringLiteral("error: ") + line), qPrintable(r.err));
        QCOMPARE(r.err.count(u'\n'), 1);
        QVERIFY2(r.log.contains(QStringLiteral("[error]\t") + line), qPrintable(r.log));
    }

    void unwritableLogFileIsRefusedAtOnce() {
        const QString log = dir_ + QStringLiteral("/no such folder/x.log");
        const Run r = run(QStringList{QStringLiteral("session=/nonexistent.xif"), QStringLiteral("logfile=") + log} +
                          test::LogonParams());
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, QStringLiteral("error: cannot write the log file ") + log + QStringLiteral(": No such file or directory\n"));
    }

    void mistypedNamesAreNamed() {
        // Logged on, but nothing to run: the names it did not know are in the message.
        const Run r = run(QStringList{QStringLiteral("sesion=a.xif"), QStringLiteral("lgfile=b")} + test::LogonParams());
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.startsWith(QStringLiteral("warning: unknown parameter names (see Lorvane --help): sesion, lgfile\n")),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("error: Nothing to run: give session=, workspace=, sql= or dest_sql= "
                                               "(or inspect=). Unknown parameter names: sesion, lgfile.")),
                 qPrintable(r.err));
        // A known run with an unknown extra name runs, with the warning.
        createTable(QStringLiteral("w"));
        const QString session = writeSession(QStringLiteral("w.xif"), writeFile(QStringLiteral("w.xml"), booksXml(false)),
                                             QStringLiteral("w"));
        const Run ok = run(QStringList{QStringLiteral("session=") + session, QStringLiteral("qiet=1")} + test::LogonParams());
        QCOMPARE(ok.status, 0);
        QVERIFY(ok.err.startsWith(QStringLiteral("warning: unknown parameter names (see Lorvane --help): qiet\n")));
    }

    void relativePathsAreTriedBesideTheSessionFile() {
        createTable(QStringLiteral("rel"));
        const QString sub = dir_ + QStringLiteral("/jobs");
        QDir().mkpath(sub);
        test::WriteTestFile(sub, QStringLiteral("rel.xml"), booksXml(false));
        const QString session = writeSession(QStringLiteral("jobs/rel.xif"), QStringLiteral("rel.xml"), QStringLiteral("rel"));
        // Run from the test folder (as cron runs from home): the file is only beside the session.
        Run r = run(QStringList{QStringLiteral("session=") + session} + test::LogonParams());
        QCOMPARE(r.status, 0);
        QCOMPARE(count(QStringLiteral("rel")), 3);
        QFile::remove(sub + QStringLiteral("/rel.xml"));
        r = run(QStringList{QStringLiteral("session=") + session} + test::LogonParams());
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Can not find file: rel.xml; neither the current folder (") + dir_ +
                                QStringLiteral(") nor the folder of rel.xif (") + sub + QStringLiteral(") has it.")),
                 qPrintable(r.err));
    }

    void recentListFailureNeverFailsTheImport() {
        createTable(QStringLiteral("mru"));
        const QString session = writeSession(QStringLiteral("mru.xif"),
                                             writeFile(QStringLiteral("mru.xml"), booksXml(false)), QStringLiteral("mru"));
        // The settings store's folder cannot be made: a file stands where it would go.
        const QString config = test::Env().MakeDir(QStringLiteral("broken config"));
        writeFile(QStringLiteral("../broken config/Kestrova"), "not a folder");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        const QString log = dir_ + QStringLiteral("/mru.log");
        const Run r = run(QStringList{QStringLiteral("session=") + session, QStringLiteral("logfile=") + log} +
                              test::LogonParams(),
                          env, log);
        QCOMPARE(r.status, 0);
        QCOMPARE(count(QStringLiteral("mru")), 3);
        QVERIFY2(r.log.contains(QStringLiteral("[warn]\tCannot update the recent sessions list: ")), qPrintable(r.log));
    }

    void recentListKeepsAbsolutePaths() {
        createTable(QStringLiteral("abs"));
        writeSession(QStringLiteral("abs.xif"), writeFile(QStringLiteral("abs.xml"), booksXml(false)), QStringLiteral("abs"));
        const QString config = test::Env().MakeDir(QStringLiteral("abs config"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        QCOMPARE(run(QStringList{QStringLiteral("session=abs.xif")} + test::LogonParams(), env).status, 0);
        const QString store = QString::fromUtf8(ReadWholeFile(config + QStringLiteral("/Kestrova/registry.ini")));
        QVERIFY2(store.contains(dir_ + QStringLiteral("/abs.xif")), qPrintable(store));
    }

    // A long run that is not on a terminal prints a progress line now and then; the interval is 10
    // seconds unless LORVANE_PROGRESS_INTERVAL says otherwise.
    void progressLinesWhenNotATerminal() {
        const QString xml = writeBigFile(QStringLiteral("p.xml"), 60000, 0);
        createBigTable(QStringLiteral("p"));
        const QString session = writeBigSession(QStringLiteral("p.xif"), xml, QStringLiteral("p"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LORVANE_PROGRESS_INTERVAL"), QStringLiteral("0.05"));
        const Run r = run(QStringList{QStringLiteral("session=") + session} + test::LogonParams(), env);
        QCOMPARE(r.status, 0);
        const QRegularExpression rows(QStringLiteral("^p\\.xml: rows [\\d,]+/60,000 \\(\\d+%\\)  [\\d,]+ rows/s  elapsed \\d\\d:\\d\\d:\\d\\d  remaining \\d\\d:\\d\\d:\\d\\d$"),
                                      QRegularExpression::MultilineOption);
        QVERIFY2(r.err.contains(rows), qPrintable(r.err));
        QVERIFY(!r.err.contains(u'\r'));
        // The default interval: a run of a second or two prints none.
        const Run quietRun = run(QStringList{QStringLiteral("session=") + session} + test::LogonParams());
        QVERIFY2(!quietRun.err.contains(QStringLiteral("rows/s")), qPrintable(quietRun.err));
    }

    // A file of 16 MB and more is read record by record: its row count is known only at the end,
    // so the progress line tells the share of the file read; every record is stored.
    void progressByBytesForALargeFile() {
        const QString xml = writeBigFile(QStringLiteral("large.xml"), 330000, 0);
        QVERIFY(QFileInfo(xml).size() >= 16 << 20);
        createBigTable(QStringLiteral("large"));
        const QString session = writeBigSession(QStringLiteral("large.xif"), xml, QStringLiteral("large"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LORVANE_PROGRESS_INTERVAL"), QStringLiteral("0.05"));
        const Run r = run(QStringList{QStringLiteral("session=") + session} + test::LogonParams(), env);
        QCOMPARE(r.status, 0);
        const QRegularExpression rows(QStringLiteral("^large\\.xml: rows [\\d,]+ \\(\\d+% of the file\\)  [\\d,]+ rows/s  elapsed \\d\\d:\\d\\d:\\d\\d  remaining \\d\\d:\\d\\d:\\d\\d$"),
                                      QRegularExpression::MultilineOption);
        QVERIFY2(r.err.contains(rows), qPrintable(r.err));
        QCOMPARE(count(QStringLiteral("large")), qint64(330000));
    }

    // On a terminal the progress line is rewritten in place (carriage return, clear to the end).
    void progressLineUpdatesOnATerminal() {
        // Enough rows that the run outlasts the terminal's refresh interval several times over.
        const QString xml = writeBigFile(QStringLiteral("t.xml"), 250000, 0);
        createBigTable(QStringLiteral("t"));
        const QString session = writeBigSession(QStringLiteral("t.xif"), xml, QStringLiteral("t"));
        QStringList args = QStringList{QStringLiteral("session=") + session} + test::LogonParams();
        std::vector<QByteArray> bytes;
        bytes.push_back(QFile::encodeName(test::LorvaneBinary()));
        for (const QString& a : args)
            bytes.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        int master = -1;
        const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        QVERIFY(pid >= 0);
        if (pid == 0) {
            ::chdir(QFile::encodeName(dir_).constData());
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        QByteArray screen;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break; // EIO once the program has closed the terminal
            screen.append(buf, n);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(master);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY2(screen.contains("\rt.xml: rows "), screen.constData());
        QVERIFY2(screen.contains("\x1b[K"), screen.constData());
        QVERIFY2(screen.contains("\r\x1b[KSource "), screen.constData());
    }

    // SIGINT halfway: the run stops after the current batch, everything read is either in the
    // table or in the bad file, "Stopped" is logged and the exit status is 2.
    void sigintStopsTheRunAndKeepsEveryRecord() {
        const QString xml = writeBigFile(QStringLiteral("big.xml"), 200000, 997);
        createBigTable(QStringLiteral("big"));
        const QString session = writeBigSession(QStringLiteral("big.xif"), xml, QStringLiteral("big"));
        const QString log = dir_ + QStringLiteral("/big.log");
        QFile::remove(log);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LORVANE_PROGRESS_INTERVAL"), QStringLiteral("0"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(test::LorvaneBinary(), QStringList{QStringLiteral("session=") + session, QStringLiteral("logfile=") + log} +
                                           test::LogonParams());
        QVERIFY(p.waitForStarted());
        // Wait until rows are being written, then interrupt.
        QByteArray err;
        while (!err.contains("big.xml: rows ") && p.state() == QProcess::Running) {
            p.waitForReadyRead(100);
            err += p.readAllStandardError();
        }
        QVERIFY2(p.state() == QProcess::Running, "the run ended before it could be interrupted");
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(120000));
        err += p.readAllStandardError();
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 2);
        const QString text = QString::fromUtf8(err);
        const QRegularExpression summary(QStringLiteral("big\\.xml +cli\\.big +([\\d,]+) +([\\d,]+) +([\\d,]+) .* Partly "));
        const QRegularExpressionMatch m = summary.match(text);
        QVERIFY2(m.hasMatch(), qPrintable(text));
        const auto number = [](QString s) { return s.remove(u',').toLongLong(); };
        const qint64 read = number(m.captured(1)), stored = number(m.captured(2)), rejected = number(m.captured(3));
        QVERIFY2(read > 0 && read < 200000, qPrintable(text));
        const qint64 inTable = count(QStringLiteral("big"));
        const QByteArray bad = ReadWholeFile(dir_ + QStringLiteral("/big_bad.txt"));
        const qint64 inBadFile = bad.count('\n') - 1; // less the header line
        QCOMPARE(inTable, stored);
        QCOMPARE(inBadFile, rejected);
        QCOMPARE(inTable + inBadFile, read);
        const QString logText = QString::fromUtf8(ReadWholeFile(log));
        QVERIFY2(QRegularExpression(QStringLiteral("\\] Stopped\n")).match(logText).hasMatch(), qPrintable(logText));
    }

    // The handler itself: the first signal only asks, a second one ends the process by that signal.
    void secondSignalExitsAtOnce_data() {
        QTest::addColumn<int>("signalCount");
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
    }
    void secondSignalExitsAtOnce() {
        QFETCH(int, signalCount);
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            SignalStop::Install();
            for (int i = 0; i < signalCount; ++i)
                ::raise(SIGTERM);
            ::_exit(SignalStop::Requested() && SignalStop::SignalNumber() == SIGTERM ? 0 : 3);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (signalCount == 1) {
            QVERIFY(WIFEXITED(status));
            QCOMPARE(WEXITSTATUS(status), 0);
        } else {
            QVERIFY(WIFSIGNALED(status));
            QCOMPARE(WTERMSIG(status), SIGTERM);
        }
    }

private:
    // Records <row><id>i</id><n>i</n><t>text i</t></row>; every badEvery-th record has a bad number.
    QString writeBigFile(const QString& name, int records, int badEvery) {
        QByteArray bytes = "<r>\n";
        bytes.reserve(records * 60);
        for (int i = 0; i < records; ++i) {
            const QByteArray n = badEvery > 0 && i % badEvery == 5 ? QByteArray("x") : QByteArray::number(i);
            bytes += "<row><id>" + QByteArray::number(i) + "</id><n>" + n + "</n><t>text " + QByteArray::number(i) +
                     "</t></row>\n";
        }
        bytes += "</r>\n";
        return writeFile(name, bytes);
    }
    void createBigTable(const QString& table) {
        db()->Exec(QStringLiteral("drop table if exists cli.") + table);
        db()->Exec(QStringLiteral("create table cli.") + table + QStringLiteral(" (id int, n int, t text)"));
    }
    QString writeBigSession(const QString& name, const QString& xml, const QString& table) {
        return writeFile(name, "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceFile=" + xml.toUtf8() +
                                   "\nDataItem=<r>|<row>\nSublevel=1\nDestSchema=cli\nDestTable=" + table.toUtf8() +
                                   "\nLoadType=0\nDestFields=id***|n***|t***\nErrorsToAllow=0\n");
    }
};

LORVANE_TEST_MAIN(CmdLineTerminalTest)
#include "tst_cmdline_terminal.moc"
