#include "source/xml_document.h"

#include "platform/utf8.h"
#include "source/read_progress.h"
#include "source/text_file.h"
#include "source/xml_parser.h"
#include "source/xml_record_stream.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lorvane {

namespace {

const char* const kTypeNames[] = {"Element",    "Attribute",   "Comment",   "CData",      "ConditionalSection",
                                  "Declaration", "Stylesheet", "DocType",   "DtdElement", "DtdAttList",
                                  "DtdEntity",  "DtdNotation", "Instruction", "CharData", "WhiteSpace",
                                  "QuotedText", "Unknown",     "EndTag",    "Error"};

class MemorySource final : public xml::ByteSource {
public:
    explicit MemorySource(QByteArrayView bytes) : bytes_(bytes) {}
    size_t Read(char* dst, size_t n) override {
        const size_t k = std::min(n, size_t(bytes_.size()) - pos_);
        std::memcpy(dst, bytes_.data() + pos_, k);
        pos_ += k;
        return k;
    }

private:
    QByteArrayView bytes_;
    size_t pos_ = 0;
};

QString utf8(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

} // namespace

QString XmlNodeTypeName(XmlNodeType type) {
    const auto i = size_t(type);
    return i < std::size(kTypeNames) ? QString::fromLatin1(kTypeNames[i]) : QStringLiteral("Unknown");
}

bool IsXmlContainerType(XmlNodeType type) {
    switch (type) {
    case XmlNodeType::Element:
    case XmlNodeType::Declaration:
    case XmlNodeType::DocType:
    case XmlNodeType::DtdElement:
    case XmlNodeType::DtdAttList:
    case XmlNodeType::DtdEntity:
    case XmlNodeType::DtdNotation: return true;
    default: return false;
    }
}

QString XmlEncodingName(XmlEncoding encoding) {
    switch (encoding) {
    case XmlEncoding::Ansi: return QStringLiteral("ansi");
    case XmlEncoding::Utf8: return QStringLiteral("utf-8");
    case XmlEncoding::Utf16BE: return QStringLiteral("unicodeFFFE");
    case XmlEncoding::Utf16LE: return QStringLiteral("utf-16");
    case XmlEncoding::Utf32BE: return QStringLiteral("utf-32BE");
    case XmlEncoding::Utf32LE: return QStringLiteral("utf-32");
    case XmlEncoding::Ucs4_2143: return QStringLiteral("ucs4_2143");
    case XmlEncoding::Ucs4_3412: return QStringLiteral("ucs4_3412");
    case XmlEncoding::Ebcdic: return QStringLiteral("ebcdic");
    }
    return {};
}

QString XmlWarnLevelName(XmlWarnLevel level) {
    switch (level) {
    case XmlWarnLevel::Info: return QStringLiteral("info");
    case XmlWarnLevel::Hint: return QStringLiteral("hint");
    case XmlWarnLevel::Warn: return QStringLiteral("warn");
    case XmlWarnLevel::Fail: return QStringLiteral("fail");
    }
    return {};
}

// ---- document

XmlDocument::XmlDocument() { Clear(); }
XmlDocument::~XmlDocument() = default;

void XmlDocument::Clear() {
    nodes_.clear();
    subs_.clear();
    top_.clear();
    top_.shrink_to_fit();
    names_.Clear();
    values_.Clear();
    nameTexts_.clear();
    nameKeys_.clear();
    keyOfFolded_.clear();
    charDataName_ = names_.Intern("CharData");
    encoding_ = XmlEncoding::Utf8;
    codePage_ = 65001;
    truncated_ = false;
    truncationWarning_.clear();
    replaced_ = 0;
    warningsLogged_ = false;
    finishNames();
}

void XmlDocument::finishNames() {
    for (uint32_t id = uint32_t(nameTexts_.size()); id < names_.Count(); ++id) {
        QString text = utf8(names_.Get(id));
        const QString folded = text.toCaseFolded();
        auto it = keyOfFolded_.constFind(folded);
        uint32_t key;
        if (it == keyOfFolded_.constEnd()) {
            key = uint32_t(keyOfFolded_.size());
            keyOfFolded_.insert(folded, key);
        } else {
            key = it.value();
        }
        nameTexts_.push_back(std::move(text));
        nameKeys_.push_back(key);
    }
}

void XmlDocument::LoadFromBytes(QByteArrayView bytes) {
    Clear();
    MemorySource source(bytes);
    XmlParser(*this, source).Run();
    values_.DropIndex();
    finishNames();
}

void XmlDocument::LoadFromFile(const QString& fileName) {
    Clear();
    xml::FileByteSource source(fileName);
    try {
        XmlParser(*this, source).Run();
        source.CheckUnchanged();
    } catch (...) {
        Clear();
        throw;
    }
    values_.DropIndex();
    finishNames();
}

XmlDocumentPtr XmlDocument::Load(const QString& fileName) {
    auto doc = std::make_shared<XmlDocument>();
    doc->LoadFromFile(fileName);
    return doc;
}

XmlNode XmlDocument::Root() const {
    for (uint32_t id : top_)
        if (nodes_[id].kind == XmlNodeType::Element)
            return {this, id};
    return {};
}

XmlNode XmlDocument::Nodes(int i) const {
    if (i < 0 || size_t(i) >= top_.size())
        return {};
    return {this, top_[size_t(i)]};
}

uint32_t XmlDocument::addNameKey(const QString& name) {
    const QString folded = name.toCaseFolded();
    auto it = keyOfFolded_.constFind(folded);
    if (it != keyOfFolded_.constEnd())
        return it.value();
    const uint32_t key = uint32_t(keyOfFolded_.size());
    keyOfFolded_.insert(folded, key);
    return key;
}

uint32_t XmlDocument::FindNameKey(const QString& name) const {
    return keyOfFolded_.value(name.toCaseFolded(), kNoName);
}

size_t XmlDocument::MemoryBytes() const {
    size_t n = sizeof(*this) + nodes_.bytes() + subs_.bytes() + top_.capacity() * 4 + names_.Bytes() +
               values_.Bytes() + nameKeys_.capacity() * 4 + nameTexts_.capacity() * sizeof(QString);
    for (const QString& s : nameTexts_)
        n += size_t(s.size()) * 2 + 32;
    return n;
}

// ---- nodes

bool XmlNode::IsContainer() const { return doc_ && !(id_ & XmlDocument::kTextBit) && IsXmlContainerType(doc_->rec(id_).kind); }

QString XmlNode::Name() const {
    if (!doc_)
        return {};
    return doc_->nameTexts_[(id_ & XmlDocument::kTextBit) ? doc_->charDataName_ : doc_->rec(id_).name];
}

QByteArrayView XmlNode::NameUtf8() const {
    if (!doc_)
        return {};
    const std::string_view s = doc_->names_.Get((id_ & XmlDocument::kTextBit) ? doc_->charDataName_ : doc_->rec(id_).name);
    return QByteArrayView(s.data(), qsizetype(s.size()));
}

bool XmlNode::HasName(const QString& name) const {
    return doc_ && NameKey() == doc_->FindNameKey(name);
}

QByteArrayView XmlNode::ValueUtf8() const {
    if (!doc_)
        return {};
    const std::string_view s = doc_->values_.Get(doc_->rec(id_).value);
    return QByteArrayView(s.data(), qsizetype(s.size()));
}

// Element values are trimmed and keep the CR LF line ends the input had (the input's CR LF was
// folded to LF): the slice's mark says so.
QString XmlNode::Value() const { return ValueSlice().ToString(); }

Utf8Text XmlNode::ValueSlice() const {
    if (!doc_)
        return {};
    const XmlDocument::NodeRec& r = doc_->rec(id_);
    std::string_view v = doc_->values_.Get(r.value);
    bool crlf = false;
    if (!(id_ & XmlDocument::kTextBit)) {
        switch (r.kind) {
        case XmlNodeType::Element:
            // As Value() reads it: trimmed, and its LFs widened.
            while (!v.empty() && uchar(v.front()) <= 32)
                v.remove_prefix(1);
            while (!v.empty() && uchar(v.back()) <= 32)
                v.remove_suffix(1);
            crlf = true;
            break;
        case XmlNodeType::Attribute:
        case XmlNodeType::Comment:
        case XmlNodeType::CData:
        case XmlNodeType::ConditionalSection:
        case XmlNodeType::Stylesheet:
        case XmlNodeType::Instruction:
        case XmlNodeType::CharData:
        case XmlNodeType::WhiteSpace:
        case XmlNodeType::QuotedText: break;
        default: return {};
        }
    }
    return {QByteArrayView(v.data(), qsizetype(v.size())), crlf};
}

int XmlNode::NodeCount() const {
    if (!doc_ || (id_ & XmlDocument::kTextBit))
        return 0;
    const XmlDocument::NodeRec& r = doc_->rec(id_);
    if (!IsXmlContainerType(r.kind))
        return 0;
    return int(r.count) + ((r.flags & XmlDocument::kTextChild) ? 1 : 0);
}

XmlNode XmlNode::Nodes(int i) const {
    if (i < 0 || i >= NodeCount())
        return {};
    const XmlDocument::NodeRec& r = doc_->rec(id_);
    if (uint32_t(i) == r.count)
        return {doc_, id_ | XmlDocument::kTextBit};
    return {doc_, doc_->subs_[r.first + uint32_t(i)]};
}

std::vector<XmlNode> XmlDocument::ElementAttributes(const XmlNode& element) const {
    std::vector<XmlNode> out;
    if (element.Document() != this || (element.Id() & kTextBit) || rec(element.Id()).kind != XmlNodeType::Element)
        return out;
    for (size_t id = size_t(element.Id()) + 1; id < nodes_.size(); ++id) {
        const NodeRec& r = nodes_[id];
        if (r.kind != XmlNodeType::Attribute || r.parent != element.Id())
            break;
        out.push_back(node(uint32_t(id)));
    }
    return out;
}

int XmlNode::AttributeCount() const {
    if (!doc_ || (id_ & XmlDocument::kTextBit))
        return 0;
    const XmlDocument::NodeRec& r = doc_->rec(id_);
    return IsXmlContainerType(r.kind) ? int(doc_->attrCount(r)) : 0;
}

XmlNode XmlNode::Attributes(int i) const {
    if (i < 0 || i >= AttributeCount())
        return {};
    return {doc_, doc_->subs_[doc_->rec(id_).first + uint32_t(i)]};
}

QString XmlNode::AttributeValue(const QString& name) const {
    const int n = AttributeCount();
    if (n == 0)
        return {};
    const uint32_t key = doc_->FindNameKey(name);
    for (int i = 0; i < n; ++i) {
        const XmlNode a = Attributes(i);
        if (a.NameKey() == key)
            return a.Value();
    }
    return {};
}

bool XmlNode::IsEmpty() const { return NodeCount() == 0 && ValueUtf8().isEmpty(); }

XmlNode XmlNode::Parent() const {
    if (!doc_)
        return {};
    if (id_ & XmlDocument::kTextBit)
        return {doc_, id_ & ~XmlDocument::kTextBit};
    const uint32_t p = doc_->rec(id_).parent;
    return p == XmlDocument::kNoParent ? XmlNode() : XmlNode(doc_, p);
}

XmlNode XmlNode::FindNode(const QString& name) const {
    const int n = NodeCount();
    if (n == 0)
        return {};
    const uint32_t key = doc_->FindNameKey(name);
    if (key == XmlDocument::kNoName)
        return {};
    for (int i = 0; i < n; ++i) {
        const XmlNode c = Nodes(i);
        if (c.NameKey() == key)
            return c;
    }
    return {};
}

void FindNodes(const XmlNode& node, const QString& name, XmlNodeList* list) {
    if (!node || !list)
        return;
    list->clear();
    const uint32_t key = node.Document()->FindNameKey(name);
    if (key == XmlDocument::kNoName)
        return;
    const int n = node.NodeCount();
    for (int i = 0; i < n; ++i) {
        const XmlNode c = node.Nodes(i);
        if (c.NameKey() == key)
            list->push_back(c);
    }
}

} // namespace lorvane
