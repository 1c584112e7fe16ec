/*
 * Exercises the SQL window end to end. The DEFINE, && and & substitution helpers are checked as
 * plain functions. SqlForm is then driven against a live PostgreSQL server through its named
 * actions, editor keystrokes and mouse clicks on the grid. A ScriptedUi is installed as the UI
 * service: it records message, input and save prompts and hands back answers queued in inputs and
 * names, so no dialog waits for a person. initTestCase opens one shared connection and rebuilds a
 * sql_window schema with fixed tables; every test that touches the database starts with
 * LORVANE_REQUIRE_PG and opens a fresh form through newForm.
 */
#include "ui_support.h"

#include "app/app_settings.h"
#include "app/run_context.h"
#include "db/db_object_factory.h"
#include "db/pg/connection.h"
#include "platform/settings_store.h"
#include "support/pg_test_support.h"
#include "ui/sql/query_model.h"
#include "ui/sql/sql_form.h"
#include "ui/sql/sql_grid.h"
#include "ui/sql/sql_substitution.h"

#include <Qsci/qsciscintilla.h>
#include <QAbstractButton>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace lorvane;
using test::ScriptedUi;

namespace {
const QString kSchema = QStringLiteral("sql_window");
} // namespace

// QtTest runs each private slot as a test in declaration order; initTestCase and cleanupTestCase
// bracket the whole run, init runs before every test, and substitution_data feeds rows to
// substitution.
class SqlWindowTest : public QObject {
    Q_OBJECT

    ScriptedUi ui_;
    // When no server is available initTestCase returns early, so factory_ and db_ stay null; only
    // the tests without LORVANE_REQUIRE_PG may run in that case.
    std::unique_ptr<DBObjectFactory> factory_;
    // Borrowed from factory_ and used directly by the tests to prepare tables and to check what
    // the form wrote.
    pg::Connection* db_ = nullptr;

    // The form is resized, shown and given a round of event processing so its grid and headers
    // have real geometry before tests compute click points with visualRect or
    // sectionViewportPosition.
    std::unique_ptr<SqlForm> newForm() {
        auto form = std::make_unique<SqlForm>(factory_.get());
        form->resize(900, 600);
        form->show();
        QApplication::processEvents();
        return form;
    }
    // Goes through actRunSql rather than calling a method, like a toolbar press; the assertions
    // after each runSql assume the run has finished by the time trigger returns.
    void runSql(SqlForm& form, const QString& sql) {
        form.SetSqlText(sql);
        form.Action(QStringLiteral("actRunSql"))->trigger();
    }
    // Middle of a section in viewport coordinates: for a horizontal header with the section at x
    // 100 and 80 wide, the point is (140, height/2); a vertical header swaps the axes.
    QPoint headerPoint(QHeaderView* header, int section) {
        const int pos = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
        return header->orientation() == Qt::Horizontal ? QPoint(pos, header->height() / 2)
                                                       : QPoint(header->width() / 2, pos);
    }

private slots:
    void initTestCase() {
        // Installed before the availability check so the tests that need no server still get
        // scripted dialogs.
        UiServices::Install(&ui_);
        if (!test::PgServer::Available())
            return;
        factory_ = std::make_unique<DBObjectFactory>(QStringLiteral("Postgres"));
        db_ = factory_->GetConnection();
        db_->Settings() = test::PgTestSettings();
        db_->Connect();
        // The schema is dropped with cascade and rebuilt so each run starts from the same rows.
        // orders has a key and a varchar(10) for the too-long update, nokey has no key, many and
        // errs start empty for counting, docs holds multi-line text and a bytea, and g_pk serves
        // the join cases.
        db_->Exec(QStringLiteral(
            "drop schema if exists sql_window cascade; create schema sql_window;"
            "create table sql_window.orders (id int primary key, name varchar(10));"
            "insert into sql_window.orders values (1, 'one'), (2, 'two'), (3, 'three');"
            "create table sql_window.nokey (id int, name text);"
            "insert into sql_window.nokey values (1, 'a');"
            "create table sql_window.many (n int);"
            "create table sql_window.errs (n int);"
            "create table sql_window.docs (id int primary key, body text, data bytea);"
            "insert into sql_window.docs values (1, E'line 1\\nline 2', '\\xdeadbeef');"
            "create table sql_window.g_pk (id int primary key, v text);"
            "insert into sql_window.g_pk values (1, 'a'), (2, 'b'), (3, 'c');"));
    }
    void cleanupTestCase() {
        // db_ was handed out by the factory, so it is not used after this reset.
        factory_.reset();
        UiServices::Install(nullptr);
    }
    // Drops what earlier tests recorded, so checks such as ui_.Texts(...) see only the current
    // test's prompts.
    void init() { ui_.Clear(); }

