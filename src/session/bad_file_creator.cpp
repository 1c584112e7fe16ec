#include "session/bad_file_creator.h"

#include "app/log.h"
#include "platform/app_folders.h"
#include "platform/error.h"
#include "platform/file_util.h"
#include "platform/utf8.h"
#include "source/bad_file_name.h"
#include "source/data_reader.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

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

QByteArray BadFileCreator::CsvBytes(const QStringList& values) {
    QByteArray out;
    AppendCsvBytes(out, values);
    return out;
}

namespace {

// One value of a CSV line written at o (room for 3 bytes a UTF-16 unit reserved); returns the end.
char* appendCsvText(QByteArray& out, char* o, qsizetype room, QStringView v) {
    *o++ = '"';
    const char16_t* p = reinterpret_cast<const char16_t*>(v.utf16());
    const qsizetype n = v.size();
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            if (c == u'"') {
                *o++ = '"';
                *o++ = '"';
            } else if (c == u'\r') {
                *o++ = ' ';
            } else if (c != u'\n') {
                *o++ = char(c);
            }
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(p[i + 1]) - 0xDC00);
            *o++ = char(0xF0 | (u >> 18));
            *o++ = char(0x80 | ((u >> 12) & 0x3F));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
            ++i;
        } else {
            break; // a lone surrogate: written as QString's own conversion writes it
        }
    }
    if (i < n) {
        const qsizetype at = o - out.data();
        QString rest = v.mid(i).toString();
        rest.replace(u'"', QStringLiteral("\"\""));
        rest.replace(u'\r', u' ');
        rest.remove(u'\n');
        const QByteArray bytes = rest.toUtf8();
        out.resize(at + bytes.size() + room);
        o = out.data() + at;
        std::memcpy(o, bytes.constData(), size_t(bytes.size()));
        o += bytes.size();
    }
    *o++ = '"';
    return o;
}

template <class Values, class Size, class Put>
void appendCsvLine(QByteArray& out, const Values& values, Size size, Put put) {
    // Every record of a run passes here: the values are written straight into the buffer.
    qsizetype need = 2;
    for (const auto& v : values)
        need += size(v) + 3;
    const qsizetype start = out.size();
    if (out.capacity() < start + need)
        out.reserve(std::max(start + need, out.capacity() * 2));
    out.resize(start + need);
    char* o = out.data() + start;
    bool first = true;
    for (const auto& v : values) {
        if (!first)
            *o++ = ',';
        first = false;
        o = put(o, v, need - (o - (out.data() + start)));
    }
    *o++ = '\r';
    *o++ = '\n';
    out.truncate(o - out.data());
}

} // namespace

void BadFileCreator::AppendCsvBytes(QByteArray& out, const QStringList& values) {
    appendCsvLine(
        out, values, [](const QString& v) { return 3 * v.size(); },
        [&out](char* o, const QString& v, qsizetype room) { return appendCsvText(out, o, room, v); });
}

void BadFileCreator::AppendCsvBytes(QByteArray& out, const std::vector<CsvValue>& values) {
    appendCsvLine(
        out, values, [](const CsvValue& v) { return v.inUtf8 ? 2 * v.utf8.bytes.size() : 3 * v.text.size(); },
        [&out](char* o, const CsvValue& v, qsizetype room) {
            if (!v.inUtf8)
                return appendCsvText(out, o, room, v.text);
            *o++ = '"';
            o = WriteCsvInside(o, v.utf8);
            *o++ = '"';
            return o;
        });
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
        // Unbuffered: every record goes to the disk at once, and the disk's refusal is known exactly.
        if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw Error(file_->errorString());
        writeBytes(QByteArrayLiteral("\xEF\xBB\xBF"));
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
    QString reason;
    if (writeRaw(bytes.constData(), bytes.size(), &reason) != bytes.size())
        throw Error(reason);
}

void BadFileCreator::lose(int records, const QString& reason) {
    LostRecords += records;
    if (LostReason.isEmpty())
        LostReason = reason.isEmpty() ? QStringLiteral("the file could not be created") : reason;
}

void BadFileCreator::WriteCurrentRecord() {
    if (!reader_)
        return;
    QStringList values;
    for (int i = 0; i < reader_->ColumnCount(); ++i)
        values << reader_->Value(i);
    // On disk at once: a full disk shows now, and a killed run keeps every rejected record.
    WriteLines({CsvBytes(values)});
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
        HasBadRecords = true;
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        Log::Global().Debug(QStringLiteral("Write bad file error: ") + message);
        lose(records, message);
    }
}

qint64 BadFileCreator::writeRaw(const char* data, qint64 size, QString* reason) {
    const int fd = file_->handle();
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *reason = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
            break;
        }
        done += n;
    }
    return done;
}

void BadFileCreator::WriteLines(const QList<QByteArray>& lines) {
    if (lines.isEmpty())
        return;
    if (LostRecords > 0 || !open()) {
        lose(int(lines.size()), QString());
        return;
    }
    QString reason;
    const qint64 start = ::lseek(file_->handle(), 0, SEEK_CUR);
    QByteArray bytes;
    for (const QByteArray& line : lines)
        bytes.append(line);
    const qint64 written = writeRaw(bytes.constData(), bytes.size(), &reason);
    if (written == bytes.size()) {
        HasBadRecords = true;
        return;
    }
    // The records that reached the disk whole stay; a cut one is taken off again.
    qint64 whole = 0;
    int kept = 0;
    for (const QByteArray& line : lines) {
        if (whole + line.size() > written)
            break;
        whole += line.size();
        ++kept;
    }
    if (whole < written && ::ftruncate(file_->handle(), start + whole) == 0)
        ::lseek(file_->handle(), start + whole, SEEK_SET);
    HasBadRecords = HasBadRecords || kept > 0;
    Log::Global().Debug(QStringLiteral("Write bad file error: ") + reason);
    lose(int(lines.size()) - kept, reason);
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
