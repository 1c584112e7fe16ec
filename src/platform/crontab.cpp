#include "platform/crontab.h"

#include "platform/error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QUrl>

#include <pwd.h>
#include <unistd.h>

namespace lorvane {

namespace {

const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekNames[] = {"First", "Second", "Third", "Fourth", "Last"};

// Sunday 0 ... Saturday 6, as cron and `date +%w` count.
int weekDayIndex(const QDate& day) { return day.dayOfWeek() % 7; }

// Days since 1970-01-01 of a calendar date, as the line computes it for the local date.
qint64 epochDay(const QDate& day) { return day.toJulianDay() - QDate(1970, 1, 1).toJulianDay(); }

// Weeks that start on Sunday, counted from the one of 1970-01-04.
qint64 epochWeek(const QDate& day) {
    const qint64 d = epochDay(day) + 4;
    return d >= 0 ? d / 7 : (d - 6) / 7;
}

QString dateDigits(const QDate& day) { return day.toString(QStringLiteral("yyyyMMdd")); }

QString bitList(int bits, int count, int first, const char* const* names = nullptr) {
    QStringList parts;
    for (int i = 0; i < count; ++i)
        if (bits & (1 << i))
            parts << (names ? QString::fromLatin1(names[i]) : QString::number(i + first));
    return parts.join(names ? QStringLiteral(", ") : QStringLiteral(","));
}

bool hasControl(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// Single quotes for /bin/sh; for a cron line every "%" also leaves the quotes and is escaped,
// since cron reads an unescaped one as the end of the command.
QString quoted(const QString& text, bool forCron) {
    QString out = ShellQuoted(text);
    if (forCron)
        out.replace(u'%', QStringLiteral("'\\%'"));
    return out;
}

QString command(const ScheduledTask& task, const QString& stampFile, bool forCron) {
    QString out;
    if (!stampFile.isEmpty())
        out += QStringLiteral("touch ") + quoted(stampFile, forCron) + QStringLiteral("; ");
    if (!task.WorkingDirectory.isEmpty())
        out += QStringLiteral("cd -- ") + quoted(task.WorkingDirectory, forCron) + QStringLiteral(" && ");
    const QString suffix = QFileInfo(task.ApplicationName).suffix().toLower();
    if (suffix == QStringLiteral("sh") || suffix == QStringLiteral("bat"))
        out += QStringLiteral("/bin/sh ");
    out += quoted(task.ApplicationName, forCron);
    for (const QString& arg : SplitParameters(task.Parameters))
        out += u' ' + quoted(arg, forCron);
    return out;
}

// ---- the definition in the marker comment ----

QString enc(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }
QString dec(const QString& text) { return QUrl::fromPercentEncoding(text.toLatin1()); }

QString triggerFields(const TaskTrigger& t) {
    const QStringList f = {QString::number(t.Type),
                           t.BeginDate.isValid() ? dateDigits(t.BeginDate) : QString(),
                           t.StartTime.toString(QStringLiteral("HHmm")),
                           QString::number(t.IntervalMinutes),
                           QString::number(t.DurationMinutes),
                           QString::number(t.DaysInterval),
                           QString::number(t.WeeksInterval),
                           QString::number(t.WeekDays),
                           QString::number(t.MonthDays),
                           QString::number(t.WhichWeek),
                           QString::number(t.Months),
                           t.EndDate.isValid() ? dateDigits(t.EndDate) : QString()};
    return f.join(u',');
}

bool parseTrigger(const QString& text, TaskTrigger& t) {
    const QStringList f = text.split(u',');
    if (f.size() != 12)
        return false;
    bool ok = true;
    auto num = [&](int i) {
        bool good = false;
        const int v = f[i].toInt(&good);
        ok = ok && good;
        return v;
    };
    auto date = [&](int i) {
        if (f[i].isEmpty())
            return QDate();
        const QDate d = QDate::fromString(f[i], QStringLiteral("yyyyMMdd"));
        ok = ok && d.isValid();
        return d;
    };
    t.Type = num(0);
    t.BeginDate = date(1);
    t.StartTime = QTime::fromString(f[2], QStringLiteral("HHmm"));
    ok = ok && t.StartTime.isValid();
    t.IntervalMinutes = num(3);
    t.DurationMinutes = num(4);
    t.DaysInterval = num(5);
    t.WeeksInterval = num(6);
    t.WeekDays = num(7);
    t.MonthDays = num(8);
    t.WhichWeek = num(9);
    t.Months = num(10);
    t.EndDate = date(11);
    return ok && t.Type >= ttOnce && t.Type <= ttAtStartup && t.DaysInterval > 0 && t.WeeksInterval > 0;
}

QString definition(const ScheduledTask& task) {
    QStringList parts = {QStringLiteral("app=") + enc(task.ApplicationName),
                         QStringLiteral("params=") + enc(task.Parameters),
                         QStringLiteral("dir=") + enc(task.WorkingDirectory),
                         QStringLiteral("comment=") + enc(task.Comment),
                         QStringLiteral("creator=") + enc(task.Creator),
                         QStringLiteral("account=") + enc(task.AccountName),
                         QStringLiteral("high=") + (task.HighestPrivileges ? u'1' : u'0')};
    for (const TaskTrigger& t : task.Triggers)
        parts << QStringLiteral("trigger=") + triggerFields(t);
    return parts.join(u'&');
}

bool parseDefinition(const QString& text, ScheduledTask& task) {
    for (const QString& part : text.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq < 0)
            return false;
        const QString key = part.left(eq), value = part.mid(eq + 1);
        if (key == QStringLiteral("app"))
            task.ApplicationName = dec(value);
        else if (key == QStringLiteral("params"))
            task.Parameters = dec(value);
        else if (key == QStringLiteral("dir"))
            task.WorkingDirectory = dec(value);
        else if (key == QStringLiteral("comment"))
            task.Comment = dec(value);
        else if (key == QStringLiteral("creator"))
            task.Creator = dec(value);
        else if (key == QStringLiteral("account"))
            task.AccountName = dec(value);
        else if (key == QStringLiteral("high"))
            task.HighestPrivileges = value == QStringLiteral("1");
        else if (key == QStringLiteral("trigger")) {
            TaskTrigger t;
            if (!parseTrigger(value, t))
                return false;
            task.Triggers.push_back(t);
        }
    }
    return !task.Triggers.empty();
}

// The shell's view of the local date and time, for the tests on the line ("%" escaped for cron).
const QString kToday = QStringLiteral("$(date +\\%Y\\%m\\%d)");
const QString kEpochDay = QStringLiteral("$(( $(date -u -d \"$(date +\\%F)\" +\\%s) / 86400 ))");
const QString kMinuteOfDay = QStringLiteral("$(( $(date +\\%-H) * 60 + $(date +\\%-M) ))");

QString cronLine(const TaskTrigger& t, const QString& cmd, const QDate& today) {
    if (t.Type == ttAtStartup)
        return QStringLiteral("@reboot ") + cmd;
    const int m = t.StartTime.minute(), h = t.StartTime.hour();
    QString min = QString::number(m), hour = QString::number(h), dom = QStringLiteral("*"),
            mon = QStringLiteral("*"), dow = QStringLiteral("*");
    QStringList tests;
    bool phase = false;       // a test that counts days or weeks from the begin date
    bool beginTested = false; // the begin date has its test already
    const int months = t.Months & 0xFFF;
    const QString monthList = months == 0xFFF ? QStringLiteral("*") : bitList(months, 12, 1);
    switch (t.Type) {
    case ttOnce:
        dom = QString::number(t.BeginDate.day());
        mon = QString::number(t.BeginDate.month());
        tests << QStringLiteral("[ \"$(date +\\%Y)\" = %1 ]").arg(t.BeginDate.year());
        break;
    case ttDaily: {
        const int every = t.IntervalMinutes, span = qMin(t.DurationMinutes, 1440);
        const int start = h * 60 + m;
        QString day = kEpochDay;
        if (every > 0 && every < span) {
            // A round of repetitions belongs to the day it began: before the start time that is
            // yesterday, and on the begin date nothing runs before the start time.
            day = QStringLiteral("$(( %1 - (%2 < %3) ))").arg(kEpochDay, kMinuteOfDay).arg(start);
            if (t.BeginDate.isValid() && (t.BeginDate >= today || t.DaysInterval > 1)) {
                tests << QStringLiteral("[ %1 -ge %2 ]").arg(day).arg(epochDay(t.BeginDate));
                beginTested = true;
            }
            if (span == 1440 && 60 % every == 0) {
                min = every == 1 ? QStringLiteral("*") : QStringLiteral("%1-59/%2").arg(m % every).arg(every);
                hour = QStringLiteral("*");
            } else if (span == 1440 && every % 60 == 0 && 1440 % every == 0) {
                const int k = every / 60;
                hour = QStringLiteral("%1-23/%2").arg(h % k).arg(k);
            } else {
                min = hour = QStringLiteral("*");
                const QString since = QStringLiteral("$(( (%1 - %2 + 1440) \\% 1440 ))").arg(kMinuteOfDay).arg(start);
                tests << QStringLiteral("[ $(( %1 \\% %2 )) -eq 0 -a %1 -lt %3 ]").arg(since).arg(every).arg(span);
            }
        }
        if (t.DaysInterval > 1 && t.BeginDate.isValid()) {
            tests << QStringLiteral("[ $(( (%1 - %2) \\% %3 )) -eq 0 ]")
                         .arg(day)
                         .arg(epochDay(t.BeginDate))
                         .arg(t.DaysInterval);
            phase = true;
        }
        break;
    }
    case ttWeekly:
        dow = bitList(t.WeekDays & 0x7F, 7, 0);
        if (t.WeeksInterval > 1 && t.BeginDate.isValid()) {
            tests << QStringLiteral("[ $(( ((%1 + 4) / 7 - %2) \\% %3 )) -eq 0 ]")
                         .arg(kEpochDay)
                         .arg(epochWeek(t.BeginDate))
                         .arg(t.WeeksInterval);
            phase = true;
        }
        break;
    case ttMonthlyDate:
        dom = bitList(t.MonthDays, 31, 1);
        mon = monthList;
        break;
    case ttMonthlyDow:
        // Day of month and day of week together would mean either for cron: the week is a test.
        dow = bitList(t.WeekDays & 0x7F, 7, 0);
        mon = monthList;
        if (t.WhichWeek >= 5)
            tests << QStringLiteral("[ \"$(date -d '+7 days' +\\%m)\" != \"$(date +\\%m)\" ]");
        else
            tests << QStringLiteral("[ $(date +\\%-d) -ge %1 -a $(date +\\%-d) -le %2 ]")
                         .arg(7 * (t.WhichWeek - 1) + 1)
                         .arg(7 * t.WhichWeek);
        break;
    }
    if (t.Type != ttOnce && !beginTested && t.BeginDate.isValid() && (phase || t.BeginDate > today))
        tests.prepend(QStringLiteral("[ %1 -ge %2 ]").arg(kToday, dateDigits(t.BeginDate)));
    if (t.EndDate.isValid())
        tests << QStringLiteral("[ %1 -le %2 ]").arg(kToday, dateDigits(t.EndDate));
    const QString fields = QStringList{min, hour, dom, mon, dow}.join(u' ');
    if (tests.isEmpty())
        return fields + u' ' + cmd;
    return fields + u' ' + tests.join(QStringLiteral(" && ")) + QStringLiteral(" && { ") + cmd + QStringLiteral("; }");
}

} // namespace

// ---- triggers ----

bool TaskTrigger::RunsOn(const QDate& day) const {
    if (!day.isValid() || Type == ttAtStartup)
        return false;
    if (BeginDate.isValid() && day < BeginDate)
        return false;
    if (EndDate.isValid() && day > EndDate)
        return false;
    const bool inMonth = Months & (1 << (day.month() - 1));
    switch (Type) {
    case ttOnce:
        return day == BeginDate;
    case ttDaily:
        return DaysInterval <= 1 || !BeginDate.isValid() || BeginDate.daysTo(day) % DaysInterval == 0;
    case ttWeekly:
        return (WeekDays & (1 << weekDayIndex(day))) &&
               (WeeksInterval <= 1 || !BeginDate.isValid() ||
                (epochWeek(day) - epochWeek(BeginDate)) % WeeksInterval == 0);
    case ttMonthlyDate:
        return inMonth && (MonthDays & (1 << (day.day() - 1)));
    case ttMonthlyDow:
        if (!inMonth || !(WeekDays & (1 << weekDayIndex(day))))
            return false;
        return WhichWeek >= 5 ? day.day() + 7 > day.daysInMonth() : (day.day() - 1) / 7 + 1 == WhichWeek;
    }
    return false;
}

QList<QTime> TaskTrigger::TimesOfDay() const {
    const QTime start(StartTime.hour(), StartTime.minute());
    const int span = qMin(DurationMinutes, 1440);
    if (Type != ttDaily || IntervalMinutes <= 0 || IntervalMinutes >= span)
        return {start};
    QList<QTime> times;
    const int first = start.hour() * 60 + start.minute();
    for (int k = 0; k < span; k += IntervalMinutes) {
        const int at = (first + k) % 1440;
        times << QTime(at / 60, at % 60);
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

QDateTime TaskTrigger::NextRunAfter(const QDateTime& after) const {
    if (Type == ttAtStartup || !after.isValid())
        return {};
    // Each day the trigger runs on starts a round at the start time; a repeating round may go on
    // past midnight, so the round of the day before can still be running.
    const QTime start(StartTime.hour(), StartTime.minute());
    const int span = qMin(DurationMinutes, 1440);
    const bool repeats = Type == ttDaily && IntervalMinutes > 0 && IntervalMinutes < span;
    QDate day = after.date().addDays(repeats ? -1 : 0);
    // Five years cover every month and weekday pattern, and leap days.
    for (int i = 0; i < 5 * 366 + 31; ++i, day = day.addDays(1)) {
        if (EndDate.isValid() && day > EndDate)
            break;
        if (!RunsOn(day))
            continue;
        const QDateTime first(day, start);
        for (int k = 0; k < (repeats ? span : 1); k += (repeats ? IntervalMinutes : 1)) {
            const QDateTime at = first.addSecs(qint64(k) * 60);
            if (EndDate.isValid() && at.date() > EndDate)
                return {};
            if (at > after)
                return at;
        }
    }
    return {};
}

QString TaskTrigger::Text() const {
    if (Type == ttAtStartup)
        return QStringLiteral("At system startup");
    const QString at = QStringLiteral("At ") + StartTime.toString(QStringLiteral("HH:mm"));
    const int months = Months & 0xFFF;
    const QString ofMonths =
        months == 0xFFF ? QStringLiteral(" of every month") : QStringLiteral(" of ") + bitList(months, 12, 1, kMonthNames);
    QString text;
    switch (Type) {
    case ttOnce:
        return at + QStringLiteral(" on ") + BeginDate.toString(Qt::ISODate);
    case ttDaily:
        text = at + (DaysInterval <= 1 ? QStringLiteral(" every day") : QStringLiteral(" every %1 days").arg(DaysInterval));
        break;
    case ttWeekly:
        text = at + QStringLiteral(" every ") + bitList(WeekDays & 0x7F, 7, 0, kDayNames) +
               (WeeksInterval <= 1 ? QStringLiteral(" of every week") : QStringLiteral(" of every %1 weeks").arg(WeeksInterval));
        break;
    case ttMonthlyDate:
        text = at + QStringLiteral(" on day ") + bitList(MonthDays, 31, 1).replace(u',', QStringLiteral(", ")) + ofMonths;
        break;
    case ttMonthlyDow:
        text = at + QStringLiteral(" on the ") + QString::fromLatin1(kWeekNames[qBound(1, WhichWeek, 5) - 1]) + u' ' +
               bitList(WeekDays & 0x7F, 7, 0, kDayNames) + ofMonths;
        break;
    }
    if (BeginDate.isValid())
        text += QStringLiteral(", starting ") + BeginDate.toString(Qt::ISODate);
    if (EndDate.isValid())
        text += QStringLiteral(", ending ") + EndDate.toString(Qt::ISODate);
    return text;
}

QString ScheduledTask::TriggerText() const {
    QStringList texts;
    for (const TaskTrigger& t : Triggers)
        texts << t.Text();
    return texts.join(QStringLiteral("; "));
}

QStringList SplitParameters(const QString& parameters) {
    QStringList args;
    QString current;
    bool inQuotes = false, any = false;
    for (QChar c : parameters) {
        if (c == u'"') {
            inQuotes = !inQuotes;
            any = true;
        } else if ((c == u' ' || c == u'\t') && !inQuotes) {
            if (any)
                args << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        args << current;
    return args;
}

QString ShellQuoted(const QString& text) {
    QString out = text;
    out.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + out + u'\'';
}

// ---- the crontab text ----

Crontab::Crontab(const QByteArray& text) {
    if (text.isEmpty())
        return;
    QList<QByteArray> lines = text.split('\n');
    if (text.endsWith('\n'))
        lines.removeLast();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.startsWith(kMarker)) {
            const QString rest = QString::fromUtf8(line.mid(kMarker.size()));
            const qsizetype tab = rest.indexOf(u'\t');
            ScheduledTask task;
            task.Name = rest.left(tab);
            if (tab > 0 && parseDefinition(rest.mid(tab + 1), task) &&
                i + qsizetype(task.Triggers.size()) < lines.size()) {
                QByteArray raw = line;
                bool whole = true;
                for (size_t k = 1; k <= task.Triggers.size(); ++k) {
                    const QByteArray& next = lines[i + qsizetype(k)];
                    whole = whole && !next.startsWith(kMarker) && !next.trimmed().isEmpty();
                    raw += '\n' + next;
                }
                if (whole) {
                    items_.push_back({raw, int(tasks_.size())});
                    tasks_.push_back(task);
                    i += qsizetype(task.Triggers.size());
                    continue;
                }
            }
        }
        items_.push_back({line, -1});
    }
}

const ScheduledTask* Crontab::Find(const QString& name) const {
    for (const ScheduledTask& t : tasks_)
        if (t.Name == name)
            return &t;
    return nullptr;
}

void Crontab::Put(const ScheduledTask& task, const QStringList& cronLines) {
    for (Item& item : items_) {
        if (item.task >= 0 && tasks_[size_t(item.task)].Name == task.Name) {
            tasks_[size_t(item.task)] = task;
            item.raw = Block(task, cronLines);
            return;
        }
    }
    items_.push_back({Block(task, cronLines), int(tasks_.size())});
    tasks_.push_back(task);
}

bool Crontab::Remove(const QString& name) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->task >= 0 && tasks_[size_t(it->task)].Name == name) {
            const int index = it->task;
            items_.erase(it);
            tasks_.erase(tasks_.begin() + index);
            for (Item& item : items_)
                if (item.task > index)
                    --item.task;
            return true;
        }
    }
    return false;
}

