/*
 * Drives the XML-to-table wizard against a live PostgreSQL test database and checks what its
 * target page and create-table dialog do. initTestCase routes the application's UI services to
 * ui_, opens db_ and builds fixture tables in schemas wt and wt2. Each wizard test then reaches
 * the target page through toTarget, acts on the page's widgets and compares what ui_ recorded,
 * what the session holds, or what the catalogue now contains. ui_ is shared by every test and
 * emptied in init and in next(), so a check sees only the messages of its own step.
 * sessionRoundTrip rewrites and removes books.xml, and writes it back whole at its end.
 */
#include "target_support.h"

#include "support/create_table_support.h"

#include "app/run_mode.h"
#include "db/db_dictionary.h"
#include "db/pg/result.h"
#include "db/table_info.h"
#include "platform/file_util.h"
#include "platform/strings.h"
#include "session/table_dest_options.h"
#include "source/file_source_options.h"
#include "ui/table/create_table_dlg.h"
#include "ui/ui_error.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>

using namespace lorvane;
using test::Child;
using test::ScriptedUi;
using test::SourcePage;
using test::TargetPage;

// The target page over a real catalogue: the lists, the automatic map, the checks before Next, the
// create-table dialog, and a session saved from the page and loaded back into the same grid.
class WizardTargetTest : public QObject {
    Q_OBJECT

    ScriptedUi ui_;
    // dir_ is the scratch directory made for the run; books_ is the path of the books.xml written
    // there, which toTarget uses when no file is given.
    QString dir_, books_;
    // Separate connection for fixture SQL and for reading results back, apart from the wizard's
    // own database access.
    std::unique_ptr<pg::Connection> db_;
    // Its factory supplies the dictionary and the database behind the create-table dialogs; it is
    // released first in cleanupTestCase.
    std::unique_ptr<test::PublishedTarget> target_;

    // The wizard on the target page, the books file read to sublevel 2 (id, title, price, details/pages).
    test::WizardRun toTarget(const QString& file = {}) {
        // Starts the wizard in XmlToTable mode; the source page is current.
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"));
        SourcePage source(run.Current());
        // An empty argument falls back to books_, so callers name a file only to read something
        // else.
        source.File()->setText(file.isEmpty() ? books_ : file);
        // Sublevel 2 is what brings the nested details/pages element in as a fourth column.
        SourcePage::Choose(source.Sublevel(), QStringLiteral("2"));
        // Next leaves the source page, so the returned run's Current() is the target page.
        test::Next(source.page);
        return run;
    }

    // Replaces a fixture table in schema wt; columns is raw column SQL pasted between the
    // parentheses.
    void table(const QString& name, const QString& columns) {
        // cascade also drops objects that depend on the table, such as the view made over
        // wt.keyed, so the drop does not fail on them.
        db_->Exec(QStringLiteral("drop table if exists wt.") + name + QStringLiteral(" cascade"));
        db_->Exec(QStringLiteral("create table wt.") + name + QStringLiteral(" (") + columns + u')');
    }

    // Local shorthand so the tests read choose(box, text).
    static void choose(QComboBox* box, const QString& text) { SourcePage::Choose(box, text); }

