#include "source/xml_decoder.h"

#include "platform/code_pages.h"
#include "platform/utf8.h"

#include <QByteArray>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <iconv.h>
#include <map>
#include <mutex>
#include <optional>

namespace lorvane::xml {

namespace {


constexpr uint32_t kReplacement = 0xFFFD;

// Pages whose decoder keeps state between characters, or that iconv cannot judge byte by byte.
// (glibc's 1255 and 1258 hold a base letter back until they know whether a combining mark follows.)
bool isStateful(int cp) {
    return cp == 65000 || (cp >= 50220 && cp <= 50229) || cp == 52936 || cp == 1255 || cp == 1258;
}

// UTF-8 of each byte of a single-byte code page; replaced[b] for bytes the page leaves undefined.
struct ByteTable {
    char bytes[256][4];
    uint8_t len[256];
    uint8_t replaced[256];
    bool asciiSame = false; // bytes below 0x80 stand for themselves (not so in EBCDIC pages)
};

// nullptr for a page that has multi-byte characters (or that iconv lacks).
std::shared_ptr<const ByteTable> singleByteTable(int cp) {
    static std::mutex mutex;
    static std::map<int, std::shared_ptr<const ByteTable>> cache;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(cp);
    if (it != cache.end())
        return it->second;
    std::shared_ptr<ByteTable> table;
    const CodePageBackend backend = BackendOfCodePage(cp);
    bool single = !isStateful(cp) && (backend == CodePageBackend::Own || backend == CodePageBackend::Iconv);
    if (single && backend == CodePageBackend::Iconv) {
        iconv_t cd = iconv_open("UTF-8", lorvane::IconvNameForCodePage(cp).toLatin1().constData());
        if (cd == iconv_t(-1)) {
            single = false;
        } else {
            for (int b = 0; b < 256 && single; ++b) {
                char in = char(b);
                char outBuf[16];
                char* ip = &in;
                size_t il = 1;
                char* op = outBuf;
                size_t ol = sizeof outBuf;
                if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) && errno == EINVAL)
                    single = false;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            }
            iconv_close(cd);
        }
    }
    if (single) {
        table = std::make_shared<ByteTable>();
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            const QByteArray u = lorvane::DecodeCodePage(cp, QByteArrayView(&c, 1)).toUtf8();
            const int n = int(qMin<qsizetype>(u.size(), 4));
            std::memcpy(table->bytes[b], u.constData(), size_t(n));
            table->len[b] = uint8_t(n);
            table->replaced[b] = u == QByteArrayLiteral("\xEF\xBF\xBD");
        }
        table->asciiSame = true;
        for (int b = 0; b < 0x80; ++b)
            table->asciiSame = table->asciiSame && table->len[b] == 1 && table->bytes[b][0] == char(b);
    }
    cache[cp] = table;
    return table;
}

// Length of the longest prefix of s made of complete, valid UTF-8 sequences.
size_t validUtf8Prefix(const unsigned char* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII eight bytes at a time.
        while (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t bad = 0;
        const int len = Utf8SequenceAt(s + i, n - i, &bad);
        if (len <= 0)
            break;
        i += size_t(len);
    }
    return i;
}

} // namespace

int Utf8SequenceAt(const unsigned char* s, size_t n, size_t* bad) {
    const unsigned char b = s[0];
    if (b < 0x80)
        return 1;
    int len;
    unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0)
            lo = 0xA0; // no overlong forms
        else if (b == 0xED)
            hi = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F; // nothing beyond U+10FFFF
    } else {
        *bad = 1;
        return 0;
    }
    for (int k = 1; k < len; ++k) {
        if (size_t(k) >= n)
            return -1;
        const unsigned char c = s[k];
        const unsigned char l = k == 1 ? lo : 0x80;
        const unsigned char h = k == 1 ? hi : 0xBF;
        if (c < l || c > h) {
            *bad = size_t(k);
            return 0;
        }
    }
    return len;
}

// Converts raw bytes of one encoding to (unfolded) UTF-8, keeping an incomplete trailing sequence.
class Converter {
public:
    enum Mode { Utf8, Utf16LE, Utf16BE, Single, Iconv, Icu };

