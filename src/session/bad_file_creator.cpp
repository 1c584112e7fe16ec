#include "session/bad_file_creator.h"

#include "app/log.h"
#include "platform/app_folders.h"
#include "platform/error.h"
#include "platform/file_util.h"
#include "source/bad_file_name.h"
#include "source/data_reader.h"

#include <QDir>
#include <QFileInfo>

namespace lorvane {

QString BadFileCreator::CsvLine(const QStringList& values) {
    QStringList quoted;
    quoted.reserve(values.size());
    for (QString v : values) {
        v.replace(u'"', QStringLiteral("\"\""));
        v.replace(u'\r', u' ');
        v.remove(u'\n');
        quoted << u'"' + v + u'"';
    }
    return quoted.join(u',');
}

void BadFileCreator::Bind(DataReader* reader, const QString& sourceFile) {
    if (file_)
        file_->close();
    file_.reset();
    IsOpen = false;
    reader_ = reader;
    const QString named = reader ? reader->BadFileName() : QString();
    FileName = named.isEmpty() ? BadFileNameFor(sourceFile) : named;
    fieldNames_.clear();
    header_ = reader && reader->ColumnCount() > 0;
    if (reader)
        for (int i = 0; i < reader->ColumnCount(); ++i)
            fieldNames_ << reader->ColumnName(i);
}

bool BadFileCreator::open() {
    if (IsOpen)
        return true;
    try {
        if (!CheckCanCreateFile(FileName)) {
            const QString dir = DocumentsDir() + QStringLiteral("/Lorvane");
            QDir().mkpath(dir);
            FileName = dir + u'/' + QFileInfo(FileName).fileName();
        } else if (QFileInfo(FileName).size() == 0) {
            QFile::remove(FileName); // only the probe made it
        }
        if (QFileInfo::exists(FileName)) {
            const QString bak = FileName + QStringLiteral(".bak");
            QFile::remove(bak);
            QFile::rename(FileName, bak);
        }
        file_ = std::make_unique<QFile>(FileName);
        if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Error(file_->errorString());
        file_->write("\xEF\xBB\xBF");
        IsOpen = true;
        if (header_)
            write(CsvLine(fieldNames_));
        return true;
    } catch (const std::exception& e) {
        Log::Global().Debug(QStringLiteral("Create bad file error: ") + QString::fromUtf8(e.what()));
        if (LostReason.isEmpty())
            LostReason = QString::fromUtf8(e.what());
        file_.reset();
        IsOpen = false;
        return false;
    }
}

void BadFileCreator::write(const QString& line) { writeBytes((line + QStringLiteral("\r\n")).toUtf8()); }

void BadFileCreator::writeBytes(const QByteArray& bytes) {
    if (file_->write(bytes) != bytes.size())
        throw Error(file_->errorString());
}

void BadFileCreator::lose(int records, const QString& reason) {
    LostRecords += records;
    if (LostReason.isEmpty())
        LostReason = reason.isEmpty() ? QStringLiteral("the file could not be created") : reason;
}

void BadFileCreator::WriteCurrentRecord() {
    if (!reader_)
        return;
    if (LostRecords > 0 || !open()) {
        lose(1, QString());
        return;
    }
    try {
        QStringList values;
        for (int i = 0; i < reader_->ColumnCount(); ++i)
            values << reader_->Value(i);
        write(CsvLine(values));
        // On disk at once: a full disk shows now, and a killed run keeps every rejected record.
        if (!file_->flush())
            throw Error(file_->errorString());
        HasBadRecords = true;
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        Log::Global().Debug(QStringLiteral("Write bad file error: ") + message);
        lose(1, message);
    }
}

void BadFileCreator::WriteFailedLines(const QString& text, int records) {
    // The batch's lines join this run's file: the first bad record of a run rotates an older
    // file away, later ones never do.
    if (text.isEmpty())
        return;
    if (records < 0) {
        records = 0;
        for (const QStringView line : QStringView(text).split(u'\n'))
            if (!line.trimmed().isEmpty())
                ++records;
    }
    if (LostRecords > 0 || !open()) {
        lose(records, QString());
        return;
    }
    try {
        QString t = text;
        if (!t.endsWith(u'\n'))
            t += QStringLiteral("\r\n");
        writeBytes(t.toUtf8());
        if (!file_->flush())
            throw Error(file_->errorString());
        HasBadRecords = true;
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        Log::Global().Debug(QStringLiteral("Write bad file error: ") + message);
        lose(records, message);
    }
}

void BadFileCreator::Finish() {
    if (file_) {
        file_->close();
        if (file_->error() != QFileDevice::NoError)
            Log::Global().Debug(QStringLiteral("Close bad file error: ") + file_->errorString());
        file_.reset();
    }
    IsOpen = false;
    if (!HasBadRecords && !FileName.isEmpty())
        QFile::remove(FileName);
}

} // namespace lorvane
