#pragma once

// Source files read as plain text: line counting, the block-wise line reader, the preview helpers,
// and the file-open error every source reader raises.

#include "platform/error.h"
#include "source/text_encoding.h"

#include <QString>
#include <QStringList>
#include <ctime>

namespace lorvane {

// "Cannot open file "<path>". <reason>"
QString FileOpenErrorMessage(const QString& fileName, const QString& reason);
[[noreturn]] void RaiseFileOpenError(const QString& fileName, int err);
// Raised when a file changed while it was read (Linux has no share modes to prevent it):
// "File "<path>" changed while it was read."
class FileChanged : public Error {
public:
    using Error::Error;
};
[[noreturn]] void RaiseFileChangedError(const QString& fileName);

// Size and modification time of an open file, compared before and after reading it.
struct FileStamp {
    qint64 size = -1;
    timespec mtime{};
    bool isDirectory = false;
    static FileStamp Of(int fd);
    bool operator==(const FileStamp& o) const {
        return size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// After each read of an open file (bytes read so far in all; ended: the read gave none): raises the
// file-changed error as soon as the file is not the one opened, before its bytes are used. Another
// program that cuts, rewrites or appends to it shows in its size or modification time, or in
// bytes that run out before its size or go on past it.
void CheckFileWhileReading(int fd, const FileStamp& opened, uint64_t readSoFar, bool ended, const QString& fileName);

// Counts the lines of a text file from its raw bytes (line feeds, or line-feed units for UTF-16),
// plus one for a last line without a line feed. A file that cannot be opened counts 0.
class TxtFileLineCounter {
public:
    explicit TxtFileLineCounter(QString fileName) : fileName_(std::move(fileName)) {}
    // atMost >= 0: stops reading once more lines than that are found, and gives atMost + 1.
    qint64 CountLines(qint64 atMost = -1) const;

private:
    QString fileName_;
};
qint64 CountLines(const QString& fileName, qint64 atMost = -1);

// Reads a text file line by line, one block (4 MiB) at a time, so that huge files cost one block.
// Lines end at CR LF, LF or CR; a line longer than a block is delivered whole.
class BlockTextReader {
public:
    static constexpr qint64 kBlockSize = 4194304;

    explicit BlockTextReader(qint64 blockSize = kBlockSize);
    ~BlockTextReader();
    BlockTextReader(const BlockTextReader&) = delete;
    BlockTextReader& operator=(const BlockTextReader&) = delete;

    // Opens the file (raising the file-open error), reads its mark and chooses the encoding by it.
    void Open(const QString& fileName);
    // "Auto Detect" or empty: by the byte-order mark ("Ansi" without one).
    void SetEncodingName(const QString& name);
    QString EncodingName() const { return encodingName_; }
    QByteArray Bom() const { return bom_; }
    qint64 FileSize() const { return size_; }
    void Seek(qint64 position);
    bool HasMore() const;
    // The next line, without its line end; empty when none is left.
    QString ReadLine();

private:
    void loadBlock();
    qsizetype lineEnd() const;
    bool lineReady() const;
    QString takeLine();

    qint64 blockSize_;
    QString fileName_;
    int fd_ = -1;
    FileStamp stamp_;
    QByteArray bom_;
    QString encodingName_;
    TextEncoding encoding_ = TextEncoding::Ansi;
    qint64 size_ = 0;
    qint64 readPos_ = 0;
    bool firstBlock_ = true;
    bool pendingCR_ = false;
    QString partial_;
    QString text_;     // the current block; lines are cut from it as they are read
    qsizetype pos_ = 0; // where the next line starts in text_
};

// The first n lines in the file's detected encoding, each right-trimmed and followed by CR LF.
QString FirstLines(const QString& fileName, int n);
// The last 1 MiB of the file as ANSI text up to its first zero byte; with n > 0 and more lines
// than n, only the last n lines, each followed by CR LF.
QString LastLines(const QString& fileName, int n);
// The file's text (UTF-8 or UTF-16 by its mark, else ANSI) with every line followed by CR LF, cut
// to n characters. Reads only as much of the file as it needs.
QString FirstChars(const QString& fileName, int n);

} // namespace lorvane
