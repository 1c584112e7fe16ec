/*
 * Parses XML bytes, decoded to UTF-8 by the decoder `dec_`, into the records, sub-node lists and
 * string pools of an XmlDocument. Decoded text collects in `buf_`: `pos_` marks how much of it is
 * consumed, `base_` is the absolute offset of its first byte, and every offset passed between
 * methods counts from `at(0)`. Begin detects the encoding, then each Step stores one text run and
 * dispatches the markup after it through markup() to startTag, endTag, instruction or bang. Open
 * elements sit on `stack_` and gather their sub-node ids in `pending_` until close() moves them
 * into the document's shared array. Malformed input goes to the diagnostic listener; only an
 * unsupported declared encoding and a file changing during the read throw.
 */
#include "source/xml_parser.h"

#include "platform/error.h"
#include "platform/utf8.h"
#include "platform/code_pages.h"
#include "source/code_page_names.h"
#include "source/text_encoding.h"
#include "source/text_file.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace lorvane {

namespace {

// Result of find() and findTagEnd() when the input ends without a match.
constexpr size_t npos = size_t(-1);

// Every byte up to 32 counts as blank, so tab, CR, LF and the other control bytes are all treated
// as white space; bytes from 0x80 up, which start multibyte UTF-8 characters, never are.
inline bool isBlank(char c) { return uchar(c) <= 32; }

// Trims characters <= 32 at both ends of [b, e).
inline void trimRange(const char*& b, const char*& e) {
    while (b < e && isBlank(*b))
        ++b;
    while (e > b && isBlank(e[-1]))
        --e;
}

// The XML 1.0 Char ranges: a numeric reference to a surrogate, to most control characters or to
// U+FFFE/U+FFFF is not replaced and stays as written.
inline bool isXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}


