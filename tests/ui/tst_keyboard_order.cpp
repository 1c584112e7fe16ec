#include "tab_walk.h"
#include "wizard_support.h"

#include "app/run_mode.h"
#include "ui/table/create_table_dlg.h"
#include "ui/ui_error.h"
#include "ui/wizard/set_table_dlg.h"
#include "ui/workbench/postgres_logon_form.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>

using namespace lorvane;
using test::Child;
using test::ScriptedUi;

// Tab and Shift+Tab through the logon, create-table, source and target windows: every enabled
// control once, in the order a person reads them, a grid with rows as one stop, and back again.
class KeyboardOrderTest : public QObject {
    Q_OBJECT

    ScriptedUi ui_;

    // Tab from start comes round to it through expected; Shift+Tab goes the same way back.
    static void checkWalk(QWidget* window, QWidget* start, const QStringList& expected) {
        QStringList cycle = expected;
        cycle << expected.front();
        QCOMPARE(test::TabWalk(window, start), cycle);
        std::reverse(cycle.begin(), cycle.end());
        QCOMPARE(test::TabWalk(window, start, true), cycle);
    }

private slots:
    void initTestCase() {
        UiServices::Install(&ui_);
        SetUiExceptionHandler([this](const QString& m) { ui_.ShowError(m); });
        SetWindowMode(true);
    }
    void cleanupTestCase() {
        SetUiExceptionHandler({});
        UiServices::Install(nullptr);
    }
    void init() { ui_.Clear(); }

    void logonForm_data() {
        QTest::addColumn<bool>("ssh");
        QTest::addColumn<QStringList>("expected");
        const QStringList top = {"cbbRecentDatabases", "edServer", "edtPort", "edUsername", "edPassword",
                                 "chkSavePassword", "cbbDatabase", "chkUseUnicode", "chkUseSSH"};
        const QStringList buttons = {"btnConnect", "btnCancel", "btnHelp"};
        QTest::newRow("no tunnel") << false << top + buttons;
        QTest::newRow("tunnel") << true
                                << top + QStringList{"edSSHHost", "edtSSHPort", "edSSHUsername", "edSSHPassword",
                                                     "chkSSHSavePassword"} + buttons;
    }
    void logonForm() {
        QFETCH(bool, ssh);
        QFETCH(QStringList, expected);
        PostgresLogonForm form;
        Child<QCheckBox>(&form, "chkUseSSH")->setChecked(ssh);
        checkWalk(&form, Child<QWidget>(&form, "cbbRecentDatabases"), expected);
    }

    // The column grid holds a drop-down per row (the data type); they come with the grid.
    void createTable() {
        CreateTableDlg dlg;
        dlg.AddColumnRow(0, QStringLiteral("id"), QStringLiteral("integer"));
        dlg.AddColumnRow(1, QStringLiteral("name"), QStringLiteral("text"));
        dlg.AddColumnRow(1, QStringLiteral("price"), QStringLiteral("numeric")); // inserted between
        QWidget* idType = dlg.Columns()->cellWidget(0, CreateTableDlg::ColType);
        idType->setObjectName(QStringLiteral("idType"));
        dlg.Columns()->cellWidget(1, CreateTableDlg::ColType)->setObjectName(QStringLiteral("priceType"));
        dlg.Columns()->cellWidget(2, CreateTableDlg::ColType)->setObjectName(QStringLiteral("nameType"));
        dlg.Columns()->setCurrentCell(0, CreateTableDlg::ColName);
        checkWalk(&dlg, Child<QWidget>(&dlg, "cbbSchema"),
                  {"cbbSchema", "edtTableName", "cbbFieldTypeMode", "qt_tabwidget_tabbar", "grdColumns", "idType",
                   "priceType", "nameType", "btnInsertColumn", "btnDeleteColumn", "btnChangeView", "OKBtn", "CancelBtn"});
        // Tab in a cell being typed in still takes the text and goes on along the row.
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        dlg.Columns()->setFocus();
        dlg.Columns()->setCurrentCell(0, CreateTableDlg::ColName);
        dlg.Columns()->editItem(dlg.Columns()->item(0, CreateTableDlg::ColName));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("ident"));
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(dlg.CellText(0, CreateTableDlg::ColName), QStringLiteral("ident"));
        QCOMPARE(dlg.Columns()->currentColumn(), int(CreateTableDlg::ColType));
        QVERIFY(dlg.Columns()->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == dlg.Columns());
    }

    void targetPage() {
        SetTableDlg dlg;
        QStandardItemModel map(3, 5);
        auto* grid = Child<QTableView>(&dlg, "grdFields");
        grid->setModel(&map);
        grid->setCurrentIndex(map.index(0, 0));
        checkWalk(&dlg, Child<QWidget>(&dlg, "cbbDestSchema"),
                  {"cbbDestSchema", "cbbDestTable", "btnNewTable", "btnRefreshTables", "cbbLoadType", "chkSaveToSql",
                   "btnSelectAll", "btnSelectNone", "grdFields", "btnBack", "btnNext", "btnCancel"});
    }

    // The source page with a file open: the preview holds rows; the options the source view adds
    // under Record On come right after it.
    void sourcePage() {
        const QString dir = test::Env().MakeDir(QStringLiteral("keyboard order"));
        const QString file = test::WriteXml(dir, QStringLiteral("books.xml"), test::Books("b", 25));
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"));
        test::SourcePage page(run->Pages().front());
        page.File()->setText(file);
        QVERIFY(page.Grid()->RowCount() > 2);
        QWidget* start = page.File()->lineEdit();
        auto* allGroups = Child<QCheckBox>(page.page, "chkAllGroups");
        allGroups->setEnabled(true);
        checkWalk(page.page, start,
                  {"edtDataFile.edit", "edtDataFile.browse", "tvNodes", "cbbShowAs", "cbbSubLevel", "cbbRecordOn",
                   "chkAllGroups", "chkScanAll", "grdSheet", "btnNext", "btnCancel"});
        page.page->close();
    }
};

QTEST_MAIN(KeyboardOrderTest)
#include "tst_keyboard_order.moc"