    static std::unique_ptr<Converter> Create(int codePage) {
        auto c = std::unique_ptr<Converter>(new Converter);
        c->codePage_ = codePage;
        switch (codePage) {
        case 65001: c->mode_ = Utf8; return c;
        case 1200: c->mode_ = Utf16LE; return c;
        case 1201: c->mode_ = Utf16BE; return c;
        default: break;
        }
        if (auto table = singleByteTable(codePage)) {
            c->mode_ = Single;
            c->table_ = std::move(table);
            return c;
        }
        switch (BackendOfCodePage(codePage)) {
        case CodePageBackend::Iconv:
            c->mode_ = Iconv;
            c->cd_ = iconv_open("UTF-8", lorvane::IconvNameForCodePage(codePage).toLatin1().constData());
            return c;
        case CodePageBackend::Icu:
            // Its converter keeps its own state (escapes, a character cut by the block end).
            c->mode_ = Icu;
            c->icu_.emplace(IcuNameForCodePage(codePage).constData());
            return c;
        default: return nullptr;
        }
    }
    ~Converter() {
        if (cd_ != iconv_t(-1))
            iconv_close(cd_);
    }

    Mode mode() const { return mode_; }
    int codePage() const { return codePage_; }
    std::string carry;
    // Characters written as U+FFFD because the input bytes were not valid.
    uint64_t replaced = 0;

    void Convert(const char* in, size_t n, std::string& out) {
        switch (mode_) {
        case Utf8: convertUtf8(in, n, out); break;
        case Single: {
            const size_t base = out.size();
            out.resize(base + n * 4);
            char* d = out.data() + base;
            const ByteTable& t = *table_;
            for (size_t i = 0; i < n; ++i) {
                const uint8_t b = uint8_t(in[i]);
                if (b < 0x80 && t.asciiSame) {
                    *d++ = char(b);
                    continue;
                }
                std::memcpy(d, t.bytes[b], 4);
                d += t.len[b];
                replaced += t.replaced[b];
            }
            out.resize(size_t(d - out.data()));
            break;
        }
        case Utf16LE:
        case Utf16BE: convertUtf16(in, n, out); break;
        case Iconv: convertIconv(in, n, out); break;
        case Icu: {
            const QString text = icu_->decode(QByteArrayView(in, qsizetype(n)));
            replaced += uint64_t(text.count(QChar(QChar::ReplacementCharacter)));
            const QByteArray u = text.toUtf8();
            out.append(u.constData(), size_t(u.size()));
            break;
        }
        }
    }

    // End of input: an incomplete sequence becomes one replacement character.
    void Finish(std::string& out) {
        if (!carry.empty()) {
            AppendUtf8(kReplacement, out);
            ++replaced;
        }
        carry.clear();
        if (mode_ == Iconv) {
            // Whatever the converter still holds back.
            char buf[64];
            char* op = buf;
            size_t ol = sizeof buf;
            iconv(cd_, nullptr, nullptr, &op, &ol);
            out.append(buf, size_t(op - buf));
        }
    }

private:
    Converter() = default;

    // The block with the bytes the previous one left unfinished in front, in `work` when there are any.
    std::pair<const char*, size_t> joinCarry(const char* in, size_t n, std::string& work) {
        if (carry.empty())
            return {in, n};
        work = carry;
        work.append(in, n);
        carry.clear();
        return {work.data(), work.size()};
    }

    // Valid sequences pass unchanged; each maximal invalid part becomes one U+FFFD, so names and
    // values hold valid UTF-8 only and every replacement is counted here.
    void convertUtf8(const char* in, size_t n, std::string& out) {
        std::string work;
        const auto [p, total] = joinCarry(in, n, work);
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        size_t i = 0;
        while (i < total) {
            const size_t k = validUtf8Prefix(u + i, total - i);
            out.append(p + i, k);
            i += k;
            if (i >= total)
                break;
            size_t bad = 1;
            if (Utf8SequenceAt(u + i, total - i, &bad) < 0) {
                carry.assign(p + i, total - i); // completed by the next block
                break;
            }
            AppendUtf8(kReplacement, out);
            ++replaced;
            i += bad;
        }
    }

