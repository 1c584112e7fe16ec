/*
 * Tests the database object panel against a live Postgres server. Connecting fills the schema box
 * and a tree of tables and views. Command states follow the selection, dropping asks first and
 * names the exact table, and tables made by a dialog or SQL window appear without Refresh. The
 * keyboard opens the menu, switching schema re-reads the tree, hooks replace the dialogs, and the
 * main window opens data and query tabs. initTestCase builds the schemas once and leaves factory_
 * empty when no server is available. init clears the recorded UI calls and the dictionary's
 * current schema, so each fresh Panel connects to the session default.
 */
#include "ui_support.h"

#include "app/app_settings.h"
#include "db/db_dictionary.h"
#include "db/db_object_factory.h"
#include "db/pg/connection.h"
#include "support/pg_test_support.h"
#include "table/table_creator.h"
#include "ui/sql/query_model.h"
#include "ui/sql/sql_form.h"
#include "ui/table/create_table_dlg.h"
#include "ui/workbench/db_object_view.h"
#include "ui/workbench/form_manager.h"
#include "ui/workbench/main_form.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

using namespace lorvane;
using test::ScriptedUi;

namespace {

// The loop condition tests item first, so a null item gives an empty list; otherwise the column-0
// texts come in tree order.
QStringList childTexts(const QTreeWidgetItem* item) {
    QStringList out;
    for (int i = 0; item && i < item->childCount(); ++i)
        out << item->child(i)->text(0);
    return out;
}

// Returns the first direct child whose column-0 text matches exactly, or nullptr when there is
// none or folder is null; tests use nullptr to assert that an item is absent.
QTreeWidgetItem* childNamed(QTreeWidgetItem* folder, const QString& text) {
    for (int i = 0; folder && i < folder->childCount(); ++i)
        if (folder->child(i)->text(0) == text)
            return folder->child(i);
    return nullptr;
}

// The main window's panel as the view is given it, with the two import commands in the menu.
struct Panel {
    QWidget widget;
    QLabel* label = new QLabel(QStringLiteral("Schema"), &widget);
    QComboBox* box = new QComboBox(&widget);
    QTreeWidget* tree = new QTreeWidget(&widget);
    QMenu* menu = new QMenu(&widget);
    // Declared after widget, so it is destroyed first and never outlives the tree, label, box and
    // menu it was given.
    std::unique_ptr<DBObjectView> view;
    QStringList dataRequests;

    Panel() {
        tree->setHeaderHidden(true);
        auto* layout = new QVBoxLayout(&widget);
        layout->addWidget(label);
        layout->addWidget(box);
        layout->addWidget(tree);
        // The menu starts with only the two import actions; the view adds its own commands and a
        // separator ahead of them, as connectFillsBoxAndTree checks.
        menu->addAction(QStringLiteral("Import 1 File To 1 Table"));
        menu->addAction(QStringLiteral("Import N Files To 1 Table"));
        view = std::make_unique<DBObjectView>(tree, label, box, menu);
        // Replaces the data window with a record of the selected object's name; a request made
        // with a folder selected records an empty string.
        view->ViewTableData = [this] { dataRequests << view->SelectedObject(); };
        widget.resize(233, 400);
    }
    // Looks the action up by object name through the view.
    bool enabled(const char* name) const { return view->Action(QLatin1String(name))->isEnabled(); }
};

} // namespace

class ObjectTreeTest : public QObject {
    Q_OBJECT

    ScriptedUi ui_;
    std::unique_ptr<DBObjectFactory> factory_;
    // Taken from factory_ and never deleted here.
    pg::Connection* db_ = nullptr;