QByteArray Crontab::Text() const {
    QByteArray out;
    for (const Item& item : items_)
        out += item.raw + '\n';
    return out;
}

QByteArray Crontab::Block(const ScheduledTask& task, const QStringList& cronLines) {
    QByteArray out = kMarker + task.Name.toUtf8() + '\t' + definition(task).toUtf8();
    for (const QString& line : cronLines)
        out += '\n' + line.toUtf8();
    return out;
}

QStringList Crontab::CronLines(const ScheduledTask& task, const QString& stampFile, const QDate& today) {
    const QString cmd = command(task, stampFile, true);
    QStringList lines;
    for (const TaskTrigger& t : task.Triggers)
        lines << cronLine(t, cmd, today);
    return lines;
}

QString Crontab::ShellCommand(const ScheduledTask& task, const QString& stampFile) {
    return command(task, stampFile, false);
}

// ---- the scheduler ----

namespace {

struct ProcessResult {
    bool started = false;
    int exitCode = -1;
    QByteArray out, err;
};

ProcessResult runCrontab(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral("crontab"), args);
    ProcessResult r;
    if (!p.waitForStarted(10000))
        return r;
    r.started = true;
    if (!input.isNull())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString reason(const ProcessResult& r) {
    if (!r.started)
        return QStringLiteral("the program \"crontab\" could not be started (is cron installed?)");
    const QString err = QString::fromLocal8Bit(r.err).trimmed();
    return err.isEmpty() ? QStringLiteral("\"crontab\" ended with status %1").arg(r.exitCode) : err;
}

QString stateRoot() {
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!state.isEmpty() && QDir::isAbsolutePath(state))
        return state;
    return QDir::homePath() + QStringLiteral("/.local/state");
}

} // namespace

