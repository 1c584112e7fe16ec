/*
 * Builds the preview text of an XML file without reading the whole file. It detects the encoding,
 * skips the byte order mark and reads a head piece large enough for kMaxChars characters; for a
 * file of more than 100 lines it also reads a tail piece of at most 1 MiB. The pieces are decoded
 * and split on CR, LF or CR LF, and the chosen lines are joined again with CR LF. Wherever the
 * text is cut at kMaxChars, Marker follows it.
 */
#include "ui/wizard/xml_file_text.h"

#include "platform/strings.h"
#include "source/text_encoding.h"
#include "source/text_file.h"

#include <QFile>
#include <cerrno>
#include <QStringDecoder>
#include <QStringList>

namespace lorvane {

namespace {

// Enough bytes for kMaxChars characters in any of the encodings (4 bytes a character at most).
constexpr qint64 kHeadBytes = 4 * (XmlFileText::kMaxChars + 1);
// 1 MiB read from the end of the file for the last lines.
constexpr qint64 kTailBytes = 1048576;

struct Piece {
    QString text;
    bool cut = false; // the file goes on after the piece
};

// Decodes a piece cut out of the file; a character split at the piece's end is left out.
QString decode(TextEncoding encoding, const QByteArray& bytes) {
    switch (encoding) {
    case TextEncoding::Ansi: return DecodeText(encoding, bytes);
    case TextEncoding::Utf8: return QStringDecoder(QStringDecoder::Utf8).decode(bytes);
    case TextEncoding::Utf16LE: return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes);
    case TextEncoding::Utf16BE: return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes);
    }
    return {};
}

Piece readPiece(QFile& file, TextEncoding encoding, qint64 start, qint64 count) {
    Piece piece;
    if (!file.seek(start))
        return piece;
    const QByteArray bytes = file.read(count);
    // True when bytes remain after the read; e.g. 400004 bytes read from offset 0 of a
    // 1000000-byte file gives true.
    piece.cut = start + bytes.size() < file.size();
    piece.text = decode(encoding, bytes);
    return piece;
}

// CR LF counts as one break, and a final break adds no empty line: "a\r\nb\n" gives ["a","b"],
// while "a\n\nb" gives ["a","","b"].
QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

// Every line, the last one included, ends with CR LF. A range past the end stops at the last line,
// so from 0 with count 100 over 3 lines gives 3 lines.
QString joinLines(const QStringList& lines, qsizetype from, qsizetype count, bool trim) {
    QString out;
    for (qsizetype i = from; i < from + count && i < lines.size(); ++i)
        out += (trim ? TrimRight(lines[i]) : lines[i]) + QStringLiteral("\r\n");
    return out;
}

// Every line end of the text as CR LF.
QString withCrLf(const QString& text) { return splitLines(text).join(QStringLiteral("\r\n")); }

} // namespace

QString XmlFileText::Marker() { return QStringLiteral("\r\n\r\n") + QStringLiteral("...") + QStringLiteral("\r\n\r\n\r\n"); }

QString XmlFileText::Of(const QString& fileName, qint64 lineCount, qint64 fileSize) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        RaiseFileOpenError(fileName, file.exists() ? EACCES : ENOENT);
    // The encoding is detected from the file itself and then mapped to the enum that decode
    // switches on.
    const TextEncoding encoding = TextEncodingFromName(DetectEncodingName(fileName));
    const qint64 bomSize = ReadBom(fileName).size();
    // The head starts after the byte order mark, so the mark never shows up as a character.
    const Piece head = readPiece(file, encoding, bomSize, kHeadBytes);

    QString text;
    // A file of one or two very long lines; e.g. a 5 MB single-line file shows its first 100000
    // characters with Marker after them.
    if (lineCount <= 2 && fileSize >= 100001) {
        text = withCrLf(head.text).left(kMaxChars) + Marker();
    } else if (lineCount > 100) {
        const QStringList first = splitLines(head.text);
        // The tail never starts before the BOM; e.g. a 3 MB file starts reading 1 MiB before its
        // end, and a file under 1 MiB is read from the BOM.
        qint64 start = std::max(bomSize, file.size() - kTailBytes);
        // UTF-16 needs an even offset from the BOM. With a 2-byte BOM and start 1000001, (999999 %
        // 2) = 1 moves start to 1000002.
        if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE)
            start += (start - bomSize) % 2;
        const Piece tail = readPiece(file, encoding, start, kTailBytes);
        QStringList last = splitLines(tail.text);
        // A piece that starts inside the file starts inside a line.
        if (start > bomSize && !last.isEmpty() && last.size() <= 20)
            last.removeFirst();
        text = joinLines(first, 0, 80, true) + Marker() + joinLines(last, std::max<qsizetype>(0, last.size() - 20), 20, false);
    } else {
        text = joinLines(splitLines(head.text), 0, 100, true);
    }
    // Lines of any length can still exceed the cap, e.g. 100 lines of 5000 characters; the cut
    // keeps at most kMaxChars characters before Marker.
    if (text.size() > kMaxChars)
        text = text.left(kMaxChars) + Marker();
    return text;
}

} // namespace lorvane