    void convertUtf16(const char* in, size_t n, std::string& out) {
        std::string work;
        // Plain names, not a structured binding: the lambdas below capture them.
        const std::pair<const char*, size_t> joined = joinCarry(in, n, work);
        const char* const p = joined.first;
        const size_t total = joined.second;
        const bool le = mode_ == Utf16LE;
        auto unit = [&](size_t k) -> uint32_t {
            const uint8_t a = uint8_t(p[k]), b = uint8_t(p[k + 1]);
            return le ? uint32_t(a | (b << 8)) : uint32_t((a << 8) | b);
        };
        // Written in place: a unit gives at most 3 bytes, a pair of units 4.
        const size_t base = out.size();
        out.resize(base + total / 2 * 3);
        char* d = out.data() + base;
        auto put = [&d](uint32_t c) {
            if (c < 0x80) {
                *d++ = char(c);
            } else if (c < 0x800) {
                *d++ = char(0xC0 | (c >> 6));
                *d++ = char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                *d++ = char(0xE0 | (c >> 12));
                *d++ = char(0x80 | ((c >> 6) & 0x3F));
                *d++ = char(0x80 | (c & 0x3F));
            } else {
                *d++ = char(0xF0 | (c >> 18));
                *d++ = char(0x80 | ((c >> 12) & 0x3F));
                *d++ = char(0x80 | ((c >> 6) & 0x3F));
                *d++ = char(0x80 | (c & 0x3F));
            }
        };
        size_t k = 0;
        while (k + 2 <= total) {
            const uint32_t u = unit(k);
            if (u < 0x80) {
                *d++ = char(u);
                k += 2;
            } else if (u >= 0xD800 && u <= 0xDBFF) {
                if (k + 4 > total)
                    break; // the low half comes with the next block
                const uint32_t u2 = unit(k + 2);
                if (u2 >= 0xDC00 && u2 <= 0xDFFF) {
                    put(0x10000 + ((u - 0xD800) << 10) + (u2 - 0xDC00));
                    k += 4;
                } else {
                    put(kReplacement);
                    ++replaced;
                    k += 2;
                }
            } else if (u >= 0xDC00 && u <= 0xDFFF) {
                put(kReplacement);
                ++replaced;
                k += 2;
            } else {
                put(u);
                k += 2;
            }
        }
        out.resize(size_t(d - out.data()));
        carry.assign(p + k, total - k);
    }

