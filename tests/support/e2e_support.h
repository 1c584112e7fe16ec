#pragma once

// What the end-to-end tests share: the built program run as users run it, with the test
// database, its logon parameters and small files written into a test folder.

#include "platform/file_util.h"
#include "support/pg_test_support.h"
#include "support/test_env.h"
#include "support/test_util.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>
#include <functional>
#include <memory>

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

// A session that loads the records of one XML file into schema.table, with the keys the
// wizard saves for it; extra holds further keys, each line ended.
struct LoadSession {
    QString source{};
    QString dataItem{}; // the record path, "<rows>|<r>"
    QString schema{};
    QString table{};
    int loadType = 0;
    QString updateKey{}; // left out when empty
    QString destFields{};
    int errorsToAllow = 0; // left out when negative
    QByteArray extra{};

    QByteArray Text() const {
        QByteArray t = "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceFile=" + source.toUtf8() +
                       "\nDataItem=" + dataItem.toUtf8() + "\nSublevel=1\nDestSchema=" + schema.toUtf8() +
                       "\nDestTable=" + table.toUtf8() + "\nLoadType=" + QByteArray::number(loadType) + "\n";
        if (!updateKey.isEmpty())
            t += "UpdateKey=" + updateKey.toUtf8() + "\n";
        t += "DestFields=" + destFields.toUtf8() + "\n";
        if (errorsToAllow >= 0)
            t += "ErrorsToAllow=" + QByteArray::number(errorsToAllow) + "\n";
        return t + extra;
    }
    // Written as dir/fileName; returns its path.
    QString Write(const QString& dir, const QString& fileName) const { return WriteTestFile(dir, fileName, Text()); }
};

// The ids that the record lines of a bad file stand for (the first number of each whole line
// after the header; a line cut off by a full disk does not count).
inline QSet<int> BadFileIds(const QString& file) {
    QSet<int> ids;
    if (!QFile::exists(file))
        return ids;
    static const QRegularExpression firstNumber(QStringLiteral("(\\d+)"));
    QString text = QString::fromUtf8(ReadWholeFile(file));
    text.truncate(text.lastIndexOf(QStringLiteral("\r\n")) + 1);
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& line : lines.mid(1)) {
        const auto m = firstNumber.match(line);
        if (m.hasMatch())
            ids.insert(m.captured(1).toInt());
    }
    return ids;
}

// A small file system of its own (tmpfs, needs root) at path, unmounted when this goes; lets a
// test fill a disk without filling the machine's.
class SmallDisk {
public:
    // Null when it cannot be mounted here.
    static std::unique_ptr<SmallDisk> Mount(const QString& path, const QString& size) {
        QDir().mkpath(path);
        QProcess m;
        m.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=") + size, QStringLiteral("tmpfs"), path});
        if (!m.waitForFinished() || m.exitStatus() != QProcess::NormalExit || m.exitCode() != 0)
            return nullptr;
        return std::unique_ptr<SmallDisk>(new SmallDisk(path));
    }
    ~SmallDisk() { QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), path_}); }
    const QString& Path() const { return path_; }
    // Takes what is left of the file system.
    void Fill() const {
        QFile filler(path_ + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }

private:
    explicit SmallDisk(QString path) : path_(std::move(path)) {}
    QString path_;
};

} // namespace lorvane::test
