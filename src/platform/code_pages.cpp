#include "platform/code_pages.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <array>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <mutex>

namespace lorvane {

namespace {

// Windows-1252 bytes 0x80..0x9F; the five bytes Windows leaves undefined map to C1 controls as it does.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};


// Mac pages that neither glibc's iconv nor ICU carries: bytes 0x80..0xFF (below 0x80: ASCII).
const char16_t kMacRomanian[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x0102, 0x0218,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x0103, 0x0219,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0x021A, 0x021B,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};
const char16_t kMacCroatian[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x0160, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x017D, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x2206, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x0161, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x017E, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x0106, 0x00AB,
    0x010C, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x0110, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0xF8FF, 0x00A9, 0x2044, 0x20AC, 0x2039, 0x203A, 0x00C6, 0x00BB,
    0x2013, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x0107, 0x00C1,
    0x010D, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0x0111, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x03C0, 0x00CB, 0x02DA, 0x00B8, 0x00CA, 0x00E6, 0x02C7,
};

// The characters of bytes 0x80..0xFF in a page kept as our own table; nullptr for other pages.
const char16_t* highTable(int codePage) {
    static const auto k1252 = [] {
        std::array<char16_t, 128> t{};
        for (int b = 0x80; b < 0x100; ++b)
            t[size_t(b - 0x80)] = b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b);
        return t;
    }();
    switch (codePage) {
    case 1252: return k1252.data();
    case 10010: return kMacRomanian;
    case 10082: return kMacCroatian;
    default: return nullptr;
    }
}

QString decodeTable(const char16_t* high, QByteArrayView bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        d[i] = b >= 0x80 ? QChar(high[b - 0x80]) : QChar(b);
    }
    return out;
}

QByteArray encodeTable(const char16_t* high, QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        char b = '?';
        for (int k = 0; k < 128; ++k)
            if (high[k] == u) {
                b = char(0x80 + k);
                break;
            }
        out.append(b);
    }
    return out;
}

QString decode1252(QByteArrayView bytes) { return decodeTable(highTable(1252), bytes); }
QByteArray encode1252(QStringView text) { return encodeTable(highTable(1252), text); }

struct Iconv {
    iconv_t cd;
    explicit Iconv(const QByteArray& to, const QByteArray& from) : cd(iconv_open(to.constData(), from.constData())) {}
    ~Iconv() {
        if (ok())
            iconv_close(cd);
    }
    bool ok() const { return cd != iconv_t(-1); }
};

int g_ansiCodePage = 1252;

} // namespace

