#include "source/text_file.h"

#include "app/log.h"
#include "platform/code_pages.h"
#include "platform/error.h"
#include "platform/strings.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lorvane {

namespace {

constexpr qint64 kCountChunk = 1 << 20; // even, so line-feed units never straddle two chunks
constexpr qint64 kLastLinesBytes = 1048576;
constexpr qint64 kFirstCharsChunk = 65536;

// Bytes equal to LF, eight at a time: a byte of x is zero exactly where the input held LF, and
// (x & 0x7F..) + 0x7F.. sets the high bit of every byte that is not zero, without carries; the
// multiplication adds the resulting 0/1 bytes up in the top byte.
qint64 countLineFeeds(const char* p, qint64 n) {
    constexpr quint64 kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr quint64 kLf = 0x0A0A0A0A0A0A0A0AULL;
    qint64 lines = 0;
    qint64 k = 0;
    for (; k + 8 <= n; k += 8) {
        quint64 w;
        std::memcpy(&w, p + k, 8);
        const quint64 x = w ^ kLf;
        const quint64 zeros = (~(((x & kLow7) + kLow7) | x) & ~kLow7) >> 7;
        lines += qint64((zeros * 0x0101010101010101ULL) >> 56);
    }
    for (; k < n; ++k)
        lines += p[k] == '\n';
    return lines;
}

int openRead(const QString& fileName) {
    return ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
}

struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads up to n bytes at offset; raises the file-open error on failure.
QByteArray readAt(int fd, qint64 offset, qint64 n, const QString& fileName) {
    QByteArray out(n, Qt::Uninitialized);
    qint64 got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, out.data() + got, size_t(n - got), off_t(offset + got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            RaiseFileOpenError(fileName, errno);
        }
        if (r == 0)
            break;
        got += r;
    }
    out.resize(got);
    return out;
}

int openOrRaise(const QString& fileName) {
    const int fd = openRead(fileName);
    if (fd < 0)
        RaiseFileOpenError(fileName, errno);
    return fd;
}

// Lines as a string list holds them: split at CR LF, LF or CR; a final line end adds no empty line.
QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

const QString kAnsiBom = QStringLiteral("\u00EF\u00BB\u00BF");

} // namespace

QString FileOpenErrorMessage(const QString& fileName, const QString& reason) {
    return QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, reason);
}

void RaiseFileOpenError(const QString& fileName, int err) {
    throw Error(FileOpenErrorMessage(fileName, QString::fromLocal8Bit(std::strerror(err))));
}

void RaiseFileChangedError(const QString& fileName) {
    throw FileChanged(QStringLiteral("File \"%1\" changed while it was read.").arg(fileName));
}

void CheckFileWhileReading(int fd, const FileStamp& opened, uint64_t readSoFar, bool ended, const QString& fileName) {
    const uint64_t size = uint64_t(std::max<qint64>(opened.size, 0));
    if (readSoFar > size || (ended && readSoFar != size) || FileStamp::Of(fd) != opened)
        RaiseFileChangedError(fileName);
}

FileStamp FileStamp::Of(int fd) {
    FileStamp s;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        s.size = qint64(st.st_size);
        s.mtime = st.st_mtim;
        s.isDirectory = S_ISDIR(st.st_mode);
    }
    return s;
}

// ---- line counting