    // Reads the server's catalogue directly, with the schema bound as $1 and names sorted, so
    // tests can check the database independently of the tree.
    QStringList tablesIn(const QString& schema) {
        return db_->QueryColumn(QStringLiteral("select tablename from pg_tables where schemaname = $1 order by 1"),
                                {schema});
    }

private slots:
    // With ScriptedUi installed, messages and confirmations are recorded and answered from
    // ui_.answers instead of being shown.
    void initTestCase() {
        UiServices::Install(&ui_);
        if (!test::PgServer::Available())
            return;
        factory_ = std::make_unique<DBObjectFactory>(QStringLiteral("Postgres"));
        db_ = factory_->GetConnection();
        db_->Settings() = test::PgTestSettings();
        db_->Connect();
        // Both schemas are dropped first, so every run starts from the same tables. The table
        // named a"b has a double quote in its name, with a and b beside it as near names.
        db_->Exec(QStringLiteral(
            "drop schema if exists tree_main cascade; drop schema if exists tree_other cascade;"
            "create schema tree_main; create schema tree_other;"
            "create table tree_main.orders (id int primary key, name text);"
            "insert into tree_main.orders values (1, 'one'), (2, 'two');"
            "create table tree_main.a (n int); create table tree_main.b (n int);"
            "create table tree_main.\"a\"\"b\" (n int);"
            "create view tree_main.v_orders as select * from tree_main.orders;"
            "create table tree_other.sales (n int);"
            // The schema a fresh logon shows is the session's own default.
            "set search_path = tree_main"));
    }
    void cleanupTestCase() {
        factory_.reset();
        UiServices::Install(nullptr);
    }
    // Without clearing CurrentSchema, the tree_other chosen in schemaBoxSwitchesTheTree would
    // become the starting schema of later tests.
    void init() {
        ui_.Clear();
        if (factory_)
            factory_->GetDictionary()->CurrentSchema.clear();
    }

    void connectFillsBoxAndTree() {
        LORVANE_REQUIRE_PG();
        Panel p;
        // Before Connect, every tree command is disabled.
        for (const char* name : {"actRefreshTree", "actCreateTable", "actDropTable", "actViewTableStruct"})
            QVERIFY2(!p.enabled(name), name);
        p.view->Connect(factory_.get());
        // The box shows tree_main because of the search_path set in initTestCase, and Connect
        // writes that schema back into the dictionary.
        QCOMPARE(p.box->currentText(), QStringLiteral("tree_main"));
        QVERIFY(p.box->isEnabled());
        QCOMPARE(factory_->GetDictionary()->CurrentSchema, QStringLiteral("tree_main"));
        QTreeWidgetItem* root = p.tree->topLevelItem(0);
        QCOMPARE(root->text(0), test::PgServer::FromEnv().database);
        QCOMPARE(childTexts(root), (QStringList{"Tables", "Views"}));
        QStringList tables = childTexts(p.view->TablesNode());
        // Sorted because the tree's own order of tables is not asserted.
        tables.sort();
        QCOMPARE(tables, (QStringList{"a", "a\"b", "b", "orders"}));
        QCOMPARE(childTexts(p.view->ViewsNode()), QStringList{"v_orders"});
        QVERIFY(root->isExpanded() && p.view->TablesNode()->isExpanded() && p.view->ViewsNode()->isExpanded());
        // Table and view items carry different icons, compared through their cache keys.
        QVERIFY(p.view->TablesNode()->child(0)->icon(0).cacheKey() != p.view->ViewsNode()->child(0)->icon(0).cacheKey());

        // Separators are written as "-" so the whole menu can be compared as one list.
        QStringList menu;
        for (QAction* a : p.menu->actions())
            menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(menu, (QStringList{"Refresh", "Create Table", "Drop Table", "View Table Struct", "View Table Data", "-",
                                    "Import 1 File To 1 Table", "Import N Files To 1 Table"}));
        QCOMPARE(p.view->Action(QStringLiteral("actRefreshTree"))->toolTip(), QStringLiteral("Refresh Object Tree"));
        QCOMPARE(p.view->Action(QStringLiteral("actCreateTable"))->toolTip(), QStringLiteral("Create New Table"));
        p.tree->setCurrentItem(childNamed(p.view->TablesNode(), QStringLiteral("orders")));
        test::SaveScreenshot(&p.widget, QStringLiteral("object_tree"));
        // The menu is hidden again after its screenshot so it stays closed afterwards.
        p.menu->popup(p.widget.mapToGlobal(QPoint(20, 20)));
        test::SaveScreenshot(p.menu, QStringLiteral("object_tree_menu"));
        p.menu->hide();

        // Disconnect empties both widgets and disables all five commands, including the data
        // command that stays enabled for every selection while connected.
        p.view->Disconnect();
        QCOMPARE(p.tree->topLevelItemCount(), 0);
        QCOMPARE(p.box->count(), 0);
        for (const char* name : {"actRefreshTree", "actCreateTable", "actDropTable", "actViewTableStruct", "actTreeViewTableData"})
            QVERIFY2(!p.enabled(name), name);
    }