    // ---- substitution, without a database ----

    void substitution_data() {
        // Each row gives the whole editor text and what ApplyDefinitions must return for it; the
        // DEFINE lines stay in the output unchanged.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString head = QStringLiteral("DEFINE tbl=orders\n");
        QTest::newRow("plain") << head + "select * from &&tbl" << head + "select * from orders";
        QTest::newRow("one blank each side") << "DEFINE tbl = orders\nselect * from &&tbl"
                                             << "DEFINE tbl = orders\nselect * from orders";
        // Only one blank is allowed on each side of '=', so with two before it nothing is defined
        // and &&tbl stays.
        QTest::newRow("two blanks: no definition") << "DEFINE tbl  = orders\nselect * from &&tbl"
                                                   << "DEFINE tbl  = orders\nselect * from &&tbl";
        QTest::newRow("use in capitals") << head + "select * from &&TBL" << head + "select * from orders";
        // Names match whole words only: with t defined, &&tbl and &&t_1 stay as they are.
        QTest::newRow("whole names only") << "DEFINE t=x\nselect &&t, &&tbl, &&t_1 from &&t"
                                          << "DEFINE t=x\nselect x, &&tbl, &&t_1 from x";
        QTest::newRow("longer name defined too") << "DEFINE t=x tbl=y\nselect &&t, &&tbl"
                                                 << "DEFINE t=x tbl=y\nselect x, y";
        QTest::newRow("quoted value") << "DEFINE msg=\"a b\"\nselect '&&msg'" << "DEFINE msg=\"a b\"\nselect 'a b'";
        // a is defined twice; the second value, 2, is the one applied.
        QTest::newRow("later definition wins") << "DEFINE a=1\nDEFINE a=2\nselect &&a"
                                               << "DEFINE a=1\nDEFINE a=2\nselect 2";
        QTest::newRow("undefined stays") << head + "select &&other" << head + "select &&other";
        QTest::newRow("no definitions") << "select &&tbl" << "select &&tbl";
        // Replacement runs once over the whole text, DEFINE line included: &&b in the definition
        // becomes 1, while &&a turns into the literal &&b, which is not scanned again.
        QTest::newRow("a value is not looked into") << "DEFINE a=&&b b=1\nselect &&a"
                                                                << "DEFINE a=1 b=1\nselect &&b";
        // The parser takes only upper-case DEFINE, whereas RemoveDefineLines below also drops an
        // indented lower-case define.
        QTest::newRow("lower-case define is no definition") << "define tbl=x\nselect &&tbl"
                                                            << "define tbl=x\nselect &&tbl";
    }
    // Definitions are read from the full text first, then applied to that same text.
    void substitution() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        DefinedValuesParser parser;
        parser.ParseDefinitions(text);
        QCOMPARE(parser.ApplyDefinitions(text), expected);
    }

    void macrosAndDefineLines() {
        // &x appears twice and &y once after &&y. &z sits in a line comment and &w in a block
        // comment, so neither counts, while '&x' inside quotes does; each name is listed once, in
        // order of first use.
        const QString text = QStringLiteral("select '&x' as v, &&y, &y, &x -- &z\n/* &w */ from t");
        QCOMPARE(FindSqlMacros(text), (QStringList{"x", "y"}));
        // An empty value still replaces &y, leaving ", ," in the text, and && forms are left
        // alone.
        QCOMPARE(ApplySqlMacros(text, {{"x", "7"}, {"y", ""}}),
                 QStringLiteral("select '7' as v, &&y, , 7 -- &z\n/* &w */ from t"));
        // The newline of each removed line is kept, so the statements stay on their original line
        // numbers.
        QCOMPARE(RemoveDefineLines(QStringLiteral("DEFINE a=1\nselect 1;\n  define b=2\nselect 2")),
                 QStringLiteral("\nselect 1;\n\nselect 2"));
        // Quotes are removed and joined to neighbouring text, so a="x y"z becomes one word a=x yz;
        // runs of blanks or a tab separate words, and "" gives an empty word.
        QCOMPARE(SplitCommandLineWords(QStringLiteral("DEFINE a=\"x y\"z  b=1\t\"\"")),
                 (QStringList{"DEFINE", "a=x yz", "b=1", ""}));
    }

    // ---- queries and scripts ----

    void queryOpensInTheGrid() {
        LORVANE_REQUIRE_PG();
        auto form = newForm();
        // The leading blanks do not stop the text from being run as a query that fills the grid.
        runSql(*form, QStringLiteral("   SELECT id,name FROM sql_window.orders order by id"));
        QVERIFY(form->GridShown());
        QueryModel* model = form->Model();
        QCOMPARE(model->rowCount(), 3);
        for (int r = 0; r < 3; ++r)
            QCOMPARE(model->headerData(r, Qt::Vertical).toString(), QString::number(r + 1));
        QCOMPARE(model->CellText(2, 1), QStringLiteral("three"));
        QVERIFY2(form->StatusText().startsWith(QStringLiteral("3 record(s)  ")), qPrintable(form->StatusText()));
        QVERIFY(form->StatusText().endsWith(QStringLiteral(" second(s)")));
        // One wait indication was opened during the run and all were closed by the end.
        QVERIFY(ui_.waitDepth == 0 && ui_.waitCount == 1);
        QVERIFY(form->Grid()->verticalHeader()->width() >= 30);
        test::SaveScreenshot(form.get(), QStringLiteral("sql_window_query"));

        // Substitution makes the text a script (it starts with DEFINE); its SELECT fills the grid.
        runSql(*form, QStringLiteral("DEFINE tbl = sql_window.orders\nselect * from &&tbl where id < 3"));
        QVERIFY(form->GridShown());
        QCOMPARE(form->Model()->rowCount(), 2);
        // A WITH clause runs as a script; its rows still reach the grid.
        runSql(*form, QStringLiteral("WITH x AS (select 1 as a) select * from x"));
        QCOMPARE(form->Model()->CellText(0, 0), QStringLiteral("1"));
        // Only the selection runs when there is one.
        form->SetSqlText(QStringLiteral("select 1 as a\nselect 2 as b"));
        form->Editor()->setSelection(1, 0, 1, 13);
        form->Run();
        QCOMPARE(form->Model()->ColumnTitle(0), QStringLiteral("b"));
    }

    // Text typed over a selection is what runs, by keys as a person does it; F5 again runs it again.
    void typingOverTheSelection() {
        LORVANE_REQUIRE_PG();
        db_->Exec(QStringLiteral("create table sql_window.typed (n int)"));
        auto form = newForm();
        // The form must be the active window with the editor focused, or the key clicks would not
        // reach the editor.
        QApplication::setActiveWindow(form.get());
        form->SetSqlText(QStringLiteral("select 1 as old"));
        QsciScintilla* editor = form->Editor();
        editor->setFocus();
        // Each way selects the whole current text by keystrokes, so the typed insert replaces it
        // entirely.
        struct Way {
            const char* name;
            std::function<void()> select;
        };
        const Way ways[] = {
            {"select all", [editor] { QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier); }},
            {"shift home", [editor] {
                 // Ctrl+End goes to the end of the one-line text and Shift+Home selects back to
                 // its start.
                 QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
                 QTest::keyClick(editor, Qt::Key_Home, Qt::ShiftModifier);
             }},
        };
        int expected = 0;
        for (const Way& way : ways) {
            way.select();
            QTest::keyClicks(editor, QStringLiteral("insert into sql_window.typed values (7)"));
            // F5 is pressed twice for each way, and the expected count runs on across both ways:
            // 1, 2, 3, 4 rows in typed.
            for (int press = 0; press < 2; ++press) {
                QTest::keyClick(editor, Qt::Key_F5);
                ++expected;
                QCOMPARE(db_->QueryValue(QStringLiteral("select count(*) from sql_window.typed")),
                         QString::number(expected));
                QVERIFY2(form->InfoText().startsWith(QStringLiteral("1 Affected\n")),
                         qPrintable(QLatin1String(way.name) + u' ' + form->InfoText()));
            }
        }
        test::SaveScreenshot(form.get(), QStringLiteral("sql_window_typed_over_selection"));
        // Nothing to run: nothing is sent and nothing is reported as done.
        form->SetSqlText(QStringLiteral("   \n"));
        QTest::keyClick(editor, Qt::Key_F5);
        QVERIFY2(!form->InfoText().contains(QStringLiteral("Affected")), qPrintable(form->InfoText()));
    }

    // The grid's menu opens from the keyboard: the Menu key and Shift+F10.
    void gridMenuFromTheKeyboard() {
        LORVANE_REQUIRE_PG();
        auto form = newForm();
        runSql(*form, QStringLiteral("select id, name from sql_window.orders order by id"));
        QApplication::setActiveWindow(form.get());
        form->Grid()->setFocus();
        form->Grid()->setCurrentIndex(form->Model()->index(1, 1));
        auto* menu = form->findChild<QMenu*>(QStringLiteral("pmGrid"));
        // Both keys are tried in turn; the menu is hidden after each so the next check starts
        // closed.
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
            QVERIFY(!menu->isVisible());
            QTest::keyClick(form->Grid(), key, modifiers);
            QVERIFY(menu->isVisible());
            menu->hide();
        }
    }

    void queryErrorIsRed() {
        LORVANE_REQUIRE_PG();
        auto form = newForm();
        runSql(*form, QStringLiteral("select * from sql_window.nothing_here"));
        // On a failed query the grid is not shown and the server message heads the red info text.
        QVERIFY(!form->GridShown());
        QVERIFY(form->InfoIsError());
        QVERIFY2(form->InfoText().startsWith(QStringLiteral("relation \"sql_window.nothing_here\" does not exist")),
                 qPrintable(form->InfoText()));
        test::SaveScreenshot(form.get(), QStringLiteral("sql_window_error"));
    }

    void macrosAreAsked() {
        LORVANE_REQUIRE_PG();
        auto form = newForm();
        // The first answer supplies 7 for &x; std::nullopt makes the scripted input give no value,
        // and the query then runs with &x replaced by nothing, so the cell is empty.
        const QList<std::pair<std::optional<QString>, QString>> answers = {{QStringLiteral("7"), QStringLiteral("7")},
                                                                           {std::nullopt, QString()}};
        for (const auto& [answer, value] : answers) {
            ui_.Clear();
            ui_.inputs.push_back(answer);
            runSql(*form, QStringLiteral("select '&x' as v"));
            // The prompt text and window title are checked on every round, since ui_.Clear()
            // resets them.
            QCOMPARE(ui_.Texts(QStringLiteral("input")), QStringList{QStringLiteral("Enter value for \"x\"")});
            QCOMPARE(ui_.inputTitles, QStringList{QStringLiteral("Set Value")});
            QCOMPARE(form->Model()->CellText(0, 0), value);
        }
    }

    void scriptShowsRunningTotals() {
        LORVANE_REQUIRE_PG();
        auto form = newForm();
        QString script;
        // 2500 inserts give two interim totals, at 1000 and 2000; the final total is reported
        // without the "Executing... " prefix.
        for (int i = 0; i < 2500; ++i)
            script += QStringLiteral("insert into sql_window.many values (%1);\n").arg(i);
        QStringList seen;
        bool busyDuringRun = false;
        // The handler runs while the script is still going: on the first interim report it records
        // IsRunning and tries a second Run, which must show RunContext::BusyText exactly once.
        connect(form.get(), &SqlForm::infoChanged, this, [&](const QString& text) {
            seen << text;
            if (text.startsWith(QStringLiteral("Executing... ")) && !busyDuringRun) {
                busyDuringRun = form->IsRunning();
                form->Run(); // a second run while the first goes on is refused
            }
        });
        runSql(*form, script);
        QVERIFY(seen.contains(QStringLiteral("Executing... 1000 Affected")));
        QVERIFY(seen.contains(QStringLiteral("Executing... 2000 Affected")));
        QVERIFY(!seen.contains(QStringLiteral("Executing... 2500 Affected")));
        QVERIFY(busyDuringRun);
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{RunContext::BusyText});
        const QStringList lines = form->InfoText().split(u'\n');
        // The final info is the total and a timing line.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("2500 Affected"));
        QVERIFY(lines[1].endsWith(QStringLiteral(" seconds. ")));
        QVERIFY(!form->InfoIsError());
        QCOMPARE(db_->QueryValue(QStringLiteral("select count(*) from sql_window.many")), QStringLiteral("2500"));
    }

    void scriptStopsAtTheFirstError() {
        LORVANE_REQUIRE_PG();
        auto form = newForm();
        const int pidBefore = db_->BackendPid();
        runSql(*form, QStringLiteral("insert into sql_window.errs values (1);\n"
                                     "insert into sql_window.nope values (2);\n"
                                     "insert into sql_window.errs values (3);"));
        QVERIFY(form->InfoIsError());
        // The info is the error, a blank line, the count done before it, then the timing;
        // section(u'\n', 3) takes that timing part from the actual text, so the first three lines
        // are compared exactly.
        QCOMPARE(form->InfoText(), QStringLiteral("relation \"sql_window.nope\" does not exist\n\n1 Affected\n") +
                                       form->InfoText().section(u'\n', 3));
        QVERIFY(form->InfoText().endsWith(QStringLiteral(" seconds. ")));
        // The third insert after the failing one never ran.
        QCOMPARE(db_->QueryColumn(QStringLiteral("select n from sql_window.errs order by n")), QStringList{"1"});
        // An unchanged backend pid shows the error did not cost a reconnect.
        QCOMPARE(db_->BackendPid(), pidBefore); // the session stays
        QVERIFY(!db_->InTransaction());
        // A transaction the text opened is rolled back with what it did; the session stays usable.
        runSql(*form, QStringLiteral("begin;\ninsert into sql_window.errs values (4);\nselect 1/0;"));
        QVERIFY(form->InfoIsError());
        QVERIFY2(form->InfoText().startsWith(QStringLiteral("division by zero")), qPrintable(form->InfoText()));
        QVERIFY(!db_->InTransaction());
        QCOMPARE(db_->BackendPid(), pidBefore);
        // Row 4, inserted inside the failed transaction, is gone with the rollback.
        QCOMPARE(db_->QueryColumn(QStringLiteral("select n from sql_window.errs order by n")), QStringList{"1"});
        runSql(*form, QStringLiteral("select 5 as five"));
        QVERIFY(form->GridShown());
        QCOMPARE(form->Model()->CellText(0, 0), QStringLiteral("5"));
    }

    void gridShowsEveryColumnType() {
        LORVANE_REQUIRE_PG();
        struct Case {
            const char* expression;
            const char* shown;
        };
        const Case cases[] = {
            {"1::int2", "1"},
            {"2147483647::int4", "2147483647"},
            {"9223372036854775807::int8", "9223372036854775807"},
            {"12345678901234567890.125::numeric", "12345678901234567890.125"},
            {"1.5::float4", "1.5"},
            {"0.1::float8", "0.1"},
            {"true", "t"},
            {"'x y'::text", "x y"},
            {"'Grüße'::varchar(10)", "Grüße"},
            {"'ab'::char(3)", "ab "},
            {"'2024-02-29'::date", "2024-02-29"},
            {"'13:14:15.5'::time", "13:14:15.5"},
            {"'2024-02-29 13:14:15'::timestamp", "2024-02-29 13:14:15"},
            {"'2024-02-29 13:14:15+00'::timestamptz", "2024-02-29 13:14:15+00"},
            {"'\\xdeadbeef'::bytea", "DEADBEEF"},
            {"''::bytea", ""},
            {"'6f1c3a5e-0000-4000-8000-000000000001'::uuid", "6f1c3a5e-0000-4000-8000-000000000001"},
            {"'{\"a\": 1}'::json", "{\"a\": 1}"},
            {"'{\"a\": 1}'::jsonb", "{\"a\": 1}"},
            {"'<a>x</a>'::xml", "<a>x</a>"},
            {"'1 day 02:00'::interval", "1 day 02:00:00"},
            {"array[1,2]", "{1,2}"},
            {"null::int4", ""},
        };
        // All expressions go into one select, one column each, so column c matches cases[c].
        QStringList columns;
        for (const Case& c : cases)
            columns << QString::fromUtf8(c.expression);
        auto form = newForm();
        // Set on the shared connection before the run; the timestamptz case expects +00 in the
        // grid.
        db_->Exec(QStringLiteral("set timezone = 'UTC'"));
        runSql(*form, QStringLiteral("select ") + columns.join(QStringLiteral(", ")));
        QueryModel* model = form->Model();
        QVERIFY(model);
        QCOMPARE(model->columnCount(), int(std::size(cases)));
        for (int c = 0; c < model->columnCount(); ++c)
            QVERIFY2(model->CellText(0, c) == QString::fromUtf8(cases[c].shown),
                     qPrintable(QString::fromUtf8(cases[c].expression) + " -> " + model->CellText(0, c)));
        // The null in the last column shows as empty text but is still null, unlike the empty
        // bytea at index 15, which also shows as empty.
        QVERIFY(model->IsNull(0, model->columnCount() - 1));
        QVERIFY(!model->IsNull(0, 15)); // the empty bytea is a value
        QVERIFY(!model->IsEditable());  // no table behind these
    }

    void copyTexts() {
        LORVANE_REQUIRE_PG();
        auto form = newForm();
        runSql(*form, QStringLiteral("select id as c1, name as c2 from sql_window.orders order by id"));
        SqlGrid* grid = form->Grid();
        QClipboard* clipboard = QGuiApplication::clipboard();
        // A known value on the clipboard shows that copying with nothing selected leaves it
        // untouched.
        clipboard->setText(QStringLiteral("before"));
        form->CopyFromGrid(); // nothing selected yet
        QCOMPARE(clipboard->text(), QStringLiteral("before"));

        QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          headerPoint(grid->horizontalHeader(), 1));
        QCOMPARE(grid->Mode(), SqlGrid::SelectMode::Column);
        form->CopyFromGrid();
        // A column copies its title and then one value per line, each ending in a newline.
        QCOMPARE(clipboard->text(), QStringLiteral("c2\none\ntwo\nthree\n"));

        QTest::mouseClick(grid->verticalHeader()->viewport(), Qt::LeftButton, {},
                          headerPoint(grid->verticalHeader(), 1));
        QCOMPARE(grid->Mode(), SqlGrid::SelectMode::Row);
        form->CopyFromGrid();
        // A row copies its values joined by tabs, with no title and no trailing newline.
        QCOMPARE(clipboard->text(), QStringLiteral("2\ttwo"));

        const QRect cell = grid->visualRect(form->Model()->index(2, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(grid->Mode(), SqlGrid::SelectMode::Cell);
        form->CopyFromGrid();
        QCOMPARE(clipboard->text(), QStringLiteral("three"));

        // The first button child of the grid is taken as the corner button; clicking it selects
        // everything.
        auto* corner = grid->findChild<QAbstractButton*>();
        QVERIFY(corner);
        corner->click();
        QCOMPARE(grid->Mode(), SqlGrid::SelectMode::All);
        form->Action(QStringLiteral("actCopyGrid"))->trigger();
        // All copies a tab-separated title line and every row, each line ending in a newline.
        QCOMPARE(clipboard->text(), QStringLiteral("c1\tc2\n1\tone\n2\ttwo\n3\tthree\n"));
        test::SaveScreenshot(form.get(), QStringLiteral("sql_window_all_selected"));
    }

    void editsGoThroughTheKey() {
        LORVANE_REQUIRE_PG();
        auto form = newForm();
        runSql(*form, QStringLiteral("select id, name, upper(name) as big from sql_window.orders order by id"));
        QueryModel* model = form->Model();
        // The result reads one keyed table, so its plain columns can be edited; upper(name) is an
        // expression and cannot.
        QVERIFY(model->IsEditable());
        QVERIFY(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
        QVERIFY(!(model->flags(model->index(0, 2)) & Qt::ItemIsEditable)); // an expression
        // A value that looks like SQL stays a value.
        QVERIFY(model->setData(model->index(1, 1), QStringLiteral("x'; --")));
        QCOMPARE(db_->QueryValue(QStringLiteral("select name from sql_window.orders where id = 2")),
                 QStringLiteral("x'; --"));
        QCOMPARE(model->CellText(1, 1), QStringLiteral("x'; --"));
        // Paste writes the clipboard into the current cell.
        form->Grid()->setCurrentIndex(model->index(0, 1));
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        form->Action(QStringLiteral("actPasteGrid"))->trigger();
        QCOMPARE(db_->QueryValue(QStringLiteral("select name from sql_window.orders where id = 1")),
                 QStringLiteral("pasted"));
        // A failed update is red in the information panel and the cell keeps its value.
        QVERIFY(!model->setData(model->index(2, 1), QStringLiteral("far too long for ten")));
        QVERIFY(form->InfoIsError());
        QVERIFY(form->InfoText().contains(QStringLiteral("value too long for type character varying(10)")));
        QCOMPARE(model->CellText(2, 1), QStringLiteral("three"));
        // Changing the key itself: the old key finds the row.
        QVERIFY(model->setData(model->index(2, 0), QStringLiteral("30")));
        QVERIFY(model->setData(model->index(2, 1), QStringLiteral("thirty")));
        QCOMPARE(db_->QueryValue(QStringLiteral("select name from sql_window.orders where id = 30")),
                 QStringLiteral("thirty"));
        // Puts orders back to its first rows, since the schema and connection are shared by all
        // tests in this run.
        db_->Exec(QStringLiteral("update sql_window.orders set id = 3, name = 'three' where id = 30;"
                                 "update sql_window.orders set name = 'one' where id = 1;"
                                 "update sql_window.orders set name = 'two' where id = 2"));

        // Rows that are not provably single rows of one table with its key: read-only. A self-join
        // has one table and its key in the result, yet its rows pair two rows each.
        for (const char* sql : {"select * from sql_window.nokey", "select name from sql_window.orders",
                                "select o.id, n.name from sql_window.orders o join sql_window.nokey n on n.id = o.id",
                                "select a.id, b.v from sql_window.g_pk a join sql_window.g_pk b on b.id = a.id + 1",
                                "select id, v from sql_window.g_pk, generate_series(1, 2) order by id",
                                "select id, v from sql_window.g_pk union all select id, v from sql_window.g_pk",
                                "select distinct on (v) id, v from sql_window.g_pk",
                                "select id, v from sql_window.g_pk where id in (select id from sql_window.nokey)",
                                "select 1 as one; select id, v from sql_window.g_pk"}) {
            // Each of these results must still show, yet refuse every edit, and g_pk must keep a,
            // b, c afterwards.
            runSql(*form, QLatin1String(sql));
            QVERIFY2(form->GridShown(), sql);
            QVERIFY2(!form->Model()->IsEditable(), sql);
            for (int c = 0; c < form->Model()->columnCount(); ++c)
                QVERIFY2(!form->Model()->setData(form->Model()->index(0, c), QStringLiteral("9")), sql);
        }
        QCOMPARE(db_->QueryColumn(QStringLiteral("select v from sql_window.g_pk order by id")),
                 (QStringList{"a", "b", "c"}));
        // One table read by one scan, as the data window from the tree opens it: editable, bytea not.
        for (const char* sql : {"select * from \"sql_window\".\"docs\"", "select id, data from sql_window.docs where id = 1"}) {
            runSql(*form, QLatin1String(sql));
            QueryModel* docs = form->Model();
            QVERIFY2(docs->IsEditable(), sql);
            // In both selects data is the last column; it stays read-only even though the rest of
            // the result can be edited.
            const int data = docs->columnCount() - 1;
            QVERIFY2(!(docs->flags(docs->index(0, data)) & Qt::ItemIsEditable), sql);
            QVERIFY2(!docs->setData(docs->index(0, data), QStringLiteral("00")), sql);
        }
        QCOMPARE(db_->QueryValue(QStringLiteral("select encode(data, 'hex') from sql_window.docs")),
                 QStringLiteral("deadbeef"));
    }

    void cellViewerShowsTextAndHex() {
        LORVANE_REQUIRE_PG();
        auto form = newForm();
        runSql(*form, QStringLiteral("select id, body, data from sql_window.docs"));
        for (const auto& [col, expected] : {std::pair{1, QStringLiteral("line 1\nline 2")}, std::pair{2, QStringLiteral("DEADBEEF")}}) {
            QString shown, caption;
            // The handler is registered before the click that opens the viewer; it reads the text
            // and caption, then rejects the dialog so the test can go on.
            auto found = test::WhenModal(QStringLiteral("TextViewerForm"), [&](QDialog* d) {
                shown = d->findChild<QPlainTextEdit*>()->toPlainText();
                caption = d->windowTitle();
                d->reject();
            });
            // Clicking a cell with multi-line text or a bytea opens the viewer; the bytea is shown
            // as upper-case hex.
            QTest::mouseClick(form->Grid()->viewport(), Qt::LeftButton, {},
                              form->Grid()->visualRect(form->Model()->index(0, col)).center());
            QVERIFY(*found);
            QCOMPARE(shown, expected);
            QCOMPARE(caption, QStringLiteral("Text"));
        }
    }

    void filesAndRecentList() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.sql"));
        // Clears the first recent entry left by an earlier run, so index 0 below can only come
        // from this save.
        SettingsStore::Default().DeleteValue(SqlForm::RecentKey(), QStringLiteral("Item0"));
        // No factory is given; saving and loading files need no database.
        auto form = std::make_unique<SqlForm>(nullptr);
        // With an empty editor no save prompt is shown at all.
        form->Action(QStringLiteral("actSave"))->trigger(); // an empty editor saves nothing
        QVERIFY(ui_.Texts(QStringLiteral("save")).isEmpty());
        const QString text = QStringLiteral("select 'Grüße' as g;\nselect 2;");
        form->SetSqlText(text);
        // Queues the path the scripted save prompt hands back; the load prompts below take their
        // path from the same queue.
        ui_.names.push_back(path);
        form->Action(QStringLiteral("actSave"))->trigger();
        // The filter is passed as a description, a bar, then the pattern.
        QCOMPARE(ui_.Texts(QStringLiteral("save")), QStringList{QStringLiteral("Sql file (*.sql)|*.sql")});
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{QStringLiteral("Sql File \"") + path + QStringLiteral("\" Saved")});
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The bytes on disk must equal the plain UTF-8 encoding of the text.
        QCOMPARE(saved.readAll(), text.toUtf8()); // UTF-8, no byte-order mark
        QCOMPARE(RecentList(SettingsStore::Default(), SqlForm::RecentKey()).Items().value(0), path);

        // Reading: a byte-order mark decides, else UTF-8 when valid, else the ANSI code page.
        const QList<std::pair<QByteArray, QString>> files = {
            {QByteArray("\xEF\xBB\xBFselect '\xC3\xBC'"), QStringLiteral("select 'ü'")},
            {QByteArray("\xFF\xFEs\0e\0l\0", 8), QStringLiteral("sel")},
            {QByteArray("\xFE\xFF\0s\0e\0l", 8), QStringLiteral("sel")},
            {QByteArray("select '\xC3\xBC'"), QStringLiteral("select 'ü'")},
            {QByteArray("select '\xFC'"), QStringLiteral("select 'ü'")},
        };
        // Each entry pairs the bytes written to disk with the text the editor must show after
        // loading; the two UTF-16 entries pass their length, 8, because the embedded zero bytes
        // would otherwise end the literal early.
        for (const auto& [bytes, expected] : files) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
            f.close();
            ui_.names.push_back(path);
            form->Action(QStringLiteral("actLoad"))->trigger();
            QCOMPARE(form->SqlText(), expected);
        }
    }
};

LORVANE_GUI_TEST_MAIN(SqlWindowTest)
#include "tst_sql_window.moc"
