/*
 * A tree model that is filled lazily. Each Node owns its children through unique_ptr and keeps a
 * raw pointer to its parent and its own row; every QModelIndex carries a Node pointer as its
 * internal pointer. An invisible root stands for the invalid index and holds the single top node
 * set by SetTop. A node's children are added once by SetChildren, and until then hasChildren
 * answers true so the view draws an expand button.
 */
#include "ui/wizard/xml_node_model.h"

namespace lorvane {

XmlNodeTreeModel::XmlNodeTreeModel(QObject* parent) : QAbstractItemModel(parent), root_(std::make_unique<Node>()) {
    // The root counts as filled, so hasChildren on the invalid index reports the real count, which
    // is 0 after Clear.
    root_->filled = true;
}

XmlNodeTreeModel::~XmlNodeTreeModel() = default;

XmlNodeTreeModel::Node* XmlNodeTreeModel::nodeOf(const QModelIndex& index) const {
    // The invalid index maps to the root, so every method that takes a parent treats {} as the
    // root.
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : root_.get();
}

QModelIndex XmlNodeTreeModel::indexOf(Node* node) const {
    if (!node || node == root_.get())
        return {};
    // The stored row must match the node's place in its parent's vector, or parent() would point
    // the view at the wrong row.
    return createIndex(node->row, 0, node);
}

void XmlNodeTreeModel::Clear() {
    beginResetModel();
    root_->children.clear();
    endResetModel();
}

QModelIndex XmlNodeTreeModel::SetTop(const QString& text) {
    beginResetModel();
    root_->children.clear();
    auto top = std::make_unique<Node>();
    top->text = text;
    top->parent = root_.get();
    root_->children.push_back(std::move(top));
    endResetModel();
    // The reset invalidates every earlier index, including the old top.
    return Top();
}

QModelIndex XmlNodeTreeModel::Top() const {
    return root_->children.empty() ? QModelIndex() : createIndex(0, 0, root_->children.front().get());
}

bool XmlNodeTreeModel::IsFilled(const QModelIndex& index) const { return nodeOf(index)->filled; }

void XmlNodeTreeModel::SetChildren(const QModelIndex& parent, const QStringList& texts) {
    Node* node = nodeOf(parent);
    // A filled node keeps its children: a second call, even with other texts, changes nothing.
    if (node->filled)
        return;
    node->filled = true;
    if (texts.isEmpty()) {
        // The expand button goes.
        emit dataChanged(parent, parent);
        return;
    }
    beginInsertRows(parent, 0, int(texts.size()) - 1);
    node->children.reserve(size_t(texts.size()));
    for (const QString& text : texts) {
        auto child = std::make_unique<Node>();
        child->text = text;
        child->parent = node;
        // Rows are 0, 1, 2… in the order of texts, which indexOf and parent rely on.
        child->row = int(node->children.size());
        node->children.push_back(std::move(child));
    }
    endInsertRows();
}

QString XmlNodeTreeModel::Text(const QModelIndex& index) const { return index.isValid() ? nodeOf(index)->text : QString(); }

QString XmlNodeTreeModel::Path(const QModelIndex& index) const {
    QStringList parts;
    // Stops before the root. A child "<order>" under top "<doc>" gives "<doc>|<order>"; the
    // invalid index gives an empty string.
    for (Node* n = index.isValid() ? nodeOf(index) : nullptr; n && n != root_.get(); n = n->parent)
        parts.prepend(n->text);
    return parts.join(u'|');
}

QModelIndex XmlNodeTreeModel::Child(const QModelIndex& parent, const QString& text) const {
    // Compares whole texts, brackets included, and returns the first match.
    for (const auto& child : nodeOf(parent)->children)
        if (child->text == text)
            return indexOf(child.get());
    return {};
}

QModelIndex XmlNodeTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const Node* node = nodeOf(parent);
    // Only column 0 exists; any row out of range gives the invalid index.
    if (column != 0 || row < 0 || row >= int(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[size_t(row)].get());
}

QModelIndex XmlNodeTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    return indexOf(nodeOf(child)->parent);
}

int XmlNodeTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column-0 items have children in this model.
    if (parent.column() > 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

bool XmlNodeTreeModel::hasChildren(const QModelIndex& parent) const {
    const Node* node = nodeOf(parent);
    // An unfilled node always claims children, even one that will turn out to have none.
    return node->filled ? !node->children.empty() : true;
}

QVariant XmlNodeTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return nodeOf(index)->text;
    return {};
}

} // namespace lorvane
