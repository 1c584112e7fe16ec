#pragma once

#include "platform/utf8.h"

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <vector>

namespace lorvane {

class XmlDocument;

// Node kinds, in their fixed order.
enum class XmlNodeType : uint8_t {
    Element,
    Attribute,
    Comment,
    CData,
    ConditionalSection,
    Declaration,
    Stylesheet,
    DocType,
    DtdElement,
    DtdAttList,
    DtdEntity,
    DtdNotation,
    Instruction,
    CharData,
    WhiteSpace,
    QuotedText,
    Unknown,
    EndTag,
    Error,
};

// "Element", "Attribute", ... "Error".
QString XmlNodeTypeName(XmlNodeType type);

// Kinds that own sub-nodes: element, declaration, DOCTYPE and the DTD declarations.
bool IsXmlContainerType(XmlNodeType type);

// A light handle on one node of a document: two words, copied freely. It is only valid while
// its document lives, so whoever walks a tree keeps the document's shared pointer.
// A null handle answers every query with empty values and zero counts.
class XmlNode {
public:
    XmlNode() = default;

    bool IsNull() const { return doc_ == nullptr; }
    explicit operator bool() const { return doc_ != nullptr; }
    const XmlDocument* Document() const { return doc_; }
    // Unique within the document; stable for the document's life.
    uint32_t Id() const { return id_; }

    XmlNodeType NodeType() const;
    bool IsElement() const { return NodeType() == XmlNodeType::Element && doc_; }
    bool IsContainer() const;

    // Name as written (prefix included); text, comment and CDATA nodes carry their kind's name.
    QString Name() const;
    QByteArrayView NameUtf8() const;
    // Equal for names that are equal without regard to case; compare these instead of texts.
    uint32_t NameKey() const;
    bool HasName(const QString& name) const; // without regard to case

    // Text and attribute values with entities replaced; CDATA as written; an element's value is
    // its first text or CDATA run, trimmed, with CR before every LF.
    QString Value() const;
    // The stored value (for an element, its first text or CDATA run as stored, untrimmed).
    QByteArrayView ValueUtf8() const;
    // Value() as the stored UTF-8 bytes, without a copy (an element's LF stands for the CR LF
    // Value() gives). Valid while the node is.
    Utf8Text ValueSlice() const;

    // All sub-nodes: attributes first, then content in document order.
    int NodeCount() const;
    XmlNode Nodes(int i) const;
    // Child elements only, in document order.
    int ContainerCount() const;
    XmlNode Containers(int i) const;
    int AttributeCount() const;
    XmlNode Attributes(int i) const;
    // The value of the first attribute of that name (without regard to case), or empty.
    QString AttributeValue(const QString& name) const;

    // No sub-nodes at all and an empty value.
    bool IsEmpty() const;
    // The input ended before the element's end tag (a file cut short): it holds what was read.
    bool Unclosed() const;
    // The owning node; null for top-level nodes.
    XmlNode Parent() const;
    // The first direct sub-node (any kind) of that name, without regard to case, or null.
    XmlNode FindNode(const QString& name) const;

    bool operator==(const XmlNode& o) const { return doc_ == o.doc_ && id_ == o.id_; }
    bool operator!=(const XmlNode& o) const { return !(*this == o); }

private:
    friend class XmlDocument;
    friend class XmlRecordStream;
    XmlNode(const XmlDocument* doc, uint32_t id) : doc_(doc), id_(id) {}

    const XmlDocument* doc_ = nullptr;
    uint32_t id_ = 0;
};

using XmlNodeList = std::vector<XmlNode>;

// Clears list, then appends every direct sub-node of node (attributes included) whose name equals
// name without regard to case, in document order. Does nothing without a node or a list.
void FindNodes(const XmlNode& node, const QString& name, XmlNodeList* list);

} // namespace lorvane
