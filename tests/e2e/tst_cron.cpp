/*
 * Schedules a one-shot task on a real user's crontab through CronScheduler, waits for cron to run
 * it, and checks the imported rows, the log and what the scheduler reports about the run. The test
 * builds a table, a source XML file and a session, and has LogonBatchFileCreator write the batch
 * script the task will start. It then puts a crontab wrapper first on PATH so the scheduler's
 * crontab(1) calls act on the throwaway user, and points XDG_STATE_HOME into the temporary folder.
 * Scope guards delete the task, restore both variables and drop the table on every exit, including
 * a failed check.
 */
#include "db/pg/connection.h"
#include "db/postgres_db_logon_option.h"
#include "platform/crontab.h"
#include "platform/file_util.h"
#include "session/batch_file_creator.h"
#include "support/pg_test_support.h"
#include "support/test_env.h"
#include "support/test_util.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

using namespace lorvane;

// A task on the real crontab of a throwaway user, with cron running (scripts/test creates the
// user, LORVANE_TEST_CRON_USER, and starts cron): it fires within two minutes and imports.
class CronTest : public QObject {
    Q_OBJECT

    static int run(const QString& program, const QStringList& args) {
        // Returns the exit code, or -1 when the program has not finished within 30 s; a program
        // that cannot start also gives -1, because waitForFinished then returns false.
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(30000))
            return -1;
        return p.exitCode();
    }