qint64 TxtFileLineCounter::CountLines(qint64 atMost) const {
    Fd f(openRead(fileName_));
    if (f.fd < 0)
        return 0;
    const TextEncoding enc = TextEncodingFromName(DetectEncodingName(fileName_));
    // A count that stops early reads small pieces: it often stops in the first.
    const qint64 chunk = atMost >= 0 ? qint64(64) << 10 : kCountChunk;
    QByteArray buf(chunk, Qt::Uninitialized);
    qint64 lines = 0;
    qint64 total = 0;
    char last[2] = {0, 0};
    for (;;) {
        ssize_t got = 0;
        while (got < chunk) {
            const ssize_t r = ::read(f.fd, buf.data() + got, size_t(chunk - got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            got += r;
        }
        if (got <= 0)
            break;
        const char* p = buf.constData();
        if (enc == TextEncoding::Utf16LE || enc == TextEncoding::Utf16BE) {
            const char lf0 = enc == TextEncoding::Utf16LE ? '\n' : '\0';
            const char lf1 = enc == TextEncoding::Utf16LE ? '\0' : '\n';
            for (ssize_t k = 0; k + 1 < got; k += 2)
                lines += p[k] == lf0 && p[k + 1] == lf1;
        } else {
            lines += countLineFeeds(p, got);
        }
        if (got >= 2) {
            last[0] = p[got - 2];
            last[1] = p[got - 1];
        } else {
            last[0] = last[1];
            last[1] = p[0];
        }
        total += got;
        if (atMost >= 0 && lines > atMost)
            return atMost + 1;
        if (got < chunk)
            break;
    }
    // A last line without a line feed counts too (whatever the file's size).
    if (total > 0) {
        if (enc == TextEncoding::Utf16LE)
            lines += !(total >= 2 && last[0] == '\n' && last[1] == '\0');
        else if (enc == TextEncoding::Utf16BE)
            lines += !(total >= 2 && last[0] == '\0' && last[1] == '\n');
        else
            lines += last[1] != '\n' && !(last[1] == '\0' && total >= 2 && last[0] == '\n');
    }
    return lines;
}

qint64 CountLines(const QString& fileName, qint64 atMost) { return TxtFileLineCounter(fileName).CountLines(atMost); }

// ---- block reader

BlockTextReader::BlockTextReader(qint64 blockSize) : blockSize_(qMax<qint64>(16, blockSize)) {}

BlockTextReader::~BlockTextReader() {
    if (fd_ >= 0)
        ::close(fd_);
}

void BlockTextReader::Open(const QString& fileName) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    fileName_ = fileName;
    bom_ = ReadBom(fileName);
    SetEncodingName(QStringLiteral("Auto Detect"));
    fd_ = openOrRaise(fileName);
    stamp_ = FileStamp::Of(fd_);
    if (stamp_.isDirectory)
        RaiseFileOpenError(fileName, EISDIR);
    size_ = stamp_.size;
    Seek(0);
}

void BlockTextReader::SetEncodingName(const QString& name) {
    encodingName_ = (!name.isEmpty() && name != QLatin1String("Auto Detect")) ? name : BomEncodingName(bom_);
    Log::Global().Debug(QStringLiteral("BlockTextReader EncodingName ") + encodingName_);
    encoding_ = TextEncodingFromName(encodingName_);
}

void BlockTextReader::Seek(qint64 position) {
    readPos_ = qBound<qint64>(0, position, size_);
    firstBlock_ = readPos_ == 0;
    pendingCR_ = false;
    partial_.clear();
    text_.clear();
    pos_ = 0;
}

bool BlockTextReader::HasMore() const { return lineReady() || readPos_ < size_; }

qsizetype BlockTextReader::lineEnd() const {
    const char16_t* t = reinterpret_cast<const char16_t*>(text_.constData());
    for (qsizetype i = pos_; i < text_.size(); ++i)
        if (t[i] == u'\r' || t[i] == u'\n')
            return i;
    return -1;
}

// A line is ready when one ends in the block, or the file's last line is left.
bool BlockTextReader::lineReady() const {
    return lineEnd() >= 0 || (readPos_ >= size_ && (!partial_.isEmpty() || pos_ < text_.size()));
}

QString BlockTextReader::takeLine() {
    const qsizetype n = text_.size();
    qsizetype end = lineEnd();
    if (end < 0) { // the last line of the file
        QString line = std::move(partial_);
        line.append(QStringView(text_).mid(pos_));
        partial_.clear();
        pos_ = n;
        return line;
    }
    QString line = std::move(partial_);
    line.append(QStringView(text_).mid(pos_, end - pos_));
    partial_.clear();
    if (text_[end] == u'\r') {
        if (end + 1 < n && text_[end + 1] == u'\n')
            ++end;
        else if (end + 1 == n)
            pendingCR_ = true;
    }
    pos_ = end + 1;
    return line;
}

QString BlockTextReader::ReadLine() {
    while (!lineReady() && readPos_ < size_) {
        partial_.append(QStringView(text_).mid(pos_)); // a line that goes on in the next block
        loadBlock();
    }
    return lineReady() ? takeLine() : QString();
}

void BlockTextReader::loadBlock() {
    qint64 end = qMin(size_, readPos_ + blockSize_);
    // End the block on a character boundary, so no character is cut in two.
    if (end < size_) {
        if (encoding_ == TextEncoding::Utf8) {
            const QByteArray tail = readAt(fd_, end, 4, fileName_);
            qsizetype k = 0;
            while (k < tail.size() && k < 3 && (uchar(tail[k]) & 0xC0) == 0x80)
                ++k;
            end += k;
        } else if (encoding_ != TextEncoding::Ansi) {
            if (end % 2)
                ++end;
            const QByteArray unit = readAt(fd_, end - 2, 2, fileName_);
            if (unit.size() == 2) {
                const uint u = encoding_ == TextEncoding::Utf16LE ? (uchar(unit[0]) | (uchar(unit[1]) << 8))
                                                                   : ((uchar(unit[0]) << 8) | uchar(unit[1]));
                if (u >= 0xD800 && u <= 0xDBFF)
                    end += 2;
            }
        }
        end = qMin(end, size_);
    }
    const QByteArray bytes = readAt(fd_, readPos_, end - readPos_, fileName_);
    if (FileStamp::Of(fd_) != stamp_)
        RaiseFileChangedError(fileName_);
    readPos_ += bytes.size();
    if (bytes.size() < end - (readPos_ - bytes.size()))
        readPos_ = size_; // the file ended early

    QString text;
    bool asAnsi = encoding_ == TextEncoding::Ansi;
    if (std::optional<QString> strict = DecodeTextStrict(encoding_, bytes)) {
        text = std::move(*strict);
    } else if (encoding_ == TextEncoding::Utf8) {
        // Not UTF-8 after all: read the block in the ANSI code page.
        text = DecodeAnsi(bytes);
        asAnsi = true;
    } else {
        text = DecodeText(encoding_, bytes);
    }
    if (firstBlock_) {
        firstBlock_ = false;
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        if (asAnsi) {
            qsizetype eol = 0;
            while (eol < text.size() && text[eol] != u'\r' && text[eol] != u'\n')
                ++eol;
            const qsizetype mark = text.left(eol).indexOf(kAnsiBom);
            if (mark >= 0)
                text.remove(0, mark + kAnsiBom.size());
        }
    }

    text_ = std::move(text);
    pos_ = 0;
    if (pendingCR_ && !text_.isEmpty() && text_[0] == u'\n')
        pos_ = 1; // the LF of a CR LF that the previous block cut
    pendingCR_ = false;
}

// ---- preview helpers

QString FirstLines(const QString& fileName, int n) {
    BlockTextReader reader;
    reader.Open(fileName);
    reader.SetEncodingName(DetectEncodingName(fileName));
    reader.Seek(0);
    QString out;
    for (int i = 0; i < n && reader.HasMore(); ++i)
        out += TrimRight(reader.ReadLine()) + QStringLiteral("\r\n");
    return out;
}

QString LastLines(const QString& fileName, int n) {
    Fd f(openOrRaise(fileName));
    const qint64 size = FileStamp::Of(f.fd).size;
    const qint64 start = qMax<qint64>(0, size - kLastLinesBytes);
    QByteArray bytes = readAt(f.fd, start, size - start, fileName);
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    const QString text = DecodeAnsi(bytes);
    if (n <= 0)
        return text;
    const QStringList lines = splitLines(text);
    if (lines.size() <= n)
        return text;
    QString out;
    for (qsizetype i = lines.size() - n; i < lines.size(); ++i)
        out += lines[i] + QStringLiteral("\r\n");
    return out;
}

QString FirstChars(const QString& fileName, int n) {
    Fd f(openOrRaise(fileName));
    const QByteArray head = readAt(f.fd, 0, 3, fileName);
    TextEncoding enc = TextEncoding::Ansi;
    qint64 pos = 0;
    if (head.startsWith("\xEF\xBB\xBF")) {
        enc = TextEncoding::Utf8;
        pos = 3;
    } else if (head.startsWith("\xFF\xFE")) {
        enc = TextEncoding::Utf16LE;
        pos = 2;
    } else if (head.startsWith("\xFE\xFF")) {
        enc = TextEncoding::Utf16BE;
        pos = 2;
    }
    QStringDecoder decoder(enc == TextEncoding::Utf16LE   ? QStringDecoder::Utf16LE
                           : enc == TextEncoding::Utf16BE ? QStringDecoder::Utf16BE
                                                          : QStringDecoder::Utf8);
    QString out;
    bool pendingCR = false;
    // Reads only until n characters of CR LF text exist.
    while (out.size() < n) {
        const QByteArray bytes = readAt(f.fd, pos, kFirstCharsChunk, fileName);
        if (bytes.isEmpty())
            break;
        pos += bytes.size();
        const QString text = enc == TextEncoding::Ansi ? DecodeAnsi(bytes) : decoder.decode(bytes);
        for (QChar c : text) {
            if (c == u'\r') {
                out += QStringLiteral("\r\n");
                pendingCR = true;
            } else if (c == u'\n') {
                if (!pendingCR)
                    out += QStringLiteral("\r\n");
                pendingCR = false;
            } else {
                out += c;
                pendingCR = false;
            }
        }
    }
    if (out.size() < n && !out.isEmpty() && !out.endsWith(u'\n'))
        out += QStringLiteral("\r\n");
    return out.left(n);
}

} // namespace lorvane
