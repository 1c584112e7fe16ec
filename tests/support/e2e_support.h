#pragma once

// What the end-to-end tests share: the built program run as users run it, with the test
// database, its logon parameters and small files written into a test folder.

#include "platform/file_util.h"
#include "support/pg_test_support.h"
#include "support/test_env.h"
#include "support/test_util.h"

#include <QFile>
#include <QProcess>

namespace lorvane::test {

// Runs the program with args and, when logFile is given, "logfile=" + logFile (removed first;
// its text goes to *log). Returns the exit status: -1 when it did not end in time, -2 when it
// crashed.
inline int RunLorvane(const QStringList& args, const QString& logFile = {}, QString* log = nullptr) {
    QStringList all = args;
    if (!logFile.isEmpty()) {
        QFile::remove(logFile);
        all << QStringLiteral("logfile=") + logFile;
    }
    QProcess p;
    p.start(LorvaneBinary(), all);
    const bool finished = p.waitForFinished(120000);
    if (log)
        *log = QFile::exists(logFile) ? QString::fromUtf8(ReadWholeFile(logFile)) : QString();
    if (!finished) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

} // namespace lorvane::test
