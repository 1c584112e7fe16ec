#include "source/file_reader.h"

#include "app/log.h"
#include "platform/error.h"
#include "platform/file_util.h"
#include "platform/locale_settings.h"
#include "source/text_file.h"

#include <QFile>
#include <QHash>
#include <mutex>
#include <sys/stat.h>

namespace lorvane {

namespace {

const QString kFileNameColumn = QStringLiteral("FileName");
const QString kEllipsis = QStringLiteral("\r\n\r\n") + QStringLiteral("...") + QStringLiteral("\r\n\r\n\r\n");

struct FileKey {
    qint64 size = -1;
    qint64 mtimeNs = 0;
    bool operator==(const FileKey&) const = default;
};

FileKey fileKeyOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

struct LineCountEntry {
    FileKey key;
    qint64 lines = 0;
};

struct LineCountState {
    std::mutex mutex; // two runs may open files at once
    QHash<QString, LineCountEntry> entries; // paths compare exactly: Linux names are case-sensitive
    int runs = 0;
};

LineCountState& lineCounts() {
    static LineCountState state;
    return state;
}

QString fileNameOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

QString fixedText(double v, int width) {
    QString s = QString::number(v, 'f', 3);
    const QChar sep = LocaleSettings::Current().decimalSeparator;
    if (sep != u'.')
        s.replace(u'.', sep);
    return s.rightJustified(width, u' ');
}

} // namespace

QString PathWithoutExtension(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > slash ? path.left(dot) : path;
}

QString FileExtension(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > slash ? path.mid(dot) : QString();
}

QString FileSizeText(qint64 bytes) {
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = kKiB * 1024;
    constexpr qint64 kGiB = kMiB * 1024;
    if (bytes < kKiB)
        return QString::number(bytes) + QStringLiteral(" Bytes");
    if (bytes < kMiB)
        return fixedText(double(bytes) / kKiB, 3) + QStringLiteral(" KB");
    if (bytes < kGiB)
        return fixedText(double(bytes) / kMiB, 3) + QStringLiteral(" MB");
    return fixedText(double(bytes) / kGiB, 8) + QStringLiteral(" GB");
}

QString FileContentPreview(const QString& fileName, qint64 lineCount, qint64 fileSize) {
    if (lineCount <= 2 && fileSize >= 100001)
        return FirstChars(fileName, 100000) + kEllipsis;
    if (lineCount >= kPreviewManyLines)
        return FirstLines(fileName, 80) + kEllipsis + LastLines(fileName, 20);
    return FirstLines(fileName, 100);
}

qint64 FileLineCountCache::LineCount(const QString& fileName) {
    LineCountState& state = lineCounts();
    const FileKey key = fileKeyOf(fileName);
    {
        const std::lock_guard lock(state.mutex);
        auto it = state.entries.find(fileName);
        if (it != state.entries.end() && it->key == key)
            return it->lines;
        ++state.runs;
    }
    const qint64 lines = CountLines(fileName);
    const std::lock_guard lock(state.mutex);
    state.entries.insert(fileName, {key, lines});
    return lines;
}

void FileLineCountCache::Clear() {
    LineCountState& state = lineCounts();
    const std::lock_guard lock(state.mutex);
    state.entries.clear();
}

int FileLineCountCache::CountRuns() {
    LineCountState& state = lineCounts();
    const std::lock_guard lock(state.mutex);
    return state.runs;
}

// ---- FileReader

void FileReader::SetFileName(const QString& path) {
    if (!IsRegularFile(path))
        throw Error(QStringLiteral("Can not find file: ") + path);
    if (QFile(path).size() == 0)
        throw Error(QStringLiteral("The file is empty: ") + path);
    FileName = path;
    LineCount = 0;
}

void FileReader::LogFileInfo() {
    if (DebugHelper::IsLoggedKey(FileName))
        return;
    Logger& log = Log::Global();
    const qint64 size = QFile(FileName).size();
    log.Debug(FileName);
    log.Debug(FileSizeText(size));
    if (NeedLineCount()) {
        LineCount = FileLineCountCache::LineCount(FileName);
        log.Debug(QString::number(LineCount) + QStringLiteral(" lines"));
    }
    if (LogContentPreview()) {
        // The preview's form depends only on whether the file has up to 2, or more than 100 lines.
        const qint64 lines = NeedLineCount() ? LineCount : CountLines(FileName, kPreviewManyLines);
        log.Debug(FileContentPreview(FileName, lines, size));
    }
    DebugHelper::AddLoggedKey(FileName);
}

int FileReader::ColumnCount() const { return int(ColumnNames.size()) + (AddFileNameColumn ? 1 : 0); }

QString FileReader::ColumnName(int index) const {
    if (AddFileNameColumn && index == ColumnNames.size())
        return kFileNameColumn;
    return ColumnNames.value(index);
}

QString FileReader::Value(int index) const {
    if (AddFileNameColumn && index == ColumnNames.size()) {
        const QString name = fileNameOf(FileName);
        return FileNameWithoutExt ? PathWithoutExtension(name) : name;
    }
    return RawValue(index);
}

bool FileReader::FilteredValueUtf8(int index, Utf8Text* out) const {
    if (AddFileNameColumn && index == ColumnNames.size())
        return false;
    return RawValueUtf8(index, out);
}

QString FileReader::BadFileName() const {
    const QString ext = FileExtension(FileName);
    const bool tabular = ext == QStringLiteral(".txt") || ext == QStringLiteral(".xls") || ext == QStringLiteral(".xlsx");
    return PathWithoutExtension(FileName) + QStringLiteral("_bad") + (tabular ? QStringLiteral(".csv") : QStringLiteral(".txt"));
}

} // namespace lorvane