// Length of a character reference at s ("&...;") that can be replaced, with its character in cp;
// 0 when it stays as written. Only the five predefined entities and numeric references qualify.
size_t entityAt(const char* s, const char* e, uint32_t& cp) {
    const size_t left = size_t(e - s);
    auto is = [&](const char* name, size_t n) { return left >= n && std::memcmp(s, name, n) == 0; };
    if (is("&amp;", 5)) return cp = '&', 5;
    if (is("&lt;", 4)) return cp = '<', 4;
    if (is("&gt;", 4)) return cp = '>', 4;
    if (is("&apos;", 6)) return cp = '\'', 6;
    if (is("&quot;", 6)) return cp = '"', 6;
    // After the five named entities only numeric references remain, and those need at least "&#",
    // a digit and ";".
    if (left < 4 || s[1] != '#')
        return 0;
    size_t i = 2;
    // Only a lowercase "x" marks hexadecimal: "&#X41;" finds no decimal digit at the "X" and stays
    // as written.
    const bool hex = s[2] == 'x';
    if (hex)
        ++i;
    uint32_t v = 0;
    const size_t digits = i;
    // At most eight digits are read, which keeps `v` inside 32 bits; a ninth digit then sits where
    // ";" must be, so the reference is kept. Example: "&#65;" reads 6 and 5, v = 65, finds ";" at
    // index 4 and returns 5 with cp = 'A'.
    for (; i < left && i < digits + 8; ++i) {
        const char c = s[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        v = v * (hex ? 16 : 10) + uint32_t(d);
    }
    // No digit at all, no ";" before the end of the range, or a code point outside the Char ranges
    // (such as "&#x110000;") leaves the text unchanged.
    if (i == digits || i >= left || s[i] != ';' || !isXmlChar(v))
        return 0;
    cp = v;
    return i + 1;
}

// As replaceEntities, writing over its input (a replacement is never longer than its reference);
// returns the new length.
size_t replaceEntitiesInPlace(char* s, size_t n) {
    // `d` writes and `r` reads in the same buffer; since each replacement is no longer than its
    // reference, `d` never passes `r`, and bytes not yet read are never overwritten.
    char* d = s;
    const char* r = s;
    const char* e = s + n;
    while (r < e) {
        const char* amp = static_cast<const char*>(std::memchr(r, '&', size_t(e - r)));
        const char* stop = amp ? amp : e;
        // Once a replacement has shrunk the text the two ranges overlap, hence memmove; before any
        // replacement `d == r` and nothing needs moving.
        if (d != r)
            std::memmove(d, r, size_t(stop - r));
        d += stop - r;
        r = stop;
        if (!amp)
            break;
        uint32_t cp = 0;
        const size_t len = entityAt(amp, e, cp);
        if (len) {
            // Lets AppendUtf8, which only needs push_back, write its UTF-8 bytes straight into the
            // buffer through a raw pointer.
            struct Out {
                char* p;
                void push_back(char c) { *p++ = c; }
            } out{d};
            AppendUtf8(cp, out);
            d = out.p;
            r = amp + len;
        } else {
            *d++ = '&';
            r = amp + 1;
        }
    }
    return size_t(d - s);
}

// Copying form used for attribute values: `out` is cleared first and receives the whole text with
// references replaced.
void replaceEntities(const char* s, size_t n, std::string& out) {
    out.clear();
    const char* e = s + n;
    while (s < e) {
        const char* amp = static_cast<const char*>(std::memchr(s, '&', size_t(e - s)));
        if (!amp) {
            out.append(s, size_t(e - s));
            break;
        }
        out.append(s, size_t(amp - s));
        uint32_t cp = 0;
        const size_t len = entityAt(amp, e, cp);
        if (len) {
            AppendUtf8(cp, out);
            s = amp + len;
        } else {
            out.push_back('&');
            s = amp + 1;
        }
    }
}

// ASCII prefix test without regard to case; false when fewer than strlen(word) bytes are given.
bool startsNoCase(const char* s, size_t n, const char* word) {
    const size_t len = std::strlen(word);
    if (n < len)
        return false;
    for (size_t i = 0; i < len; ++i) {
        char c = s[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
        char w = word[i];
        if (w >= 'a' && w <= 'z')
            w = char(w - 32);
        if (c != w)
            return false;
    }
    return true;
}

QString utf8(const char* s, size_t n) { return QString::fromUtf8(s, qsizetype(n)); }

} // namespace

// The decoder reads the source in blocks of the document's decode block size, set before parsing.
XmlParser::XmlParser(XmlDocument& doc, xml::ByteSource& source)
    : doc_(doc), source_(source), dec_(source, doc.decodeBlock_) {}

// ---- input

bool XmlParser::more() {
    // Stays false after the end of input until declarationSwitch resets `inputDone_`.
    if (inputDone_)
        return false;
    // Consumed bytes are dropped only once they are at least half the buffer, so each byte is
    // moved a bounded number of times: with 100 KB buffered, `pos_` at 60 KB compacts and `pos_`
    // at 10 KB does not.
    if (pos_ > 0 && pos_ >= buf_.size() / 2)
        compact();
    // A false return means the decoder has nothing more to add to `buf_`; later calls then stop at
    // the check above.
    if (!dec_.Decode(buf_)) {
        inputDone_ = true;
        return false;
    }
    return true;
}

// Drops what was consumed. After a very large text the buffer gives its size back at once: the
// text is stored by then, and its element's value is about to be made from the store.
void XmlParser::compact() {
    // Line numbers are counted over buffered bytes only, so the bytes about to be erased are
    // counted first; afterwards their newlines could no longer be seen.
    if (wantDiag())
        lineAt(base_ + pos_);
    buf_.erase(0, pos_);
    base_ += pos_;
    pos_ = 0;
    // Capacity is given back only when it exceeds kLargeText and is more than eight times what is
    // still held.
    if (buf_.capacity() > kLargeText && buf_.capacity() > 8 * buf_.size())
        buf_.shrink_to_fit();
}

// False when the input ends first; whatever was decoded stays in the buffer for the caller to
// inspect.
bool XmlParser::growTo(size_t want) {
    while (avail() < want)
        if (!more())
            return false;
    return true;
}

// Offsets are relative to `at(0)`; compact() keeps the bytes from `pos_` on and resets `pos_`, so
// an offset found before more() still names the same byte after it, though pointers into `buf_` do
// not survive.
size_t XmlParser::find(char c, size_t from) {
    for (;;) {
        if (from < avail()) {
            const void* hit = std::memchr(at(from), c, avail() - from);
            if (hit)
                return size_t(static_cast<const char*>(hit) - at(0));
            from = avail();
        }
        if (!more())
            return npos;
    }
}

// When a search misses, it resumes `len - 1` bytes before the old end, so a match cut by the end
// of the buffer is found once more bytes arrive: with "-->" and 10 bytes held, the search restarts
// at offset 8.
size_t XmlParser::find(const char* seq, size_t from) {
    const size_t len = std::strlen(seq);
    for (;;) {
        const std::string_view hay(at(0), avail());
        if (from < hay.size()) {
            const size_t hit = hay.find(std::string_view(seq, len), from);
            if (hit != std::string_view::npos)
                return hit;
            // Resume where a match could still start, never before where the search began.
            if (hay.size() >= len)
                from = std::max(from, hay.size() - len + 1);
        }
        if (!more())
            return npos;
    }
}

// If the input ends before the word fits, the comparison runs on the shorter tail and yields
// false.
bool XmlParser::startsWithNoCase(size_t off, const char* word) {
    growTo(off + std::strlen(word));
    return startsNoCase(at(off), avail() > off ? avail() - off : 0, word);
}

// ---- diagnostics

void XmlParser::diag(XmlWarnLevel level, const QString& message) {
    // Without a listener every diagnostic is dropped.
    if (doc_.listener_)
        doc_.listener_(level, message);
}

// Counts newlines forward from `linesCountedTo_` to `abs`, but only while the uncounted bytes are
// still in `buf_`; the result is 1-based.
int XmlParser::lineAt(uint64_t abs) {
    if (abs > linesCountedTo_ && linesCountedTo_ >= base_) {
        const size_t from = size_t(linesCountedTo_ - base_);
        const size_t to = std::min(buf_.size(), size_t(abs - base_));
        for (size_t i = from; i < to; ++i)
            lines_ += buf_[i] == '\n';
        linesCountedTo_ = base_ + to;
    }
    return lines_ + 1;
}

// Message text for a tag: from `off`, up to the first blank or ">", at most `maxLen` bytes of what
// is buffered.
QString XmlParser::tagText(size_t off, size_t maxLen) {
    size_t i = off;
    const size_t end = std::min(avail(), off + maxLen);
    while (i < end && !isBlank(*at(i)) && *at(i) != '>')
        ++i;
    return utf8(at(off), i - off);
}

// ---- tree

uint32_t XmlParser::newNode(XmlNodeType kind, uint32_t name, uint32_t value, uint32_t parent) {
    // Sub-node fields start empty; beginSubs, writeSubs or close() fill them later. The index
    // push_back returns becomes the node's id.
    XmlDocument::NodeRec r{name, value, parent, 0, 0, 0, kind, 0};
    return uint32_t(doc_.nodes_.push_back(r));
}

// Names are trimmed; empty ones and ones too long for a cache slot go straight to the pool.
uint32_t XmlParser::internName(const char* s, size_t n) {
    const char* b = s;
    const char* e = s + n;
    trimRange(b, e);
    const size_t len = size_t(e - b);
    if (len == 0 || len > NameCacheEntry::kMax)
        return doc_.names_.Intern(b, len);
    // A file repeats few names: most are found here without the pool's lookup. The slot hangs on
    // every byte of the name, so names alike at their ends ("name", "note") do not keep
    // evicting each other.
    uint32_t h = 0;
    // The slot hash takes in every byte, and its multiplied value's top kNameCacheBits bits choose
    // one direct-mapped slot. A miss overwrites it; cached ids stay valid because Discard never
    // rewinds the name pool.
    for (size_t k = 0; k < len; ++k)
        h = h * 31 + uchar(b[k]);
    NameCacheEntry& c = nameCache_[(h * 0x9E3779B1u) >> (32 - kNameCacheBits)];
    if (c.len == len && std::memcmp(c.text, b, len) == 0)
        return c.id;
    c.id = doc_.names_.Intern(b, len);
    c.len = uint8_t(len);
    std::memcpy(c.text, b, len);
    return c.id;
}

// The entity pass runs only when asked for and when the value holds an "&"; `scratch_` is reused
// from one value to the next.
uint32_t XmlParser::internValue(const char* s, size_t n, bool entities) {
    if (entities && std::memchr(s, '&', n)) {
        replaceEntities(s, n, scratch_);
        const uint32_t id = doc_.values_.Add(scratch_);
        // A very large value is stored now: its working copy is not kept for the next one.
        if (scratch_.capacity() > kLargeText)
            std::string().swap(scratch_);
        return id;
    }
    return doc_.values_.Add(s, n);
}

// The innermost open element, or kNoParent at the top level.
uint32_t XmlParser::currentParent() const { return stack_.empty() ? XmlDocument::kNoParent : stack_.back().id; }

// Appends a finished node to the open element, or to the document at the top level.
void XmlParser::addChild(uint32_t id, bool isText, uint32_t textValue, bool isElement) {
    // At the top level nodes are filed at once; a text run becomes a CharData node right away
    // because no element can absorb it.
    if (stack_.empty()) {
        if (isText)
            id = newNode(XmlNodeType::CharData, doc_.charDataName_, textValue, XmlDocument::kNoParent);
        doc_.top_.push_back(id);
        return;
    }
    Open& o = stack_.back();
    // Inside an element a text run is pending as its value id tagged with kTextEntry, not as a
    // node: close() makes a node only if the run is not the element's lone content. The first run
    // also becomes the element's value.
    if (isText) {
        pending_.push_back(textValue | kTextEntry);
        if (o.firstText == kNone)
            o.firstText = textValue;
        return;
    }
    pending_.push_back(id);
    // Child elements are counted so close() can tell whether the content is all elements.
    if (isElement)
        ++o.elements;
}

// Sub-node writer for nodes whose sub-nodes are all known at once (declarations and DOCTYPEs); the
// layout matches close()'s: attributes are counted into attrCount, and all ids follow `first`.
void XmlParser::writeSubs(uint32_t id, const std::vector<uint32_t>& subs) {
    uint32_t attrs = 0, containers = 0;
    for (uint32_t s : subs) {
        const XmlNodeType k = doc_.nodes_[s].kind;
        attrs += k == XmlNodeType::Attribute;
        containers += IsXmlContainerType(k);
    }
    beginSubs(id, attrs);
    XmlDocument::NodeRec& r = doc_.nodes_[id];
    r.count = uint32_t(subs.size());
    for (uint32_t s : subs)
        doc_.subs_.push_back(s);
    // Example: a DOCTYPE subset holding a comment and an ELEMENT declaration has 2 sub-nodes but 1
    // container, so it gets kMixed and "1, id of the ELEMENT" after its sub-nodes, where
    // Containers() reads them.
    if (containers != r.count - attrs) {
        // Other sub-nodes among (or instead of) the containers: list the containers apart.
        r.flags |= XmlDocument::kMixed;
        doc_.subs_.push_back(containers);
        for (uint32_t s : subs)
            if (IsXmlContainerType(doc_.nodes_[s].kind))
                doc_.subs_.push_back(s);
    }
}

// Starts the node's sub-nodes at the end of the shared array. A count of attributes too large for
// the record is stored just before them, so that reading it never needs a scan.
void XmlParser::beginSubs(uint32_t id, uint32_t attrs) {
    // A count of 0xFFFF or more is stored in the slot just before the sub-nodes, so the field's
    // kAttrOverflow never stands for a real count: with 70000 attributes the field holds 0xFFFF
    // and `subs_[first - 1]` holds 70000.
    if (attrs >= XmlDocument::kAttrOverflow)
        doc_.subs_.push_back(attrs);
    XmlDocument::NodeRec& r = doc_.nodes_[id];
    r.attrCount = uint16_t(std::min<uint32_t>(attrs, XmlDocument::kAttrOverflow));
    r.first = uint32_t(doc_.subs_.size());
}

// Finishes the innermost open element: its sub-nodes move from the pending list to the shared
// array, and a lone text run stays inside the element instead of becoming a node.
void XmlParser::close() {
    // Copied, not referenced, because the pop below would leave a reference dangling.
    const Open o = stack_.back();
    stack_.pop_back();
    // The element's entries in `pending_` start at `pendStart`: its attributes first, then its
    // content in order.
    const size_t n = pending_.size() - o.pendStart;
    const size_t content = n - o.attrs;
    beginSubs(o.id, o.attrs);
    XmlDocument::NodeRec& r = doc_.nodes_[o.id];
    // Example: <a x="1">hi</a> has pending [x, hi|kTextEntry], one content entry that is text, so
    // only x is written, count is 1 and the value is "hi"; no CharData node is made.
    if (content == 1 && (pending_.back() & kTextEntry)) {
        r.flags |= XmlDocument::kTextChild;
        r.value = pending_.back() & ~kTextEntry;
        r.count = o.attrs;
        for (size_t i = o.pendStart; i < o.pendStart + o.attrs; ++i)
            doc_.subs_.push_back(pending_[i]);
    } else {
        r.count = uint32_t(n);
        // The first text or CDATA run (bang also sets `firstText`), or 0 when there is none.
        r.value = o.firstText == kNone ? 0 : o.firstText;
        for (size_t i = o.pendStart; i < pending_.size(); ++i) {
            uint32_t e = pending_[i];
            // Pending text becomes a CharData node now, and its id replaces the tagged entry so
            // the element scan below reads real node ids.
            if (e & kTextEntry) {
                e = newNode(XmlNodeType::CharData, doc_.charDataName_, e & ~kTextEntry, o.id);
                pending_[i] = e;
            }
            doc_.subs_.push_back(e);
        }
        // Text, CDATA, comments and instructions are content but never child elements: when
        // the content is not all elements, the child elements are listed apart (none at all
        // for an element holding only CDATA or text and a comment).
        if (o.elements != content) {
            XmlDocument::NodeRec& rec = doc_.nodes_[o.id];
            rec.flags |= XmlDocument::kMixed;
            doc_.subs_.push_back(o.elements);
            for (size_t i = o.pendStart + o.attrs; i < pending_.size(); ++i)
                if (doc_.nodes_[pending_[i]].kind == XmlNodeType::Element)
                    doc_.subs_.push_back(pending_[i]);
        }
    }
    // Drops this element's entries; the element's own id stays in the parent's entries, added when
    // it opened.
    pending_.resize(o.pendStart);
    // `ending_` means the input ran out and step() is closing what remained open.
    if (ending_)
        doc_.nodes_[o.id].flags |= XmlDocument::kUnclosed;
    // After the pop the stack size is the element's depth, the same depth Opened reported (0 for a
    // top-level element).
    if (hooks_)
        hooks_->Closed(o.id, stack_.size(), o.marks);
}

// Where the sub-node array and the value pool stand before an element's content, so Discard can
// roll both back.
XmlParser::Marks XmlParser::mark() const { return {doc_.subs_.size(), doc_.values_.Mark()}; }

// Removes the element last added (as the last top-level node or the last pending entry of the open
// parent) together with every node, sub-node entry and value made after it; names stay interned.
void XmlParser::Discard(uint32_t id, const Marks& marks) {
    if (stack_.empty()) {
        if (!doc_.top_.empty() && doc_.top_.back() == id)
            doc_.top_.pop_back();
    } else if (!pending_.empty() && pending_.back() == id) {
        pending_.pop_back();
        --stack_.back().elements;
    }
    doc_.nodes_.shrink(id);
    doc_.subs_.shrink(marks.subs);
    doc_.values_.Rewind(marks.values);
}

// Offsets are read through `at()`, so this runs before `pos_` moves past the tag. Values get
// entity replacement; names are trimmed and interned.
void XmlParser::addAttributes(uint32_t owner, const std::vector<Attr>& attrs, std::vector<uint32_t>& ids) {
    for (const Attr& a : attrs) {
        if (!a.quoted && wantDiag())
            diag(XmlWarnLevel::Warn, QStringLiteral("quote char expected at pos %1").arg(absPos(a.valueBegin)));
        const uint32_t name = internName(at(a.nameBegin), a.nameEnd - a.nameBegin);
        const uint32_t value = internValue(at(a.valueBegin), a.valueEnd - a.valueBegin, true);
        ids.push_back(newNode(XmlNodeType::Attribute, name, value, owner));
    }
}

// ---- text and markup

void XmlParser::text(const char* s, size_t n) {
    // Runs of only blanks make no node at all.
    const char* b = s;
    const char* e = s + n;
    trimRange(b, e);
    if (b == e)
        return;
    size_t len = size_t(e - b);
    // Replacement happens inside `buf_`, and the freed tail is padded with spaces so the buffer
    // keeps its length and the offsets already computed past this run (`lt`, `pos_`) still hold.
    if (std::memchr(b, '&', len)) {
        // Replaced where it lies (a text of many megabytes is not copied once more to be
        // stored); the bytes this frees become blanks, so that line counts stay right.
        char* m = buf_.data() + (b - buf_.data());
        const size_t kept = replaceEntitiesInPlace(m, len);
        std::memset(m + kept, ' ', len - kept);
        len = kept;
    }
    // The value is stored from the buffer, so the run is not copied again before interning.
    addChild(0, true, doc_.values_.Add(b, len), false);
}

// Scans attributes from offset i up to end. In tag mode the tag's ">" or "/>" ends the scan and
// reaching `end` means more input is needed; otherwise (a declaration's content) `end` ends it.
XmlParser::TagEnd XmlParser::scanAttributes(size_t& i, size_t end, bool tagMode, std::vector<Attr>& attrs) {
    // A "/" ends the tag only when ">" follows it; otherwise it is ordinary text in a name or
    // value.
    auto closesTag = [&](size_t k) { return at(k)[0] == '>' || (at(k)[0] == '/' && k + 1 < end && at(k)[1] == '>'); };
    for (;;) {
        while (i < end && isBlank(*at(i)))
            ++i;
        // In tag mode running out of bytes means the tag continues beyond the buffer; NeedMore
        // makes the caller grow the buffer and rescan the whole tag.
        if (i >= end)
            return tagMode ? TagEnd::NeedMore : TagEnd::Open;
        const char c = *at(i);
        if (tagMode && c == '>') {
            ++i;
            return TagEnd::Open;
        }
        // "/" without ">" ends the tag as an open element (IllegalEnd), which startTag reports.
        if (tagMode && c == '/') {
            if (i + 1 >= end)
                return TagEnd::NeedMore;
            if (*at(i + 1) == '>') {
                i += 2;
                return TagEnd::Empty;
            }
            ++i;
            return TagEnd::IllegalEnd;
        }
        // The name runs up to "=" (or the end of the tag).
        const size_t nb = i;
        // A name runs to "=" or, in a tag, to ">" or "/>"; a "/" inside a name that is not
        // followed by ">" stays in the name.
        while (i < end && *at(i) != '=') {
            if (tagMode && (*at(i) == '>' || *at(i) == '/')) {
                if (*at(i) == '/' && i + 1 >= end)
                    return TagEnd::NeedMore;
                if (closesTag(i))
                    break;
            }
            ++i;
        }
        if (i >= end && tagMode)
            return TagEnd::NeedMore;
        // A name without "=" gets an empty, unquoted value, which addAttributes reports as a
        // missing quote.
        if (i >= end || *at(i) != '=') {
            // A name without a value.
            attrs.push_back({nb, i, i, i, false});
            if (i >= end)
                return TagEnd::Open;
            continue;
        }
        const size_t ne = i;
        ++i;
        while (i < end && isBlank(*at(i)))
            ++i;
        if (i >= end) {
            if (tagMode)
                return TagEnd::NeedMore;
            attrs.push_back({nb, ne, i, i, false});
            return TagEnd::Open;
        }
        const char q = *at(i);
        // Only the matching quote ends a quoted value, so ">" or "/" may appear in it; in a
        // declaration a missing closing quote makes the value run to the end of the range.
        if (q == '"' || q == '\'') {
            const void* hit = std::memchr(at(i + 1), q, end - i - 1);
            if (!hit) {
                if (tagMode)
                    return TagEnd::NeedMore;
                attrs.push_back({nb, ne, i + 1, end, true});
                i = end;
                return TagEnd::Open;
            }
            const size_t ve = size_t(static_cast<const char*>(hit) - at(0));
            attrs.push_back({nb, ne, i + 1, ve, true});
            i = ve + 1;
        } else {
            // Unquoted: the value runs up to white space or the end of the tag.
            const size_t vb = i;
            while (i < end && !isBlank(*at(i))) {
                if (tagMode && (*at(i) == '>' || *at(i) == '/')) {
                    if (*at(i) == '/' && i + 1 >= end)
                        return TagEnd::NeedMore;
                    if (closesTag(i))
                        break;
                }
                ++i;
            }
            if (i >= end && tagMode)
                return TagEnd::NeedMore;
            attrs.push_back({nb, ne, vb, i, false});
        }
    }
}

// The name runs from offset 1 up to the first blank, "/" or ">". If the tag is not complete, the
// buffer is grown to twice its size and the tag rescanned; when nothing more arrives, the
// truncation is reported, all that is buffered is consumed and parsing stops.
bool XmlParser::startTag() {
    for (;;) {
        const size_t n = avail();
        size_t i = 1;
        while (i < n) {
            const char c = *at(i);
            if (isBlank(c) || c == '/' || c == '>')
                break;
            ++i;
        }
        TagEnd end = TagEnd::NeedMore;
        const size_t nameEnd = i;
        attrs_.clear();
        if (i < n)
            end = scanAttributes(i, n, true, attrs_);
        if (end == TagEnd::NeedMore) {
            growTo(n * 2);
            if (avail() > n)
                continue;
            reportTruncated(absPos(n));
            pos_ += n;
            return false;
        }
        const uint32_t parent = currentParent();
        // Marks are taken only when hooks exist, because only their Discard uses them.
        const Marks marks = hooks_ ? mark() : Marks{};
        const uint32_t id = newNode(XmlNodeType::Element, internName(at(1), nameEnd - 1), 0, parent);
        if (end == TagEnd::IllegalEnd && wantDiag())
            diag(XmlWarnLevel::Warn, QStringLiteral("illegal end tag (\"%1\") at line %2 (streampos %3)")
                                         .arg(tagText(1, 256))
                                         .arg(lineAt(absPos(i)))
                                         .arg(absPos(i)));
        // Filed in the parent's entries before the push, so the element belongs to its parent and
        // its attributes start its own list at `pendStart`.
        addChild(id, false, 0, true);
        stack_.push_back({id, uint32_t(pending_.size()), uint32_t(attrs_.size()), 0, kNone, marks});
        // The attributes go straight to the open element's pending sub-nodes (no list per tag).
        if (!attrs_.empty())
            addAttributes(id, attrs_, pending_);
        // The tag is consumed only after its attributes are interned, since they were read by
        // offset.
        pos_ += i;
        if (hooks_)
            hooks_->Opened(id, stack_.size() - 1);
        // An empty-element tag reports Opened and then Closed within the same step.
        if (end == TagEnd::Empty)
            close();
        return true;
    }
}

// Consumes all that is buffered; the false return makes step() stop reading and close what remains
// open.
bool XmlParser::prematureEnd() {
    reportTruncated(absPos(avail()));
    pos_ = buf_.size();
    return false;
}

// The input ended too early: the document is flagged, once, with the parser's warning.
void XmlParser::reportTruncated(uint64_t pos) {
    // Only the first message is kept on the document, but every call reaches the listener.
    const QString message = QStringLiteral("stream terminated prematurely at pos %1").arg(pos);
    if (!doc_.truncated_) {
        doc_.truncated_ = true;
        doc_.truncationWarning_ = message;
    }
    diag(XmlWarnLevel::Warn, message);
}

bool XmlParser::endTag() {
    // A missing ">" means the end tag runs past the end of the input.
    const size_t gt = find('>', 2);
    if (gt == npos) {
        return prematureEnd();
    }
    const char* b = at(2);
    const char* e = at(gt);
    trimRange(b, e);
    const std::string_view name(b, size_t(e - b));
    // An end tag with nothing open returns false, which stops the whole parse in step().
    if (stack_.empty()) {
        if (wantDiag())
            diag(XmlWarnLevel::Warn,
                 QStringLiteral("unsupported tag (\"%1\") at pos %2").arg(utf8(b, name.size())).arg(absPos(0)));
        pos_ += gt + 1;
        return false;
    }
    // Names compare byte for byte, including case; a mismatch is only reported, and the innermost
    // element is closed anyway, so </b> under an open <a> closes <a>.
    const std::string_view open = doc_.names_.Get(doc_.nodes_[stack_.back().id].name);
    if (open != name && wantDiag())
        diag(XmlWarnLevel::Warn, QStringLiteral("begin and end tag mismatch: \"%1\" and \"%2\" at line %3 (pos %4)")
                                     .arg(utf8(open.data(), open.size()), utf8(name.data(), name.size()))
                                     .arg(lineAt(absPos(0)))
                                     .arg(absPos(0)));
    pos_ += gt + 1;
    close();
    return true;
}

// Markup that is not allowed inside an element is consumed and ends the innermost element; parsing
// continues.
bool XmlParser::illegalInElement(const QString& tag, size_t consumed, XmlWarnLevel level) {
    if (wantDiag())
        diag(level, QStringLiteral("illegal tag (\"%1\") at pos %2").arg(tag).arg(absPos(0)));
    pos_ += consumed;
    close();
    return true;
}

bool XmlParser::instruction() {
    const size_t q = find("?>", 2);
    if (q == npos) {
        return prematureEnd();
    }
    const char* s = at(2);
    const size_t n = q - 2;
    size_t t = 0;
    while (t < n && !isBlank(s[t]))
        ++t;
    // "xml-stylesheet" is tested first because it also starts with "xml"; any target beginning
    // with "xml" in any case counts as a declaration.
    const bool stylesheet = startsNoCase(s, n, "xml-stylesheet");
    const bool declaration = !stylesheet && startsNoCase(s, n, "xml");
    if ((stylesheet || declaration) && !stack_.empty())
        return illegalInElement(tagText(1, 256), q + 2, XmlWarnLevel::Warn);
    if (declaration) {
        // Attributes start after the five bytes "<?xml" and are scanned up to "?>", in declaration
        // mode.
        size_t i = 5;
        attrs_.clear();
        scanAttributes(i, q, false, attrs_);
        const uint32_t id = newNode(XmlNodeType::Declaration, internName(s, 3), 0, XmlDocument::kNoParent);
        std::vector<uint32_t> ids;
        addAttributes(id, attrs_, ids);
        writeSubs(id, ids);
        doc_.top_.push_back(id);
        pos_ += q + 2;
        // Called after `pos_` has passed "?>", so the new decoding starts right after the
        // declaration.
        declarationSwitch(id, absPos(0));
        return true;
    }
    const char* vb = s + t;
    const char* ve = s + n;
    trimRange(vb, ve);
    const uint32_t id = newNode(stylesheet ? XmlNodeType::Stylesheet : XmlNodeType::Instruction, internName(s, t),
                                internValue(vb, size_t(ve - vb), false), currentParent());
    addChild(id, false, 0, false);
    pos_ += q + 2;
    return true;
}

void XmlParser::declarationSwitch(uint32_t declId, uint64_t after) {
    const XmlDocument::NodeRec& d = doc_.nodes_[declId];
    std::string_view name;
    // The first attribute named exactly "encoding" gives the name; without one the name stays
    // empty.
    for (uint32_t k = 0; k < d.count; ++k) {
        const XmlDocument::NodeRec& a = doc_.nodes_[doc_.subs_[d.first + k]];
        if (doc_.names_.Get(a.name) == "encoding") {
            name = doc_.values_.Get(a.value);
            break;
        }
    }
    const int cp = CodePageFromName(name);
    if (wantDiag())
        diag(XmlWarnLevel::Info, QStringLiteral("declaration with encoding \"%1\" and codepage %2")
                                     .arg(utf8(name.data(), name.size()))
                                     .arg(cp));
    // A byte-order mark fixed the encoding; a declaration cannot override it.
    if (!switchable_)
        return;
    // The code page is recorded even when the decoder already uses it.
    doc_.codePage_ = cp;
    if (cp == dec_.CodePage())
        return;
    // When switching fails the text is still read as UTF-8 after a Fail diagnostic; only a code
    // page the system cannot decode at all throws.
    if (!dec_.SwitchAt(after, cp, buf_, base_)) {
        doc_.codePage_ = 65001;
        const QString encoding = utf8(name.data(), name.size());
        if (wantDiag())
            diag(XmlWarnLevel::Fail, QStringLiteral("unsupported encoding (%1)").arg(encoding));
        // Read as UTF-8 its text would be stored as mojibake with nothing to show for it.
        if (!IsCodePageSupported(cp)) {
            const QString path = source_.Path();
            throw Error((path.isEmpty() ? QStringLiteral("Cannot decode the XML text: ")
                                        : QStringLiteral("Cannot decode XML file \"%1\": ").arg(path)) +
                        QStringLiteral("its encoding \"%1\" (code page %2) is not supported on this system.")
                            .arg(encoding)
                            .arg(cp));
        }
    }
    // After a switch the decoder may have more text for the buffer even if it had reached the end
    // before, so more() must ask it again.
    inputDone_ = false;
}

// Offset of the ">" that ends a DOCTYPE or DTD declaration: quoted texts, comments and (for a
// DOCTYPE) the bracketed internal subset are skipped over.
size_t XmlParser::findTagEnd(size_t from, bool subsetAware) {
    // Each time the buffer grows, the scan restarts from `from` with fresh quote and bracket
    // state; npos means the input ended first.
    for (;;) {
        const size_t n = avail();
        size_t i = from;
        char quote = 0;
        int depth = 0;
        bool needMore = false;
        while (i < n) {
            const char c = *at(i);
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (subsetAware && c == '[') {
                ++depth;
            } else if (subsetAware && c == ']' && depth > 0) {
                --depth;
            } else if (depth > 0 && c == '<') {
                // A "<" too close to the buffer's end to tell whether "<!--" starts there stops
                // the scan until more input arrives.
                if (i + 4 > n) {
                    needMore = true;
                    break;
                }
                // A comment inside the subset is skipped whole, so quotes or ">" within it have no
                // effect.
                if (std::memcmp(at(i), "<!--", 4) == 0) {
                    const std::string_view hay(at(0), n);
                    const size_t e = hay.find("-->", i + 4);
                    if (e == std::string_view::npos) {
                        needMore = true;
                        break;
                    }
                    i = e + 2;
                }
            } else if (c == '>' && depth == 0) {
                return i;
            }
            ++i;
        }
        (void)needMore;
        growTo(n * 2);
        if (avail() <= n)
            return npos;
    }
}

bool XmlParser::doctype(bool inElement) {
    // Offset 9 is just past "<!DOCTYPE"; the keyword matched without regard to case.
    const size_t end = findTagEnd(9, true);
    if (end == npos) {
        return prematureEnd();
    }
    if (inElement)
        return illegalInElement(tagText(1, 256), end + 1, XmlWarnLevel::Warn);
    const std::string_view all(at(9), end - 9);
    size_t i = 0;
    while (i < all.size() && isBlank(all[i]))
        ++i;
    const size_t nb = i;
    // The DOCTYPE's name ends at a blank or at the "[" of its subset.
    while (i < all.size() && !isBlank(all[i]) && all[i] != '[')
        ++i;
    const uint32_t id = newNode(XmlNodeType::DocType, internName(all.data() + nb, i - nb), 0, XmlDocument::kNoParent);
    std::vector<uint32_t> subs;
    const size_t lb = all.find('[', i);
    const size_t rb = all.rfind(']');
    // The internal subset lies between the first "[" after the name and the last "]".
    if (lb != std::string_view::npos && rb != std::string_view::npos && rb > lb) {
        const std::string_view subset = all.substr(lb + 1, rb - lb - 1);
        size_t k = 0;
        while (k < subset.size()) {
            const size_t lt = subset.find('<', k);
            if (lt == std::string_view::npos)
                break;
            const std::string_view rest = subset.substr(lt);
            // An unterminated item takes the rest of the subset; `k` then moves past the subset's
            // end and the loop stops.
            auto ends = [&](std::string_view close, size_t skip) {
                const size_t e = rest.find(close, skip);
                return e == std::string_view::npos ? rest.size() : e;
            };
            // Comments and conditional sections keep their text untrimmed; instructions are
            // trimmed.
            auto addText = [&](XmlNodeType kind, uint32_t name, std::string_view value) {
                const char* b = value.data();
                const char* e = b + value.size();
                if (kind != XmlNodeType::Comment && kind != XmlNodeType::ConditionalSection)
                    trimRange(b, e);
                subs.push_back(newNode(kind, name, internValue(b, size_t(e - b), false), id));
            };
            if (rest.substr(0, 4) == "<!--") {
                const size_t e = ends("-->", 4);
                addText(XmlNodeType::Comment, commentName_, rest.substr(4, e - 4));
                k = lt + e + 3;
            } else if (rest.substr(0, 2) == "<?") {
                const size_t e = ends("?>", 2);
                const std::string_view body = rest.substr(2, e - 2);
                size_t t = 0;
                while (t < body.size() && !isBlank(body[t]))
                    ++t;
                addText(XmlNodeType::Instruction, internName(body.data(), t), body.substr(t));
                k = lt + e + 2;
            } else if (rest.substr(0, 3) == "<![") {
                const size_t e = ends("]]>", 3);
                addText(XmlNodeType::ConditionalSection, internName("ConditionalSection", 18), rest.substr(3, e - 3));
                k = lt + e + 3;
            } else {
                // Only the first word after the keyword is stored, as the node's name; the rest of
                // the declaration is skipped.
                static const struct {
                    const char* word;
                    XmlNodeType kind;
                } kDecls[] = {{"<!ELEMENT", XmlNodeType::DtdElement},
                              {"<!ATTLIST", XmlNodeType::DtdAttList},
                              {"<!ENTITY", XmlNodeType::DtdEntity},
                              {"<!NOTATION", XmlNodeType::DtdNotation}};
                // The declaration ends at the first ">" outside quotes.
                size_t e = 1;
                char quote = 0;
                for (; e < rest.size(); ++e) {
                    if (quote) {
                        if (rest[e] == quote)
                            quote = 0;
                    } else if (rest[e] == '"' || rest[e] == '\'') {
                        quote = rest[e];
                    } else if (rest[e] == '>') {
                        break;
                    }
                }
                for (const auto& d : kDecls) {
                    if (!startsNoCase(rest.data(), rest.size(), d.word))
                        continue;
                    const std::string_view body = rest.substr(std::strlen(d.word), e - std::strlen(d.word));
                    size_t b = 0;
                    while (b < body.size() && isBlank(body[b]))
                        ++b;
                    size_t t = b;
                    while (t < body.size() && !isBlank(body[t]))
                        ++t;
                    subs.push_back(newNode(d.kind, internName(body.data() + b, t - b), 0, id));
                    break;
                }
                // Markup matching none of the keywords is skipped up to its ">" and adds nothing.
                k = lt + e + 1;
            }
        }
    }
    // DTD declarations count as containers but comments and instructions do not, so a subset
    // holding both gets the kMixed list.
    writeSubs(id, subs);
    doc_.top_.push_back(id);
    pos_ += end + 1;
    return true;
}

bool XmlParser::dtdDeclaration(XmlNodeType kind, size_t keywordLen, bool inElement) {
    // At the top level a DTD declaration becomes a node named after its first word, with no
    // sub-nodes.
    const size_t end = findTagEnd(2 + keywordLen, false);
    if (end == npos) {
        return prematureEnd();
    }
    if (inElement)
        return illegalInElement(tagText(1, 256), end + 1, XmlWarnLevel::Warn);
    const std::string_view body(at(2 + keywordLen), end - 2 - keywordLen);
    size_t b = 0;
    while (b < body.size() && isBlank(body[b]))
        ++b;
    size_t t = b;
    while (t < body.size() && !isBlank(body[t]))
        ++t;
    doc_.top_.push_back(newNode(kind, internName(body.data() + b, t - b), 0, XmlDocument::kNoParent));
    pos_ += end + 1;
    return true;
}

bool XmlParser::bang() {
    const bool inElement = !stack_.empty();
    auto premature = [&] {
        return prematureEnd();
    };
    // All the keyword tests ignore case, so "<!doctype" is accepted.
    if (startsWithNoCase(2, "--")) {
        const size_t e = find("-->", 4);
        if (e == npos)
            return premature();
        const uint32_t id =
            newNode(XmlNodeType::Comment, commentName_, internValue(at(4), e - 4, false), currentParent());
        addChild(id, false, 0, false);
        pos_ += e + 3;
        return true;
    }
    if (startsWithNoCase(2, "[CDATA[")) {
        // Offset 9 is just past "<![CDATA["; the section's content is stored as written, with no
        // entity replacement.
        const size_t e = find("]]>", 9);
        if (e == npos)
            return premature();
        const uint32_t value = internValue(at(9), e - 9, false);
        const uint32_t id = newNode(XmlNodeType::CData, cdataName_, value, currentParent());
        addChild(id, false, 0, false);
        // A CDATA section can supply the element's value when no text came before it.
        if (!stack_.empty() && stack_.back().firstText == kNone)
            stack_.back().firstText = value;
        pos_ += e + 3;
        return true;
    }
    if (startsWithNoCase(2, "DOCTYPE"))
        return doctype(inElement);
    if (startsWithNoCase(2, "ELEMENT"))
        return dtdDeclaration(XmlNodeType::DtdElement, 7, inElement);
    if (startsWithNoCase(2, "ATTLIST"))
        return dtdDeclaration(XmlNodeType::DtdAttList, 7, inElement);
    if (startsWithNoCase(2, "ENTITY"))
        return dtdDeclaration(XmlNodeType::DtdEntity, 6, inElement);
    if (startsWithNoCase(2, "NOTATION"))
        return dtdDeclaration(XmlNodeType::DtdNotation, 8, inElement);
    // Not a markup we know.
    const size_t gt = find('>', 2);
    const QString tag = tagText(1, 256);
    const size_t consumed = gt == npos ? avail() : gt + 1;
    if (inElement)
        return illegalInElement(tag, consumed, XmlWarnLevel::Fail);
    if (wantDiag())
        diag(XmlWarnLevel::Fail, QStringLiteral("illegal tag (\"%1\") at pos %2").arg(tag).arg(absPos(0)));
    pos_ += consumed;
    return false;
}

// `at(0)` is "<"; the next byte chooses the kind, and a "<" as the input's last byte counts as
// truncation.
bool XmlParser::markup() {
    if (!growTo(2)) {
        return prematureEnd();
    }
    switch (*at(1)) {
    case '/': return endTag();
    case '?': return instruction();
    case '!': return bang();
    default: return startTag();
    }
}

// ---- driver

void XmlParser::detectEncoding() {
    struct Row {
        unsigned char bytes[4];
        int len;
        XmlEncoding encoding;
        bool bom;
    };
    // Rows with `bom` set name a byte-order mark that is skipped; the others recognise a file by
    // the byte layout of its first characters and keep those bytes. Rows with a four-byte mark
    // come before the two-byte rows that share its first two bytes, so a UTF-32LE mark is not
    // taken for UTF-16LE.
    static const Row kRows[] = {
        {{0x3C, 0x3F, 0x78, 0x6D}, 4, XmlEncoding::Ansi, false},
        {{0xEF, 0xBB, 0xBF, 0}, 3, XmlEncoding::Utf8, true},
        {{0x00, 0x00, 0xFE, 0xFF}, 4, XmlEncoding::Utf32BE, true},
        {{0xFF, 0xFE, 0x00, 0x00}, 4, XmlEncoding::Utf32LE, true},
        {{0x00, 0x00, 0xFF, 0xFE}, 4, XmlEncoding::Ucs4_2143, true},
        {{0xFE, 0xFF, 0x00, 0x00}, 4, XmlEncoding::Ucs4_3412, true},
        {{0xFE, 0xFF, 0, 0}, 2, XmlEncoding::Utf16BE, true},
        {{0xFF, 0xFE, 0, 0}, 2, XmlEncoding::Utf16LE, true},
        {{0x00, 0x00, 0x00, 0x3C}, 4, XmlEncoding::Utf32BE, false},
        {{0x3C, 0x00, 0x00, 0x00}, 4, XmlEncoding::Utf32LE, false},
        {{0x00, 0x00, 0x3C, 0x00}, 4, XmlEncoding::Ucs4_2143, false},
        {{0x00, 0x3C, 0x00, 0x00}, 4, XmlEncoding::Ucs4_3412, false},
        {{0x00, 0x3C, 0x00, 0x3F}, 4, XmlEncoding::Utf16BE, false},
        {{0x3C, 0x00, 0x3F, 0x00}, 4, XmlEncoding::Utf16LE, false},
        {{0x4C, 0x6F, 0xA7, 0x94}, 4, XmlEncoding::Ebcdic, false},
    };
    const std::string_view head = dec_.Head(4);
    const Row* match = nullptr;
    for (const Row& r : kRows)
        if (head.size() >= size_t(r.len) && std::memcmp(head.data(), r.bytes, size_t(r.len)) == 0) {
            match = &r;
            break;
        }
    int cp = 65001;
    if (!match) {
        if (wantDiag())
            diag(XmlWarnLevel::Warn, QStringLiteral("unknown encoding"));
        // UTF-16 without a mark or declaration shows in its zero bytes, as the plain-text readers
        // tell it; read as UTF-8 it would give elements named after stray bytes.
        switch (InferEncoding(QByteArrayView(head.data(), qsizetype(head.size())))) {
        case TextEncoding::Utf16LE:
            doc_.encoding_ = XmlEncoding::Utf16LE;
            cp = 1200;
            break;
        case TextEncoding::Utf16BE:
            doc_.encoding_ = XmlEncoding::Utf16BE;
            cp = 1201;
            break;
        default:
            doc_.encoding_ = XmlEncoding::Utf8;
            // Only plain UTF-8 guessed without a mark, and the Ansi row, let a declaration change
            // the code page afterwards.
            switchable_ = true;
            break;
        }
    } else {
        doc_.encoding_ = match->encoding;
        if (match->bom) {
            if (wantDiag())
                diag(XmlWarnLevel::Info,
                     QStringLiteral("BOM with encoding %1").arg(XmlEncodingName(match->encoding)));
            dec_.SkipHead(size_t(match->len));
        }
        switch (match->encoding) {
        case XmlEncoding::Ansi: switchable_ = true; break;
        case XmlEncoding::Utf8: break;
        case XmlEncoding::Utf16LE: cp = 1200; break;
        case XmlEncoding::Utf16BE: cp = 1201; break;
        default:
            // Not decoded at all: guessing would invent elements out of the zero bytes.
            if (wantDiag())
                diag(XmlWarnLevel::Fail,
                     QStringLiteral("unsupported encoding (%1)").arg(XmlEncodingName(match->encoding)));
            // UTF-32, UCS-4 and EBCDIC are not decoded: the code page -1 ends the input at once,
            // and the document keeps the UTF-8 code page with no nodes.
            cp = -1;
            break;
        }
    }
    doc_.codePage_ = cp < 0 ? 65001 : cp;
    if (cp < 0)
        inputDone_ = true;
    else
        dec_.SetCodePage(cp);
}

// Begin() then Step() until it returns false; a reader that wants control between steps calls them
// itself.
void XmlParser::Run() {
    if (Begin())
        while (Step()) {
        }
}

bool XmlParser::Begin() {
    const std::string_view head = dec_.Head(5);
    // Five bytes are needed to go on; an empty file is reported as "stream terminated prematurely
    // at pos 0".
    if (head.size() <= 4) {
        reportTruncated(head.size());
        finished_ = true;
        return false;
    }
    // The names shared by every comment and CDATA node are interned once per parse.
    commentName_ = doc_.names_.Intern("Comment");
    cdataName_ = doc_.names_.Intern("CData");
    detectEncoding();
    if (inputDone_) {
        finished_ = true;
        doc_.replaced_ = dec_.Replaced();
        return false;
    }
    return true;
}

// One run of text and the markup after it; once the input is done, one open element closed per
// call, so that whoever watches the elements close sees each one at the end of a step.
bool XmlParser::Step() {
    // A FileChanged exception leaves the document marked truncated with the exception's message,
    // and is rethrown to the caller.
    try {
        return step();
    } catch (const FileChanged& e) {
        // What was read before the change is kept, as for a file that ends early; nothing more
        // is read.
        finished_ = true;
        doc_.truncated_ = true;
        doc_.truncationWarning_ = e.message();
        throw;
    }
}

bool XmlParser::step() {
    if (finished_)
        return false;
    if (!ending_) {
        // With no "<" left, the rest of the input is the last text run and the ending phase
        // begins.
        const size_t lt = find('<', 0);
        if (lt == npos) {
            text(at(0), avail());
            pos_ = buf_.size();
            ending_ = true;
        } else {
            if (lt > 0)
                text(at(0), lt);
            pos_ += lt;
            // After a very large run its bytes are dropped right away, before the markup after it
            // is parsed.
            if (lt > kLargeText)
                compact();
            if (markup())
                return true;
            // Markup that returns false has reported its own problem, so `complete_` keeps the
            // check below from reporting truncation a second time.
            ending_ = true;
            complete_ = false;
        }
        // A truncated file keeps everything read so far.
        if (!stack_.empty() && complete_)
            reportTruncated(absPos(0));
    }
    // In the ending phase each call closes one open element, flagged kUnclosed, until none are
    // left.
    if (!stack_.empty()) {
        close();
        return true;
    }
    finished_ = true;
    doc_.replaced_ = dec_.Replaced();
    return false;
}

} // namespace lorvane
