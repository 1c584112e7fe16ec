/*
 * Tests the cron-based scheduler: how a ScheduledTask becomes crontab lines, when those lines
 * fire, and how tasks are stored, read back and checked. The cases come from triggerCases(), and
 * tests pick them by index. The lines test compares exact text written on kToday.
 * linesFireWhenTheTriggerSays checks those lines against TaskTrigger::NextRunAfter by evaluating
 * the time fields with fieldHolds and running the shell guards under a fixed clock. initTestCase
 * puts a crontab program from the test data and a date script first on PATH and names the table
 * file; init deletes that file before each test, so storage tests start from an empty table.
 */
#include "platform/crontab.h"
#include "platform/error.h"
#include "platform/file_util.h"
#include "support/test_env.h"
#include "support/test_util.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace lorvane;

namespace {

const QString kStamp = QStringLiteral("/s/t.last");
// The command expected for a task stamped at kStamp: touch the stamp, then run the application
// through /bin/sh.
const QString kCmd = QStringLiteral("touch '/s/t.last'; /bin/sh '/d/imp.sh'");
// In the days-since-1970-01-01 count the lines use, kToday is day 20800, the number the expected
// guards compare against.
const QDate kToday(2026, 12, 13); // a Sunday

// Interval and duration both at 1440 minutes mean one run per day's round; cases lower
// IntervalMinutes to repeat within it.
TaskTrigger trigger(int type, QTime start, QDate begin = kToday) {
    TaskTrigger t;
    t.Type = type;
    t.StartTime = start;
    t.BeginDate = begin;
    t.IntervalMinutes = t.DurationMinutes = 1440;
    return t;
}

ScheduledTask task(const QString& name, const TaskTrigger& t) {
    ScheduledTask task;
    task.Name = name;
    task.ApplicationName = QStringLiteral("/d/imp.sh");
    task.Triggers = {t};
    return task;
}

// Every kind of trigger the wizard makes, and the awkward ones.
std::vector<std::pair<QString, TaskTrigger>> triggerCases() {
    // The order is fixed: other tests refer to entries by index, for example 1 daily, 7 weekly Mon
    // Wed, 14 every 7 minutes and 20 at startup, which stays last.
    std::vector<std::pair<QString, TaskTrigger>> cases;
    const QTime at(8, 5);
    cases.push_back({"once", trigger(ttOnce, QTime(9, 30), QDate(2027, 1, 5))});
    cases.push_back({"daily", trigger(ttDaily, at)});
    // t is reused, so later cases keep earlier settings; "every 10 minutes for an hour" still
    // starts at 08:05.
    TaskTrigger t = trigger(ttDaily, at);
    t.IntervalMinutes = 15;
    cases.push_back({"every 15 minutes", t});
    t.IntervalMinutes = 120;
    cases.push_back({"every 2 hours", t});
    t.IntervalMinutes = 90;
    cases.push_back({"every 90 minutes", t});
    t.IntervalMinutes = 10;
    t.DurationMinutes = 60;
    cases.push_back({"every 10 minutes for an hour", t});
    t = trigger(ttDaily, at);
    t.DaysInterval = 3;
    cases.push_back({"every 3 days", t});
    t = trigger(ttWeekly, at);
    // WeekDays uses one bit per day from Sunday at 1, as the expected lines show: 2 | 8 gives cron
    // days 1,3.
    t.WeekDays = 2 | 8;
    cases.push_back({"weekly Mon Wed", t});
    t.WeeksInterval = 2;
    cases.push_back({"every 2 weeks Mon Wed", t});
    t = trigger(ttMonthlyDate, at);
    // MonthDays bit n-1 stands for day n and Months bit m-1 for month m: these are days 1 and 15
    // of January and December, giving "1,15 1,12".
    t.MonthDays = 1 | (1 << 14);
    t.Months = 1 | 2048;
    cases.push_back({"days 1 and 15 of Jan Dec", t});
    t = trigger(ttMonthlyDow, at);
    t.WhichWeek = 5;
    t.WeekDays = 1;
    t.Months = 1 | 2048;
    cases.push_back({"last Sunday of Jan Dec", t});
    t = trigger(ttMonthlyDow, at);
    t.WhichWeek = 2;
    t.WeekDays = 4;
    cases.push_back({"second Tuesday", t});
    t = trigger(ttDaily, at);
    t.EndDate = QDate(2027, 1, 10);
    cases.push_back({"daily until", t});
    t = trigger(ttDaily, at, QDate(2027, 1, 3));
    cases.push_back({"daily from a later day", t});
    // Repeating from a start that is not on the hour, written on the begin date before the start.
    t = trigger(ttDaily, QTime(17, 39));
    t.IntervalMinutes = 7;
    cases.push_back({"every 7 minutes from 17:39", t});
    t.IntervalMinutes = 5;
    cases.push_back({"every 5 minutes from 17:39", t});
    t.IntervalMinutes = 180;
    cases.push_back({"every 3 hours from 17:39", t});
    // A repetition longer than the day's round (the wizard offers up to 60 hours): once a day.
    t = trigger(ttDaily, at);
    t.IntervalMinutes = 1500;
    t.DurationMinutes = 1440;
    cases.push_back({"every 25 hours", t});
    // An invalid begin date; roundTrips shows CheckTask refuses it for every-N-weeks, and its line
    // has no week test.
    t = trigger(ttWeekly, at, QDate());
    t.WeekDays = 2;
    t.WeeksInterval = 2;
    cases.push_back({"every 2 weeks without a begin date", t});
    t = trigger(ttWeekly, at, QDate(2026, 12, 20));
    t.WeekDays = 2 | 4;
    t.WeeksInterval = 3;
    cases.push_back({"every 3 weeks from a later day", t});
    cases.push_back({"at startup", trigger(ttAtStartup, QTime(0, 0))});
    return cases;
}

// Does a cron time field ("*", "1,3", "5-59/15") hold the value?
bool fieldHolds(const QString& field, int value) {
    for (const QString& part : field.split(u',')) {
        QString range = part;
        int step = 1;
        if (part.contains(u'/')) {
            range = part.section(u'/', 0, 0);
            // The step counts from the range's low end, so "5-59/15" holds 5, 20, 35 and 50.
            step = part.section(u'/', 1).toInt();
        }
        // "*" spans 0 to 99, above every cron minute, hour, day and month; a plain number is a
        // range of one.
        int lo = 0, hi = 99;
        if (range != QStringLiteral("*")) {
            lo = range.section(u'-', 0, 0).toInt();
            hi = range.contains(u'-') ? range.section(u'-', 1).toInt() : lo;
        }
        if (value >= lo && value <= hi && (value - lo) % step == 0)
            return true;
    }
    return false;
}

} // namespace

