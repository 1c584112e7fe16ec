#include "db/pg/connection.h"
#include "support/e2e_support.h"
#include "platform/file_util.h"
#include "platform/secret_args.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

using namespace lorvane;

// Logons as libpq users make them (PG* variables, service file, password file, connection
// strings) and the password's hygiene: never in a log line, never in the process list.
class CmdLineLogonTest : public QObject {
    Q_OBJECT
    QString dir_;
    QString session_;
    // A fresh connection for each use: a parallel test cuts every connection named "Lorvane".
    static std::unique_ptr<pg::Connection> db() { return test::OpenTestDatabase(); }
    test::PgServer pg_;

    struct Run {
        int status = -1;
        QString err, log;
    };

    // The environment without any PG* variable of the machine.
    static QProcessEnvironment cleanEnv() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& key : env.keys())
            if (key.startsWith(QStringLiteral("PG")))
                env.remove(key);
        return env;
    }

    Run run(const QStringList& args, const QProcessEnvironment& env) {
        const QString log = dir_ + QStringLiteral("/logon.log");
        QFile::remove(log);
        Run r;
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(test::LorvaneBinary(), QStringList(args) << QStringLiteral("logfile=") + log);
        if (!p.waitForFinished(60000))
            return r;
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.err = QString::fromUtf8(p.readAllStandardError());
        r.log = QString::fromUtf8(ReadWholeFile(log));
        return r;
    }

    void resetTable() {
        db()->Exec(QStringLiteral("drop table if exists logon_books"));
        db()->Exec(QStringLiteral("create table logon_books (id text, title text)"));
    }
    QString rowCount() { return db()->QueryValue(QStringLiteral("select count(*) from logon_books")); }

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        pg_ = test::PgServer::FromEnv();
        dir_ = test::Env().MakeDir(QStringLiteral("cli logon"));
        const QString xml = test::WriteTestFile(dir_, QStringLiteral("b.xml"),
                                                "<c><b><id>1</id><t>x</t></b><b><id>2</id><t>y</t></b></c>");
        // No [TargetDB] section: the logon comes from the command line or from libpq.
        session_ = test::LoadSession{.source = xml,
                                     .dataItem = "<c>|<b>",
                                     .schema = "public",
                                     .table = "logon_books",
                                     .destFields = "id***|title***",
                                     .errorsToAllow = -1}
                       .Write(dir_, QStringLiteral("b.xif"));
    }

    void libpqVariables() {
        resetTable();
        QProcessEnvironment env = cleanEnv();
        env.insert(QStringLiteral("PGHOST"), pg_.host);
        env.insert(QStringLiteral("PGPORT"), pg_.port);
        env.insert(QStringLiteral("PGUSER"), pg_.user);
        env.insert(QStringLiteral("PGDATABASE"), pg_.database);
        env.insert(QStringLiteral("PGPASSWORD"), pg_.password);
        const Run r = run({QStringLiteral("session=") + session_}, env);
        QCOMPARE(r.status, 0);
        QCOMPARE(rowCount(), QStringLiteral("2"));
        QVERIFY2(r.log.contains(QStringLiteral("[info]\tNo logon parameters and no [TargetDB] section: logging on with "
                                               "libpq's defaults")),
                 qPrintable(r.log));
        QVERIFY(r.log.contains(QStringLiteral("[info]\tLogged on with libpq's defaults as ") + pg_.user + u'@' + pg_.host +
                               u':' + pg_.port + u':' + pg_.database));
        QVERIFY(!r.log.contains(pg_.password));
    }

    void serviceFileAndPasswordFile() {
        resetTable();
        const QString services = test::WriteTestFile(dir_, QStringLiteral("services.conf"),
                                                     ("[loader]\nhost=" + pg_.host + "\nport=" + pg_.port + "\ndbname=" +
                                                      pg_.database + "\nuser=" + pg_.user + "\n")
                                                         .toUtf8());
        const QString passfile = test::WriteTestFile(
            dir_, QStringLiteral("pgpass"),
            (pg_.host + u':' + pg_.port + u':' + pg_.database + u':' + pg_.user + u':' + pg_.password + u'\n').toUtf8());
        QFile::setPermissions(passfile, QFile::ReadOwner | QFile::WriteOwner); // libpq ignores a readable one
        QProcessEnvironment env = cleanEnv();
        env.insert(QStringLiteral("PGSERVICEFILE"), services);
        env.insert(QStringLiteral("PGSERVICE"), QStringLiteral("loader"));
        env.insert(QStringLiteral("PGPASSFILE"), passfile);
        const Run r = run({QStringLiteral("session=") + session_}, env);
        QVERIFY2(r.status == 0, qPrintable(r.err + r.log));
        QCOMPARE(rowCount(), QStringLiteral("2"));
        QVERIFY(r.log.contains(QStringLiteral("Logged on with libpq's defaults as ") + pg_.user + u'@'));
        // The same service named in a connection string.
        resetTable();
        env.remove(QStringLiteral("PGSERVICE"));
        const Run viaUrl = run({QStringLiteral("session=") + session_, QStringLiteral("dburl=service=loader")}, env);
        QVERIFY2(viaUrl.status == 0, qPrintable(viaUrl.err + viaUrl.log));
        QCOMPARE(rowCount(), QStringLiteral("2"));
    }

    void libpqDefaultsThatFailSaySo() {
        QProcessEnvironment env = cleanEnv();
        env.insert(QStringLiteral("PGHOST"), QStringLiteral("127.0.0.1"));
        env.insert(QStringLiteral("PGPORT"), QString::number(test::UnusedPort()));
        const Run r = run({QStringLiteral("session=") + session_}, env);
        QCOMPARE(r.status, 1);
        const QString text = QStringLiteral("Can not logon Target DB, no cmd params, no ini values. Logging on with "
                                            "libpq's defaults failed: ");
        QVERIFY2(r.log.contains(QStringLiteral("[error]\t") + text), qPrintable(r.log));
        QVERIFY2(r.err.contains(QStringLiteral("error: ") + text), qPrintable(r.err));
    }

    void connectionStringsWithTheirPasswordMasked_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");
        const test::PgServer pg = test::PgServer::FromEnv();
        const QString where = pg.host + u':' + pg.port + u'/' + pg.database;
        QTest::newRow("URI") << QStringLiteral("postgresql://%1:%2@%3").arg(pg.user, pg.password, where)
                             << QStringLiteral("postgresql://%1:********@%2").arg(pg.user, where);
        QTest::newRow("URI query") << QStringLiteral("postgres://%1@%2?password=%3&sslmode=disable").arg(pg.user, where, pg.password)
                                   << QStringLiteral("postgres://%1@%2?password=********&sslmode=disable").arg(pg.user, where);
        QTest::newRow("key=value") << QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password='%5'")
                                          .arg(pg.host, pg.port, pg.database, pg.user, pg.password)
                                   << QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=********")
                                          .arg(pg.host, pg.port, pg.database, pg.user);
    }
    void connectionStringsWithTheirPasswordMasked() {
        QFETCH(QString, url);
        QFETCH(QString, shown);
        resetTable();
        const Run r = run({QStringLiteral("session=") + session_, QStringLiteral("dburl=") + url}, cleanEnv());
        QVERIFY2(r.status == 0, qPrintable(r.err + r.log));
        QCOMPARE(rowCount(), QStringLiteral("2"));
        QVERIFY2(r.log.contains(QStringLiteral("[info]\tLogging on with dburl=") + shown), qPrintable(r.log));
        QVERIFY(!r.log.contains(pg_.password));
        QVERIFY(!r.err.contains(pg_.password));
        // A wrong password fails with the command-line logon's text, and still shows no password.
        const QString wrong = QString(url).replace(pg_.password, QStringLiteral("not-") + pg_.password);
        const Run bad = run({QStringLiteral("session=") + session_, QStringLiteral("dburl=") + wrong}, cleanEnv());
        QCOMPARE(bad.status, 1);
        QVERIFY2(bad.log.contains(QStringLiteral("[error]\tCan not via cmd login database ") + pg_.database + u'.'),
                 qPrintable(bad.log));
        QVERIFY(!bad.log.contains(pg_.password));
        QVERIFY(!bad.err.contains(pg_.password));
    }

    void maskingReadsConnectionStringsAsLibpqDoes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("no password") << "postgresql://u@h/db" << "postgresql://u@h/db";
        QTest::newRow("user and password") << "postgresql://u:p%40ss@h:5/db" << "postgresql://u:********@h:5/db";
        QTest::newRow("colon in password") << "postgresql://u:a:b@h/db" << "postgresql://u:********@h/db";
        QTest::newRow("query") << "postgresql:///db?user=u&password=s3&x=1" << "postgresql:///db?user=u&password=********&x=1";
        QTest::newRow("bare value") << "host=h password=s3 user=u" << "host=h password=******** user=u";
        QTest::newRow("blanks around =") << "password = s3 user=u" << "password = ******** user=u";
        QTest::newRow("quoted with blank and quote") << "password='a \\' b' user=u" << "password=******** user=u";
        QTest::newRow("escaped blank") << "password=a\\ b dbname=d" << "password=******** dbname=d";
        QTest::newRow("keyword in a value") << "options='-c password=x' dbname=d" << "options='-c password=x' dbname=d";
        QTest::newRow("blank in a bare password") << "host=h password=first second" << "host=h password=********";
    }
    void maskingReadsConnectionStringsAsLibpqDoes() {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(MaskConnInfoPassword(text), masked);
    }

    // The mask every output puts its text through finds URLs anywhere in a text.
    void maskingFindsUrlsInAnyText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("no URL") << "password=x is not a URL" << "password=x is not a URL";
        QTest::newRow("in a sentence") << "From https://bob:pw@host/a.xml now" << "From https://bob:********@host/a.xml now";
        QTest::newRow("at the end") << "http://bob:pw@host" << "http://bob:********@host";
        QTest::newRow("no password") << "http://bob@host/x" << "http://bob@host/x";
        QTest::newRow("already masked") << "https://bob:******@host/" << "https://bob:******@host/";
        QTest::newRow("@ in the password") << "ftp://bob:p@ss@host/" << "ftp://bob:********@host/";
        QTest::newRow("query") << "http://h/x?user=a&password=pw&y=1" << "http://h/x?user=a&password=********&y=1";
        QTest::newRow("two URLs") << "a http://u:1@h b postgres://v:2@k/d c"
                                  << "a http://u:********@h b postgres://v:********@k/d c";
        QTest::newRow("libpq quoting a URI")
            << "end of string reached when looking for matching \"]\" in IPv6 host address in URI: "
               "\"postgresql://lorvane_test:WRONG%20PW6@[::1\""
            << "end of string reached when looking for matching \"]\" in IPv6 host address in URI: "
               "\"postgresql://lorvane_test:********@[::1\"";
    }
    void maskingFindsUrlsInAnyText() {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(MaskSecrets(text), masked);
    }

    // libpq's complaints about a connection string show no piece of its password.
    void connectionStringErrorsAreMasked_data() {
        QTest::addColumn<QString>("connInfo");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("masked");
        QTest::newRow("blank in a bare password") << "host=h password=first second"
                                                  << "missing \"=\" after \"second\" in connection info string"
                                                  << "missing \"=\" after \"********\" in connection info string";
        QTest::newRow("bad percent code") << "postgresql://u:pw%zz@h/d" << "invalid percent-encoded token: \"pw%zz\""
                                          << "invalid percent-encoded token: \"********\"";
        QTest::newRow("nothing secret") << "host=h dbname" << "missing \"=\" after \"dbname\" in connection info string"
                                        << "missing \"=\" after \"dbname\" in connection info string";
    }
    void connectionStringErrorsAreMasked() {
        QFETCH(QString, connInfo);
        QFETCH(QString, message);
        QFETCH(QString, masked);
        QCOMPARE(MaskConnInfoError(message, connInfo), masked);
    }

    // From the moment the program runs its own code (anything it prints comes later) to its end,
    // /proc/<pid>/cmdline shows the mark, never the password.
    void processListNeverShowsThePassword_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("password=") << "password";
        QTest::newRow("dburl=") << "dburl";
    }
    void processListNeverShowsThePassword() {
        QFETCH(QString, kind);
        QStringList args{QStringLiteral("session=") + session_};
        if (kind == QStringLiteral("password"))
            args << test::LogonParams();
        else
            args << QStringLiteral("dburl=postgresql://%1:%2@%3:%4/%5")
                        .arg(pg_.user, pg_.password, pg_.host, pg_.port, pg_.database);
        QProcessEnvironment env = cleanEnv();
        env.insert(QStringLiteral("LORVANE_PROGRESS_INTERVAL"), QStringLiteral("0"));
        const QByteArray secret = pg_.password.toUtf8();
        // On a loaded machine this thread may get no turn before a short run has ended; such a
        // run saw nothing either way, so it is made again.
        int looks = 0, beforeMask = 0, runs = 0;
        bool sawMark = false;
        while (looks == 0 && runs < 5) {
            ++runs;
            resetTable();
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(test::LorvaneBinary(), args);
            QVERIFY(p.waitForStarted());
            const QString proc = QStringLiteral("/proc/%1/cmdline").arg(p.processId());
            // Until the dynamic loader has finished, the arguments are as the kernel placed them;
            // the program masks them first thing after that. From the first masked look on, never
            // again.
            for (;;) {
                QFile f(proc);
                if (!f.open(QIODevice::ReadOnly))
                    break;
                const QByteArray cmdline = f.readAll();
                if (cmdline.isEmpty())
                    break; // the process is gone (a zombie shows nothing)
                ++looks;
                const bool masked = cmdline.contains(QByteArray(":") + kPasswordMark + "@") ||
                                    cmdline.contains(QByteArray("password=") + kPasswordMark);
                if (!sawMark && !masked && cmdline.contains(secret)) {
                    ++beforeMask;
                    continue;
                }
                sawMark = sawMark || masked;
                QVERIFY2(!cmdline.contains(secret), cmdline.constData());
            }
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 0);
            QCOMPARE(rowCount(), QStringLiteral("2"));
        }
        qInfo("%d looks at the command line in %d runs, %d while the program was still being loaded", looks, runs,
              beforeMask);
        QVERIFY(looks > 0);
        QVERIFY(sawMark);
    }
};

LORVANE_TEST_MAIN(CmdLineLogonTest)
#include "tst_cmdline_logon.moc"