QString IconvNameForCodePage(int codePage) {
    switch (codePage) {
    case 37: return QStringLiteral("IBM037");
    case 708: return QStringLiteral("ASMO-708");
    case 10017: return QStringLiteral("MAC-UK");
    case 10029: return QStringLiteral("MAC-CENTRALEUROPE");
    case 10079: return QStringLiteral("MAC-IS");
    case 12000: return QStringLiteral("UTF-32LE");
    case 12001: return QStringLiteral("UTF-32BE");
    case 20273: case 20277: case 20278: case 20280: case 20284: case 20285: case 20290: case 20297: case 20420:
    case 20423: case 20424: case 20871: case 20880: case 20905: return QStringLiteral("IBM%1").arg(codePage - 20000);
    case 20932: return QStringLiteral("EUC-JP");
    case 21025: return QStringLiteral("IBM1025");
    case 38598: return QStringLiteral("ISO-8859-8");
    case 50221: case 50222: return QStringLiteral("ISO-2022-JP");
    case 50227: return QStringLiteral("ISO-2022-CN");
    case 20127: return QStringLiteral("ASCII");
    case 20866: return QStringLiteral("KOI8-R");
    case 21866: return QStringLiteral("KOI8-U");
    case 28591: return QStringLiteral("ISO-8859-1");
    case 28592: return QStringLiteral("ISO-8859-2");
    case 28593: return QStringLiteral("ISO-8859-3");
    case 28594: return QStringLiteral("ISO-8859-4");
    case 28595: return QStringLiteral("ISO-8859-5");
    case 28596: return QStringLiteral("ISO-8859-6");
    case 28597: return QStringLiteral("ISO-8859-7");
    case 28598: return QStringLiteral("ISO-8859-8");
    case 28599: return QStringLiteral("ISO-8859-9");
    case 28603: return QStringLiteral("ISO-8859-13");
    case 28605: return QStringLiteral("ISO-8859-15");
    case 50220: return QStringLiteral("ISO-2022-JP");
    case 50225: return QStringLiteral("ISO-2022-KR");
    case 51932: return QStringLiteral("EUC-JP");
    case 51936: return QStringLiteral("EUC-CN");
    case 51949: return QStringLiteral("EUC-KR");
    case 52936: return QStringLiteral("HZ-GB-2312");
    case 54936: return QStringLiteral("GB18030");
    case 65000: return QStringLiteral("UTF-7");
    case 10000: return QStringLiteral("MACINTOSH");
    // Apple's CJK pages are the Windows ones with a few symbols of their own.
    case 10001: return QStringLiteral("CP932");
    case 10002: return QStringLiteral("CP950");
    case 10003: return QStringLiteral("CP949");
    case 10008: return QStringLiteral("CP936");
    case 20106: return QStringLiteral("ISO646-DE");
    case 20107: return QStringLiteral("ISO646-SE");
    case 20108: return QStringLiteral("ISO646-NO");
    case 20261: return QStringLiteral("T.61-8BIT");
    case 20269: return QStringLiteral("ISO_6937");
    case 20936: return QStringLiteral("GB2312");
    case 20949: return QStringLiteral("EUC-KR");
    case 932: return QStringLiteral("CP932");
    case 936: return QStringLiteral("CP936");
    case 949: return QStringLiteral("CP949");
    case 950: return QStringLiteral("CP950");
    default: return QStringLiteral("CP%1").arg(codePage);
    }
}

QByteArray IcuNameForCodePage(int codePage) {
    switch (codePage) {
    case 720: return "DOS-720";
    case 10006: return "x-mac-greek";
    case 10081: return "x-mac-turkish";
    case 20838: return "IBM-Thai";
    case 52936: return "hz-gb-2312";
    case 57002: return "x-iscii-de";
    case 57003: return "x-iscii-be";
    case 57004: return "x-iscii-ta";
    case 57005: return "x-iscii-te";
    case 57006: return "x-iscii-as";
    case 57007: return "x-iscii-or";
    case 57008: return "x-iscii-ka";
    case 57009: return "x-iscii-ma";
    case 57010: return "x-iscii-gu";
    case 57011: return "x-iscii-pa";
    default: return {};
    }
}

const char16_t* CodePageHighTable(int codePage) { return highTable(codePage); }

CodePageBackend BackendOfCodePage(int codePage) {
    if (codePage == 1200 || codePage == 1201 || codePage == 65001 || highTable(codePage))
        return CodePageBackend::Own;
    static std::mutex mutex;
    static std::map<int, CodePageBackend> known;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = known.find(codePage);
    if (it != known.end())
        return it->second;
    CodePageBackend b = CodePageBackend::None;
    if (Iconv("UTF-16LE", IconvNameForCodePage(codePage).toLatin1()).ok())
        b = CodePageBackend::Iconv;
    else if (const QByteArray icu = IcuNameForCodePage(codePage); !icu.isEmpty() && QStringDecoder(icu.constData()).isValid())
        b = CodePageBackend::Icu;
    known[codePage] = b;
    return b;
}

bool IsCodePageSupported(int codePage) { return BackendOfCodePage(codePage) != CodePageBackend::None; }