    void commandStatesFollowTheSelection() {
        LORVANE_REQUIRE_PG();
        Panel p;
        p.view->Connect(factory_.get());
        struct Case {
            QTreeWidgetItem* item;
            bool tableCommands;
            QString table, object;
        };
        // Covers a table, a view, the Tables folder and the root. Only a table enables drop and
        // structure. SelectedObject also names the view, and the dictionary's CurrentTable mirrors
        // SelectedTable.
        const QList<Case> cases = {
            {childNamed(p.view->TablesNode(), QStringLiteral("orders")), true, QStringLiteral("orders"), QStringLiteral("orders")},
            {childNamed(p.view->ViewsNode(), QStringLiteral("v_orders")), false, QString(), QStringLiteral("v_orders")},
            {p.view->TablesNode(), false, QString(), QString()},
            {p.tree->topLevelItem(0), false, QString(), QString()},
        };
        for (const Case& c : cases) {
            p.tree->setCurrentItem(c.item);
            QCOMPARE(p.enabled("actDropTable"), c.tableCommands);
            QCOMPARE(p.enabled("actViewTableStruct"), c.tableCommands);
            QVERIFY(p.enabled("actTreeViewTableData"));
            QCOMPARE(p.view->SelectedTable(), c.table);
            QCOMPARE(p.view->SelectedObject(), c.object);
            QCOMPARE(factory_->GetDictionary()->CurrentTable, c.table);
        }
        // The menu item and a double-click both ask for the data of what is selected.
        p.tree->setCurrentItem(childNamed(p.view->ViewsNode(), QStringLiteral("v_orders")));
        p.view->Action(QStringLiteral("actTreeViewTableData"))->trigger();
        // The widget is shown and events are processed so visualItemRect returns real geometry for
        // the clicks.
        p.widget.show();
        QApplication::processEvents();
        p.tree->setCurrentItem(p.view->TablesNode());
        const QRect r = p.tree->visualItemRect(p.view->TablesNode());
        // The view takes a double-click only after the press that began it.
        QTest::mousePress(p.tree->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseRelease(p.tree->viewport(), Qt::LeftButton, {}, r.center());
        // The double-click lands on the Tables folder, so the second recorded request is the empty
        // name.
        QTest::mouseDClick(p.tree->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(p.dataRequests, (QStringList{"v_orders", ""}));
    }

    void dropAsksAndQuotesTheName() {
        LORVANE_REQUIRE_PG();
        Panel p;
        p.view->Connect(factory_.get());
        // Nothing selected, or a view.
        p.view->DropTable();
        // Calling the methods directly bypasses the disabled actions; each call gives the same
        // message, so two identical texts are recorded.
        p.view->ViewTableStruct();
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList(2, QStringLiteral("Please select a table.")));

        p.tree->setCurrentItem(childNamed(p.view->TablesNode(), QStringLiteral("a\"b")));
        // With Cancel there is one ok/cancel confirmation showing the raw name, no further
        // confirm, and the table remains both on the server and in the tree.
        ui_.answers = {UiServices::Answer::Cancel};
        p.view->Action(QStringLiteral("actDropTable"))->trigger();
        QCOMPARE(ui_.Texts(QStringLiteral("confirm ok/cancel")), QStringList{QStringLiteral("Drop table a\"b?")});
        QCOMPARE(ui_.Texts(QStringLiteral("confirm")), QStringList{});
        QVERIFY(tablesIn(QStringLiteral("tree_main")).contains(QStringLiteral("a\"b")));
        QVERIFY(childNamed(p.view->TablesNode(), QStringLiteral("a\"b")));

        ui_.answers = {UiServices::Answer::Yes};
        p.view->Action(QStringLiteral("actDropTable"))->trigger();
        // Exactly that table: "a" and "b" stay.
        QCOMPARE(tablesIn(QStringLiteral("tree_main")), (QStringList{"a", "b", "orders"}));
        QVERIFY(!childNamed(p.view->TablesNode(), QStringLiteral("a\"b")));
        QVERIFY(childNamed(p.view->TablesNode(), QStringLiteral("a")));
        // Recreates the table so the schema again holds the four tables the other tests expect.
        db_->Exec(QStringLiteral("create table tree_main.\"a\"\"b\" (n int)"));
    }

    // A table made by the create-table dialog or made and dropped by an SQL window shows in the
    // tree without Refresh.
    void tablesMadeElsewhereShow() {
        LORVANE_REQUIRE_PG();
        // Ensures neither table exists before the test creates them.
        db_->Exec(QStringLiteral("drop table if exists tree_main.made_by_dialog, tree_main.made_by_sql"));
        Panel p;
        p.view->Connect(factory_.get());
        std::unique_ptr<TableCreator> creator = DBObjectFactory::CreateTableCreator<TableCreator>(QStringLiteral("Postgres"));
        CreateTableDlg dlg;
        dlg.SetCreator(creator.get());
        dlg.SetSqlExecutor(factory_->GetSqlExecutor());
        dlg.SetSchemas(*factory_->GetDictionary(), QStringLiteral("tree_main"));
        dlg.findChild<QLineEdit*>(QStringLiteral("edtTableName"))->setText(QStringLiteral("made_by_dialog"));
        dlg.AddColumnRow(-1, QStringLiteral("n"), QStringLiteral("integer"));
        // Accepts the SqlMessageForm dialog when it appears; the returned object is kept in shown
        // for the rest of the test.
        auto shown = test::WhenModal(QStringLiteral("SqlMessageForm"), [](QDialog* m) { m->accept(); });
        QVERIFY(dlg.CreateTable());
        QVERIFY(childNamed(p.view->TablesNode(), QStringLiteral("made_by_dialog")));

        // The SQL window shares the factory, so its create and its drop of both tables update the
        // tree directly.
        SqlForm sql(factory_.get());
        sql.SetSqlText(QStringLiteral("create table tree_main.made_by_sql (n int);"));
        sql.Run();
        QVERIFY(childNamed(p.view->TablesNode(), QStringLiteral("made_by_sql")));
        sql.SetSqlText(QStringLiteral("drop table tree_main.made_by_sql, tree_main.made_by_dialog;"));
        sql.Run();
        QVERIFY(!childNamed(p.view->TablesNode(), QStringLiteral("made_by_sql")));
        QVERIFY(!childNamed(p.view->TablesNode(), QStringLiteral("made_by_dialog")));
    }

    // The tree's menu opens from the keyboard as from the mouse: the Menu key and Shift+F10.
    void menuFromTheKeyboard() {
        LORVANE_REQUIRE_PG();
        Panel p;
        p.view->Connect(factory_.get());
        p.widget.show();
        // The window must be active and the tree focused for the key clicks to reach it.
        QApplication::setActiveWindow(&p.widget);
        p.tree->setFocus();
        p.tree->setCurrentItem(childNamed(p.view->TablesNode(), QStringLiteral("orders")));
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
            // Checked on each pass, so the previous hide must have taken effect.
            QVERIFY(!p.menu->isVisible());
            QTest::keyClick(p.tree, key, modifiers);
            QVERIFY(p.menu->isVisible());
            QCOMPARE(p.menu->actions().value(0)->text(), QStringLiteral("Refresh"));
            p.menu->hide();
        }
    }

