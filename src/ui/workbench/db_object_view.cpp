/*
 * Runs a database object browser: a tree rooted at the database with Tables and Views folders, a
 * schema box, and five commands added to a popup menu. Connect stores the factory, fills the
 * schema box from the factory's dictionary, rebuilds the tree and fills both folders for the box's
 * schema. Disconnect empties everything and turns the commands off. The box's schema is copied
 * into dictionary->CurrentSchema, and each selection change copies the selected table into
 * CurrentTable. Create Table and View Table Struct go through replaceable hooks, and View Table
 * Data goes through the ViewTableData callback.
 */
#include "ui/workbench/db_object_view.h"

#include "app/ui_services.h"
#include "db/db_dictionary.h"
#include "db/db_logon.h"
#include "db/db_object_factory.h"
#include "db/pg/connection.h"
#include "db/sql_executor.h"
#include "ui/table/create_table_dlg.h"
#include "ui/ui_error.h"
#include "ui/widgets/catalogue_events.h"
#include "ui/widgets/grid_keys.h"
#include "ui/widgets/wait_cursor.h"


#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTreeWidget>

namespace lorvane {

namespace {
const QString kTables = QStringLiteral("Tables");
const QString kViews = QStringLiteral("Views");
// The enum's order indexes the pixmaps table in imageOf, so the two must change together.
enum Image { DatabaseImage, TablesImage, ViewsImage, TableImage, ViewImage };

QIcon imageOf(const QWidget* w, int image) {
    static const QStyle::StandardPixmap pixmaps[] = {QStyle::SP_DriveHDIcon, QStyle::SP_DirIcon,
                                                     QStyle::SP_DirLinkIcon, QStyle::SP_FileIcon,
                                                     QStyle::SP_FileLinkIcon};
    // image must be one of Image's five values, because it indexes the table directly.
    return w->style()->standardIcon(pixmaps[image]);
}
} // namespace

DBObjectView::DBObjectView(QTreeWidget* tree, QLabel* label, QComboBox* schemaBox, QMenu* popup, QObject* parent)
    : QObject(parent), tree_(tree), label_(label), schemaBox_(schemaBox), popup_(popup) {
    // The five commands, created once, in front of what the menu already holds.
    const struct {
        const char* name;
        QString caption, hint;
        void (DBObjectView::*command)();
    } commands[] = {
        {"actRefreshTree", QStringLiteral("Refresh"), QStringLiteral("Refresh Object Tree"), &DBObjectView::Refresh},
        {"actCreateTable", QStringLiteral("Create Table"), QStringLiteral("Create New Table"), &DBObjectView::CreateTable},
        {"actDropTable", QStringLiteral("Drop Table"), QStringLiteral("Drop Table"), &DBObjectView::DropTable},
        {"actViewTableStruct", QStringLiteral("View Table Struct"), QStringLiteral("View Table Struct"),
         &DBObjectView::ViewTableStruct},
        {"actTreeViewTableData", QStringLiteral("View Table Data"), QStringLiteral("View Table Data"), nullptr},
    };
    // On an empty menu value(0) is null, and insertAction with null appends, so the commands then
    // go at the end.
    QAction* before = popup_->actions().value(0);
    for (int i = 0; i < 5; ++i) {
        auto* a = new QAction(commands[i].caption, popup_);
        a->setObjectName(QLatin1String(commands[i].name));
        a->setToolTip(commands[i].hint);
        a->setStatusTip(commands[i].hint);
        const auto command = commands[i].command;
        // The member pointer is captured by value. The null entry sends View Table Data to the
        // ViewTableData callback, which does nothing while it is unset.
        connect(a, &QAction::triggered, this, [this, command] {
            GuardUi([this, command] {
                if (command)
                    (this->*command)();
                else if (ViewTableData)
                    ViewTableData();
            });
        });
        popup_->insertAction(before, a);
        actions_[i] = a;
    }
    // The separator sets the new commands apart from the menu's own items. None is added when the
    // menu was empty.
    if (before)
        popup_->insertSeparator(before);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    OpenContextMenuByKeyboard(tree_);
    connect(tree_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { popup_->popup(tree_->viewport()->mapToGlobal(p)); });
    connect(tree_, &QTreeWidget::currentItemChanged, this, &DBObjectView::selectionChanged);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (ViewTableData)
            GuardUi([this] { ViewTableData(); });
    });
    connect(schemaBox_, &QComboBox::activated, this, [this](int index) { GuardUi([this, index] { schemaChosen(index); }); });
    // These are the default hooks. A caller may replace either one or clear it.
    CreateTableHook = [](QWidget* parent, DBObjectFactory& factory, const QString& schema) {
        return CreateTableDlg::CreateEmptyTable(parent, factory, schema);
    };
    ViewStructureHook = [](QWidget* parent, DBObjectFactory& factory, const QString& schema, const QString& table) {
        CreateTableDlg::ViewTableStructure(parent, factory, schema, table);
    };
    // The commands stay disabled until Connect.
    setCommandsEnabled(false);
}

