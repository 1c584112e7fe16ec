#pragma once

#include "source/xml_decoder.h"
#include "source/xml_document.h"

#include <string>
#include <vector>

namespace lorvane {

// The tolerant parser behind XmlDocument: one pass over the decoded text with an explicit stack of
// open elements (document depth never reaches the call stack). Markup it cannot accept is repaired
// and reported to the document's listener.
class XmlParser {
public:
    // Where the document's arrays stood before an element was stored: discarding the element
    // (the last thing stored) goes back there.
    struct Marks {
        size_t subs = 0;
        xml::StringPool::Marker values;
    };
    // Told of every element as it opens (attributes stored) and as it closes (sub-nodes stored);
    // depth 0 is the top level.
    class Hooks {
    public:
        virtual ~Hooks() = default;
        virtual void Opened(uint32_t id, size_t depth) = 0;
        virtual void Closed(uint32_t id, size_t depth, const Marks& marks) = 0;
    };

    XmlParser(XmlDocument& doc, xml::ByteSource& source);
    // The whole input.
    void Run();

    // The input piece by piece: Begin, then Step until it returns false.
    void SetHooks(Hooks* hooks) { hooks_ = hooks; }
    bool Begin();
    bool Step();
    // Forgets the element that closed last, with everything stored for it (its whole subtree):
    // the document goes back to the marks its Closed call was given.
    void Discard(uint32_t id, const Marks& marks);

private:
    struct Open {
        uint32_t id;
        uint32_t pendStart; // first entry of this element's sub-nodes in pending_
        uint32_t attrs;
        uint32_t elements;  // child elements so far
        uint32_t firstText; // value of the first text or CDATA run, kNone without
        Marks marks;        // with hooks only
    };
    struct Attr {
        size_t nameBegin, nameEnd, valueBegin, valueEnd; // offsets from pos_
        bool quoted;
    };
    enum class TagEnd { Open, Empty, IllegalEnd, NeedMore };
    struct PendingDiag {
        XmlWarnLevel level;
        int kind;
        size_t at;
    };

    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr uint32_t kTextEntry = 0x80000000u;

    bool step();

    // Input
    static constexpr size_t kLargeText = size_t(8) << 20;
    bool more();
    void compact();
    bool growTo(size_t avail);
    size_t avail() const { return buf_.size() - pos_; }
    const char* at(size_t off) const { return buf_.data() + pos_ + off; }
    size_t find(char c, size_t from);
    size_t find(const char* seq, size_t from);
    bool startsWithNoCase(size_t off, const char* word);
    uint64_t absPos(size_t off) const { return base_ + pos_ + off; }

    // Markup
    bool markup();
    bool startTag();
    TagEnd scanAttributes(size_t& i, size_t end, bool tagMode, std::vector<Attr>& attrs);
    bool endTag();
    bool instruction();
    bool bang();
    bool doctype(bool inElement);
    bool dtdDeclaration(XmlNodeType kind, size_t keywordLen, bool inElement);
    size_t findTagEnd(size_t from, bool subsetAware);
    void text(const char* s, size_t n);
    bool illegalInElement(const QString& tag, size_t consumed, XmlWarnLevel level);

    // Tree
    uint32_t newNode(XmlNodeType kind, uint32_t name, uint32_t value, uint32_t parent);
    uint32_t internName(const char* s, size_t n);
    uint32_t internValue(const char* s, size_t n, bool entities);
    void addChild(uint32_t id, bool isText, uint32_t textValue, bool isElement);
    uint32_t currentParent() const;
    void addAttributes(uint32_t owner, const std::vector<Attr>& attrs, std::vector<uint32_t>& ids);
    void close();
    void writeSubs(uint32_t id, const std::vector<uint32_t>& subs);
    void beginSubs(uint32_t id, uint32_t attrs);

    // Diagnostics
    bool wantDiag() const { return bool(doc_.listener_); }
    void diag(XmlWarnLevel level, const QString& message);
    // The input ended inside markup: reported once, the rest of the buffer consumed.
    bool prematureEnd();
    void reportTruncated(uint64_t pos);
    Marks mark() const;
    int lineAt(uint64_t abs);
    void detectEncoding();
    void declarationSwitch(uint32_t declId, uint64_t after);
    QString tagText(size_t off, size_t maxLen);

    XmlDocument& doc_;
    xml::ByteSource& source_;
    xml::Decoder dec_;
    std::string buf_;
    size_t pos_ = 0;
    uint64_t base_ = 0;
    bool inputDone_ = false;
    bool switchable_ = false;
    bool ending_ = false;   // no more markup: closing what is open
    bool complete_ = true;  // the input did not end inside markup
    bool finished_ = false;
    Hooks* hooks_ = nullptr;
    uint64_t linesCountedTo_ = 0;
    int lines_ = 0;

    std::vector<Open> stack_;
    std::vector<uint32_t> pending_;
    std::vector<Attr> attrs_;
    std::string scratch_;
    struct NameCacheEntry {
        static constexpr size_t kMax = 30;
        uint8_t len = 0;
        char text[kMax];
        uint32_t id = 0;
    };
    static constexpr int kNameCacheBits = 8;
    static constexpr size_t kNameCacheSize = size_t(1) << kNameCacheBits;
    NameCacheEntry nameCache_[kNameCacheSize];
    uint32_t commentName_ = 0, cdataName_ = 0;
};

} // namespace lorvane
