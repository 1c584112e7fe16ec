#pragma once

#include "source/xml_node.h"
#include "source/xml_storage.h"

#include <QHash>
#include <QString>
#include <functional>
#include <atomic>
#include <memory>

namespace lorvane {

// The encoding found from a file's first bytes.
enum class XmlEncoding : uint8_t { Ansi, Utf8, Utf16BE, Utf16LE, Utf32BE, Utf32LE, Ucs4_2143, Ucs4_3412, Ebcdic };
// "ansi", "utf-8", "unicodeFFFE", "utf-16", "utf-32BE", "utf-32", "ucs4_2143", "ucs4_3412", "ebcdic".
QString XmlEncodingName(XmlEncoding encoding);

enum class XmlWarnLevel : uint8_t { Info, Hint, Warn, Fail };
// "info", "hint", "warn", "fail".
QString XmlWarnLevelName(XmlWarnLevel level);

using XmlDiagnosticListener = std::function<void(XmlWarnLevel level, const QString& message)>;

class XmlDocument;
using XmlDocumentPtr = std::shared_ptr<const XmlDocument>;

// A parsed XML file. The parser is tolerant: malformed markup is repaired and reported to the
// diagnostic listener, never raised. Nodes live in arenas, names and values are interned UTF-8
// referred to by number, and handles (XmlNode) are two words; nothing is freed node by node.
class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Parses a whole file, replacing the content. A file that cannot be opened or read, or that
    // changes while it is read, raises the file-open error (and leaves the document empty).
    void LoadFromFile(const QString& fileName);
    // Parses bytes as if they were a file's content.
    void LoadFromBytes(QByteArrayView bytes);
    void Clear();

    // Loads a file into a new document that readers share; the last owner frees it.
    static XmlDocumentPtr Load(const QString& fileName);

    // Raw bytes decoded at a time (64 KiB); tests and the fuzzer make it small to cut characters.
    void SetDecodeBlockSize(size_t bytes) { decodeBlock_ = bytes; }

    // Installed before loading; receives every diagnostic of the parse.
    void SetDiagnosticListener(XmlDiagnosticListener listener) { listener_ = std::move(listener); }

    // The first top-level element, or null.
    XmlNode Root() const;
    // Top-level nodes: declaration, comments, instructions, DOCTYPE, elements and text.
    int NodeCount() const { return int(top_.size()); }
    XmlNode Nodes(int i) const;

    XmlEncoding Encoding() const { return encoding_; }
    // The code page in effect at the end of the parse (65001 without a declaration).
    int CodePage() const { return codePage_; }

    // Key of a name for comparisons with XmlNode::NameKey (without regard to case); kNoName when no
    // node of this document has that name.
    static constexpr uint32_t kNoName = 0xFFFFFFFFu;
    uint32_t FindNameKey(const QString& name) const;

    // The input ended inside markup or inside an open element: what was read before is kept, but
    // the file is incomplete. TruncationWarning is the parser's "stream terminated prematurely"
    // message (empty when the input was whole).
    bool Truncated() const { return truncated_; }
    const QString& TruncationWarning() const { return truncationWarning_; }
    // Characters the decoder replaced by U+FFFD because the bytes were not valid in the file's
    // encoding (names and values hold valid UTF-8 only).
    uint64_t ReplacedCharacters() const { return replaced_; }
    // True the first time it is asked for this parse: readers log a file's warnings once.
    bool MarkWarningsLogged() const { return !warningsLogged_.exchange(true); }

    // The attributes of an element, also while it is still open in a document read one record at a
    // time (an element's sub-nodes are filed when it closes; its attributes are the nodes made
    // right after it, in source order).
    std::vector<XmlNode> ElementAttributes(const XmlNode& element) const;

    // Memory held by the tree, in bytes (for cache budgets).
    size_t MemoryBytes() const;
    // Number of nodes stored (attributes and text runs included).
    size_t StoredNodeCount() const { return nodes_.size(); }

private:
    friend class XmlNode;
    friend class XmlParser;
    friend class XmlRecordStream;
    friend class XmlElementScan;

    XmlNode node(uint32_t id) const { return {this, id}; }
    // The key of a name the document may not have met yet: names met later share it.
    uint32_t addNameKey(const QString& name);

