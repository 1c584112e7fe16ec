#include "platform/utf8.h"

#include <QByteArray>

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

} // namespace lorvane