    // Every caption whole, and the last column's right edge inside the grid: nothing is pushed off.
    static void checkMapFits(QTableView* grid, const QString& what) {
        // The header gives both the caption size hint and each section's position in the viewport.
        QHeaderView* header = grid->horizontalHeader();
        // Holds the right edge of the last visible column; hidden columns are skipped and do not
        // move it.
        int right = 0;
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            if (grid->isColumnHidden(c))
                continue;
            // A width below the section size hint would cut the caption; the failure text names
            // the column's caption.
            QVERIFY2(grid->columnWidth(c) >= header->sectionSizeHint(c),
                     qPrintable(what + u' ' + grid->model()->headerData(c, Qt::Horizontal).toString()));
            // Overwritten for each visible column, so after the loop it is the last one's edge,
            // e.g. position 400 plus width 90 gives 490.
            right = header->sectionViewportPosition(c) + header->sectionSize(c);
        }
        // With no visible column right stays 0 and the check passes.
        QVERIFY2(right <= grid->viewport()->width(),
                 qPrintable(what + QStringLiteral(": %1 > %2").arg(right).arg(grid->viewport()->width())));
        // Column 3 is read as the format column: each row's text in it must fit the column unless
        // the column is hidden.
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            const QFontMetrics fm(grid->font());
            const QString format = grid->model()->index(r, 3).data().toString();
            // A hidden column 3 passes whatever its text.
            QVERIFY2(grid->isColumnHidden(3) || grid->columnWidth(3) >= fm.horizontalAdvance(format), qPrintable(format));
        }
    }

    // Next on the target page; the message it showed, if any.
    QString next(const TargetPage& page) {
        // Clearing first means only what this Next shows is returned.
        ui_.Clear();
        test::Next(page.page);
        // Messages come before errors; value(0) gives an empty string when nothing was shown, so
        // an empty result means Next passed.
        const QStringList shown = ui_.Texts(QStringLiteral("message")) + ui_.Texts(QStringLiteral("error"));
        return shown.value(0);
    }

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        // Routes UI services to ui_, whose Texts("message"), Texts("error") and calls the tests
        // read instead of real message boxes.
        UiServices::Install(&ui_);
        // Exceptions that reach the UI handler are recorded in ui_ as errors, so tests can assert
        // none occurred.
        SetUiExceptionHandler([this](const QString& m) { ui_.ShowError(m); });
        SetWindowMode(true);
        dir_ = test::Env().MakeDir(QStringLiteral("wizard target"));
        // Three book records with the prefix bk; every wizard test reads this file unless it is
        // replaced.
        books_ = test::WriteXml(dir_, QStringLiteral("books.xml"), test::Books("bk", 3));
        db_ = test::OpenTestDatabase();
        test::EnsureSchema(*db_, QStringLiteral("wt"));
        test::EnsureSchema(*db_, QStringLiteral("wt2"));
        // The quoted "ID" and "Title" keep their upper case, so mapping onto them proves a
        // case-insensitive match; details_pages is the cleaned form of details/pages.
        table(QStringLiteral("by_name"), QStringLiteral("\"ID\" text, \"Title\" text, price text, details_pages text"));
        // Four columns whose names match nothing, so only the equal count of four can map them, by
        // position.
        table(QStringLiteral("by_position"), QStringLiteral("a text, b text, c text, d text"));
        // Five columns against four source columns: neither names nor counts agree, so nothing
        // maps.
        table(QStringLiteral("too_many"), QStringLiteral("a text, b text, c text, d text, e text"));
        // code carries a single-column unique index, which puts it first in the update key list.
        table(QStringLiteral("keyed"), QStringLiteral("id int, code text unique, name text"));
        // wt2.by_position shares a name with wt.by_position, so switching schemas can keep the
        // chosen table.
        db_->Exec(QStringLiteral("drop table if exists wt2.by_position"));
        db_->Exec(QStringLiteral("create table wt2.by_position (a text)"));
        // Built after the fixtures exist.
        target_ = std::make_unique<test::PublishedTarget>();
    }
    void cleanupTestCase() {
        // Released before the UI services are removed, in the reverse of the set-up order.
        target_.reset();
        SetUiExceptionHandler({});
        UiServices::Install(nullptr);
    }
    // Each test starts with nothing recorded.
    void init() { ui_.Clear(); }

    // The lists: the schema box at the default schema, the table list following it (tables only),
    // and the key list with single-column unique indexes first.
    void listsFollowTheSchema() {
        // A view over keyed; the table list must leave it out.
        db_->Exec(QStringLiteral("create or replace view wt.v_keyed as select * from wt.keyed"));
        test::WizardRun run = toTarget();
        TargetPage page(run.Current());
        QCOMPARE(page.page->objectName(), QStringLiteral("SetTableDlg"));
        // Before any choice the schema box sits at public.
        QCOMPARE(page.Schema()->currentText(), QStringLiteral("public"));
        choose(page.Schema(), QStringLiteral("wt"));
        QStringList tables;
        for (int i = 0; i < page.Table()->count(); ++i)
            tables << page.Table()->itemText(i);
        QVERIFY(tables.contains(QStringLiteral("keyed")));
        QVERIFY(!tables.contains(QStringLiteral("v_keyed")));
        choose(page.Table(), QStringLiteral("by_position"));
        // Another schema with a table of the same name keeps the choice.
        choose(page.Schema(), QStringLiteral("wt2"));
        QCOMPARE(page.Table()->currentText(), QStringLiteral("by_position"));
        choose(page.Schema(), QStringLiteral("wt"));
        choose(page.Table(), QStringLiteral("keyed"));
        // The key list stays hidden until a load type that needs a key is chosen.
        QVERIFY(!page.UpdateKey()->isVisible());
        choose(page.LoadType(), QStringLiteral("Upsert"));
        QVERIFY(page.UpdateKey()->isVisible());
        QStringList keys;
        for (int i = 0; i < page.UpdateKey()->count(); ++i)
            keys << page.UpdateKey()->itemText(i);
        // code comes first for its unique index; id and name follow.
        QCOMPARE(keys, (QStringList{"code", "id", "name"}));
        // Nothing on the way here may have gone through the UI services.
        QVERIFY(ui_.calls.empty());
        page.page->close();
    }

    // Automatic mapping: by name in any case, by the cleaned path name, by position when the counts
    // agree, nothing when they do not.
    void autoMap_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("fields");
        // Each list is the expected table field for the four source rows in order.
        QTest::newRow("by name, any case, cleaned path")
            << "by_name" << QStringList{"ID", "Title", "price", "details_pages"};
        QTest::newRow("by position") << "by_position" << QStringList{"a", "b", "c", "d"};
        // Empty strings mean every row is left without a field.
        QTest::newRow("five fields for four columns") << "too_many" << QStringList{"", "", "", ""};
    }
    void autoMap() {
        QFETCH(QString, table);
        QFETCH(QStringList, fields);
        test::WizardRun run = toTarget();
        TargetPage page(run.Current());
        choose(page.Schema(), QStringLiteral("wt"));
        choose(page.Table(), table);
        // The source side shows element paths, with the slash kept in details/pages.
        QCOMPARE(page.Files(), (QStringList{"id", "title", "price", "details/pages"}));
        QCOMPARE(page.Fields(), fields);
        // Rows stay ticked even when no field could be mapped.
        QCOMPARE(page.Ticks(), (QList<bool>{true, true, true, true}));
        // The NULLIF cell of a fresh row holds the text NULL.
        QCOMPARE(page.Map().At(0).NullIf, QStringLiteral("NULL"));
        checkMapFits(page.Grid(), table);
        // Only the by-name case is photographed.
        if (table == QLatin1String("by_name"))
            test::SaveScreenshot(page.page, QStringLiteral("wizard_target_map"));
        page.page->close();
    }

    // The checks before Next, each with its message, in their order.
    void checksBeforeNext() {
        test::WizardRun run = toTarget();
        TargetPage page(run.Current());
        choose(page.Schema(), QStringLiteral("wt"));
        // No table is selected yet, so the first check is the table name.
        QCOMPARE(page.Table()->currentIndex(), -1);
        QCOMPARE(next(page), QStringLiteral("select table name"));
        choose(page.Table(), QStringLiteral("by_position"));
        // Clearing the load type reaches the second check.
        page.LoadType()->setCurrentIndex(-1);
        QCOMPARE(next(page), QStringLiteral("select load type"));
        // Update needs a key, which none is chosen for yet.
        choose(page.LoadType(), QStringLiteral("Update"));
        QCOMPARE(next(page), QStringLiteral("select update key"));
        choose(page.UpdateKey(), QStringLiteral("a"));
        // Ticking save-to-SQL enables the file and encoding boxes; with the file name still empty
        // Next refuses.
        QTest::mouseClick(page.SaveToSql(), Qt::LeftButton);
        QVERIFY(page.SqlFile()->isEnabled() && page.Encoding()->isEnabled());
        QCOMPARE(next(page), QStringLiteral("enter SQL file name"));
        // A second click unticks it again, so the SQL file check no longer applies.
        QTest::mouseClick(page.SaveToSql(), Qt::LeftButton);
        QVERIFY(!page.SqlFile()->isEnabled());

        // The map: nothing ticked, a ticked row without a field, a field twice, the key unmapped.
        QTest::mouseClick(Child<QPushButton>(page.page, "btnSelectNone"), Qt::LeftButton);
        QCOMPARE(page.Ticks(), (QList<bool>{false, false, false, false}));
        QCOMPARE(next(page), QStringLiteral("please select table fields."));
        QTest::mouseClick(Child<QPushButton>(page.page, "btnSelectAll"), Qt::LeftButton);
        // Row index 2 is the third row; the message counts rows from one, hence #3.
        page.ChooseField(2, QString());
        QCOMPARE(next(page), QStringLiteral("please config field #3"));
        // The refusal also moves the grid's current row to the offending row.
        QCOMPARE(page.Grid()->currentIndex().row(), 2);
        page.ChooseField(2, QStringLiteral("c"));
        // Row 1 already holds b, so giving it to row 3 makes a duplicate, reported as #4 against
        // #2.
        page.ChooseField(3, QStringLiteral("b"));
        QCOMPARE(next(page), QStringLiteral("field #4 should not same as field #2 please change it."));
        QCOMPARE(page.Grid()->currentIndex().row(), 3);
        page.ChooseField(3, QStringLiteral("d"));
        // Row 0 maps to a, the chosen update key, so unticking it leaves the key unmapped.
        page.Tick(0, false);
        QCOMPARE(next(page), QStringLiteral("Please check Update Key: a"));
        // The refusal keeps the wizard on this page.
        QCOMPARE(run.Current(), page.page);
        page.Tick(0, true);
        // Every check now passes, so nothing is shown.
        QCOMPARE(next(page), QString());
        // Mapped as the page shows it.
        const auto& dest = static_cast<const TableDestOptions&>(run->Session().DestSet().Dest());
        // Destination fields follow the grid rows in order.
        QCOMPARE(dest.DestFieldNames, (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(dest.TableOptions.UpdateKey, QStringLiteral("a"));
        QCOMPARE(run->Session().SourceSet().Source().SelectedColumnNames,
                 (QStringList{"id", "title", "price", "details/pages"}));
        page.page->close();
    }

    // Return typed into a cell's editor commits the cell and stays on the page; the field map's
    // NULLIF cell takes the typed text.
    void returnInTheFieldMapCell() {
        test::WizardRun run = toTarget();
        TargetPage page(run.Current());
        choose(page.Schema(), QStringLiteral("wt"));
        choose(page.Table(), QStringLiteral("by_position"));
        // The page must be the active window for focus and the typed keys to reach the editor.
        QApplication::setActiveWindow(page.page);
        QAbstractItemView* grid = page.Grid();
        // Row 1, column 4 is the NULLIF cell of the second row.
        const QModelIndex nullIf = grid->model()->index(1, 4);
        grid->setFocus();
        grid->setCurrentIndex(nullIf);
        grid->edit(nullIf);
        // The editor opened by edit() is found as the focus widget.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        // Selecting all makes the typed text replace NULL rather than add to it.
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("-"));
        QTest::keyClick(editor, Qt::Key_Return);
        // Lets the commit triggered by Return finish before reading the model.
        QApplication::processEvents();
        // Return must not have acted as Next.
        QCOMPARE(run.Current(), page.page);
        QCOMPARE(grid->model()->index(1, 4).data().toString(), QStringLiteral("-"));
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{});
        page.page->close();
    }

    // "Create New Table" proposes the source's columns; the table made is the catalogue's, the page
    // selects it and maps onto it.
    void createFromSource() {
        // Removes any earlier books table so the dialog's create succeeds.
        db_->Exec(QStringLiteral("drop table if exists public.books"));
        test::WizardRun run = toTarget();
        TargetPage page(run.Current());
        // proposed collects name=type per dialog row; sql gets the dialog's preview first and the
        // message form's statement second.
        QStringList proposed, message, sql;
        QString proposedName;
        // Kept in a shared pointer like the flag WhenModal returns, read after the modal has
        // closed.
        auto sawMessage = std::make_shared<bool>(false);
        // The handler runs when the CreateTableDlg opens from the btnNewTable click below; found
        // reports whether it ran.
        auto found = test::WhenModal(QStringLiteral("CreateTableDlg"), [&](QDialog* d) {
            auto* dlg = static_cast<CreateTableDlg*>(d);
            for (int r = 0; r < dlg->Columns()->rowCount(); ++r)
                proposed << dlg->CellText(r, CreateTableDlg::ColName) + u'=' + dlg->CellText(r, CreateTableDlg::ColType);
            proposedName = dlg->CreatedTableName();
            // Replaces the proposed name, which is checked against the item name afterwards.
            dlg->findChild<QLineEdit*>(QStringLiteral("edtTableName"))->setText(QStringLiteral("books"));
            // Not Null is ticked before Primary Key, since a key needs it and unticking Not Null
            // clears the key.
            dlg->SetChecked(0, CreateTableDlg::ColNotNull, true);
            dlg->SetChecked(0, CreateTableDlg::ColPrimaryKey, true);
            test::SaveScreenshot(dlg, QStringLiteral("create_table_dialog"));
            // The SQL view is shown only long enough to capture and photograph the statement.
            dlg->ShowSql(true);
            sql << dlg->SqlText();
            test::SaveScreenshot(dlg, QStringLiteral("create_table_dialog_sql"));
            dlg->ShowSql(false);
            // Registered before OK so the message form that the create opens is answered inside
            // the dialog's handler.
            test::WhenModal(QStringLiteral("SqlMessageForm"), [&](QDialog* m) {
                auto* form = static_cast<SqlMessageForm*>(m);
                message << form->Message();
                sql << form->Sql();
                *sawMessage = true;
                test::SaveScreenshot(form, QStringLiteral("create_table_sql_message"));
                m->accept();
            });
            // OK runs the create and then shows the message form handled above.
            QTest::mouseClick(Child<QPushButton>(dlg, "OKBtn"), Qt::LeftButton);
        });
        QTest::mouseClick(Child<QToolButton>(page.page, "btnNewTable"), Qt::LeftButton);
        QVERIFY(*found);
        QVERIFY(*sawMessage);
        // The record's item name is proposed; the statement shown is the one run.
        QCOMPARE(proposedName, run->Session().SourceSet().Source().ItemName);
        // Two statements, preview and executed; their equality shows the preview is what ran.
        QCOMPARE(sql.size(), 2);
        QVERIFY(sql[0].startsWith(QStringLiteral("create table \"public\".\"books\"")));
        QCOMPARE(sql[0], sql[1]);
        QCOMPARE(proposed.size(), 4);
        QCOMPARE(proposed.value(0).section(u'=', 0, 0), QStringLiteral("id"));
        // The proposed name of details/pages is cleaned to details_pages.
        QCOMPARE(proposed.value(3).section(u'=', 0, 0), QStringLiteral("details_pages"));
        QCOMPARE(message, QStringList{QStringLiteral("Table created.")});
        // The ticks on row 0 make id the primary key.
        QVERIFY(sql.value(1).contains(QStringLiteral("PRIMARY KEY(\"id\")")));
        QCOMPARE(page.Table()->currentText(), QStringLiteral("books"));
        // After creating, the page selects the new table and maps each source row onto it by name.
        QCOMPARE(page.Fields(), (QStringList{"id", "title", "price", "details_pages"}));

        // Read back from the catalogue.
        DBDictionary* dict = target_->factory->GetDictionary();
        std::unique_ptr<TableInfo> info = dict->GetTableInfo(QStringLiteral("public"), QStringLiteral("books"));
        QCOMPARE(info->FieldNames, (QStringList{"id", "title", "price", "details_pages"}));
        QVERIFY(info->IsPrimaryKey(QStringLiteral("id")));
        QVERIFY(ui_.Texts(QStringLiteral("error")).isEmpty());
        QCOMPARE(next(page), QString());
        page.page->close();
        // Leaves public without books, as the test found it.
        db_->Exec(QStringLiteral("drop table public.books"));
    }

    // The dialog's checks, in order, each refusing and keeping the dialog open.
    void createDialogChecks_data() {
        QTest::addColumn<QStringList>("columns"); // name=type[=pk]
        QTest::addColumn<QString>("tableName");
        QTest::addColumn<QString>("message");
        // Each row gives the columns as name=type, with a third part pk for a key, the table name,
        // and the one message expected.
        QTest::newRow("no name") << QStringList{"a=text"} << "" << "Please input Table Name";
        QTest::newRow("no columns") << QStringList{} << "t" << "No Field, Please add";
        // Rows count from one, so the second row is Row: 2.
        QTest::newRow("row 2 without a name") << QStringList{"a=text", "=text"} << "t" << "Please input Field Name, Row: 2";
        QTest::newRow("row 1 without a type") << QStringList{"a="} << "t" << "Please select Data Type, Row: 1";
        QTest::newRow("text key") << QStringList{"a=text=pk"} << "t" << "can not set primary key to data type text";
        // Both rows of the clash are named, the first and the later one.
        QTest::newRow("duplicate") << QStringList{"a=text", "b=text", "a=text"} << "t"
                                   << "Duplicate column name \"a\" at row 1 and row 3";
        // Names that differ only in case are one column.
        QTest::newRow("duplicate in another case") << QStringList{"Amount=integer", "amount=text"} << "t"
                                                   << "Duplicate column name \"amount\" at row 1 and row 2";
    }
    void createDialogChecks() {
        QFETCH(QStringList, columns);
        QFETCH(QString, tableName);
        QFETCH(QString, message);
        // A dialog over schema wt that is never shown by the wizard.
        test::CreateTableDialog made(*target_->factory, QStringLiteral("wt"));
        CreateTableDlg& dlg = made.dlg;
        dlg.findChild<QLineEdit*>(QStringLiteral("edtTableName"))->setText(tableName);
        for (const QString& c : columns) {
            // "a=" splits into a and an empty type, "=text" into an empty name and text, so
            // parts[1] always exists.
            const QStringList parts = c.split(u'=');
            // Position -1 is passed and the returned row is used for the ticks.
            const int row = dlg.AddColumnRow(-1, parts[0], parts[1]);
            if (parts.size() > 2) {
                // Not Null is ticked before Primary Key, which needs it.
                dlg.SetChecked(row, CreateTableDlg::ColNotNull, true);
                dlg.SetChecked(row, CreateTableDlg::ColPrimaryKey, true);
            }
        }
        dlg.show();
        // Only messages from the OK click count.
        ui_.Clear();
        QTest::mouseClick(Child<QPushButton>(&dlg, "OKBtn"), Qt::LeftButton);
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{message});
        QVERIFY(dlg.isVisible());
        // The refused dialog is still open and has no result.
        QVERIFY(!dlg.Result());
        // The text-key refusal also unticks the key box on row 0.
        if (message.startsWith(QLatin1String("can not set primary key")))
            QVERIFY(!dlg.Checked(0, CreateTableDlg::ColPrimaryKey));
    }

    // Return in a cell's editor commits the cell and leaves the dialog open; Return outside an
    // editor presses OK. Every cell reads, for a screen reader, the text it shows.
    void createDialogKeys() {
        // Starts without wt.by_keys so its creation can be seen.
        db_->Exec(QStringLiteral("drop table if exists wt.by_keys"));
        test::CreateTableDialog made(*target_->factory, QStringLiteral("wt"));
        CreateTableDlg& dlg = made.dlg;
        NameValueList proposal;
        proposal.SetValue(QStringLiteral("code"), QStringLiteral("varchar(255)"));
        // One proposed column, filled into the grid as row 0.
        dlg.SetProposedColumns(proposal);
        dlg.FillFromProposal();
        dlg.findChild<QLineEdit*>(QStringLiteral("edtTableName"))->setText(QStringLiteral("by_keys"));
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        QTableWidget* grid = dlg.Columns();
        // Reads a cell's accessible name; a missing cell yields <no cell>, so the compare fails
        // with readable text.
        auto spoken = [grid](int row, int column) {
            QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
            QAccessibleInterface* cell = table->tableInterface()->cellAt(row, column);
            return cell ? cell->text(QAccessible::Name) : QStringLiteral("<no cell>");
        };
        // The type cell is a combo box widget, yet a screen reader still gets its text.
        QCOMPARE(spoken(0, CreateTableDlg::ColType), QStringLiteral("varchar(255)"));
        QCOMPARE(spoken(0, CreateTableDlg::ColName), QStringLiteral("code"));
        // PostgreSQL returns the boolean as t or f; to_regclass is null while the table does not
        // exist.
        const auto tableMade = [this] {
            return db_->QueryValue(QStringLiteral("select to_regclass('wt.by_keys') is not null"));
        };

        // The type cell holds an editable combo box; its line edit takes the typing.
        auto* typeBox = qobject_cast<QComboBox*>(grid->cellWidget(0, CreateTableDlg::ColType));
        typeBox->lineEdit()->setFocus();
        typeBox->lineEdit()->selectAll();
        QTest::keyClicks(typeBox->lineEdit(), QStringLiteral("varchar(3)"));
        // Return inside the combo must not press OK: the table is still absent.
        QTest::keyClick(typeBox->lineEdit(), Qt::Key_Return);
        QVERIFY(dlg.isVisible());
        QCOMPARE(tableMade(), QStringLiteral("f"));
        QCOMPARE(dlg.CellText(0, CreateTableDlg::ColType), QStringLiteral("varchar(3)"));
        // The accessible name follows the edited type.
        QCOMPARE(spoken(0, CreateTableDlg::ColType), QStringLiteral("varchar(3)"));

        grid->setFocus();
        grid->setCurrentCell(0, CreateTableDlg::ColName);
        // editItem opens the name editor, found as the focus widget.
        grid->editItem(grid->item(0, CreateTableDlg::ColName));
        auto* nameEditor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(nameEditor);
        nameEditor->selectAll();
        QTest::keyClicks(nameEditor, QStringLiteral("cc"));
        QTest::keyClick(nameEditor, Qt::Key_Return);
        // Lets the name commit before it is read.
        QApplication::processEvents();
        QVERIFY(dlg.isVisible());
        QCOMPARE(tableMade(), QStringLiteral("f"));
        QCOMPARE(dlg.CellText(0, CreateTableDlg::ColName), QStringLiteral("cc"));
        test::SaveScreenshot(&dlg, QStringLiteral("create_table_keys"));

        QStringList messages;
        auto shown = test::WhenModal(QStringLiteral("SqlMessageForm"), [&messages](QDialog* m) {
            messages << static_cast<SqlMessageForm*>(m)->Message();
            m->accept();
        });
        // With the grid focused and no editor open, Return acts as OK.
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(messages, QStringList{QStringLiteral("Table created.")});
        QCOMPARE(tableMade(), QStringLiteral("t"));
        // format_type names the typed varchar(3) as character varying(3), and the column is named
        // cc.
        QCOMPARE(db_->QueryValue(QStringLiteral("select format_type(atttypid, atttypmod) from pg_attribute "
                                                "where attrelid = 'wt.by_keys'::regclass and attname = 'cc'")),
                 QStringLiteral("character varying(3)"));
    }

    // The dialog's other behaviour: the type mode, Not Null untick, a failed create, a default with
    // a quote, and the read-only structure view.
    void createDialogBehaviour() {
        db_->Exec(QStringLiteral("drop table if exists wt.made"));
        test::CreateTableDialog made(*target_->factory, QStringLiteral("wt"));
        CreateTableDlg& dlg = made.dlg;
        NameValueList proposal;
        // Order.Id cleans to order_id, colliding with the next key, which then gets the suffix
        // _001.
        proposal.SetValue(QStringLiteral("Order.Id"), QStringLiteral("integer"));
        proposal.SetValue(QStringLiteral("order_id"), QStringLiteral("varchar(255)"));
        proposal.SetValue(QStringLiteral("note"), QStringLiteral("text"));
        dlg.SetProposedColumns(proposal);
        dlg.FillFromProposal();
        QCOMPARE(dlg.CellText(0, CreateTableDlg::ColName), QStringLiteral("order_id"));
        QCOMPARE(dlg.CellText(1, CreateTableDlg::ColName), QStringLiteral("order_id_001"));
        // The auto-increment column is hidden in this dialog.
        QVERIFY(dlg.Columns()->isColumnHidden(CreateTableDlg::ColAutoIncrement));
        // The text mode sets every type to text; Auto Detect restores the proposed types.
        dlg.SetTypeMode(QStringLiteral("text"));
        QCOMPARE(dlg.CellText(0, CreateTableDlg::ColType), QStringLiteral("text"));
        dlg.SetTypeMode(QStringLiteral("Auto Detect"));
        QCOMPARE(dlg.CellText(0, CreateTableDlg::ColType), QStringLiteral("integer"));
        QCOMPARE(dlg.CellText(1, CreateTableDlg::ColType), QStringLiteral("varchar(255)"));
        dlg.SetChecked(0, CreateTableDlg::ColNotNull, true);
        dlg.SetChecked(0, CreateTableDlg::ColPrimaryKey, true);
        // Unticking Not Null clears the Primary Key tick that depended on it.
        dlg.SetChecked(0, CreateTableDlg::ColNotNull, false);
        QVERIFY(!dlg.Checked(0, CreateTableDlg::ColPrimaryKey));
        // A quote in a default stays inside its literal.
        dlg.SetCellText(2, CreateTableDlg::ColDefault, QStringLiteral("it's'); drop table wt.keyed; --"));
        dlg.findChild<QLineEdit*>(QStringLiteral("edtTableName"))->setText(QStringLiteral("made"));
        // An index with no columns refuses OK with Row: 1; the row is then removed.
        dlg.AddIndexRow(-1, QStringLiteral("ix_note"), QString(), QStringLiteral("NON_UNIQUE"));
        dlg.show();
        QTest::mouseClick(Child<QPushButton>(&dlg, "OKBtn"), Qt::LeftButton);
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{QStringLiteral("Please input Columns, Row: 1")});
        dlg.Indexes()->removeRow(0);

        QStringList messages;
        // Two OK clicks: the first creates wt.made, the second fails because it exists; the dialog
        // is shown again if the first closed it.
        for (int round = 0; round < 2; ++round) {
            test::WhenModal(QStringLiteral("SqlMessageForm"), [&](QDialog* m) {
                messages << static_cast<SqlMessageForm*>(m)->Message();
                m->accept();
            });
            if (!dlg.isVisible())
                dlg.show();
            QTest::mouseClick(Child<QPushButton>(&dlg, "OKBtn"), Qt::LeftButton);
        }
        QCOMPARE(messages, (QStringList{"Table created.", "Table create failed."}));
        // After the failed round the dialog has no result.
        QVERIFY(!dlg.Result());
        const pg::Result r = db_->Exec(QStringLiteral(
            "select column_default from information_schema.columns where table_schema='wt' and table_name='made' "
            "and column_name='note'"));
        // Catalogue form of the default: every quote doubled inside one text literal.
        QCOMPARE(r.Value(0, 0), QStringLiteral("'it''s''); drop table wt.keyed; --'::text"));
        // One row back from the count means wt.keyed still exists.
        QCOMPARE(db_->Exec(QStringLiteral("select count(*) from wt.keyed")).Rows(), 1);

        // The structure of the made table, read only: OK only closes.
        auto seen = test::WhenModal(QStringLiteral("CreateTableDlg"), [](QDialog* d) {
            auto* view = static_cast<CreateTableDlg*>(d);
            QVERIFY(view->ViewOnly());
            QCOMPARE(view->CellText(0, CreateTableDlg::ColName), QStringLiteral("order_id"));
            QCOMPARE(view->CellText(0, CreateTableDlg::ColType), QStringLiteral("integer"));
            QVERIFY(!Child<QToolButton>(view, "btnInsertColumn")->isVisible());
            QTest::mouseClick(Child<QPushButton>(view, "OKBtn"), Qt::LeftButton);
        });
        // Opens the structure view of wt.made with no parent.
        CreateTableDlg::ViewTableStructure(nullptr, *target_->factory, QStringLiteral("wt"), QStringLiteral("made"));
        QVERIFY(*seen);
    }

    // Names from the catalogue are names, never SQL: a quote in a table name, or a name that looks
    // quoted, lists its own columns and keys and shows its own rows.
    void catalogueNamesStayNames() {
        // Three tables: o'brien with a single quote, one whose name is "q" with its double quotes,
        // and plain q, which must not be taken for it.
        db_->Exec(QStringLiteral("drop table if exists wt.\"o'brien\", wt.\"\"\"q\"\"\", wt.q"));
        db_->Exec(QStringLiteral("create table wt.\"o'brien\" (k text unique, v text)"));
        db_->Exec(QStringLiteral("insert into wt.\"o'brien\" values ('k1', 'it''s')"));
        // In SQL, """q""" names the identifier "q", quotes included.
        db_->Exec(QStringLiteral("create table wt.\"\"\"q\"\"\" (qa text, qb text)"));
        db_->Exec(QStringLiteral("create table wt.q (wrong text)"));
        test::WizardRun run = toTarget();
        TargetPage page(run.Current());
        choose(page.Schema(), QStringLiteral("wt"));
        // Picking "q" must list its columns qa and qb, not q's column wrong.
        choose(page.Table(), QStringLiteral("\"q\""));
        QCOMPARE(page.Map().Fields, (QStringList{"qa", "qb"}));
        choose(page.Table(), QStringLiteral("o'brien"));
        QCOMPARE(page.Map().Fields, (QStringList{"k", "v"}));
        choose(page.LoadType(), QStringLiteral("Update"));
        // Two keys, k first for its unique index, then v.
        QCOMPARE(page.UpdateKey()->count(), 2);
        QCOMPARE(page.UpdateKey()->itemText(0), QStringLiteral("k"));

        // "View" of the target: its rows.
        QString statement, cell;
        // The data view shows its statement in lblSql and the rows in grdData.
        auto seen = test::WhenModal(QStringLiteral("TargetDataDlg"), [&](QDialog* d) {
            statement = Child<QLabel>(d, "lblSql")->text();
            // The cell read is compared with the inserted value it's.
            cell = Child<TextGrid>(d, "grdData")->Cell(1, 1);
            test::SaveScreenshot(d, QStringLiteral("wizard_target_data"));
            d->accept();
        });
        run->ViewConfiguration().ViewTarget();
        QVERIFY(*seen);
        // Schema and table are double-quoted; the single quote stays as it is inside.
        QCOMPARE(statement, QStringLiteral("select * from \"wt\".\"o'brien\""));
        QCOMPARE(cell, QStringLiteral("it's"));
        // Double quotes inside a name are doubled within the quoting.
        QCOMPARE(DBDictionary::GetCatalogQualifiedName(QStringLiteral("wt"), QStringLiteral("\"q\"")),
                 QStringLiteral("\"wt\".\"\"\"q\"\"\""));

        // With a script file, "View" shows the file.
        const QString script = test::WriteXml(dir_, QStringLiteral("out.sql"), "insert into t values (1);\n");
        QTest::mouseClick(page.SaveToSql(), Qt::LeftButton);
        page.SqlFile()->setText(script);
        // Saving pushes the page's SQL file setting into the configuration that ViewTarget reads.
        run->ViewConfiguration().SaveAll();
        QString text;
        auto viewer = test::WhenModal(QStringLiteral("TextViewerDialog"), [&](QDialog* d) {
            text = Child<QPlainTextEdit>(d, "memText")->toPlainText();
            d->accept();
        });
        // With a script file set, the view opens the file instead of the table's rows.
        run->ViewConfiguration().ViewTarget();
        QVERIFY(*viewer);
        QCOMPARE(text, QStringLiteral("insert into t values (1);\n"));
        page.page->close();
    }

    // A session saved from the page loads into the same grid; a column gone from the file is dropped
    // with its item, and the other rows keep their own fields.
    // A column declared without precision or length is saved with its plain type; the map's
    // columns are as wide as the longest name they show.
    void plainTypesAndWideNames() {
        // Very long names overflow the map at the page's size; numeric and varchar carry no
        // precision or length.
        table(QStringLiteral("plain_types"),
              QStringLiteral("identifier_of_the_book_in_the_catalogue numeric, the_title_as_printed_on_the_cover varchar, "
                             "price numeric(8,2), pages numeric(5)"));
        const QString session = dir_ + QStringLiteral("/plain_types.xif");
        test::WizardRun run = toTarget();
        TargetPage page(run.Current());
        choose(page.Schema(), QStringLiteral("wt"));
        choose(page.Table(), QStringLiteral("plain_types"));
        QTableView* grid = page.Grid();
        // Captions, format and right edge must fit even when the names cannot.
        checkMapFits(grid, QStringLiteral("wide"));
        // At the page's size the names cannot all be whole: every caption, the format and NULLIF
        // still are, and a name gives way with its whole text in the tooltip.
        int shownNames = 0;
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            const QModelIndex cell = grid->model()->index(r, 2);
            // The tooltip holds the whole name, so a name cut by the column can still be read.
            QCOMPARE(cell.data(Qt::ToolTipRole).toString(), cell.data().toString());
            // Counts rows that got a field name.
            shownNames += !cell.data().toString().isEmpty();
        }
        QVERIFY(shownNames > 0);
        test::SaveScreenshot(page.page, QStringLiteral("wizard_target_wide_names"));
        // A wider page gives the names their whole width again.
        page.page->window()->resize(1200, 442);
        // QTRY waits for the layout to settle before measuring.
        QTRY_VERIFY(grid->viewport()->width() > 1000);
        checkMapFits(grid, QStringLiteral("wide, page widened"));
        const QFontMetrics fm(grid->font());
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            for (const auto& [column, minimum] : {std::pair{1, 79}, std::pair{2, 85}}) {
                const QString text = grid->model()->index(r, column).data().toString();
                QVERIFY2(grid->columnWidth(column) >= qMax(minimum, fm.horizontalAdvance(text) + 8), qPrintable(text));
            }
        QCOMPARE(next(page), QString());
        run->ViewConfiguration().SaveSessionFile(session);
        page.page->close();
        const QString saved = QString::fromUtf8(ReadWholeFile(session));
        // A saved type with an empty modifier would show "(," or "()".
        QVERIFY2(!saved.contains(QStringLiteral("(,")) && !saved.contains(QStringLiteral("()")), qPrintable(saved));
        // The catalogue's types, as the wizard and the table creator read them.
        DBDictionary& dictionary = *target_->factory->GetDictionary();
        const NameValueList types = dictionary.GetDBFieldTypes(QStringLiteral("wt"), QStringLiteral("plain_types"));
        const std::unique_ptr<TableInfo> info = dictionary.GetTableInfo(QStringLiteral("wt"), QStringLiteral("plain_types"));
        // Without modifiers numeric stays numeric and varchar reads as character varying;
        // numeric(5) reads back with scale 0.
        const QStringList expected{"numeric", "character varying", "numeric(8,2)", "numeric(5,0)"};
        const QStringList names{"identifier_of_the_book_in_the_catalogue", "the_title_as_printed_on_the_cover", "price", "pages"};
        for (qsizetype i = 0; i < names.size(); ++i) {
            // The wizard's type list and the table info agree column by column.
            QCOMPARE(types.Value(names[i]), expected[i]);
            QCOMPARE(info->FieldTypes.Value(names[i]), expected[i]);
        }
    }

    void sessionRoundTrip() {
        // Five columns against four source rows, so mapping goes by name, leaving extra unmapped.
        table(QStringLiteral("round"), QStringLiteral("id text, title text, price text, details_pages text, extra text"));
        const QString session = dir_ + QStringLiteral("/round.xif");
        QStringList fields;
        {
            test::WizardRun run = toTarget();
            TargetPage page(run.Current());
            choose(page.Schema(), QStringLiteral("wt"));
            choose(page.Table(), QStringLiteral("round"));
            choose(page.LoadType(), QStringLiteral("Upsert"));
            choose(page.UpdateKey(), QStringLiteral("id"));
            // Row 1, the title row, is pointed at extra instead.
            page.ChooseField(1, QStringLiteral("extra"));
            // Row 2, price, is unticked but keeps its field in the grid.
            page.Tick(2, false);
            fields = page.Fields();
            QCOMPARE(next(page), QString());
            run->ViewConfiguration().SaveSessionFile(session);
            page.page->close();
        }
        // Before saving, the unticked row still shows price.
        QCOMPARE(fields, (QStringList{"id", "extra", "price", "details_pages"}));
        {
            test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"), QStringLiteral("File"), false);
            // Opening the session restores the target page, found by its object name.
            run->OpenSessionFile(session);
            TargetPage page(run.Page("SetTableDlg"));
            QCOMPARE(page.Schema()->currentText(), QStringLiteral("wt"));
            QCOMPARE(page.Table()->currentText(), QStringLiteral("round"));
            QCOMPARE(page.LoadType()->currentText(), QStringLiteral("Upsert"));
            QCOMPARE(page.UpdateKey()->currentText(), QStringLiteral("id"));
            QCOMPARE(page.Ticks(), (QList<bool>{true, true, false, true}));
            // The unticked row loads with no field.
            QCOMPARE(page.Fields(), (QStringList{"id", "extra", "", "details_pages"}));
            // Loading a session must not count as a change.
            QVERIFY(!run->ViewConfiguration().Agent().IsChanged());
            page.page->close();
        }
        // The file loses its titles: the rows after it keep their own fields.
        QByteArray noTitle = test::Books("bk", 3);
        // Turning the title elements into XML comments removes the title column from the file.
        noTitle.replace(QByteArray("<title>"), QByteArray("<!--")).replace(QByteArray("</title>"), QByteArray("-->"));
        test::WriteXml(dir_, QStringLiteral("books.xml"), noTitle);
        {
            test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"), QStringLiteral("File"), false);
            run->OpenSessionFile(session);
            TargetPage page(run.Page("SetTableDlg"));
            // The title row goes with its extra mapping; the rows after it keep their own fields.
            QCOMPARE(page.Files(), (QStringList{"id", "price", "details/pages"}));
            QCOMPARE(page.Ticks(), (QList<bool>{true, false, true}));
            QCOMPARE(page.Fields(), (QStringList{"id", "", "details_pages"}));
            page.page->close();
        }
        // With the file gone, a session saved back keeps its map for when the file returns.
        QFile::remove(books_);
        {
            test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"), QStringLiteral("File"), false);
            run->OpenSessionFile(session);
            TargetPage page(run.Page("SetTableDlg"));
            QCOMPARE(page.Map().rowCount(), 0);
            const QString copy = dir_ + QStringLiteral("/round copy.xif");
            run->ViewConfiguration().SaveSessionFile(copy);
            QFile file(copy);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            // The copy keeps the selected columns from the loaded session, title included, though
            // the grid was empty.
            QVERIFY2(text.contains(QStringLiteral("SelectedColumnNames=id|title|details/pages")), qPrintable(text));
            // Each DestFields entry is a name, a star and the rest, entries split by a bar.
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("DestFields=id\\*[^|]*\\|extra\\*[^|]*\\|details_pages\\*"))),
                     qPrintable(text));
            // Closes every page the run opened.
            for (WizardDlg* p : run->Pages())
                p->close();
        }
        // Writes books.xml back whole for the tests that follow.
        test::WriteXml(dir_, QStringLiteral("books.xml"), test::Books("bk", 3));
    }
};

LORVANE_GUI_TEST_MAIN(WizardTargetTest)
#include "tst_wizard_target.moc"