private slots:
    void scheduledTaskImports() {
        LORVANE_REQUIRE_PG();
        const QString user = qEnvironmentVariable("LORVANE_TEST_CRON_USER");
        // Without the user nothing can be scheduled. It is a failure only when services are
        // required and the test runs as root, since only root can make the user and use runuser;
        // otherwise the test is skipped.
        if (user.isEmpty()) {
            if (test::ServicesRequired() && ::geteuid() == 0)
                QFAIL("LORVANE_TEST_CRON_USER not set: run through scripts/test");
            QSKIP("no throwaway cron user (scripts/test as root makes one)");
        }
        // pgrep -x exits 0 only when a process named exactly cron is running; without the daemon
        // the task would never fire.
        QVERIFY(run(QStringLiteral("pgrep"), {QStringLiteral("-x"), QStringLiteral("cron")}) == 0);

        pg::Connection db;
        db.Settings() = test::PgTestSettings();
        db.Connect();
        // Start from an empty table so the row check at the end sees only what this run stored.
        db.Exec(QStringLiteral("drop table if exists cron_items"));
        db.Exec(QStringLiteral("create table cron_items (id int, name text)"));

        // A folder the user can reach, with the session, its script and the run stamps.
        QTemporaryDir tmp(QStringLiteral("/tmp/lorvane-cron-XXXXXX"));
        QVERIFY(tmp.isValid());
        const QString d = tmp.path();
        // QTemporaryDir creates the folder for its owner only; group and others get read and
        // traverse so the cron user can reach the files before the chown further down.
        QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                     QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
        const QString source = d + QStringLiteral("/items.xml");
        // The percent sign in a name must reach the table unchanged.
        test::WriteBytes(source, "<items><item><id>1</id><name>one</name></item>"
                                 "<item><id>2</id><name>two %</name></item></items>");
        // The space and the percent sign in the session name reach the crontab line, where cron
        // treats an unescaped % as the end of the command.
        const QString session = d + QStringLiteral("/cron 100%.xif");
        test::WriteBytes(session, (QStringLiteral("[Load]\nConvertType=XmlToTable\nSourceFile=") + source +
                                   QStringLiteral("\nDataItem=<items>|<item>\nSublevel=2\nDestSchema=public\n"
                                                  "DestTable=cron_items\nLoadType=0\nErrorsToAllow=0\n"))
                                      .toUtf8());
        PostgresDBLogonOption logon;
        test::FillTestLogon(logon);
        // ProgramFile is pointed at the binary under test before Validate, so the script
        // CreateBatchFile writes runs that binary.
        auto options = LogonBatchFileCreator(nullptr, &logon).CreateOptions(session);
        options->ProgramFile = test::LorvaneBinary();
        QVERIFY2(options->Validate(), qPrintable(options->ErrorMessage));
        options->CreateBatchFile();

        // The scheduler works on the user's crontab through crontab(1) run as that user.
        const QString bin = d + QStringLiteral("/bin");
        QDir().mkpath(bin);
        // Every argument goes on to the system crontab, run as the test user, so a scheduler
        // started by this process reads and writes that user's table.
        test::WriteBytes(bin + QStringLiteral("/crontab"),
                         "#!/bin/sh\nexec runuser -u \"$LORVANE_TEST_CRON_USER\" -- /usr/bin/crontab \"$@\"\n");
        QFile::setPermissions(bin + QStringLiteral("/crontab"), QFile::ReadOwner | QFile::ExeOwner);
        // Kept for the restore guard below.
        const QByteArray path = qgetenv("PATH"), state = qgetenv("XDG_STATE_HOME");
        qputenv("PATH", bin.toUtf8() + ':' + path);
        qputenv("XDG_STATE_HOME", (d + QStringLiteral("/state")).toUtf8());
        auto restore = qScopeGuard([&] {
            qputenv("PATH", path);
            qputenv("XDG_STATE_HOME", state);
            db.Exec(QStringLiteral("drop table if exists cron_items"));
        });

        // Once, at the first whole minute at least 20 s away: cron's own fields plus the year test.
        const QDateTime now = QDateTime::currentDateTime();
        // Truncate to the minute, then step ahead one minute, or two when less than 20 s remain.
        // At 10:15:45 the next minute is 15 s away, so the task is due at 10:17:00; at 10:15:30 it
        // is due at 10:16:00.
        QDateTime at(now.date(), QTime(now.time().hour(), now.time().minute()));
        at = at.addSecs(60);
        if (now.secsTo(at) < 20)
            at = at.addSecs(60);
        ScheduledTask task;
        task.Name = QStringLiteral("cron test");
        task.ApplicationName = options->BatchFile;
        task.WorkingDirectory = d;
        TaskTrigger once;
        once.Type = ttOnce;
        once.BeginDate = at.date();
        once.StartTime = at.time();
        task.Triggers = {once};
        CronScheduler scheduler;
        scheduler.Refresh();
        scheduler.Save(task);
        // Declared after restore, so it runs first on exit, while PATH still finds the wrapper and
        // Delete edits the test user's crontab.
        auto removeTask = qScopeGuard([&] { scheduler.Delete(task.Name); });
        // cron runs the job as the user, who must be able to write the log next to the session in
        // this folder.
        QCOMPARE(run(QStringLiteral("chown"), {QStringLiteral("-R"), user, d}), 0);
        // A fresh scheduler reads the crontab back: the task must come out equal to what was
        // saved, and before its time it has not run.
        CronScheduler reread;
        reread.Refresh();
        QVERIFY(reread.Find(task.Name) && *reread.Find(task.Name) == task);
        QCOMPARE(reread.Status(task), int(tsHasNotRun));

        const QString log = d + QStringLiteral("/cron 100%.log");
        QString text;
        // cron starts jobs at the full minute: the run comes within two.
        test::WaitUntil(
            [&] {
                // The log is read whole on each poll, and the run counts as done only once the
                // summary line appears, not as soon as the file exists.
                text = QFile::exists(log) ? QString::fromUtf8(ReadWholeFile(log)) : QString();
                return text.contains(QStringLiteral("Total Convert Records"));
            },
            130000);
        QVERIFY2(text.contains(QStringLiteral("Total Convert Records")),
                 qPrintable(QStringLiteral("no run by ") + QDateTime::currentDateTime().toString(Qt::ISODate) +
                            QStringLiteral(" (due ") + at.toString(Qt::ISODate) + QStringLiteral("): ") + text));
        // The log names the session after a tab, with its full path, space and percent sign
        // intact.
        QVERIFY2(text.contains(u'\t' + session + u'\n'), qPrintable(text));
        QCOMPARE(db.QueryColumn(QStringLiteral("select id || ':' || name from cron_items order by id")),
                 (QStringList{"1:one", "2:two %"}));
        // The line stamped its run.
        QVERIFY(reread.LastRunTime(task).isValid());
        // The run stamp must not be earlier than the due time, with one second of slack.
        QVERIFY(reread.LastRunTime(task) >= at.addSecs(-1));
        // A once trigger whose run has happened leaves no further runs.
        QCOMPARE(reread.Status(task), int(tsNoMoreRuns));
    }
};

LORVANE_TEST_MAIN(CronTest)
#include "tst_cron.moc"