CronScheduler::CronScheduler() = default;

void CronScheduler::Refresh() {
    const ProcessResult r = runCrontab({QStringLiteral("-l")});
    if (r.started && r.exitCode == 0) {
        crontab_ = Crontab(r.out);
        return;
    }
    // No crontab yet is an empty one.
    if (r.started && r.exitCode == 1 && r.err.contains("no crontab for")) {
        crontab_ = Crontab();
        return;
    }
    throw Error(QStringLiteral("The scheduled tasks could not be read: ") + reason(r));
}

void CronScheduler::write(const Crontab& crontab) {
    const ProcessResult r = runCrontab({QStringLiteral("-")}, crontab.Text());
    if (!r.started || r.exitCode != 0)
        throw Error(QStringLiteral("The scheduled tasks could not be saved: ") + reason(r));
    crontab_ = crontab;
}

void CronScheduler::Save(const ScheduledTask& task) {
    const QString problem = CheckTask(task);
    if (!problem.isEmpty())
        throw Error(problem);
    const QString stamp = StampFile(task.Name);
    QDir().mkpath(QFileInfo(stamp).absolutePath());
    Crontab next = crontab_;
    next.Put(task, Crontab::CronLines(task, stamp, Now().date()));
    write(next);
}

void CronScheduler::Delete(const QString& name) {
    Crontab next = crontab_;
    if (!next.Remove(name))
        return;
    write(next);
    QFile::remove(StampFile(name));
}

