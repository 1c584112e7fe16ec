#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace lorvane {

// Scheduled tasks on the user's own crontab. Each task is a marked block: a comment that names
// the task and carries its definition, then one cron line per trigger. Lines that are not ours
// are kept byte for byte and in order. Whatever cron cannot say directly (every N days or weeks,
// "the last Sunday", a year, an end date) is a test in front of the command on the line itself.
// The crontab is read and written with the `crontab` program found on PATH.

// The kinds of trigger, numbered as the task wizard numbers them.
enum TaskTriggerType {
    ttOnce = 0,
    ttDaily = 1,
    ttWeekly = 2,
    ttMonthlyDate = 3,
    ttMonthlyDow = 4,
    ttAtStartup = 5,
};

struct TaskTrigger {
    int Type = ttOnce;
    QDate BeginDate;
    QTime StartTime;
    // Daily repetition: run every IntervalMinutes for DurationMinutes from the start time
    // (both 1440, or 0: once a day).
    int IntervalMinutes = 0;
    int DurationMinutes = 0;
    int DaysInterval = 1;
    int WeeksInterval = 1;
    int WeekDays = 0;    // Sunday 1, Monday 2, ... Saturday 64
    int MonthDays = 0;   // day n is bit n - 1
    int WhichWeek = 1;   // 1 to 4, 5 for the last
    int Months = 0xFFF;  // January 1 ... December 2048
    QDate EndDate;       // none when invalid

    bool operator==(const TaskTrigger&) const = default;
    // True when the trigger fires on that day (at least once).
    bool RunsOn(const QDate& day) const;
    // The times of day it fires, in order.
    QList<QTime> TimesOfDay() const;
    // The first firing strictly after the given time; invalid when there is none.
    QDateTime NextRunAfter(const QDateTime& after) const;
    // A readable description ("At 08:05 every day, starting 2026-12-13").
    QString Text() const;
};

struct ScheduledTask {
    QString Name;
    QString ApplicationName;
    QString Parameters;
    QString WorkingDirectory;
    QString Comment;
    QString Creator;
    QString AccountName;
    bool HighestPrivileges = false; // kept only; a task never runs with more rights than its user
    std::vector<TaskTrigger> Triggers;

    bool operator==(const ScheduledTask&) const = default;
    // The triggers' texts joined; the task list's "Schedule" column starts from it.
    QString TriggerText() const;
};

// Task status numbers, as the task list's status texts are indexed.
enum TaskStatus { tsReady = 0, tsRunning = 1, tsHasNotRun = 3, tsNoMoreRuns = 4 };

// Splits a parameter text the way the other platform's programs do: blanks separate, double
// quotes group (and are dropped).
QStringList SplitParameters(const QString& parameters);

// The text of an argument for /bin/sh in single quotes.
QString ShellQuoted(const QString& text);

class Crontab {
public:
    // Parses the output of `crontab -l`.
    explicit Crontab(const QByteArray& text = {});

    const std::vector<ScheduledTask>& Tasks() const { return tasks_; }
    const ScheduledTask* Find(const QString& name) const;
    // Adds the task with its cron lines, or replaces the block of the same name in its place.
    void Put(const ScheduledTask& task, const QStringList& cronLines);
    bool Remove(const QString& name);
    // The whole crontab again: foreign lines and our unchanged blocks as read, new blocks made.
    QByteArray Text() const;

    // The block of one task: the marker comment with the definition, then the lines.
    static QByteArray Block(const ScheduledTask& task, const QStringList& cronLines);
    // The cron lines of one task (one per trigger); today decides whether a begin date still
    // needs its test.
    static QStringList CronLines(const ScheduledTask& task, const QString& stampFile, const QDate& today);
    // The command alone, as /bin/sh runs it (no cron escapes).
    static QString ShellCommand(const ScheduledTask& task, const QString& stampFile);

    static inline const QByteArray kMarker = QByteArrayLiteral("# Lorvane task: ");

private:
    struct Item {
        QByteArray raw; // a foreign line, or our whole block (lines joined, no final line end)
        int task = -1;  // -1 for a foreign line
    };
    std::vector<Item> items_;
    std::vector<ScheduledTask> tasks_;
};

// The scheduler the task windows work on: the current user's crontab.
class CronScheduler {
public:
    CronScheduler();

    // Reads the crontab again; throws Error when `crontab -l` fails.
    void Refresh();
    const std::vector<ScheduledTask>& Tasks() const { return crontab_.Tasks(); }
    const ScheduledTask* Find(const QString& name) const { return crontab_.Find(name); }
    // Adds or replaces the task in one write of the whole crontab. Throws Error when the task
    // cannot be stored or the write fails; the crontab is then as it was.
    void Save(const ScheduledTask& task);
    // Throws Error when the write fails.
    void Delete(const QString& name);
    // Starts the task's command now, detached; false when it could not start.
    bool RunNow(const QString& name);

    QDateTime LastRunTime(const ScheduledTask& task) const;
    QDateTime NextRunTime(const ScheduledTask& task) const;
    int Status(const ScheduledTask& task) const;

    // Where the task's line records its runs.
    static QString StampFile(const QString& taskName);
    // Empty when the task can be stored; else the reason.
    static QString CheckTask(const ScheduledTask& task);
    // Empty when the account is the current user's (or empty); else why it cannot be used.
    static QString CheckAccount(const QString& accountName);
    static QString CurrentUserName();
    static bool IsAdministrator();
    static QString TargetComputer();

    // The clock (tests set their own).
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

private:
    void write(const Crontab& crontab);
    Crontab crontab_;
};

} // namespace lorvane
