#pragma once

#include "source/data_reader.h"

#include <QString>
#include <QStringList>

namespace lorvane {

// The file layer shared by readers of file formats: the source file, the optional "FileName"
// column, the bad-file name and the file facts written to the debug log once per path.
class FileReader : public DataReader {
public:
    FileReader() = default;

    // Whether LogFileInfo adds the content preview, and whether it counts and logs the lines (a
    // read of the whole file of its own, so a run that reads the file once says no).
    virtual bool LogContentPreview() const { return true; }
    virtual bool NeedLineCount() const { return true; }
    // The format reader's own cell value.
    virtual QString RawValue(int index) const = 0;
    // RawValue as UTF-8 without a copy (see FilteredValueUtf8); false when there is none.
    virtual bool RawValueUtf8(int index, Utf8Text* out) const {
        (void)index;
        (void)out;
        return false;
    }

    // Raises "Can not find file: " (missing, or not a regular file) and "The file is empty: ".
    virtual void SetFileName(const QString& path);
    // Called by the format reader's Open: path, size, lines and preview, the first time a path
    // is opened since the debug log was last cleared. Lines are counted only then (LineCount).
    void LogFileInfo();

    int ColumnCount() const override;
    QString ColumnName(int index) const override;
    QString Value(int index) const override;
    bool FilteredValueUtf8(int index, Utf8Text* out) const override;
    QString SourceDescription() const override { return QStringLiteral("From File: ") + FileName; }
    // The file without its extension + "_bad" + ".csv" for ".txt", ".xls", ".xlsx", else ".txt".
    QString BadFileName() const override;

    bool AddFileNameColumn = false;
    bool FileNameWithoutExt = false;
    qint64 LineCount = 0; // set by LogFileInfo when it counts
    QString FileName;
    QStringList ColumnNames; // filled by the format reader
};

// The path without the extension of its file name (the text from the name's last ".").
QString PathWithoutExtension(const QString& path);
// The extension of the file name with its dot, or empty.
QString FileExtension(const QString& path);

// "1023 Bytes", "1.500 KB", "3.000 MB", "   1.000 GB" (three decimals, the locale's separator).
QString FileSizeText(qint64 bytes);

// The text shown for a source file before it is parsed: for a file of at most 2 lines and at least
// 100001 bytes its first 100000 characters; for more than 100 lines the first 80 and the last 20;
// otherwise the first 100 lines.
QString FileContentPreview(const QString& fileName, qint64 lineCount, qint64 fileSize);
// From this many lines on the preview shows the first and the last lines.
constexpr qint64 kPreviewManyLines = 101;

// Process-wide line counts by path, counted again when the file's size or modification time changed.
class FileLineCountCache {
public:
    static qint64 LineCount(const QString& fileName);
    static void Clear();
    // Number of times a file was counted (for tests).
    static int CountRuns();
};

} // namespace lorvane