    void schemaBoxSwitchesTheTree() {
        LORVANE_REQUIRE_PG();
        Panel p;
        p.view->Connect(factory_.get());
        // findText gives -1 when the schema is missing, which the next line rejects.
        const int other = p.box->findText(QStringLiteral("tree_other"));
        QVERIFY(other >= 0);
        p.box->setCurrentIndex(other);
        // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice,
        // so the test emits it to switch the tree.
        emit p.box->activated(other);
        // After a switch, the root item shows the schema name.
        QCOMPARE(p.tree->topLevelItem(0)->text(0), QStringLiteral("tree_other"));
        QCOMPARE(childTexts(p.view->TablesNode()), QStringList{"sales"});
        QCOMPARE(childTexts(p.view->ViewsNode()), QStringList{});
        QCOMPARE(factory_->GetDictionary()->CurrentSchema, QStringLiteral("tree_other"));
        p.tree->setCurrentItem(p.view->TablesNode()->child(0));
        // Both parts are double-quoted, using the schema now chosen.
        QCOMPARE(p.view->QualifiedName(p.view->SelectedTable()), QStringLiteral("\"tree_other\".\"sales\""));
        // The next logon keeps the schema the dictionary knows.
        Panel again;
        again.view->Connect(factory_.get());
        QCOMPARE(again.box->currentText(), QStringLiteral("tree_other"));
    }