    // 24 bytes. Element sub-nodes are [first, first + count) in subs_; attributes come first.
    struct NodeRec {
        uint32_t name;   // id in names_
        uint32_t value;  // id in values_ (for an element: its first text or CDATA run)
        uint32_t parent; // kNoParent for top-level nodes
        uint32_t first;
        uint32_t count;
        uint16_t attrCount; // kAttrOverflow: the count is stored in subs_[first - 1]
        XmlNodeType kind;
        uint8_t flags;
    };
    static constexpr uint32_t kNoParent = 0xFFFFFFFFu;
    static constexpr uint16_t kAttrOverflow = 0xFFFF;
    // The element's only content is one text run, kept in value, not as a node of its own.
    static constexpr uint8_t kTextChild = 1;
    // Content is not all elements (text runs, CDATA, comments or instructions among or instead of
    // them): subs_[first + count] holds the number of child elements, followed by their ids.
    static constexpr uint8_t kMixed = 2;
    // The input ended while the element was open: it holds what was read of it.
    static constexpr uint8_t kUnclosed = 4;
    // A handle with this bit names the text run of element (id & ~kTextBit).
    static constexpr uint32_t kTextBit = 0x80000000u;

    const NodeRec& rec(uint32_t id) const { return nodes_[id & ~kTextBit]; }
    uint32_t attrCount(const NodeRec& r) const;
    void finishNames();

    xml::ChunkedVector<NodeRec> nodes_;
    xml::ChunkedVector<uint32_t> subs_;
    std::vector<uint32_t> top_;
    xml::StringPool names_;
    xml::StringPool values_;
    std::vector<QString> nameTexts_; // by name id
    std::vector<uint32_t> nameKeys_; // by name id
    QHash<QString, uint32_t> keyOfFolded_;
    uint32_t charDataName_ = 0;
    XmlEncoding encoding_ = XmlEncoding::Utf8;
    int codePage_ = 65001;
    size_t decodeBlock_ = 64 * 1024;
    bool truncated_ = false;
    QString truncationWarning_;
    uint64_t replaced_ = 0;
    mutable std::atomic<bool> warningsLogged_ = false; // readers on several threads may share it
    XmlDiagnosticListener listener_;
};

// ---- inline node access, used in the readers' loops

inline XmlNodeType XmlNode::NodeType() const {
    if (!doc_)
        return XmlNodeType::Unknown;
    return (id_ & XmlDocument::kTextBit) ? XmlNodeType::CharData : doc_->rec(id_).kind;
}

inline uint32_t XmlNode::NameKey() const {
    if (!doc_)
        return XmlDocument::kNoName;
    const uint32_t name = (id_ & XmlDocument::kTextBit) ? doc_->charDataName_ : doc_->rec(id_).name;
    return doc_->nameKeys_[name];
}

inline bool XmlNode::Unclosed() const {
    return doc_ && !(id_ & XmlDocument::kTextBit) && (doc_->rec(id_).flags & XmlDocument::kUnclosed);
}

inline uint32_t XmlDocument::attrCount(const NodeRec& r) const {
    return r.attrCount != kAttrOverflow ? r.attrCount : subs_[r.first - 1];
}

inline int XmlNode::ContainerCount() const {
    if (!doc_ || (id_ & XmlDocument::kTextBit))
        return 0;
    const XmlDocument::NodeRec& r = doc_->rec(id_);
    if (!IsXmlContainerType(r.kind))
        return 0;
    if (r.flags & XmlDocument::kMixed)
        return int(doc_->subs_[r.first + r.count]);
    if (r.flags & XmlDocument::kTextChild)
        return 0;
    return int(r.count - doc_->attrCount(r));
}

inline XmlNode XmlNode::Containers(int i) const {
    if (i < 0 || i >= ContainerCount())
        return {};
    const XmlDocument::NodeRec& r = doc_->rec(id_);
    if (r.flags & XmlDocument::kMixed)
        return {doc_, doc_->subs_[r.first + r.count + 1 + uint32_t(i)]};
    return {doc_, doc_->subs_[r.first + doc_->attrCount(r) + uint32_t(i)]};
}

} // namespace lorvane