bool CronScheduler::RunNow(const QString& name) {
    const ScheduledTask* task = Find(name);
    if (!task)
        return false;
    const QString stamp = StampFile(name);
    QDir().mkpath(QFileInfo(stamp).absolutePath());
    return QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), Crontab::ShellCommand(*task, stamp)});
}

QDateTime CronScheduler::LastRunTime(const ScheduledTask& task) const {
    const QFileInfo stamp(StampFile(task.Name));
    return stamp.exists() ? stamp.lastModified() : QDateTime();
}

QDateTime CronScheduler::NextRunTime(const ScheduledTask& task) const {
    const QDateTime now = Now();
    QDateTime next;
    for (const TaskTrigger& t : task.Triggers) {
        const QDateTime at = t.NextRunAfter(now);
        if (at.isValid() && (!next.isValid() || at < next))
            next = at;
    }
    return next;
}

int CronScheduler::Status(const ScheduledTask& task) const {
    bool atStartup = false;
    for (const TaskTrigger& t : task.Triggers)
        atStartup = atStartup || t.Type == ttAtStartup;
    if (!atStartup && !NextRunTime(task).isValid())
        return tsNoMoreRuns;
    return LastRunTime(task).isValid() ? tsReady : tsHasNotRun;
}

QString CronScheduler::StampFile(const QString& taskName) {
    const QByteArray id = QCryptographicHash::hash(taskName.toUtf8(), QCryptographicHash::Sha1).toHex();
    return stateRoot() + QStringLiteral("/Lorvane/tasks/") + QString::fromLatin1(id) + QStringLiteral(".last");
}

