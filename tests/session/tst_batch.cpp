#include "support/test_env.h"

#include "db/pg/connection.h"
#include "db/postgres_db_logon_option.h"
#include "platform/file_util.h"
#include "platform/ini_file.h"
#include "session/batch_file_creator.h"
#include "support/pg_test_support.h"
#include "support/test_sources.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <sys/stat.h>

using namespace lorvane;

namespace {

// Runs a script with /bin/sh; returns the exit status.
int runShell(const QString& script, QByteArray* output = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/bin/sh"), {script});
    if (!p.waitForFinished(120000))
        return -1;
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A stand-in program that writes each argument it gets on a line of its own.
QString argumentEcho(const QString& folder) {
    const QString path = folder + QStringLiteral("/echo args.sh");
    test::WriteBytes(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return path;
}

} // namespace

class TestBatch : public QObject {
    Q_OBJECT

private slots:
    void validation_data() {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "Please enter sessoin file name.";
        QTest::newRow("no log") << "s"
                                << ""
                                << ""
                                << "Please enter log file name.";
        QTest::newRow("no batch") << "s"
                                  << "l"
                                  << ""
                                  << "Please enter batch file name.";
        QTest::newRow("all") << "s"
                             << "l"
                             << "b"
                             << "";
    }
    void validation() {
        QFETCH(QString, session);
        QFETCH(QString, log);
        QFETCH(QString, batch);
        QFETCH(QString, message);
        BatchOptions options;
        options.SessionFile = session;
        options.LogFile = log;
        options.BatchFile = batch;
        QCOMPARE(options.Validate(), message.isEmpty());
        QCOMPARE(options.ErrorMessage, message);
    }

    // The logon's own check comes first.
    void logonValidationComesFirst() {
        PostgresDBLogonOption logon;
        logon.Username = QStringLiteral("u");
        LogonBatchOptions options;
        options.DestLogon = &logon;
        QVERIFY(!options.Validate());
        QCOMPARE(options.ErrorMessage, QStringLiteral("Please enter Password."));
        logon.Password = QStringLiteral("p");
        logon.Server = QStringLiteral("h");
        QVERIFY(!options.Validate());
        QCOMPARE(options.ErrorMessage, QStringLiteral("Please enter sessoin file name."));
    }

    void fileContentAndMode() {
        const QString d = test::Env().MakeDir(QStringLiteral("content"));
        BatchOptions options;
        options.ProgramFile = QStringLiteral("/opt/lorvane/Lorvane");
        options.SessionFile = QStringLiteral("/d/imp.xif");
        options.LogFile = QStringLiteral("/d/imp.log");
        options.BatchFile = d + QStringLiteral("/imp.sh");
        test::WriteBytes(options.BatchFile,
                         "old content that is longer than the new one ..................................");
        ::chmod(QFile::encodeName(options.BatchFile).constData(), 0644);
        options.CreateBatchFile();
        QCOMPARE(ReadWholeFile(options.BatchFile),
                 QByteArray(
                     "#!/bin/sh\n\"/opt/lorvane/Lorvane\"  session=\"/d/imp.xif\" logfile=\"/d/imp.log\"\n"));
        QCOMPARE(int(test::FileMode(options.BatchFile)), 0700);
        // Without a program set, the batch file starts this process's executable.
        options.ProgramFile.clear();
        QVERIFY(options.CommandLine().startsWith(u'"' +
                                                 QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget() +
                                                 QStringLiteral("\"  session=")));
    }

    // Whatever a path holds reaches the program as one literal argument; nothing else runs.
    void pathsAreQuotedForTheShell_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("blank and dollar") << "my $HOME dir";
        QTest::newRow("command substitution") << "$(touch pwned)`touch pwned`";
        QTest::newRow("quotes and backslash") << "a \"b\" 'c' \\\" d\\";
        QTest::newRow("semicolon and line break") << "x; touch pwned\ny";
        QTest::newRow("non-ASCII") << "Übersicht ü €";
    }
    void pathsAreQuotedForTheShell() {
        QFETCH(QString, name);
        const QString d = test::Env().MakeDir(QStringLiteral("quoting-") + QString::number(qHash(name)));
        BatchOptions options;
        options.ProgramFile = argumentEcho(d);
        options.SessionFile = d + u'/' + name + QStringLiteral(".xif");
        options.LogFile = d + u'/' + name + QStringLiteral(".log");
        options.BatchFile = d + QStringLiteral("/run.sh");
        options.CreateBatchFile();
        QByteArray output;
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(d);
        const int status = runShell(options.BatchFile, &output);
        QDir::setCurrent(cwd);
        QCOMPARE(status, 0);
        QCOMPARE(QString::fromUtf8(output), QStringLiteral("session=") + options.SessionFile +
                                                QStringLiteral("\nlogfile=") + options.LogFile + u'\n');
        QVERIFY(!QFile::exists(d + QStringLiteral("/pwned")));
    }

    void defaultNamesAndDisplay() {
        PostgresDBLogonOption logon;
        logon.Username = QStringLiteral("u");
        logon.Password = QStringLiteral("a\"b postgres_password=\"x");
        logon.Server = QStringLiteral("h");
        logon.Database = QStringLiteral("db");
        logon.UseUnicode = QStringLiteral("True");
        LogonBatchFileCreator creator(nullptr, &logon);
        auto options = creator.CreateOptions(QStringLiteral("/d/x.xif.d/imp.xif"));
        QCOMPARE(options->SessionFile, QStringLiteral("/d/x.xif.d/imp.xif"));
        QCOMPARE(options->LogFile, QStringLiteral("/d/x.xif.d/imp.log"));
        QCOMPARE(options->BatchFile, QStringLiteral("/d/x.xif.d/imp.sh"));
        QCOMPARE(options->KeyName, QStringLiteral("session"));
        QCOMPARE(options->DestLogon, &logon);
        QVERIFY(!options->SourceLogon);
        QCOMPARE(creator.CreateOptions(QStringLiteral("/d/noext"))->LogFile, QStringLiteral("/d/noext.log"));
        QVERIFY(creator.CreateOptions()->SessionFile.isEmpty());
        creator.KeyName = QStringLiteral("workspace");
        QCOMPARE(creator.CreateOptions()->KeyName, QStringLiteral("workspace"));

        QCOMPARE(LogonBatchOptions::LogonCaption(logon, false), QStringLiteral("PostgreSQL (Target DB)"));
        QCOMPARE(LogonBatchOptions::LogonCaption(logon, true), QStringLiteral("PostgreSQL (Source DB)"));
        // A password holding quotes does not leak past the mask.
        QCOMPARE(LogonBatchOptions::LogonParamsText(logon),
                 QStringLiteral(" postgres_username=\"u\" postgres_password=\"******\" postgres_server=\"h\" "
                                "postgres_database=\"db\" postgres_port=\"5432\" postgres_unicode=\"True\""));
        QCOMPARE(logon.Password, QStringLiteral("a\"b postgres_password=\"x"));

        // The dialog gets the defaults.
        QString shown;
        LogonBatchFileCreator::SetDialog([&](LogonBatchOptions& o) { shown = o.BatchFile; });
        creator.ShowCreateBatchFileFor(QStringLiteral("/d/imp.xif"));
        QCOMPARE(shown, QStringLiteral("/d/imp.sh"));
        creator.ShowCreateBatchFile();
        QVERIFY(shown.isEmpty());
        LogonBatchFileCreator::SetDialog({});
    }

    // The logon goes into the session file, never into the batch file.
    void logonIsWrittenToTheSessionFile() {
        const QString d = test::Env().MakeDir(QStringLiteral("targetdb"));
        const QString session = d + QStringLiteral("/imp.xif");
        test::WriteBytes(session, "[Load]\nConvertType=XmlToTable\nDestTable=t\n");
        PostgresDBLogonOption logon;
        logon.Username = QStringLiteral("loader");
        logon.Password = QStringLiteral("pa$$`word\"");
        logon.Server = QStringLiteral("db.example");
        logon.Database = QStringLiteral("imports");
        LogonBatchOptions options;
        options.DestLogon = &logon;
        options.ProgramFile = QStringLiteral("/usr/bin/Lorvane");
        options.SessionFile = session;
        options.LogFile = d + QStringLiteral("/imp.log");
        options.BatchFile = d + QStringLiteral("/imp.sh");
        QVERIFY(options.Validate());
        options.CreateBatchFile();
        const MyIniFile ini(session);
        QCOMPARE(ini.ReadString(QStringLiteral("Load"), QStringLiteral("DestTable")), QStringLiteral("t"));
        QCOMPARE(ini.ReadString(QStringLiteral("TargetDB"), QStringLiteral("Username")),
                 QStringLiteral("loader"));
        QCOMPARE(ini.ReadString(QStringLiteral("TargetDB"), QStringLiteral("Server")),
                 QStringLiteral("db.example"));
        QCOMPARE(ini.ReadString(QStringLiteral("TargetDB"), QStringLiteral("PasswordEncrypted")),
                 QStringLiteral("1"));
        const QString stored = ini.ReadString(QStringLiteral("TargetDB"), QStringLiteral("Password"));
        QVERIFY(!stored.isEmpty());
        QVERIFY(!stored.contains(QStringLiteral("word")));
        QCOMPARE(int(test::FileMode(session)), 0600);
        const QByteArray script = ReadWholeFile(options.BatchFile);
        QVERIFY(!script.contains("word"));
        QVERIFY(!script.contains("loader"));
        // A second creation replaces the section's values.
        logon.Server = QStringLiteral("db2.example");
        options.CreateBatchFile();
        const MyIniFile again(session);
        QCOMPARE(again.ReadString(QStringLiteral("TargetDB"), QStringLiteral("Server")),
                 QStringLiteral("db2.example"));
        QCOMPARE(again.ReadSection(QStringLiteral("TargetDB")).count(QStringLiteral("Server")), 1);
    }

    // A batch file written for a session at a path full of shell characters runs the real program,
    // which logs on from the "TargetDB" section the batch options wrote and imports.
    void batchFileImports() {
        LORVANE_REQUIRE_PG();
        pg::Connection db;
        db.Settings() = test::PgTestSettings();
        db.Connect();
        db.Exec(QStringLiteral("drop table if exists batch_items"));
        db.Exec(QStringLiteral("create table batch_items (id int, name text)"));

        const QString d =
            test::Env().MakeDir(QStringLiteral("run")) + QStringLiteral("/imports $HOME `id` \"q\" 'a'");
        QVERIFY(QDir().mkpath(d));
        const QString source = d + QStringLiteral("/items $1.xml");
        test::WriteBytes(
            source,
            "<items><item><id>1</id><name>one</name></item><item><id>2</id><name>$two</name></item></items>");
        const QString session = d + QStringLiteral("/nightly $USER.xif");
        test::WriteBytes(session, (QStringLiteral("[Load]\nConvertType=XmlToTable\nSourceFile=") + source +
                                   QStringLiteral("\nDataItem=<items>|<item>\nSublevel=2\nDestSchema=public\n"
                                                  "DestTable=batch_items\nLoadType=0\nErrorsToAllow=0\n"))
                                      .toUtf8());
        PostgresDBLogonOption logon;
        test::FillTestLogon(logon);
        LogonBatchFileCreator creator(nullptr, &logon);
        auto options = creator.CreateOptions(session);
        options->ProgramFile = test::LorvaneBinary();
        QVERIFY2(options->Validate(), qPrintable(options->ErrorMessage));
        options->CreateBatchFile();
        QCOMPARE(options->BatchFile, d + QStringLiteral("/nightly $USER.sh"));
        QVERIFY(!ReadWholeFile(options->BatchFile).contains(logon.Password.toUtf8()));

        const int status = runShell(options->BatchFile);
        const QString log = QString::fromUtf8(ReadWholeFile(d + QStringLiteral("/nightly $USER.log")));
        QVERIFY2(status == 0, qPrintable(log));
        QVERIFY2(log.contains(u'\t' + session + u'\n'), qPrintable(log));
        QCOMPARE(db.QueryColumn(QStringLiteral("select id || ':' || name from batch_items order by id")),
                 (QStringList{"1:one", "2:$two"}));
        db.Exec(QStringLiteral("drop table batch_items"));
    }

    // A workspace lists session files one per line; each is run in turn, blanks and `$` kept.
    void workspaceRunsEachSession() {
        LORVANE_REQUIRE_PG();
        const QString d =
            test::Env().MakeDir(QStringLiteral("workspace")) + QStringLiteral("/my $work space");
        QVERIFY(QDir().mkpath(d));
        const QString first = d + QStringLiteral("/first $1.xif");
        const QString second = d + QStringLiteral("/second one.xin");
        const QString workspace = d + QStringLiteral("/all.txt");
        test::WriteBytes(workspace, (first + QStringLiteral("\r\n") + second + u'\n').toUtf8());
        const test::PgServer pg = test::PgServer::FromEnv();
        const QString log = d + QStringLiteral("/all.log");
        QProcess p;
        p.start(test::LorvaneBinary(),
                {QStringLiteral("workspace=") + workspace, QStringLiteral("logfile=") + log,
                 QStringLiteral("postgres_server=") + pg.host, QStringLiteral("postgres_port=") + pg.port,
                 QStringLiteral("postgres_database=") + pg.database,
                 QStringLiteral("postgres_username=") + pg.user,
                 QStringLiteral("postgres_password=") + pg.password});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        const QString text = QString::fromUtf8(ReadWholeFile(log));
        const qsizetype a =
            text.indexOf(QStringLiteral("session file: ") + first + QStringLiteral(" not exists."));
        const qsizetype b =
            text.indexOf(QStringLiteral("session file: ") + second + QStringLiteral(" not exists."));
        QVERIFY2(a >= 0 && b > a, qPrintable(text));
    }
};

LORVANE_TEST_MAIN(TestBatch)
#include "tst_batch.moc"
