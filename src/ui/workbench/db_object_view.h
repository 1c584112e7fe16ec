#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace lorvane {

class DBDictionary;
class DBObjectFactory;

// Drives the main window's database panel: the schema box and the tree of the database with
// its "Tables" and "Views" of the chosen schema, and the tree's commands (Refresh, Create
// Table, Drop Table, View Table Struct, View Table Data) in front of the import commands.
class DBObjectView final : public QObject {
    Q_OBJECT
public:
    DBObjectView(QTreeWidget* tree, QLabel* label, QComboBox* schemaBox, QMenu* popup, QObject* parent = nullptr);

    // After a logon: fills the schema box (the dictionary's current schema, else the default
    // schema), then the tree, and enables the commands.
    void Connect(DBObjectFactory* factory);
    // After a logoff: empties the box and the tree and disables the commands.
    void Disconnect();

    // The selected node's text when it is a table (level 2 under "Tables"), else empty.
    QString SelectedTable() const;
    // The selected node's text when it is a table or a view, else empty.
    QString SelectedObject() const;
    // The schema box's text.
    QString CurrentSchema() const;
    // schema.table of a catalogue name, each part quoted strictly (inner quotes doubled).
    QString QualifiedName(const QString& table) const;

    // The commands.
    void Refresh();
    void CreateTable();
    void DropTable();
    void ViewTableStruct();

    QAction* Action(const QString& name) const;
    QTreeWidgetItem* TablesNode() const;
    QTreeWidgetItem* ViewsNode() const;

    // The main window's View Table Data (the menu item and a double-click).
    std::function<void()> ViewTableData;
    // The create-table dialog for a new table in a schema; returns the created table's name.
    std::function<QString(QWidget* parent, DBObjectFactory& factory, const QString& schema)> CreateTableHook;
    // The create-table dialog showing a table's structure.
    std::function<void(QWidget* parent, DBObjectFactory& factory, const QString& schema, const QString& table)>
        ViewStructureHook;

    // The texts of the commands that ask.
    static QString DropConfirmText(const QString& table) { return QStringLiteral("Drop table ") + table + u'?'; }
    static QString SelectTableText() { return QStringLiteral("Please select a table."); }

private:
    void fillSchemaBox();
    void setUpTree();
    void fill();
    void fillFolder(QTreeWidgetItem* folder, const QStringList& names, int image);
    void schemaChosen(int index);
    void selectionChanged();
    void setCommandsEnabled(bool on);
    DBDictionary* dictionary() const;

    QPointer<QTreeWidget> tree_;
    QPointer<QLabel> label_;
    QPointer<QComboBox> schemaBox_;
    QPointer<QMenu> popup_;
    DBObjectFactory* factory_ = nullptr;
    bool catalogueWatched_ = false;
    QAction* actions_[5] = {};
};

} // namespace lorvane
