#pragma once

// Puts the stand-in crontab (tests/data/cron/crontab, a script over one file) first on PATH for the
// whole test process, so the scheduler reads and writes that file instead of a real crontab.

#include "support/test_env.h"

#include <QDir>
#include <QFile>

namespace lorvane::test {

class CrontabStandIn {
public:
    // Returns the file that holds the table.
    QString Install() {
        dir_ = Env().MakeDir(QStringLiteral("crontab-standin"));
        const QString bin = dir_ + QStringLiteral("/bin");
        QDir().mkpath(bin);
        QFile::link(DataDir() + QStringLiteral("/cron/crontab"), bin + QStringLiteral("/crontab"));
        qputenv("PATH", (bin + u':' + qEnvironmentVariable("PATH")).toUtf8());
        file_ = dir_ + QStringLiteral("/table");
        qputenv("LORVANE_CRONTAB_FILE", file_.toUtf8());
        return file_;
    }
    const QString& File() const { return file_; }
    // Every following write is refused (as crontab refuses a bad table) until set back.
    static void FailWrites(bool on) {
        if (on)
            qputenv("LORVANE_CRONTAB_FAIL", "1");
        else
            qunsetenv("LORVANE_CRONTAB_FAIL");
    }

private:
    QString dir_, file_;
};

} // namespace lorvane::test
