#include "platform/utf8.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

namespace lorvane {

namespace {

// Writes to a position known to have room.
struct RawOut {
    char* p;
    void push_back(char c) { *p++ = c; }
};

} // namespace

char* WriteUtf8(char* dst, QStringView text, Utf8Escapes escapes) {
    const bool copyText = escapes == Utf8Escapes::CopyText;
    const char16_t* src = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = src[i];
        if (u >= 0x20 && u < 0x80 && u != u'\\') {
            *dst++ = char(u); // the common case, tested once
            continue;
        }
        if (copyText && (u == u'\\' || u == u'\t' || u == u'\n' || u == u'\r')) {
            *dst++ = '\\';
            *dst++ = u == u'\\' ? '\\' : u == u'\t' ? 't' : u == u'\n' ? 'n' : 'r';
            continue;
        }
        RawOut out{dst};
        if (!QChar::isSurrogate(u)) {
            AppendUtf8(u, out);
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(src[i + 1])) {
            AppendUtf8(QChar::surrogateToUcs4(u, src[i + 1]), out);
            ++i;
        } else {
            // A lone surrogate: whatever the text conversion makes of it (at most 3 bytes).
            const QByteArray b = QStringView(src + i, 1).toUtf8();
            for (qsizetype k = 0; k < b.size() && k < 3; ++k)
                out.push_back(b[k]);
        }
        dst = out.p;
    }
    return dst;
}

QString Utf8ToStringCrLf(std::string_view utf8) {
    const char* s = utf8.data();
    const size_t n = utf8.size();
    size_t lines = 0;
    for (const char* p = s; (p = static_cast<const char*>(std::memchr(p, '\n', size_t(s + n - p)))); ++p)
        ++lines;
    if (lines == 0)
        return QString::fromUtf8(s, qsizetype(n));
    // UTF-16 never takes more units than UTF-8 takes bytes.
    QString out(qsizetype(n + lines), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    size_t i = 0;
    while (i < n) {
        const unsigned char b = uchar(s[i]);
        if (b < 0x80) {
            if (b == '\n')
                *d++ = u'\r';
            *d++ = b;
            ++i;
            continue;
        }
        // A run without ASCII goes through Qt's decoder (invalid bytes included), in pieces
        // cut between characters.
        size_t j = i + 1;
        while (j < n && uchar(s[j]) >= 0x80 && (j - i < 65536 || (uchar(s[j]) & 0xC0) == 0x80))
            ++j;
        const QString part = QString::fromUtf8(s + i, qsizetype(j - i));
        std::memcpy(d, part.utf16(), size_t(part.size()) * sizeof(char16_t));
        d += part.size();
        i = j;
    }
    out.resize(qsizetype(d - reinterpret_cast<char16_t*>(out.data())));
    return out;
}

namespace {

// Whether any of the eight bytes is below 0x20 or is the byte special (ASCII).
inline bool anySpecial(uint64_t w, char special) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const uint64_t x = w ^ (ones * uint8_t(special));
    return (((w - ones * 0x20) & ~w) | ((x - ones) & ~x)) & highs;
}

// Copies the text to dst, eight bytes at a time while none needs a look of its own, and hands
// every byte that does (below 0x20, or special) to escape(dst, byte), which returns the new end.
template <class Escape>
inline char* copyWith(char* dst, Utf8Text text, char special, Escape escape) {
    const char* p = text.bytes.data();
    const char* const end = p + text.bytes.size();
    for (;;) {
        while (end - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            if (anySpecial(w, special))
                break;
            std::memcpy(dst, &w, 8);
            dst += 8;
            p += 8;
        }
        for (const char* stop = std::min(end, p + 8); p < stop; ++p) {
            const char c = *p;
            if (uint8_t(c) >= 0x20 && c != special)
                *dst++ = c;
            else
                dst = escape(dst, c);
        }
        if (p == end)
            return dst;
    }
}

} // namespace

qsizetype Utf8Text::MaxEscapedBytes() const {
    qsizetype n = 2 * bytes.size();
    if (crlf) // an LF becomes \r\n
        for (const char* p = bytes.data(), *end = p + bytes.size();
             (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))); ++p)
            n += 2;
    return n;
}

char* WriteCopyField(char* dst, Utf8Text text) {
    return copyWith(dst, text, '\\', [crlf = text.crlf](char* d, char c) {
        if (c == '\n' && crlf) {
            std::memcpy(d, "\\r\\n", 4);
            return d + 4;
        }
        if (c == '\\' || c == '\t' || c == '\n' || c == '\r') {
            *d++ = '\\';
            *d++ = c == '\\' ? '\\' : c == '\t' ? 't' : c == '\n' ? 'n' : 'r';
        } else {
            *d++ = c;
        }
        return d;
    });
}

char* WriteCsvInside(char* dst, Utf8Text text) {
    return copyWith(dst, text, '"', [crlf = text.crlf](char* d, char c) {
        if (c == '"') {
            *d++ = '"';
            *d++ = '"';
        } else if (c == '\r' || (c == '\n' && crlf)) {
            *d++ = ' ';
        } else if (c != '\n') {
            *d++ = c;
        }
        return d;
    });
}

} // namespace lorvane