    void convertIconv(const char* in, size_t n, std::string& out) {
        std::string work;
        const char* p = in;
        size_t left = n;
        if (!carry.empty()) {
            work = carry;
            work.append(in, n);
            carry.clear();
            p = work.data();
            left = work.size();
        }
        char* ip = const_cast<char*>(p);
        size_t base = out.size();
        out.resize(base + left * 4 + 16);
        char* op = out.data() + base;
        size_t ol = out.size() - base;
        while (left > 0) {
            if (iconv(cd_, &ip, &left, &op, &ol) != size_t(-1))
                break;
            const int err = errno;
            if (err == E2BIG) {
                const size_t used = size_t(op - out.data());
                out.resize(out.size() * 2 + 16);
                op = out.data() + used;
                ol = out.size() - used;
                continue;
            }
            if (err == EINVAL && left < 16) {
                carry.assign(ip, left);
                break;
            }
            // An invalid sequence: one replacement character, then go on after its first byte.
            const size_t used = size_t(op - out.data());
            out.resize(used);
            AppendUtf8(kReplacement, out);
            ++replaced;
            out.resize(out.size() + left * 4 + 16);
            op = out.data() + used + 3;
            ol = out.size() - used - 3;
            ++ip;
            --left;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(size_t(op - out.data()));
    }

    Mode mode_ = Utf8;
    int codePage_ = 65001;
    std::shared_ptr<const ByteTable> table_;
    iconv_t cd_ = iconv_t(-1);
    std::optional<QStringDecoder> icu_;
};

Decoder::Decoder(ByteSource& source, size_t blockSize)
    : source_(source), blockSize_(std::max<size_t>(blockSize, 8)),
      raw_(std::make_unique_for_overwrite<char[]>(blockSize_)), conv_(Converter::Create(65001)) {}

Decoder::~Decoder() = default;

bool Decoder::readBlock() {
    // Reads into the block buffer only when there is something to read, so the last block stays
    // available for SwitchAt even after the end of the input.
    size_t len = 0;
    while (!sourceDone_ && len < blockSize_) {
        const size_t n = source_.Read(raw_.get() + len, blockSize_ - len);
        if (n == 0)
            sourceDone_ = true;
        len += n;
    }
    if (len == 0)
        return false;
    rawLen_ = len;
    rawPos_ = 0;
    return true;
}

std::string_view Decoder::Head(size_t n) {
    if (!started_) {
        started_ = true;
        readBlock();
    }
    return {raw_.get() + rawPos_, std::min(n, rawLen_ - rawPos_)};
}

void Decoder::SkipHead(size_t n) {
    Head(0);
    rawPos_ = std::min(rawLen_, rawPos_ + n);
}

bool Decoder::SetCodePage(int codePage) {
    if (conv_ && conv_->codePage() == codePage)
        return true;
    if (conv_)
        replacedBefore_ += conv_->replaced;
    auto c = Converter::Create(codePage);
    if (!c) {
        conv_ = Converter::Create(65001);
        return false;
    }
    conv_ = std::move(c);
    return true;
}

int Decoder::CodePage() const { return conv_->codePage(); }

uint64_t Decoder::Replaced() const { return replacedBefore_ + conv_->replaced; }

void Decoder::fold(const char* s, size_t n, std::string& out) {
    if (n == 0)
        return;
    const size_t before = out.size();
    if (pendingCR_) {
        pendingCR_ = false;
        if (*s != '\n')
            out.push_back('\r');
    }
    const char* e = s + n;
    while (s < e) {
        const char* cr = static_cast<const char*>(std::memchr(s, '\r', size_t(e - s)));
        if (!cr) {
            out.append(s, size_t(e - s));
            break;
        }
        out.append(s, size_t(cr - s));
        if (cr + 1 == e) {
            pendingCR_ = true; // the LF may open the next block
            s = e;
        } else if (cr[1] == '\n') {
            s = cr + 1; // drop the CR, keep the LF
        } else {
            out.push_back('\r');
            s = cr + 1;
        }
    }
    decoded_ += out.size() - before;
}

bool Decoder::Decode(std::string& out) {
    if (!started_)
        Head(0);
    const size_t before = out.size();
    // A block that only feeds a carried sequence gives nothing yet: go on with the next.
    while (!finished_ && out.size() == before) {
        if (rawPos_ >= rawLen_ && !readBlock()) {
            finished_ = true;
            tmp_.clear();
            conv_->Finish(tmp_);
            if (pendingCR_) {
                pendingCR_ = false;
                tmp_.insert(tmp_.begin(), '\r');
            }
            out += tmp_;
            decoded_ += tmp_.size();
            break;
        }
        block_.decoded = decoded_;
        block_.rawPos = rawPos_;
        block_.pendingCR = pendingCR_;
        block_.carry = conv_->carry;
        block_.replaced = Replaced();
        if (conv_->mode() == Converter::Utf8 && conv_->carry.empty()) {
            // Valid UTF-8 goes straight through; from the first fault on, the converter replaces.
            const char* s = raw_.get() + rawPos_;
            const size_t n = rawLen_ - rawPos_;
            const size_t valid = validUtf8Prefix(reinterpret_cast<const unsigned char*>(s), n);
            fold(s, valid, out);
            if (valid < n) {
                tmp_.clear();
                conv_->Convert(s + valid, n - valid, tmp_);
                fold(tmp_.data(), tmp_.size(), out);
            }
        } else {
            tmp_.clear();
            conv_->Convert(raw_.get() + rawPos_, rawLen_ - rawPos_, tmp_);
            fold(tmp_.data(), tmp_.size(), out);
        }
        rawPos_ = rawLen_;
    }
    return out.size() > before;
}

bool Decoder::SwitchAt(uint64_t at, int codePage, std::string& out, uint64_t outBase) {
    if (at < outBase || at > decoded_)
        return false;
    // Find the raw offset whose bytes decode up to `at`: decode the block again byte by byte.
    size_t rawAt = rawLen_;
    uint64_t replacedBefore = Replaced();
    if (at >= block_.decoded) {
        auto probe = Converter::Create(conv_->codePage());
        probe->carry = block_.carry;
        const bool savedCR = pendingCR_;
        const uint64_t savedDecoded = decoded_;
        pendingCR_ = block_.pendingCR;
        decoded_ = block_.decoded;
        std::string got, piece;
        rawAt = block_.rawPos;
        while (decoded_ < at && rawAt < rawLen_) {
            piece.clear();
            probe->Convert(raw_.get() + rawAt, 1, piece);
            fold(piece.data(), piece.size(), got);
            ++rawAt;
        }
        pendingCR_ = savedCR;
        decoded_ = savedDecoded;
        // Only the bytes before `at` keep their replacements; the rest is decoded again.
        replacedBefore = block_.replaced + probe->replaced;
    }
    out.resize(size_t(at - outBase));
    decoded_ = at;
    pendingCR_ = false;
    const bool ok = SetCodePage(codePage);
    conv_->carry.clear();
    conv_->replaced = 0;
    replacedBefore_ = replacedBefore;
    rawPos_ = rawAt;
    finished_ = false;
    return ok;
}

} // namespace lorvane::xml
