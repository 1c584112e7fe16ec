#pragma once

// UTF-8 written by hand where it is hot: the XML reader builds its strings with AppendUtf8, and
// COPY rows and statement parameters go out through WriteUtf8 without a QByteArray in between.

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <string_view>

namespace lorvane {

// Appends the UTF-8 form of a code point (at most U+10FFFF) through out.push_back(char).
template <class String>
inline void AppendUtf8(uint32_t cp, String& out) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// What WriteUtf8 does with the four characters that COPY's text format gives a meaning to.
enum class Utf8Escapes {
    None,
    CopyText, // backslash, tab, LF and CR become \\, \t, \n and \r
};

// The most bytes WriteUtf8 writes for a text of that many UTF-16 units (an escape takes 2, a
// unit at most 3; a surrogate pair takes 4 for its 2 units).
constexpr qsizetype MaxUtf8Bytes(qsizetype utf16Units) { return 3 * utf16Units; }

// Writes text as UTF-8 from dst on, which must have room for MaxUtf8Bytes(text.size()); returns
// the end. The bytes are those QString::toUtf8 gives of the (escaped) text, lone surrogates
// included.
char* WriteUtf8(char* dst, QStringView text, Utf8Escapes escapes);

// Valid UTF-8 as text with every LF preceded by a CR, in one allocation of the final size (a
// value of many megabytes must not be held twice while its line ends are widened). Bytes that are
// not valid UTF-8 become U+FFFD as QString::fromUtf8 makes them.
QString Utf8ToStringCrLf(std::string_view utf8);

// A text as UTF-8 bytes held elsewhere; with crlf every LF in them stands for CR LF (an element's
// value as the XML reader stores it, which Utf8ToStringCrLf turns into its text).
struct Utf8Text {
    QByteArrayView bytes;
    bool crlf = false;

    QString ToString() const {
        const std::string_view s(bytes.data(), size_t(bytes.size()));
        return crlf ? Utf8ToStringCrLf(s) : QString::fromUtf8(bytes);
    }
    // The most bytes WriteCopyField writes for it (CsvInside never writes more).
    qsizetype MaxEscapedBytes() const;
};

// The text as a COPY text field: the bytes WriteUtf8 with CopyText writes for its text. dst must
// have room for text.MaxEscapedBytes(); returns the end.
char* WriteCopyField(char* dst, Utf8Text text);
// The text inside a bad-file CSV value: a quote doubled, CR a blank, LF left out (so a CR LF is
// one blank). Returns the end.
char* WriteCsvInside(char* dst, Utf8Text text);

} // namespace lorvane
