#pragma once

#include "platform/utf8.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace lorvane {

class DataReader;

// Records that could not be loaded, beside the source: "<source without extension>_bad.txt"
// (".csv" for ".txt", ".xls", ".xlsx" sources), UTF-8 with a byte-order mark, comma-separated,
// every value in double quotes, a header of the reader's column names.
class BadFileCreator {
public:
    // Binds to an opened reader (not owned); the reader names the bad file, or else the source path.
    void Bind(DataReader* reader, const QString& sourceFile);
    void Start() {
        HasBadRecords = false;
        LostRecords = 0;
        LostReason.clear();
    }
    // Writes the reader's current record and flushes it to disk; failures are logged and
    // counted in LostRecords, never raised.
    void WriteCurrentRecord();
    // Appends a batch's failed-rows text (records: how many records it holds, -1 = one a line)
    // as it stands, and flushes it to disk.
    void WriteFailedLines(const QString& text, int records = -1);
    // Appends whole records, each a CSV line (CsvBytes) ended by CR LF, straight to disk. When the
    // disk refuses them, the lines that did not fit whole are lost (a cut line is taken off again)
    // and counted, with the system's reason.
    void WriteLines(const QList<QByteArray>& lines);

    // The CSV line of the values as UTF-8, ended by CR LF: the form of a record in the bad file.
    static QByteArray CsvBytes(const QStringList& values);
    static void AppendCsvBytes(QByteArray& out, const QStringList& values);
    // A record's value: a text, or the source's UTF-8 bytes.
    struct CsvValue {
        QString text;
        Utf8Text utf8;
        bool inUtf8 = false;
        QString Text() const { return inUtf8 ? utf8.ToString() : text; }
    };
    static void AppendCsvBytes(QByteArray& out, const std::vector<CsvValue>& values);
    // Closes the file; deletes it when this item wrote no bad record.
    void Finish();

    // One CSV line (without line end) of the given values.
    static QString CsvLine(const QStringList& values);

    QString FileName;
    bool IsOpen = false;
    bool HasBadRecords = false;
    // Rejected records of this item that could not be saved (the file could not be created or
    // written), and why. Once a write failed, no later record is tried: they are all lost.
    int LostRecords = 0;
    QString LostReason;

private:
    bool open();
    void write(const QString& line);
    void writeBytes(const QByteArray& bytes);
    // Writes to the file's descriptor; returns the bytes written, and the system's reason when
    // not all were.
    qint64 writeRaw(const char* data, qint64 size, QString* reason);
    void lose(int records, const QString& reason);

    DataReader* reader_ = nullptr;
    QStringList fieldNames_;
    bool header_ = true;
    std::unique_ptr<QFile> file_;
};

} // namespace lorvane