QString DecodeCodePage(int codePage, QByteArrayView bytes) {
    switch (codePage) {
    case 65001: return QString::fromUtf8(bytes);
    case 1200: {
        QStringDecoder d(QStringDecoder::Utf16LE);
        return d.decode(bytes);
    }
    case 1201: {
        QStringDecoder d(QStringDecoder::Utf16BE);
        return d.decode(bytes);
    }
    default: break;
    }
    if (const char16_t* high = highTable(codePage))
        return decodeTable(high, bytes);
    if (BackendOfCodePage(codePage) == CodePageBackend::Icu) {
        QStringDecoder d(IcuNameForCodePage(codePage).constData());
        return d.decode(bytes);
    }
    Iconv cd("UTF-16LE", IconvNameForCodePage(codePage).toLatin1());
    if (!cd.ok())
        return decode1252(bytes);
    QByteArray out(bytes.size() * 4 + 16, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    QString result;
    while (inLeft > 0) {
        const size_t r = iconv(cd.cd, &in, &inLeft, &outPtr, &outLeft);
        if (r != size_t(-1))
            break;
        if (errno == E2BIG) {
            const qsizetype used = outPtr - out.data();
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = size_t(out.size() - used);
            continue;
        }
        // Invalid or truncated sequence: one replacement character, skip a byte.
        if (outLeft < 2) {
            const qsizetype used = outPtr - out.data();
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = size_t(out.size() - used);
        }
        outPtr[0] = char(0xFD);
        outPtr[1] = char(0xFF);
        outPtr += 2;
        outLeft -= 2;
        ++in;
        --inLeft;
        iconv(cd.cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush what the converter holds back (glibc's 1255 and 1258 keep a letter for a combining mark).
    if (outLeft < 16) {
        const qsizetype used = outPtr - out.data();
        out.resize(out.size() + 16);
        outPtr = out.data() + used;
        outLeft = size_t(out.size() - used);
    }
    iconv(cd.cd, nullptr, nullptr, &outPtr, &outLeft);
    const qsizetype used = outPtr - out.data();
    return QString(reinterpret_cast<const QChar*>(out.constData()), used / 2);
}

QByteArray EncodeCodePage(int codePage, QStringView text) {
    switch (codePage) {
    case 65001: return text.toUtf8();
    case 1200: {
        QStringEncoder e(QStringEncoder::Utf16LE);
        return e.encode(text);
    }
    case 1201: {
        QStringEncoder e(QStringEncoder::Utf16BE);
        return e.encode(text);
    }
    default: break;
    }
    if (const char16_t* high = highTable(codePage))
        return encodeTable(high, text);
    if (BackendOfCodePage(codePage) == CodePageBackend::Icu) {
        QStringEncoder e(IcuNameForCodePage(codePage).constData());
        return e.encode(text);
    }
    Iconv cd(IconvNameForCodePage(codePage).toLatin1(), "UTF-16LE");
    if (!cd.ok())
        return encode1252(text);
    QByteArray out;
    out.reserve(text.size() * 2);
    char buf[16];
    // Character by character so that an unrepresentable one becomes "?" without losing the rest.
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data() + i));
        size_t inLeft = size_t(n * 2);
        char* outPtr = buf;
        size_t outLeft = sizeof buf;
        if (iconv(cd.cd, &in, &inLeft, &outPtr, &outLeft) == size_t(-1)) {
            iconv(cd.cd, nullptr, nullptr, nullptr, nullptr);
            out.append('?');
        } else {
            out.append(buf, outPtr - buf);
        }
        i += n - 1;
    }
    // Stateful encodings (ISO-2022) end with a reset sequence.
    char* outPtr = buf;
    size_t outLeft = sizeof buf;
    iconv(cd.cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buf, outPtr - buf);
    return out;
}

int AnsiCodePage() { return g_ansiCodePage; }
void SetAnsiCodePage(int codePage) { g_ansiCodePage = IsCodePageSupported(codePage) ? codePage : 1252; }
QString DecodeAnsi(QByteArrayView bytes) { return DecodeCodePage(g_ansiCodePage, bytes); }
QByteArray EncodeAnsi(QStringView text) { return EncodeCodePage(g_ansiCodePage, text); }

} // namespace lorvane
