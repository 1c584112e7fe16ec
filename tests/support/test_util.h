#pragma once

// Small helpers every kind of test uses: writing fixture files, a file's permission bits, the
// message of an error.

#include "platform/error.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>
#include <functional>
#include <sys/stat.h>

namespace lorvane::test {

// Writes path with exactly these bytes (replacing it) and returns the path; a test cannot go on
// without its fixture, so a failure ends the process.
inline QString WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Writes dir/name and returns its path.
inline QString WriteTestFile(const QString& dir, const QString& name, const QByteArray& bytes) {
    return WriteBytes(dir + u'/' + name, bytes);
}

// The permission bits of path (0 when it does not exist).
inline mode_t FileMode(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Every file below dir (hidden ones included), sorted: compare two of these lists to see that
// nothing was written.
inline QStringList FilesUnder(const QString& dir) {
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// The message of the Error f raises, or "<no error>".
inline QString ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Polls until done() holds or boundMs pass (events are processed meanwhile); true when it held.
// The bound is generous and never a measure of speed: it only keeps a broken case from hanging.
inline bool WaitUntil(const std::function<bool()>& done, int boundMs = 120000) {
    QDeadlineTimer deadline(boundMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace lorvane::test