QAction* DBObjectView::Action(const QString& name) const {
    // Callers below use the result without a null check, so the names they pass must match the
    // commands table.
    for (QAction* a : actions_)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

DBDictionary* DBObjectView::dictionary() const { return factory_ ? factory_->GetDictionary() : nullptr; }

void DBObjectView::setCommandsEnabled(bool on) {
    for (QAction* a : actions_)
        a->setEnabled(on);
    if (on)
        selectionChanged();
}

void DBObjectView::Connect(DBObjectFactory* factory) {
    factory_ = factory;
    // The catalogue signal is connected only on the first Connect, so a reconnect does not refill
    // twice. After Disconnect the null factory makes the signal do nothing.
    if (!catalogueWatched_) {
        catalogueWatched_ = true;
        // Tables made or dropped elsewhere (the wizard, an SQL window) show without Refresh.
        connect(&CatalogueEvents::Instance(), &CatalogueEvents::tablesChanged, this, [this] {
            if (factory_)
                GuardUi([this] { fill(); });
        });
    }
    fillSchemaBox();
    setUpTree();
    fill();
    setCommandsEnabled(true);
}

void DBObjectView::Disconnect() {
    schemaBox_->clear();
    schemaBox_->setEnabled(false);
    tree_->clear();
    setCommandsEnabled(false);
    factory_ = nullptr;
}

void DBObjectView::fillSchemaBox() {
    schemaBox_->clear();
    DBDictionary* dict = dictionary();
    const bool schemas = dict && dict->SupportsSchemas();
    schemaBox_->setVisible(schemas);
    label_->setVisible(schemas);
    // Without schema support, the box and its label are hidden and the box stays empty.
    // CurrentSchema then gives an empty string, and QualifiedName leaves names unqualified.
    if (!schemas)
        return;
    schemaBox_->addItems(dict->GetSchemas());
    // A fresh logon names no schema yet: the server's default one, so that the tree, Drop Table
    // and View Table Data all mean the same schema.
    QString wanted = dict->CurrentSchema;
    if (wanted.isEmpty())
        wanted = dict->GetDefaultSchema();
    // findText gives -1 when the wanted schema is not listed, which leaves the box with no current
    // item and empty text.
    schemaBox_->setCurrentIndex(schemaBox_->findText(wanted, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    schemaBox_->setEnabled(true);
    // The dictionary takes whatever the box ended on, so the two agree from the start.
    dict->CurrentSchema = schemaBox_->currentText();
}

void DBObjectView::setUpTree() {
    tree_->clear();
    // The root starts with the database name, and schemaChosen later replaces it with the chosen
    // schema.
    auto* root = new QTreeWidgetItem(tree_, QStringList{dictionary() ? dictionary()->GetDatabaseName() : QString()});
    root->setIcon(0, imageOf(tree_, DatabaseImage));
    for (const auto& [text, image] : {std::pair{kTables, TablesImage}, std::pair{kViews, ViewsImage}}) {
        auto* folder = new QTreeWidgetItem(root, QStringList{text});
        folder->setIcon(0, imageOf(tree_, image));
        // ShowIndicator keeps the expand arrow on a folder that has no children yet.
        folder->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
}

QTreeWidgetItem* DBObjectView::TablesNode() const {
    QTreeWidgetItem* root = tree_->topLevelItem(0);
    // The folder is found by its caption. Without a tree or a Tables child the result is null,
    // which fillFolder ignores.
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->text(0) == kTables)
            return root->child(i);
    return nullptr;
}

QTreeWidgetItem* DBObjectView::ViewsNode() const {
    QTreeWidgetItem* root = tree_->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->text(0) == kViews)
            return root->child(i);
    return nullptr;
}

void DBObjectView::fillFolder(QTreeWidgetItem* folder, const QStringList& names, int image) {
    if (!folder)
        return;
    // takeChildren only detaches the items, so qDeleteAll frees them.
    qDeleteAll(folder->takeChildren());
    for (const QString& name : names) {
        auto* item = new QTreeWidgetItem(folder, QStringList{name});
        item->setIcon(0, imageOf(tree_, image));
    }
}

void DBObjectView::fill() {
    DBDictionary* dict = dictionary();
    if (!dict)
        return;
    WaitCursor wait;
    // The box's text: after a schema change the dictionary learns it only afterwards.
    const QString schema = CurrentSchema();
    fillFolder(TablesNode(), dict->GetTables(schema), TableImage);
    fillFolder(ViewsNode(), dict->GetViews(schema), ViewImage);
    // The refilled folders may have lost the current item, so the command state is checked again
    // after expanding.
    tree_->expandAll();
    tree_->scrollToTop();
    selectionChanged();
}

void DBObjectView::schemaChosen(int) {
    if (QTreeWidgetItem* root = tree_->topLevelItem(0))
        root->setText(0, schemaBox_->currentText());
    fill();
    if (DBDictionary* dict = dictionary())
        dict->CurrentSchema = schemaBox_->currentText();
}

QString DBObjectView::CurrentSchema() const { return schemaBox_->currentText(); }

QString DBObjectView::SelectedObject() const {
    const QTreeWidgetItem* item = tree_->currentItem();
    // Only items two levels down, inside a folder, count as objects. The root and the folders give
    // empty.
    if (!item || !item->parent() || !item->parent()->parent())
        return {};
    return item->text(0);
}

QString DBObjectView::SelectedTable() const {
    const QTreeWidgetItem* item = tree_->currentItem();
    // Only children of the Tables folder count, so a selected view gives empty.
    if (!item || item->parent() == nullptr || item->parent() != TablesNode())
        return {};
    return item->text(0);
}

QString DBObjectView::QualifiedName(const QString& table) const {
    pg::Connection* connection = factory_ ? factory_->GetConnection() : nullptr;
    if (!connection)
        throw Error(QStringLiteral("Not logged on."));
    const QString schema = CurrentSchema();
    // Each part is escaped by the connection. With schema "public" and table "t" the result is the
    // escaped schema, a dot, then the escaped table; with no schema it is the escaped table alone.
    return schema.isEmpty() ? connection->EscapeIdentifier(table)
                            : connection->EscapeIdentifier(schema) + u'.' + connection->EscapeIdentifier(table);
}

void DBObjectView::selectionChanged() {
    // A selected table and a factory are both needed.
    const bool table = !SelectedTable().isEmpty() && factory_;
    Action(QStringLiteral("actDropTable"))->setEnabled(table);
    Action(QStringLiteral("actViewTableStruct"))->setEnabled(table);
    if (DBDictionary* dict = dictionary())
        dict->CurrentTable = SelectedTable();
}

void DBObjectView::Refresh() { fill(); }

void DBObjectView::CreateTable() {
    if (!factory_)
        return;
    if (CreateTableHook)
        CreateTableHook(tree_->window(), *factory_, CurrentSchema());
    fill(); // whether or not a table was made
}

void DBObjectView::DropTable() {
    const QString table = SelectedTable();
    if (table.isEmpty()) {
        UiServices::Current().ShowMessage(SelectTableText());
        return;
    }
    // Nothing runs unless the user confirms.
    if (!UiServices::Current().ConfirmDestructive(DropConfirmText(table)))
        return;
    SqlExecutor* executor = factory_->GetSqlExecutor();
    // The statement uses the box's schema, the same one the tree was filled from, and the folders
    // are then refilled to drop the table.
    executor->Execute(QStringLiteral("drop table ") + QualifiedName(table));
    fill();
}

void DBObjectView::ViewTableStruct() {
    const QString table = SelectedTable();
    if (table.isEmpty()) {
        UiServices::Current().ShowMessage(SelectTableText());
        return;
    }
    // When the hook has been cleared, nothing is shown.
    if (ViewStructureHook)
        ViewStructureHook(tree_->window(), *factory_, CurrentSchema(), table);
}

} // namespace lorvane
