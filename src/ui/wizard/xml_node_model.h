#pragma once

#include <QAbstractItemModel>
#include <QStringList>
#include <memory>
#include <vector>

namespace lorvane {

// The element tree of the source page. Each node is one element name of its level ("<order>"),
// and a node's children are filled only when asked for, so the tree never holds more than the
// levels the user opened, and never one item per element of the document.
class XmlNodeTreeModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit XmlNodeTreeModel(QObject* parent = nullptr);
    ~XmlNodeTreeModel() override;

    void Clear();
    // Clears the tree and adds its top node, shown with an expand button.
    QModelIndex SetTop(const QString& text);
    QModelIndex Top() const;

    // Whether the node's children were filled.
    bool IsFilled(const QModelIndex& index) const;
    // Fills the node's children (in the given order, each shown with an expand button); with none
    // the node shows that it has none.
    void SetChildren(const QModelIndex& parent, const QStringList& texts);
    QString Text(const QModelIndex& index) const;
    // The texts from the top down to the node, joined with "|".
    QString Path(const QModelIndex& index) const;
    // The child whose text is exactly this, or an invalid index.
    QModelIndex Child(const QModelIndex& parent, const QString& text) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override { return 1; }
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Node {
        QString text;
        Node* parent = nullptr;
        int row = 0;
        bool filled = false;
        std::vector<std::unique_ptr<Node>> children;
    };
    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(Node* node) const;

    std::unique_ptr<Node> root_; // invisible; its one child is the top node
};

} // namespace lorvane
