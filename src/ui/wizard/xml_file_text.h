#pragma once

#include <QString>

namespace lorvane {

// The text the source page shows for an XML file instead of its tree. By the file's line count and
// size: the first 100000 characters of a file of at most 2 lines and 100001 bytes or more; the
// first 80 and the last 20 lines of a file of more than 100 lines; otherwise the first 100 lines.
// Whatever the lengths of the lines, at most kMaxChars characters are shown, then the marker, and
// no more of the file is read than that needs. Line ends are CR LF.
class XmlFileText final {
public:
    static constexpr qsizetype kMaxChars = 100000;
    // "\r\n\r\n" "..." "\r\n\r\n\r\n"
    static QString Marker();
    static QString Of(const QString& fileName, qint64 lineCount, qint64 fileSize);
};

} // namespace lorvane
