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

    // The logon as scripts should give it: the password comes from PGPASSWORD (set for the whole
    // test process), so stderr holds only what a run has to say.
    static QStringList logon() { return test::LogonParams({}, false); }

    static QByteArray booksXml(bool withBadPrice) {
        return QByteArray("<?xml version=\"1.0\"?>\n<catalog>\n"
                          " <book id=\"bk1\"><title>Guide</title><price>44.95</price></book>\n"
                          " <book id=\"bk2\"><title>Rain</title><price>") +
               (withBadPrice ? "cheap" : "5.95") +
               "</price></book>\n <book id=\"bk3\"><title>Maeve</title><price>5.95</price></book>\n</catalog>\n";
    }

    QString writeSession(const QString& name, const QString& xml, const QString& table, const QByteArray& extra = {}) {
        return test::LoadSession{.source = xml,
                                 .dataItem = "<catalog>|<book>",
                                 .schema = "term",
                                 .table = table,
                                 .destFields = "id***|title***|price***",
                                 .extra = extra}
            .Write(dir_, name);
    }

    void createTable(const QString& table) {
        db()->Exec(QStringLiteral("drop table if exists term.") + table);
        db()->Exec(QStringLiteral("create table term.") + table + QStringLiteral(" (id text, title text, price numeric(8,2))"));
    }

    qint64 count(const QString& table) {
        return db()->QueryValue(QStringLiteral("select count(*) from term.") + table).toLongLong();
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
        qputenv("PGPASSWORD", test::PgServer::FromEnv().password.toUtf8());
        // A schema of its own: tests running at the same time never create the same one.
        test::EnsureSchema(*db(), QStringLiteral("term"));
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
            const Run r = run(args + logon(), QProcessEnvironment::systemEnvironment(), log);
            QCOMPARE(r.status, 2);
            QVERIFY2(r.err.contains(QStringLiteral("error: Set Value Error, at  Row 2")), qPrintable(r.err));
            QVERIFY2(r.err.contains(QStringLiteral("Please see the Bad File: ")), qPrintable(r.err));
            // The summary: source, target, read, stored, rejected, time, result, bad file.
            const QStringList lines = r.err.split(u'\n');
            const qsizetype head = lines.indexOf(QRegularExpression(QStringLiteral("^Source +Target +Read +Stored +Rejected +Time +Result +Bad file$")));
            QVERIFY2(head >= 0, qPrintable(r.err));
            QVERIFY2(lines.value(head + 1).contains(QRegularExpression(
                         QStringLiteral("s1\\.xml +term\\.s1 +3 +2 +1 +\\d\\d:\\d\\d:\\d\\d\\.\\d{3} +Partly +.*s1_bad\\.txt$"))),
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
        Run r = run(QStringList{QStringLiteral("session=") + good, QStringLiteral("quiet=1")} + logon());
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QString());
        r = run(QStringList{QStringLiteral("session=") + good} + logon());
        QVERIFY2(r.err.contains(QStringLiteral("Success")), qPrintable(r.err));
        const QString bad = writeSession(QStringLiteral("qb.xif"), writeFile(QStringLiteral("qb.xml"), booksXml(true)),
                                         QStringLiteral("q"));
        r = run(QStringList{QStringLiteral("session=") + bad, QStringLiteral("quiet=1")} + logon());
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
        QTest::newRow("blank field name") << QByteArray("[Load]\nConvertType=XmlToTable\nDestFields=id***| *varchar(3)**|price***\n")
                                          << ": \"DestFields\" item 2 has no field name.";
    }
    void refusesWhatItCannotRun() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString session = writeFile(QStringLiteral("bad.xif"), content);
        const QString log = dir_ + QStringLiteral("/bad.log");
        QFile::remove(log);
        const Run r = run(QStringList{QStringLiteral("session=") + session, QStringLiteral("logfile=") + log} +
                              logon(),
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
                          logon());
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, QStringLiteral("error: cannot write the log file ") + log + QStringLiteral(": No such file or directory\n"));
    }

    // Parameters the program cannot take end the run before anything happens: one error line,
    // status 1, no log file, nothing stored.
    void refusesParametersBeforeRunning_data() {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<bool>("withPort");
        QTest::addColumn<QString>("message");
        const QString valid = KnownParameterNames().join(QStringLiteral(", "));
        QTest::newRow("mistyped logfile") << QStringList{"logfil=x.log"} << true
                                          << "unknown parameter name: logfil. Valid names: " + valid + " (see Lorvane --help).";
        QTest::newRow("two unknown") << QStringList{"sesion=a.xif", "LGFILE=b"} << true
                                     << "unknown parameter names: sesion, LGFILE. Valid names: " + valid +
                                            " (see Lorvane --help).";
        QTest::newRow("no value") << QStringList{"quiet", "--quiet"} << true
                                  << "parameters are name=value; not so: quiet, --quiet (see Lorvane --help).";
        QTest::newRow("second session") << QStringList{"Session=other.xif"} << true
                                        << "session= given more than once: give each parameter once.";
        QTest::newRow("port not a number") << QStringList{"port=notanumber"} << false
                                           << "port=notanumber is not a port number (1 to 65535).";
        QTest::newRow("port 0") << QStringList{"postgres_port=0"} << false
                                << "postgres_port=0 is not a port number (1 to 65535).";
        QTest::newRow("port with a tail") << QStringList{"port=5432x"} << false
                                          << "port=5432x is not a port number (1 to 65535).";
        QTest::newRow("port too large") << QStringList{"port=70000"} << false
                                        << "port=70000 is not a port number (1 to 65535).";
    }
    void refusesParametersBeforeRunning() {
        QFETCH(QStringList, extra);
        QFETCH(bool, withPort);
        QFETCH(QString, message);
        createTable(QStringLiteral("refused"));
        const QString session = writeSession(QStringLiteral("refused.xif"),
                                             writeFile(QStringLiteral("refused.xml"), booksXml(false)),
                                             QStringLiteral("refused"));
        const QString log = dir_ + QStringLiteral("/refused.log");
        QFile::remove(log);
        QStringList args{QStringLiteral("session=") + session, QStringLiteral("logfile=") + log};
        for (const QString& a : logon())
            if (withPort || !a.startsWith(QStringLiteral("port=")))
                args << a;
        const Run r = run(args + extra);
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, QStringLiteral("error: ") + message + u'\n');
        QVERIFY(!QFile::exists(log));
        QCOMPARE(count(QStringLiteral("refused")), 0);
    }

    // What a run ignores or exposes is said before it runs, with quiet=1 too.
    void warnsAboutIgnoredAndVisibleLogonValues_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QStringList>("warnings");
        const QString visible = QStringLiteral(
            "warning: a password on the command line can be seen by other users of this machine while the program "
            "starts (ps, /proc) and stays in shell histories and crontabs; keep it in ~/.pgpass, in PGPASSWORD or "
            "in the session's [TargetDB] section instead.");
        QTest::newRow("password from the environment") << "environment" << QStringList{};
        QTest::newRow("password argument") << "argument" << QStringList{visible};
        QTest::newRow("password without server or database")
            << "alone"
            << QStringList{"warning: password= is ignored: single logon values count only with server= or database=; "
                           "the logon comes from the session's [TargetDB] section or libpq's defaults.",
                           visible};
        QTest::newRow("values beside dburl")
            << "dburl"
            << QStringList{"warning: username= port= are ignored: dburl= names the logon."};
        QTest::newRow("quiet") << "quiet" << QStringList{visible};
    }
    void warnsAboutIgnoredAndVisibleLogonValues() {
        QFETCH(QString, shape);
        QFETCH(QStringList, warnings);
        createTable(QStringLiteral("warned"));
        const QString session = writeSession(QStringLiteral("warned.xif"),
                                             writeFile(QStringLiteral("warned.xml"), booksXml(false)),
                                             QStringLiteral("warned"));
        const test::PgServer pg = test::PgServer::FromEnv();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QStringList args{QStringLiteral("session=") + session};
        if (shape == QStringLiteral("environment"))
            args << logon();
        else if (shape == QStringLiteral("argument") || shape == QStringLiteral("quiet"))
            args << test::LogonParams() << (shape == QStringLiteral("quiet") ? QStringList{"quiet=1"} : QStringList{});
        else if (shape == QStringLiteral("alone")) {
            // The logon comes from libpq's variables; the password argument is not used.
            env.insert(QStringLiteral("PGHOST"), pg.host);
            env.insert(QStringLiteral("PGPORT"), pg.port);
            env.insert(QStringLiteral("PGUSER"), pg.user);
            env.insert(QStringLiteral("PGDATABASE"), pg.database);
            args << QStringLiteral("password=wrong");
        } else {
            args << QStringLiteral("dburl=postgresql://%1@%2:%3/%4").arg(pg.user, pg.host, pg.port, pg.database)
                 << QStringLiteral("username=nobody") << QStringLiteral("port=1");
        }
        const Run r = run(args, env);
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(count(QStringLiteral("warned")), 3);
        QStringList shown;
        for (const QString& line : r.err.split(u'\n'))
            if (line.startsWith(QStringLiteral("warning: ")))
                shown << line;
        QCOMPARE(shown, warnings);
    }

    // A log that cannot be written (a full disk) costs no record: every row is stored or in the bad
    // file, stderr names the system's reason once and shows what was stored, quiet or not.
    void fullLogCostsNoRecord_data() {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("plain") << false;
        QTest::newRow("quiet") << true;
    }
    void fullLogCostsNoRecord() {
        QFETCH(bool, quiet);
        createTable(QStringLiteral("full"));
        const QString session = writeSession(QStringLiteral("full.xif"), writeFile(QStringLiteral("full.xml"), booksXml(true)),
                                             QStringLiteral("full"));
        QFile::remove(dir_ + QStringLiteral("/full_bad.txt"));
        QStringList args{QStringLiteral("session=") + session, QStringLiteral("logfile=/dev/full")};
        if (quiet)
            args << QStringLiteral("quiet=1");
        const Run r = run(args + logon());
        QCOMPARE(r.status, 2); // the import's own outcome: one record rejected
        QCOMPARE(count(QStringLiteral("full")), 2);
        const QByteArray bad = ReadWholeFile(dir_ + QStringLiteral("/full_bad.txt"));
        QVERIFY2(bad.contains("\"bk2\""), bad.constData());
        QCOMPARE(r.err.count(QStringLiteral("cannot write the log file")), 1);
        QVERIFY2(r.err.contains(QStringLiteral("error: cannot write the log file /dev/full: No space left on device")),
                 qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("I/O error")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QRegularExpression(QStringLiteral("full\\.xml +term\\.full +3 +2 +1 .* Partly "))),
                 qPrintable(r.err));
    }

    // No output shows the password of a URL: a connection string libpq cannot read, and a source URL.
    void passwordsOfUrlsAreMaskedEverywhere_data() {
        QTest::addColumn<QString>("dburl");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("shown");
        QTest::newRow("URI cut short") << "postgresql://lorvane_test:WRONG%20PW6@[::1" << "WRONG%20PW6"
                                       << "postgresql://lorvane_test:********@[::1";
        QTest::newRow("password split by a blank") << "host=h password=first second" << "second"
                                                   << "missing \"=\" after \"********\"";
    }
    void passwordsOfUrlsAreMaskedEverywhere() {
        QFETCH(QString, dburl);
        QFETCH(QString, secret);
        QFETCH(QString, shown);
        const QString log = dir_ + QStringLiteral("/mask.log");
        QFile::remove(log);
        const Run r = run({QStringLiteral("session=") + dir_ + QStringLiteral("/none.xif"), QStringLiteral("dburl=") + dburl,
                           QStringLiteral("logfile=") + log},
                          QProcessEnvironment::systemEnvironment(), log);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(shown), qPrintable(r.err));
        QVERIFY2(r.log.contains(shown), qPrintable(r.log));
        QVERIFY2(!r.err.contains(secret), qPrintable(r.err));
        QVERIFY2(!r.log.contains(secret), qPrintable(r.log));
    }

    void sourceUrlPasswordIsMaskedInTheSummary() {
        createTable(QStringLiteral("url"));
        const QString served = test::Env().MakeDir(QStringLiteral("served"));
        test::WriteTestFile(served, QStringLiteral("feed.xml"), booksXml(false));
        // A throwaway web server on a free port; it tells the port once it listens.
        QProcess http;
        http.setWorkingDirectory(served);
        http.start(QStringLiteral("python3"), {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1"});
        QVERIFY(http.waitForStarted());
        QByteArray banner;
        const QRegularExpression port(QStringLiteral("port (\\d+)"));
        while (!port.match(QString::fromUtf8(banner)).hasMatch() && http.state() == QProcess::Running) {
            http.waitForReadyRead(1000);
            banner += http.readAllStandardOutput();
        }
        const QString url = QStringLiteral("http://loader:s3cretpw@127.0.0.1:") +
                            port.match(QString::fromUtf8(banner)).captured(1) + QStringLiteral("/feed.xml");
        const QString session = writeSession(QStringLiteral("url.xif"), dir_ + QStringLiteral("/url.xml"),
                                             QStringLiteral("url"), ("SourceUrl=" + url + "\n").toUtf8());
        const QString log = dir_ + QStringLiteral("/url.log");
        QFile::remove(log);
        const Run r = run(QStringList{QStringLiteral("session=") + session, QStringLiteral("logfile=") + log} + logon(),
                          QProcessEnvironment::systemEnvironment(), log);
        http.kill();
        http.waitForFinished();
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(count(QStringLiteral("url")), 3);
        QVERIFY2(!r.err.contains(QStringLiteral("s3cretpw")), qPrintable(r.err));
        QVERIFY2(!r.log.contains(QStringLiteral("s3cretpw")), qPrintable(r.log));
        QVERIFY2(r.err.contains(QStringLiteral("http://loader:********@127.0.0.1:")), qPrintable(r.err));
    }

    // create_table=1 and the session key CreateTable=1 make the columns of the types the session
    // names, and the guessed types only where it names none.
    void createdTableTakesTheSessionsTypes_data() {
        QTest::addColumn<bool>("byParameter");
        QTest::newRow("create_table=1") << true;
        QTest::newRow("CreateTable=1") << false;
    }
    void createdTableTakesTheSessionsTypes() {
        QFETCH(bool, byParameter);
        db()->Exec(QStringLiteral("drop table if exists term.typed"));
        const QString xml = writeFile(QStringLiteral("typed.xml"),
                                      "<c><r><code>AB</code><name>xy</name><note>long text</note><n>7</n></r></c>");
        const QString session = test::LoadSession{.source = xml,
                                                  .dataItem = "<c>|<r>",
                                                  .schema = "term",
                                                  .table = "typed",
                                                  .destFields = "code*char(3)**|name*varchar(3)**|note*text**|n***",
                                                  .errorsToAllow = -1,
                                                  .extra = byParameter ? QByteArray() : QByteArray("CreateTable=1\n")}
                                    .Write(dir_, QStringLiteral("typed.xif"));
        QStringList args{QStringLiteral("session=") + session};
        if (byParameter)
            args << QStringLiteral("create_table=1");
        const Run r = run(args + logon());
        QVERIFY2(r.status == 0, qPrintable(r.err));
        const pg::Result types = db()->Exec(QStringLiteral(
            "select column_name || ' ' || data_type || coalesce('(' || character_maximum_length || ')', '') "
            "from information_schema.columns where table_schema = 'term' and table_name = 'typed' order by ordinal_position"));
        QStringList columns;
        for (int i = 0; i < types.Rows(); ++i)
            columns << types.Value(i, 0);
        QCOMPARE(columns, (QStringList{"code character(3)", "name character varying(3)", "note text", "n integer"}));
        QCOMPARE(db()->QueryValue(QStringLiteral("select code || '|' || name || '|' || note || '|' || n from term.typed")),
                 QStringLiteral("AB|xy|long text|7"));
    }

    void relativePathsAreTriedBesideTheSessionFile() {
        createTable(QStringLiteral("rel"));
        const QString sub = dir_ + QStringLiteral("/jobs");
        QDir().mkpath(sub);
        test::WriteTestFile(sub, QStringLiteral("rel.xml"), booksXml(false));
        const QString session = writeSession(QStringLiteral("jobs/rel.xif"), QStringLiteral("rel.xml"), QStringLiteral("rel"));
        // Run from the test folder (as cron runs from home): the file is only beside the session.
        Run r = run(QStringList{QStringLiteral("session=") + session} + logon());
        QCOMPARE(r.status, 0);
        QCOMPARE(count(QStringLiteral("rel")), 3);
        QFile::remove(sub + QStringLiteral("/rel.xml"));
        r = run(QStringList{QStringLiteral("session=") + session} + logon());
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
                              logon(),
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
        QCOMPARE(run(QStringList{QStringLiteral("session=abs.xif")} + logon(), env).status, 0);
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
        const Run r = run(QStringList{QStringLiteral("session=") + session} + logon(), env);
        QCOMPARE(r.status, 0);
        const QRegularExpression rows(QStringLiteral("^p\\.xml: rows [\\d,]+/60,000 \\(\\d+%\\)  [\\d,]+ rows/s  elapsed \\d\\d:\\d\\d:\\d\\d  remaining \\d\\d:\\d\\d:\\d\\d$"),
                                      QRegularExpression::MultilineOption);
        QVERIFY2(r.err.contains(rows), qPrintable(r.err));
        QVERIFY(!r.err.contains(u'\r'));
        // The default interval: no line before ten seconds have passed (a slow machine or an
        // instrumented build may well take longer than that for the same file).
        const Run quietRun = run(QStringList{QStringLiteral("session=") + session} + logon());
        QCOMPARE(quietRun.status, 0);
        const QRegularExpression elapsed(QStringLiteral("rows/s  elapsed (\\d\\d):(\\d\\d):(\\d\\d)"));
        for (auto it = elapsed.globalMatch(quietRun.err); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int seconds = m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
            QVERIFY2(seconds >= 10, qPrintable(quietRun.err));
        }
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
        const Run r = run(QStringList{QStringLiteral("session=") + session} + logon(), env);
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
        QStringList args = QStringList{QStringLiteral("session=") + session} + logon();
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
                                           logon());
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
        const QRegularExpression summary(QStringLiteral("big\\.xml +term\\.big +([\\d,]+) +([\\d,]+) +([\\d,]+) .* Partly "));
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
        db()->Exec(QStringLiteral("drop table if exists term.") + table);
        db()->Exec(QStringLiteral("create table term.") + table + QStringLiteral(" (id int, n int, t text)"));
    }
    QString writeBigSession(const QString& name, const QString& xml, const QString& table) {
        return test::LoadSession{.source = xml,
                                 .dataItem = "<r>|<row>",
                                 .schema = "term",
                                 .table = table,
                                 .destFields = "id***|n***|t***"}
            .Write(dir_, name);
    }
};

LORVANE_TEST_MAIN(CmdLineTerminalTest)
#include "tst_cmdline_terminal.moc"