    void createAndViewStructureGoThroughTheDialog() {
        LORVANE_REQUIRE_PG();
        Panel p;
        QStringList calls;
        // The hook receives the current schema, makes the table through the factory's connection
        // and returns its name; the view then reads the tree again.
        p.view->CreateTableHook = [&](QWidget*, DBObjectFactory& f, const QString& schema) {
            calls << QStringLiteral("create ") + schema;
            f.GetConnection()->Exec(QStringLiteral("create table tree_main.made_here (n int)"));
            return QStringLiteral("made_here");
        };
        // Records the schema and table the view passes for the selected item.
        p.view->ViewStructureHook = [&](QWidget*, DBObjectFactory&, const QString& schema, const QString& table) {
            calls << QStringLiteral("view ") + schema + u'.' + table;
        };
        p.view->Connect(factory_.get());
        p.view->Action(QStringLiteral("actCreateTable"))->trigger();
        QVERIFY(childNamed(p.view->TablesNode(), QStringLiteral("made_here"))); // the tree was read again
        p.tree->setCurrentItem(childNamed(p.view->TablesNode(), QStringLiteral("orders")));
        p.view->Action(QStringLiteral("actViewTableStruct"))->trigger();
        QCOMPARE(calls, (QStringList{"create tree_main", "view tree_main.orders"}));
        // A table dropped straight on the server stays in the tree until Refresh reads it again.
        db_->Exec(QStringLiteral("drop table tree_main.made_here"));
        p.view->Action(QStringLiteral("actRefreshTree"))->trigger();
        QVERIFY(!childNamed(p.view->TablesNode(), QStringLiteral("made_here")));
    }

    void mainWindowOpensDataWindows() {
        LORVANE_REQUIRE_PG();
        AppSettings::ShowLaunch = false; // no start-task dialog over the window
        MainForm form(factory_.get());
        form.resize(1000, 650);
        form.show();
        // The form's object view is connected explicitly here.
        form.ObjectView().Connect(factory_.get());
        auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("tvDB"));
        // Nothing selected, then a folder: the message; then the table: its rows in a new tab.
        form.Action(QStringLiteral("actViewTableData"))->trigger();
        tree->setCurrentItem(form.ObjectView().TablesNode());
        form.Action(QStringLiteral("actViewTableData"))->trigger();
        // With nothing selected or a folder, the main window gives this text, not the view's
        // "Please select a table."
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList(2, QStringLiteral("Please select a table or view.")));
        tree->setCurrentItem(childNamed(form.ObjectView().TablesNode(), QStringLiteral("orders")));
        form.Action(QStringLiteral("actViewTableData"))->trigger();
        auto* tabs = form.findChild<QTabBar*>(QStringLiteral("pgcChild"));
        QCOMPARE(tabs->count(), 1);
        // The tab title starts with a space and holds the quoted select.
        QCOMPARE(tabs->tabText(0), QStringLiteral(" select * from \"tree_main\".\"orders\""));
        SqlForm* data = form.FormManager().ActiveSqlForm();
        QVERIFY(data);
        // The two rows inserted in initTestCase; a table's data window can be edited.
        QCOMPARE(data->Model()->rowCount(), 2);
        QVERIFY(data->Model()->IsEditable());

        // Query windows: " Query", and the busy guard keeps a running window open.
        form.Action(QStringLiteral("actQuery"))->setEnabled(true);
        // The action is enabled by hand before it is triggered.
        form.Action(QStringLiteral("actQuery"))->trigger();
        QCOMPARE(tabs->tabText(1), QStringLiteral(" Query"));
        SqlForm* query = form.FormManager().ActiveSqlForm();
        query->SetSqlText(QStringLiteral("select 42 as answer"));
        query->Run();
        QCOMPARE(query->Model()->CellText(0, 0), QStringLiteral("42"));
        test::SaveScreenshot(&form, QStringLiteral("main_form_sql_windows"));

        QString script;
        // A thousand inserts keep the run going long enough to report "Executing..."; these rows
        // stay in tree_main.a.
        for (int i = 0; i < 1000; ++i)
            script += QStringLiteral("insert into tree_main.a values (%1);\n").arg(i);
        bool refused = false;
        connect(query, &SqlForm::infoChanged, this, [&](const QString& text) {
            if (!text.startsWith(QStringLiteral("Executing... ")))
                return;
            // Each report tries to close all windows while busy; refused becomes true only when
            // the form is busy and refuses.
            refused = form.IsBusy() && !form.CloseAllChildren();
        });
        query->SetSqlText(script);
        query->Run();
        QVERIFY(refused);
        // The refusal is reported with the main window's busy text.
        QCOMPARE(ui_.Texts(QStringLiteral("message")).last(), MainForm::BusyText());
        QCOMPARE(tabs->count(), 2);
        // Once the run has ended, the form is free, closing succeeds, and QTRY_COMPARE waits while
        // events are processed until both tabs are gone.
        QVERIFY(!form.IsBusy());
        QVERIFY(form.CloseAllChildren());
        QTRY_COMPARE(tabs->count(), 0);
    }
};

LORVANE_GUI_TEST_MAIN(ObjectTreeTest)
#include "tst_object_tree.moc"