QString CronScheduler::CheckTask(const ScheduledTask& task) {
    if (task.Name.trimmed().isEmpty())
        return QStringLiteral("Please enter a name for the task.");
    for (const QString* text : {&task.Name, &task.ApplicationName, &task.Parameters, &task.WorkingDirectory,
                                &task.Creator, &task.AccountName, &task.Comment})
        if (text != &task.Comment && hasControl(*text))
            return QStringLiteral("The task's texts cannot hold line breaks or other control characters.");
    if (task.ApplicationName.isEmpty())
        return QStringLiteral("Please enter the application the task runs.");
    if (task.Triggers.empty())
        return QStringLiteral("The task has no schedule.");
    for (const TaskTrigger& t : task.Triggers) {
        if (t.Type != ttAtStartup && !t.StartTime.isValid())
            return QStringLiteral("The task has no start time.");
        if ((t.Type == ttOnce || t.DaysInterval > 1 || t.WeeksInterval > 1) && !t.BeginDate.isValid())
            return QStringLiteral("The task has no start date.");
        if ((t.Type == ttWeekly || t.Type == ttMonthlyDow) && (t.WeekDays & 0x7F) == 0)
            return QStringLiteral("Please choose at least one day of the week.");
        if ((t.Type == ttMonthlyDate || t.Type == ttMonthlyDow) && (t.Months & 0xFFF) == 0)
            return QStringLiteral("Please choose at least one month.");
        if (t.Type == ttMonthlyDate && t.MonthDays == 0)
            return QStringLiteral("Please choose a day of the month.");
    }
    return CheckAccount(task.AccountName);
}

QString CronScheduler::CheckAccount(const QString& accountName) {
    const QString user = CurrentUserName();
    if (accountName.trimmed().isEmpty() || accountName.trimmed() == user)
        return {};
    return QStringLiteral("A task runs from your own crontab, as ") + user + QStringLiteral(". It cannot run as ") +
           accountName.trimmed() + QStringLiteral(": enter ") + user + QStringLiteral(" as the user name.");
}

QString CronScheduler::CurrentUserName() {
    if (const passwd* pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

bool CronScheduler::IsAdministrator() { return ::geteuid() == 0; }

QString CronScheduler::TargetComputer() { return QSysInfo::machineHostName(); }

} // namespace lorvane