class CrontabTest : public QObject {
    Q_OBJECT

    QString dir_, file_, savedPath_;

    // Refreshes a scheduler first, then parses the table file's bytes directly.
    Crontab read() {
        CronScheduler s;
        s.Refresh();
        return Crontab(ReadWholeFile(file_));
    }

private slots:
    void initTestCase() {
        dir_ = test::Env().MakeDir(QStringLiteral("cron"));
        // The stand-in crontab first on PATH, and a date that reads a fixed "now" for the line tests.
        const QString bin = dir_ + QStringLiteral("/bin");
        QDir().mkpath(bin);
        QVERIFY(QFile::link(test::DataDir() + QStringLiteral("/cron/crontab"), bin + QStringLiteral("/crontab")));
        // With "-d '+7 days'" it answers for seven days after FAKE_NOW. Other calls starting with
        // -u or -d go to the real date, so conversions of a given date stay exact. Any other call
        // treats FAKE_NOW as the current time.
        test::WriteBytes(bin + QStringLiteral("/date"),
                         "#!/bin/sh\n"
                         "if [ \"$1\" = -d ] && [ \"$2\" = '+7 days' ]; then shift 2; exec /bin/date -d \"$FAKE_NOW 7 days\" \"$@\"; fi\n"
                         "case \"$1\" in -u|-d) exec /bin/date \"$@\";; esac\n"
                         "exec /bin/date -d \"$FAKE_NOW\" \"$@\"\n");
        QFile::setPermissions(bin + QStringLiteral("/date"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        savedPath_ = qEnvironmentVariable("PATH");
        // Prepending the bin folder makes the scheduler and every shell the tests start find these
        // programs before the system's.
        qputenv("PATH", (bin + u':' + savedPath_).toUtf8());
        file_ = dir_ + QStringLiteral("/table");
        // The tests read and write this file directly to see what was stored.
        qputenv("LORVANE_CRONTAB_FILE", file_.toUtf8());
    }
    void cleanupTestCase() { qputenv("PATH", savedPath_.toUtf8()); }
    void init() {
        // Each test starts with no table and with writes allowed; failedWriteChangesNothing sets
        // the fail variable.
        QFile::remove(file_);
        qunsetenv("LORVANE_CRONTAB_FAIL");
    }

    void lines_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("line");
        // today gives the date as YYYYMMDD, day the days since 1970-01-01 in UTC, and minute the
        // minutes past midnight; "\%" is cron's escape for a percent sign.
        const QString today = QStringLiteral("$(date +\\%Y\\%m\\%d)");
        const QString day = QStringLiteral("$(( $(date -u -d \"$(date +\\%F)\" +\\%s) / 86400 ))");
        const QString minute = QStringLiteral("$(( $(date +\\%-H) * 60 + $(date +\\%-M) ))");
        // Minutes since 08:05 (485 = 8*60+5), wrapped to a day. At 12:35, (755 - 485 + 1440) %
        // 1440 = 270, a multiple of 90, so the every-90-minutes line fires there, as nextRunTimes
        // expects. since1059 does the same for 17:39.
        const QString since = QStringLiteral("$(( (") + minute + QStringLiteral(" - 485 + 1440) \\% 1440 ))");
        const QString since1059 = QStringLiteral("$(( (") + minute + QStringLiteral(" - 1059 + 1440) \\% 1440 ))");
        // The day the current round of repetitions began: yesterday before the start time.
        auto windowDay = [&](int start) {
            return QStringLiteral("$(( ") + day + QStringLiteral(" - (") + minute + QStringLiteral(" < %1) ))").arg(start);
        };
        // Against 20800, kToday's day number, a repeating line only fires in rounds that began on
        // or after the begin date; at 03:00 on Dec 14 the round's day is still Dec 13.
        auto begun = [&](int start) { return QStringLiteral("[ ") + windowDay(start) + QStringLiteral(" -ge 20800 ]"); };
        // One line per triggerCases entry, in order. For 17:39, "every 5 minutes" becomes "4-59/5"
        // since 39 % 5 = 4, and "every 3 hours" becomes hours "2-23/3" since 17 % 3 = 2. Week
        // numbers are (day + 4) / 7, which change on Sundays: kToday gives 20804 / 7 = 2972, and
        // 2026-12-20 gives 2973.
        const QStringList lines = {
            "30 9 5 1 * [ \"$(date +\\%Y)\" = 2027 ] && { " + kCmd + "; }",
            "5 8 * * * " + kCmd,
            "5-59/15 * * * * " + begun(485) + " && { " + kCmd + "; }",
            "5 0-23/2 * * * " + begun(485) + " && { " + kCmd + "; }",
            "* * * * * " + begun(485) + " && [ $(( " + since + " \\% 90 )) -eq 0 -a " + since + " -lt 1440 ] && { " + kCmd + "; }",
            "* * * * * " + begun(485) + " && [ $(( " + since + " \\% 10 )) -eq 0 -a " + since + " -lt 60 ] && { " + kCmd + "; }",
            "5 8 * * * [ " + today + " -ge 20261213 ] && [ $(( (" + day + " - 20800) \\% 3 )) -eq 0 ] && { " + kCmd + "; }",
            "5 8 * * 1,3 " + kCmd,
            "5 8 * * 1,3 [ " + today + " -ge 20261213 ] && [ $(( ((" + day + " + 4) / 7 - 2972) \\% 2 )) -eq 0 ] && { " +
                kCmd + "; }",
            "5 8 1,15 1,12 * " + kCmd,
            "5 8 * 1,12 0 [ \"$(date -d '+7 days' +\\%m)\" != \"$(date +\\%m)\" ] && { " + kCmd + "; }",
            "5 8 * * 2 [ $(date +\\%-d) -ge 8 -a $(date +\\%-d) -le 14 ] && { " + kCmd + "; }",
            "5 8 * * * [ " + today + " -le 20270110 ] && { " + kCmd + "; }",
            "5 8 * * * [ " + today + " -ge 20270103 ] && { " + kCmd + "; }",
            "* * * * * " + begun(1059) + " && [ $(( " + since1059 + " \\% 7 )) -eq 0 -a " + since1059 + " -lt 1440 ] && { " + kCmd + "; }",
            "4-59/5 * * * * " + begun(1059) + " && { " + kCmd + "; }",
            "39 2-23/3 * * * " + begun(1059) + " && { " + kCmd + "; }",
            "5 8 * * * " + kCmd,
            "5 8 * * 1 " + kCmd,
            "5 8 * * 1,2 [ " + today + " -ge 20261220 ] && [ $(( ((" + day + " + 4) / 7 - 2973) \\% 3 )) -eq 0 ] && { " + kCmd + "; }",
            "@reboot " + kCmd,
        };
        const auto cases = triggerCases();
        // The two tables must stay the same length, or rows would pair a case with the wrong line.
        QCOMPARE(size_t(lines.size()), cases.size());
        for (size_t i = 0; i < cases.size(); ++i)
            QTest::newRow(qPrintable(cases[i].first)) << int(i) << lines[qsizetype(i)];
    }
    // The table of schedules and the lines they give.
    void lines() {
        QFETCH(int, index);
        QFETCH(QString, line);
        const ScheduledTask t = task(QStringLiteral("t"), triggerCases()[size_t(index)].second);
        QCOMPARE(Crontab::CronLines(t, kStamp, kToday), QStringList{line});
    }

    void linesFireWhenTheTriggerSays_data() {
        QTest::addColumn<int>("index");
        const auto cases = triggerCases();
        // The last case, at startup, has no time fields to evaluate.
        for (size_t i = 0; i + 1 < cases.size(); ++i) // not "at startup"
            QTest::newRow(qPrintable(cases[i].first)) << int(i);
    }
    // Each line, read the way cron reads it (time fields, then the shell's tests under a fixed
    // clock), fires exactly at the times the trigger's own calculation gives, over two months from
    // the day the line was written.
    void linesFireWhenTheTriggerSays() {
        QFETCH(int, index);
        const TaskTrigger t = triggerCases()[size_t(index)].second;
        // With no stamp the command is shorter, but the time fields and guard are what is checked.
        const QString line = Crontab::CronLines(task(QStringLiteral("t"), t), QString(), kToday).first();
        const QStringList f = line.split(u' ');
        const qsizetype brace = line.indexOf(QStringLiteral(" && { "));
        // The guard is the text between the five time fields and " && { ", with "\%" turned back
        // into "%" as cron hands it to the shell; a line without " && { " has no guard.
        const QString guard = brace < 0 ? QString() : line.mid(f.mid(0, 5).join(u' ').size() + 1,
                                                               brace - f.mid(0, 5).join(u' ').size() - 1)
                                                          .replace(QStringLiteral("\\%"), QStringLiteral("%"));
        // Candidate minutes: every time of day the trigger or the fields could name, each day.
        QList<QTime> times = t.TimesOfDay();
        // Extra candidates catch a line that fires when the trigger does not, for example 08:20
        // for a field like "5-59/15".
        for (QTime extra : {QTime(8, 5), QTime(8, 20), QTime(9, 35), QTime(10, 5), QTime(9, 30), QTime(0, 5)})
            if (!times.contains(extra))
                times << extra;
        int fired = 0;
        // Repeating lines call the shell for every slot: a few days show them whole.
        const QDate last = kToday.addDays(times.size() > 8 ? 3 : 63);
        for (QDate d = kToday; d <= last; d = d.addDays(1)) {
            for (QTime tm : times) {
                const QDateTime at(d, tm);
                // The trigger fires at this minute exactly when its next run after the minute
                // before is this minute.
                const bool expected = t.NextRunAfter(at.addSecs(-60)) == at;
                bool fires = fieldHolds(f[0], tm.minute()) && fieldHolds(f[1], tm.hour()) &&
                             fieldHolds(f[2], d.day()) && fieldHolds(f[3], d.month()) &&
                             fieldHolds(f[4], d.dayOfWeek() % 7);
                if (fires && !guard.isEmpty()) {
                    QProcess sh;
                    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                    // The guard's date calls read this minute as the current time.
                    env.insert(QStringLiteral("FAKE_NOW"), at.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
                    sh.setProcessEnvironment(env);
                    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), guard});
                    QVERIFY(sh.waitForFinished());
                    fires = sh.exitCode() == 0;
                }
                if (fires != expected)
                    QFAIL(qPrintable(QStringLiteral("%1 at %2: the line %3, the trigger %4")
                                         .arg(line, at.toString(Qt::ISODate), fires ? "fires" : "does not fire",
                                              expected ? "fires" : "does not")));
                fired += fires;
            }
        }
        // At least one firing, so a line that never fires cannot pass by agreeing with nothing.
        QVERIFY(fired > 0);
    }

    void nextRunTimes_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QDateTime>("after");
        QTest::addColumn<QDateTime>("next");
        const QDateTime now(kToday, QTime(12, 0));
        auto row = [](const char* name, int i, QDateTime after, QDateTime next) {
            QTest::newRow(name) << i << after << next;
        };
        row("once", 0, now, QDateTime(QDate(2027, 1, 5), QTime(9, 30)));
        row("once is over", 0, QDateTime(QDate(2027, 1, 5), QTime(9, 30)), QDateTime());
        row("daily", 1, now, QDateTime(kToday.addDays(1), QTime(8, 5)));
        // From 08:05 every 90 minutes: 09:35, 11:05, 12:35, the first after noon.
        row("every 90 minutes", 4, now, QDateTime(kToday, QTime(12, 35)));
        // 1440 is 16 rounds of 90, so after 23:05 the next slot is 00:35 the next day.
        row("every 90 minutes wraps", 4, QDateTime(kToday, QTime(23, 40)), QDateTime(kToday.addDays(1), QTime(0, 35)));
        row("every 3 days", 6, now, QDateTime(QDate(2026, 12, 16), QTime(8, 5)));
        // Dec 14 is in kToday's week 2972, an even offset; from Dec 16 the next even week, 2974,
        // begins Dec 27, so the Monday is Dec 28.
        row("every 2 weeks", 8, now, QDateTime(QDate(2026, 12, 14), QTime(8, 5)));
        row("every 2 weeks skips one", 8, QDateTime(QDate(2026, 12, 16), QTime(9, 0)),
            QDateTime(QDate(2026, 12, 28), QTime(8, 5)));
        row("last Sunday of December", 10, now, QDateTime(QDate(2026, 12, 27), QTime(8, 5)));
        row("last Sunday of January", 10, QDateTime(QDate(2026, 12, 28), QTime(0, 0)),
            QDateTime(QDate(2027, 1, 31), QTime(8, 5)));
        // The last allowed day is Jan 10, and 09:00 is past its 08:05 run.
        row("past the end", 12, QDateTime(QDate(2027, 1, 10), QTime(9, 0)), QDateTime());
        row("at startup has none", 20, now, QDateTime());
        // Written at 13:39 on the begin date: the first run is the start time, never a repetition
        // of a round that has not begun.
        const QDateTime written(kToday, QTime(13, 39));
        // Every 7 minutes from 17:39: 17:39 + 385 minutes is 00:04 the next day. The round's last
        // slot is 17:34 on Dec 14 (205 × 7 = 1435), so at 17:35 the next run is the new round's
        // 17:39.
        row("every 7 minutes starts at the start time", 14, written, QDateTime(kToday, QTime(17, 39)));
        row("every 7 minutes goes on past midnight", 14, QDateTime(kToday.addDays(1), QTime(0, 0)),
            QDateTime(kToday.addDays(1), QTime(0, 4)));
        row("every 7 minutes starts again at the start time", 14, QDateTime(kToday.addDays(1), QTime(17, 35)),
            QDateTime(kToday.addDays(1), QTime(17, 39)));
        row("every 5 minutes from 17:39", 15, written, QDateTime(kToday, QTime(17, 39)));
        row("every 3 hours from 17:39", 16, written, QDateTime(kToday, QTime(17, 39)));
        // From 17:39 every 3 hours: 20:39, 23:39, then 02:39.
        row("every 3 hours next day early", 16, QDateTime(kToday.addDays(1), QTime(0, 0)),
            QDateTime(kToday.addDays(1), QTime(2, 39)));
        row("every 25 hours runs once a day", 17, now, QDateTime(kToday.addDays(1), QTime(8, 5)));
        row("every 2 weeks without a begin date", 18, now, QDateTime(kToday.addDays(1), QTime(8, 5)));
        // Begins in week 2973 with Dec 21; three weeks later, week 2976, starts Jan 10, so after
        // Dec 22 the next run is Jan 11.
        row("every 3 weeks from a later day", 19, now, QDateTime(QDate(2026, 12, 21), QTime(8, 5)));
        row("every 3 weeks skips two", 19, QDateTime(QDate(2026, 12, 22), QTime(9, 0)),
            QDateTime(QDate(2027, 1, 11), QTime(8, 5)));
    }
    void nextRunTimes() {
        QFETCH(int, index);
        QFETCH(QDateTime, after);
        QFETCH(QDateTime, next);
        QCOMPARE(triggerCases()[size_t(index)].second.NextRunAfter(after), next);
    }

    // Odd texts reach the program as they are, never as shell or cron syntax.
    void commandQuoting() {
        const QString dir = test::Env().MakeDir(QStringLiteral("quoting"));
        // The application name holds a single quote, a percent sign and a command substitution.
        const QString app = dir + QStringLiteral("/it's 100% $(x).sh");
        test::WriteBytes(app, "printf '%s|' \"$@\" > \"$OUT\"\n");
        ScheduledTask t = task(QStringLiteral("q"), trigger(ttDaily, QTime(1, 2)));
        t.ApplicationName = app;
        // The parameters hold a quoted value with a space and percent sign, a backslash-percent,
        // backquotes and single quotes.
        t.Parameters = QStringLiteral("session=\"a b%.xif\" \\%x `id` 'q'");
        t.WorkingDirectory = dir;
        QCOMPARE(SplitParameters(t.Parameters),
                 (QStringList{"session=a b%.xif", "\\%x", "`id`", "'q'"}));
        // What cron hands the shell: each "\%" becomes "%" (cron's only escape), the rest stays.
        QString line = Crontab::CronLines(t, dir + QStringLiteral("/st%amp"), kToday).first();
        // Dropping the five time fields leaves the command, which has no line break to end the
        // cron line early.
        line = line.section(u' ', 5).replace(QStringLiteral("\\%"), QStringLiteral("%"));
        QVERIFY(!line.contains(QStringLiteral("\n")));
        // Both the cron line and the scheduler's own shell command must deliver the same four
        // arguments and touch the stamp.
        for (const QString& command : {line, Crontab::ShellCommand(t, dir + QStringLiteral("/st%amp"))}) {
            QFile::remove(dir + QStringLiteral("/out"));
            QProcess sh;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("OUT"), dir + QStringLiteral("/out"));
            sh.setProcessEnvironment(env);
            sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
            QVERIFY(sh.waitForFinished());
            QCOMPARE(sh.exitCode(), 0);
            QCOMPARE(ReadWholeFile(dir + QStringLiteral("/out")), QByteArray("session=a b%.xif|\\%x|`id`|'q'|"));
            QVERIFY(QFile::exists(dir + QStringLiteral("/st%amp")));
        }
    }

    // A working folder whose name starts with "-" is a folder, not an option of cd.
    void workingFolderStartingWithADash() {
        const QString dir = test::Env().MakeDir(QStringLiteral("dash"));
        QVERIFY(QDir(dir).mkpath(QStringLiteral("-work")));
        const QString app = dir + QStringLiteral("/where.sh");
        test::WriteBytes(app, "pwd > \"$OUT\"\n");
        ScheduledTask t = task(QStringLiteral("w"), trigger(ttDaily, QTime(1, 2)));
        t.ApplicationName = app;
        // Relative to dir, which the shell is started in; the expected pwd is dir/-work.
        t.WorkingDirectory = QStringLiteral("-work");
        QString line = Crontab::CronLines(t, QString(), kToday).first();
        line = line.section(u' ', 5).replace(QStringLiteral("\\%"), QStringLiteral("%"));
        for (const QString& command : {line, Crontab::ShellCommand(t, QString())}) {
            QFile::remove(dir + QStringLiteral("/out"));
            QProcess sh;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("OUT"), dir + QStringLiteral("/out"));
            sh.setProcessEnvironment(env);
            sh.setWorkingDirectory(dir);
            sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
            QVERIFY(sh.waitForFinished());
            QCOMPARE(sh.exitCode(), 0);
            QCOMPARE(ReadWholeFile(dir + QStringLiteral("/out")).trimmed(), (dir + QStringLiteral("/-work")).toUtf8());
        }
    }

    // Every field and every trigger kind comes back from the crontab as it was saved.
    void roundTrips() {
        CronScheduler s;
        // Now is fixed at noon on kToday for anything the scheduler computes from the current
        // time.
        s.Now = [] { return QDateTime(kToday, QTime(12, 0)); };
        s.Refresh();
        QVERIFY(s.Tasks().empty());
        std::vector<ScheduledTask> saved;
        int n = 0;
        for (const auto& [name, t] : triggerCases()) {
            // Names, parameters and a two-line comment hold characters that could clash with
            // shell, cron or the stored format.
            ScheduledTask x = task(name + QStringLiteral(" & %20 é"), t);
            x.Parameters = QStringLiteral("session=\"/d/a b.xif\" x&y=%");
            x.WorkingDirectory = QStringLiteral("/d");
            x.Comment = QStringLiteral("line one\nline two");
            x.Creator = QStringLiteral("me");
            // HighestPrivileges alternates between cases so both values are stored and read back.
            x.HighestPrivileges = (n++ % 2) == 1;
            if (!CronScheduler::CheckTask(x).isEmpty())
                continue; // a schedule the scheduler refuses to store (every N weeks with no begin date)
            s.Save(x);
            saved.push_back(x);
        }
        CronScheduler again;
        again.Refresh();
        QCOMPARE(again.Tasks().size(), saved.size());
        // A fresh scheduler must read back every saved task in the same order and equal field for
        // field.
        for (size_t i = 0; i < saved.size(); ++i)
            QVERIFY2(again.Tasks()[i] == saved[i], qPrintable(saved[i].Name));
        // A task with two triggers is one block with two lines.
        ScheduledTask two = saved[1];
        // A second trigger is added to the daily task under the same name.
        two.Triggers.push_back(saved[2].Triggers[0]);
        again.Save(two);
        CronScheduler third;
        third.Refresh();
        QVERIFY(*third.Find(two.Name) == two);
        // Saving under an existing name replaces that task, so the count stays the same.
        QCOMPARE(third.Tasks().size(), saved.size());
    }

    // Lines that are not ours stay byte for byte and in order, around ours.
    void foreignLinesKept() {
        // A comment, a variable, a blank line, a job with % and bytes that are not UTF-8, a line
        // that starts like a task marker but is no definition, and a later job.
        const QByteArray foreign = "# m h dom mon dow command\n"
                                   "MAILTO=\"\"\n"
                                   "\n"
                                   "*/5 * * * * /usr/bin/thing --x '%' \xff\xfe raw bytes\n"
                                   "# Lorvane task: broken\tnot a definition\n"
                                   "0 1 * * * echo after\n";
        test::WriteBytes(file_, foreign);
        CronScheduler s;
        s.Refresh();
        // Neither the foreign jobs nor the malformed marker line are read as tasks.
        QVERIFY(s.Tasks().empty());
        ScheduledTask a = task(QStringLiteral("a"), triggerCases()[1].second);
        s.Save(a);
        QByteArray text = ReadWholeFile(file_);
        QVERIFY(text.startsWith(foreign));
        // The new task goes after all foreign text and begins with the marker, its name and a tab.
        QVERIFY(text.mid(foreign.size()).startsWith(Crontab::kMarker + "a\t"));
        // Replacing a task keeps its place; deleting it leaves the foreign lines exactly.
        test::WriteBytes(file_, text + "30 2 * * * echo last\n");
        s.Refresh();
        a.Triggers[0].StartTime = QTime(6, 0);
        s.Save(a);
        text = ReadWholeFile(file_);
        QVERIFY(text.startsWith(foreign + Crontab::kMarker + "a\t"));
        // The changed start of 06:00 daily gives the time fields "0 6 * * *".
        QVERIFY(text.contains("\n0 6 * * * "));
        QVERIFY(text.endsWith("\n30 2 * * * echo last\n"));
        s.Delete(QStringLiteral("a"));
        QCOMPARE(ReadWholeFile(file_), foreign + "30 2 * * * echo last\n");
    }

    // A write the crontab program refuses changes neither the table nor what the scheduler holds.
    void failedWriteChangesNothing() {
        CronScheduler s;
        s.Refresh();
        ScheduledTask a = task(QStringLiteral("a"), triggerCases()[1].second);
        s.Save(a);
        const QByteArray before = ReadWholeFile(file_);
        qputenv("LORVANE_CRONTAB_FAIL", "1");
        ScheduledTask changed = a;
        changed.Triggers[0].StartTime = QTime(3, 3);
        // A changed task, a deletion and a new task must each throw and leave both the file and
        // the in-memory list as before.
        for (auto act : {std::function<void()>([&] { s.Save(changed); }),
                         std::function<void()>([&] { s.Delete(QStringLiteral("a")); }),
                         std::function<void()>([&] { s.Save(task(QStringLiteral("b"), triggerCases()[0].second)); })}) {
            try {
                act();
                QFAIL("no error");
            } catch (const Error& e) {
                // The message carries the crontab program's own error text after the scheduler's
                // prefix.
                QCOMPARE(e.message(), QStringLiteral("The scheduled tasks could not be saved: "
                                                     "crontab: errors in crontab file, can't install."));
            }
            QCOMPARE(ReadWholeFile(file_), before);
            QCOMPARE(s.Tasks().size(), size_t(1));
            QVERIFY(*s.Find(QStringLiteral("a")) == a);
        }
    }

    void checks_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("name") << "name" << "Please enter a name for the task.";
        QTest::newRow("line break") << "break" << "The task's texts cannot hold line breaks or other control characters.";
        QTest::newRow("application") << "app" << "Please enter the application the task runs.";
        QTest::newRow("weekdays") << "weekdays" << "Please choose at least one day of the week.";
        QTest::newRow("account") << "account"
                                 << "A task runs from your own crontab, as " + CronScheduler::CurrentUserName() +
                                        ". It cannot run as someone-else: enter " + CronScheduler::CurrentUserName() +
                                        " as the user name.";
        QTest::newRow("fine") << "" << "";
    }
    void checks() {
        QFETCH(QString, field);
        QFETCH(QString, message);
        // Case 7 is weekly, so clearing its weekdays is a fault CheckTask can report.
        ScheduledTask t = task(QStringLiteral("t"), triggerCases()[7].second);
        t.AccountName = CronScheduler::CurrentUserName();
        if (field == QStringLiteral("name"))
            t.Name = QStringLiteral(" ");
        else if (field == QStringLiteral("break"))
            t.Parameters = QStringLiteral("a\nb");
        else if (field == QStringLiteral("app"))
            t.ApplicationName.clear();
        else if (field == QStringLiteral("weekdays"))
            t.Triggers[0].WeekDays = 0;
        else if (field == QStringLiteral("account"))
            t.AccountName = QStringLiteral("someone-else");
        QCOMPARE(CronScheduler::CheckTask(t), message);
        CronScheduler s;
        s.Refresh();
        if (!message.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(Error, s.Save(t));
            // A refused task is never written, so the table file is still absent after init
            // removed it.
            QVERIFY(!QFile::exists(file_));
        }
    }

    void statusAndTimes() {
        CronScheduler s;
        s.Now = [] { return QDateTime(kToday, QTime(12, 0)); };
        s.Refresh();
        ScheduledTask a = task(QStringLiteral("status"), triggerCases()[1].second);
        s.Save(a);
        // Without its stamp the task counts as never run.
        QFile::remove(CronScheduler::StampFile(a.Name));
        QCOMPARE(s.Status(a), int(tsHasNotRun));
        QVERIFY(!s.LastRunTime(a).isValid());
        // Noon is past today's 08:05, so the next run is tomorrow.
        QCOMPARE(s.NextRunTime(a), QDateTime(kToday.addDays(1), QTime(8, 5)));
        // Run now goes through the task's own command, which stamps the run.
        const QString dir = test::Env().MakeDir(QStringLiteral("runnow"));
        a.ApplicationName = dir + QStringLiteral("/run.sh");
        // ran.txt has a relative path, so it lands in the working directory only if the command
        // changes to it.
        test::WriteBytes(a.ApplicationName, "echo ran > ran.txt\n");
        a.WorkingDirectory = dir;
        s.Save(a);
        QVERIFY(s.RunNow(a.Name));
        // QTRY_VERIFY polls until the file appears.
        QTRY_VERIFY(QFile::exists(dir + QStringLiteral("/ran.txt")));
        // The task's command touched its stamp, which LastRunTime reads.
        QVERIFY(s.LastRunTime(a).isValid());
        QCOMPARE(s.Status(a), int(tsReady));
        // Never saved; a single run in the past has no runs left.
        ScheduledTask over = task(QStringLiteral("over"), trigger(ttOnce, QTime(1, 0), QDate(2026, 1, 1)));
        QCOMPARE(s.Status(over), int(tsNoMoreRuns));
    }

    void noCrontabProgram() {
        const QByteArray path = qgetenv("PATH");
        // With no crontab program to find, Refresh must throw Error.
        qputenv("PATH", "/nonexistent");
        CronScheduler s;
        QVERIFY_THROWS_EXCEPTION(Error, s.Refresh());
        qputenv("PATH", path);
    }
};

LORVANE_TEST_MAIN(CrontabTest)
#include "tst_crontab.moc"
