#include "platform/utf8.h"

#include <QByteArray>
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

} // namespace lorvane
