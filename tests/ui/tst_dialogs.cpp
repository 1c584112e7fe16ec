/*
 * Drives the workbench dialogs and small widgets through their public calls and object names,
 * checking what they show, what they call back and what they store. A ScriptedUi is installed as
 * the UI service for the whole run and cleared before each test. Modal dialogs are handled by
 * watches registered with WhenModal before the call that opens them; each watch's action inspects
 * the dialog, saves a screenshot and closes it. Several tests reset the settings they change.
 */
#include "ui_support.h"

#include "app/app_settings.h"
#include "platform/file_util.h"
#include "platform/ini_file.h"
#include "platform/settings_store.h"
#include "table/column_type_map.h"
#include "ui/qt_ui_services.h"
#include "ui/widgets/event_gate.h"
#include "ui/widgets/file_name_edit.h"
#include "ui/widgets/step_list.h"
#include "ui/widgets/text_grid.h"
#include "ui/widgets/text_viewer_dialog.h"
#include "ui/workbench/load_option_dlg.h"
#include "ui/workbench/select_source_file_type_dlg.h"
#include "ui/workbench/start_task_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QMessageBox>
#include <QtTest>

using namespace lorvane;
using test::Child;
using test::ScriptedUi;

class DialogsTest : public QObject {
    Q_OBJECT

    ScriptedUi ui_;
    // Counts runs of the watch that modalWatchLeftBehind leaves open. It is static so that watch's
    // capture-less action can reach it. QtTest runs slots in declaration order, so that watch
    // already exists when modalWatchEndsWithItsTest opens its dialog.
    static inline int staleWatchRuns_ = 0;

private slots:
    void initTestCase() { UiServices::Install(&ui_); }
    void cleanupTestCase() { UiServices::Install(nullptr); }
    // Clearing before each test keeps one test's scripted answers and recorded calls out of the
    // next.
    void init() { ui_.Clear(); }

    void optionsDialogRoundTrip() {
        const QString ini = ConfigIniPath();
        // Starts with no ini file and an empty setting, so the first case can check that
        // cancelling creates nothing.
        QFile::remove(ini);
        DBImportSettings::DefaultFieldType.clear();
        // ok picks accept or reject. stored is the setting expected after that case; a cancelled
        // case keeps the last accepted value, as the third row keeps text.
        struct Case {
            bool ok;
            QString choice, stored;
        };
        // OK writes the choice; Cancel leaves setting and file as they were.
        const QList<Case> cases = {{false, QStringLiteral("text"), QString()},
                                   {true, QStringLiteral("text"), QStringLiteral("text")},
                                   {false, QStringLiteral("integer"), QStringLiteral("text")},
                                   {true, QStringLiteral("varchar(255)"), QStringLiteral("varchar(255)")}};
        for (const Case& c : cases) {
            QStringList offered;
            QString preselected;
            // Registered before ShowOptionsDialog, because that dialog runs modally and the watch
            // is what closes it.
            test::WhenModal(QStringLiteral("LoadOptionDlg"), [&](QDialog* d) {
                auto* box = Child<QComboBox>(d, "cbbFieldType");
                for (int i = 0; i < box->count(); ++i)
                    offered << box->itemText(i);
                preselected = box->currentText();
                // findText gives -1 for a missing entry; the contains check below makes sure every
                // choice is really offered.
                box->setCurrentIndex(box->findText(c.choice));
                test::SaveScreenshot(d, QStringLiteral("load_option_dlg"));
                c.ok ? d->accept() : d->reject();
            });
            ShowOptionsDialog(nullptr, QStringLiteral("Postgres"));
            QCOMPARE(offered, PostgresColumnTypeNames());
            QVERIFY(offered.contains(c.choice));
            QCOMPARE(DBImportSettings::DefaultFieldType, c.stored);
            // The file exists exactly when some case so far was accepted, so after the first,
            // cancelled case it must not exist.
            QCOMPARE(QFile::exists(ini), !c.stored.isEmpty()); // opening the dialog creates nothing
            if (!c.stored.isEmpty()) {
                const MyIniFile file(ini);
                QCOMPARE(file.ReadString(QStringLiteral("DBImport"), QStringLiteral("DefaultFieldType")), c.stored);
                QCOMPARE(preselected.isEmpty(), false);
            }
        }
        // Clears again so later tests see no stored default field type.
        DBImportSettings::DefaultFieldType.clear();
        QFile::remove(ini);
    }

    void startDialogOffersRecentSessions() {
        SettingsStore& store = SettingsStore::Default();
        store.DeleteKey(StartTaskDlg::RecentKey1To1());
        store.DeleteKey(StartTaskDlg::RecentKeyNTo1());
        RecentList(store, StartTaskDlg::RecentKey1To1()).Add(QStringLiteral("/s/one.xif"));
        RecentList(store, StartTaskDlg::RecentKey1To1()).Add(QStringLiteral("/s/two.xif"));
        RecentList(store, StartTaskDlg::RecentKeyNTo1()).Add(QStringLiteral("/s/folder.xin"));

        QStringList ran;
        // Each dialog gets fresh callbacks that append to ran, so a case can check exactly which
        // one fired.
        auto commands = [&ran] {
            StartTaskDlg::Commands c;
            c.Wizard1To1 = [&ran] { ran << QStringLiteral("wizard 1"); };
            c.WizardNTo1 = [&ran] { ran << QStringLiteral("wizard N"); };
            c.OpenSession1To1 = [&ran] { ran << QStringLiteral("open 1"); };
            c.OpenSessionNTo1 = [&ran] { ran << QStringLiteral("open N"); };
            c.OpenSession1To1File = [&ran](const QString& f) { ran << QStringLiteral("1: ") + f; };
            c.OpenSessionNTo1File = [&ran](const QString& f) { ran << QStringLiteral("N: ") + f; };
            return c;
        };
        auto menuTexts = [](QToolButton* b) {
            QStringList t;
            for (QAction* a : b->menu()->actions())
                t << a->text();
            return t;
        };
        {
            StartTaskDlg dlg(commands());
            QCOMPARE(dlg.windowTitle(), QStringLiteral("Start a task - Lorvane"));
            // The menu lists the latest addition first: two.xif was added after one.xif, so it
            // leads.
            QCOMPARE(menuTexts(Child<QToolButton>(&dlg, "btnRecent1To1")), (QStringList{"/s/two.xif", "/s/one.xif"}));
            QCOMPARE(menuTexts(Child<QToolButton>(&dlg, "btnRecentNTo1")), QStringList{"/s/folder.xin"});
            const QList<std::pair<const char*, QString>> links = {
                {"lnkWizard1To1", QStringLiteral("Wizard - 1 File To 1 Table")},
                {"lnkWizardNTo1", QStringLiteral("Wizard - N Files To 1 Table ")},
                {"lnkSession1To1", QStringLiteral("Session - 1 File To 1 Table")},
                {"lnkSessionNTo1", QStringLiteral("Session - N Files To 1 Table")}};
            for (const auto& [name, text] : links)
                QCOMPARE(Child<QCommandLinkButton>(&dlg, name)->text(), text);
            test::SaveScreenshot(&dlg, QStringLiteral("start_task_dlg_recent"));
        }
        struct Case {
            std::function<void(StartTaskDlg&)> act;
            QString ran;
        };
        // Clicking a recent button itself opens the session chooser rather than a menu entry. Menu
        // action 1 is /s/one.xif because of the newest-first order checked above.
        const QList<Case> cases = {
            {[](StartTaskDlg& d) { Child<QCommandLinkButton>(&d, "lnkWizard1To1")->click(); }, QStringLiteral("wizard 1")},
            {[](StartTaskDlg& d) { Child<QCommandLinkButton>(&d, "lnkWizardNTo1")->click(); }, QStringLiteral("wizard N")},
            {[](StartTaskDlg& d) { Child<QCommandLinkButton>(&d, "lnkSession1To1")->click(); }, QStringLiteral("open 1")},
            {[](StartTaskDlg& d) { Child<QToolButton>(&d, "btnRecentNTo1")->click(); }, QStringLiteral("open N")},
            {[](StartTaskDlg& d) { Child<QToolButton>(&d, "btnRecent1To1")->menu()->actions().at(1)->trigger(); },
             QStringLiteral("1: /s/one.xif")},
            {[](StartTaskDlg& d) { Child<QToolButton>(&d, "btnRecentNTo1")->menu()->actions().at(0)->trigger(); },
             QStringLiteral("N: /s/folder.xin")},
        };
        for (const Case& c : cases) {
            ran.clear();
            StartTaskDlg dlg(commands());
            dlg.show();
            c.act(dlg);
            QCOMPARE(ran, QStringList{c.ran});
            QVERIFY(!dlg.isVisible()); // each link closes the dialog
        }
    }

    void doNotShowOnStartIsStoredAtOnce() {
        SettingsStore& store = SettingsStore::Default();
        AppSettings::ShowLaunch = true;
        StartTaskDlg dlg({});
        auto* box = Child<QCheckBox>(&dlg, "chkNotShow");
        QCOMPARE(box->text(), QStringLiteral("Do not show on start"));
        QVERIFY(!box->isChecked());
        box->click();
        QVERIFY(!AppSettings::ShowLaunch);
        // The value is written on each click, not on closing: ticking stores -1 and unticking
        // stores 0.
        QCOMPARE(store.ReadString(kAppRegistryKey, QStringLiteral("NotShowLaunch")), std::optional<QString>("-1"));
        box->click();
        QVERIFY(AppSettings::ShowLaunch);
        QCOMPARE(store.ReadString(kAppRegistryKey, QStringLiteral("NotShowLaunch")), std::optional<QString>("0"));
        // Filling the box from the setting stores nothing.
        store.DeleteValue(kAppRegistryKey, QStringLiteral("NotShowLaunch"));
        // With the value removed and ShowLaunch false, building the dialog ticks the box; the
        // ValueExists check then shows that filling it wrote nothing back.
        AppSettings::ShowLaunch = false;
        StartTaskDlg again({});
        QVERIFY(Child<QCheckBox>(&again, "chkNotShow")->isChecked());
        QVERIFY(!store.ValueExists(kAppRegistryKey, QStringLiteral("NotShowLaunch")));
        AppSettings::ShowLaunch = true;
    }

    void convertTypeChooser() {
        SelectSourceFileTypeDlg dlg;
        // With the format group hidden, only the store type is left to choose, and File is the
        // starting choice.
        dlg.SetFormatVisible(false);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Select Convert Type"));
        QVERIFY(!Child<QGroupBox>(&dlg, "gbFormat")->isVisible());
        QCOMPARE(dlg.StoreType(), QStringLiteral("File"));
        Child<QRadioButton>(&dlg, "rbUrl")->click();
        QCOMPARE(dlg.StoreType(), QStringLiteral("Url"));
        // A lowercase name selects the same button, and StoreType reports the capitalized form.
        dlg.SetStoreType(QStringLiteral("file"));
        QCOMPARE(dlg.StoreType(), QStringLiteral("File"));
        test::SaveScreenshot(&dlg, QStringLiteral("select_source_file_type_dlg"));
    }

    // A dialog watch whose dialog never came ends with its test: a later test's dialog of the same
    // name is not handed to it (its action may point into the finished test).
    void modalWatchLeftBehind() {
        (void)test::WhenModal(QStringLiteral("WatchProbe"), [](QDialog*) { ++staleWatchRuns_; });
    }
    // The leftover watch from modalWatchLeftBehind waits for the same dialog name; the count
    // staying zero shows this dialog went only to this test's watch.
    void modalWatchEndsWithItsTest() {
        QDialog probe;
        probe.setObjectName(QStringLiteral("WatchProbe"));
        auto seen = test::WhenModal(QStringLiteral("WatchProbe"), [](QDialog* d) { d->accept(); });
        // exec blocks in a local event loop, where the watch accepts the dialog; seen is read
        // afterwards to confirm the action ran.
        probe.exec();
        QVERIFY(*seen);
        QCOMPARE(staleWatchRuns_, 0);
    }

    // A question before something that cannot be undone offers OK and Cancel; Return answers Cancel.
    void destructiveQuestionDefaultsToCancel() {
        // Uses the real Qt services instead of the scripted ones, so an actual QMessageBox opens
        // for the watch to find.
        QtUiServices real;
        QStringList buttons;
        bool cancelIsDefault = false;
        auto seen = test::WhenModal(QStringLiteral("DestructiveConfirm"), [&](QDialog* d) {
            auto* box = qobject_cast<QMessageBox*>(d);
            for (QAbstractButton* b : box->buttons())
                buttons << b->text().remove(u'&');
            cancelIsDefault = box->defaultButton() == box->button(QMessageBox::Cancel);
            test::SaveScreenshot(box, QStringLiteral("confirm_drop_table"));
            // Return triggers the default button, so ConfirmDestructive must answer false.
            QTest::keyClick(box, Qt::Key_Return);
        });
        QVERIFY(!real.ConfirmDestructive(QStringLiteral("Drop table orders?")));
        QVERIFY(*seen);
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"Cancel", "OK"}));
        QVERIFY(cancelIsDefault);
    }

    void filterConversion_data() {
        QTest::addColumn<QString>("windows");
        QTest::addColumn<QString>("qt");
        // A label that already carries its patterns in parentheses is kept as it is, and the
        // pattern part after the bar is dropped.
        QTest::newRow("one") << "1 To 1 Xml Import Session (*.xif)|*.xif" << "1 To 1 Xml Import Session (*.xif)";
        // A label without parentheses gets its patterns appended, with semicolons turned into
        // blanks. *.* becomes *, and the pairs are joined by ;;.
        QTest::newRow("label without patterns") << "Xml Files|*.xml;*.XML|All|*.*" << "Xml Files (*.xml *.XML);;All (*)";
        // Qt reads the patterns between the label's parentheses, split at blanks only.
        QTest::newRow("patterns in the label")
            << "XML format files (*.xml;*.rdf;*.owl)|*.xml;*.rdf;*.owl|All files (*.*)|*.*"
            << "XML format files (*.xml *.rdf *.owl);;All files (*)";
        QTest::newRow("batch") << "Shell scripts (*.sh)|*.sh" << "Shell scripts (*.sh)";
        // Text without a bar comes back unchanged.
        QTest::newRow("not a filter") << "*.sql" << "*.sql";
    }

    void filterConversion() {
        QFETCH(QString, windows);
        QFETCH(QString, qt);
        QCOMPARE(QtFilterFromWindowsFilter(windows), qt);
    }

    void fileNameEditBrowsesThroughTheSeam() {
        struct Case {
            FileNameEdit::Kind kind;
            QString answer, suffix, expected, call;
        };
        // An empty answer stands for a cancelled browse: the text stays kept and browsed is not
        // emitted. The default suffix is added only when the chosen name has no extension, so /d/s
        // becomes /d/s.xif but /d/s.sql stays.
        const QList<Case> cases = {
            {FileNameEdit::Kind::OpenFile, QStringLiteral("/d/a.xml"), {}, QStringLiteral("/d/a.xml"), QStringLiteral("open")},
            {FileNameEdit::Kind::SaveFile, QStringLiteral("/d/s"), QStringLiteral("xif"), QStringLiteral("/d/s.xif"), QStringLiteral("save")},
            {FileNameEdit::Kind::SaveFile, QStringLiteral("/d/s.sql"), QStringLiteral("xif"), QStringLiteral("/d/s.sql"), QStringLiteral("save")},
            {FileNameEdit::Kind::Folder, QStringLiteral("/d/in"), {}, QStringLiteral("/d/in"), QStringLiteral("folder")},
            {FileNameEdit::Kind::OpenFile, QString(), {}, QStringLiteral("kept"), QStringLiteral("open")},
        };
        for (const Case& c : cases) {
            ui_.Clear();
            FileNameEdit edit(nullptr, c.kind);
            edit.setText(QStringLiteral("kept"));
            edit.setFilter(QStringLiteral("Xml File (*.xml)|*.xml"));
            edit.setDefaultSuffix(c.suffix);
            QStringList browsed;
            connect(&edit, &FileNameEdit::browsed, this, [&browsed](const QString& t) { browsed << t; });
            // The scripted UI hands this name back as the single browse result, and calls records
            // which kind of dialog was asked for.
            ui_.names = {c.answer};
            edit.browseButton()->click();
            QCOMPARE(edit.text(), c.expected);
            QCOMPARE(ui_.calls.size(), std::size_t(1));
            QCOMPARE(ui_.calls[0].kind, c.call);
            QCOMPARE(browsed.size(), c.answer.isEmpty() ? 0 : 1);
        }
    }

    void textGridKeepsCellsThroughResize() {
        TextGrid grid;
        // SetSize and SetCell take the column first, then the row. Row 0 holds the column
        // headings, so the model shows one row fewer than the grid.
        grid.SetSize(3, 3);
        grid.SetCell(0, 0, QStringLiteral("id"));
        grid.SetCell(1, 0, QStringLiteral("name"));
        grid.SetCell(1, 2, QStringLiteral("Ann"));
        grid.SetSize(2, 2); // the cut-off cells go, the rest stay
        QCOMPARE(grid.Cell(0, 0), QStringLiteral("id"));
        QCOMPARE(grid.Cell(1, 0), QStringLiteral("name"));
        // Row 2 was cut by the shrink, so Ann does not come back when the grid grows again.
        QCOMPARE(grid.Cell(1, 2), QString());
        grid.SetSize(4, 3);
        QCOMPARE(grid.Cell(1, 0), QStringLiteral("name"));
        QCOMPARE(grid.Cell(3, 2), QString());
        grid.SetCell(1, 1, QStringLiteral("Bo"));
        // Cell (1,0) is the model's heading for column 1, and grid row 1 is model row 0, so
        // SetCell(1,1) shows at model index (0,1).
        QCOMPARE(grid.model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("name"));
        QCOMPARE(grid.model()->data(grid.model()->index(0, 1)).toString(), QStringLiteral("Bo"));
        QCOMPARE(grid.model()->rowCount(), 2);
        grid.SetCell(9, 9, QStringLiteral("outside")); // ignored
        // Writing outside the size does not grow the grid, so the column count stays 4.
        QCOMPARE(grid.ColCount(), 4);
        grid.resize(420, 160);
        test::SaveScreenshot(&grid, QStringLiteral("text_grid"));
    }

    void textViewerCutsLongFiles() {
        const QString dir = test::Env().MakeDir(QStringLiteral("viewer"));
        const QString big = dir + QStringLiteral("/big.xml");
        QByteArray bytes = "<rows>\n";
        // Fills past the limit by 5000 bytes so the viewer must cut. The lines are ASCII, so bytes
        // and characters count the same.
        while (bytes.size() < TextViewerDialog::kMaxFileChars + 5000)
            bytes += "  <row id=\"1\">text &amp; more</row>\n";
        AtomicWriteFile(big, bytes);
        TextViewerDialog viewer;
        QVERIFY(viewer.LoadFile(big, TextViewerDialog::KindOfFile(big)));
        const QString shown = viewer.Text();
        // The marker is compared with CRLF turned into LF because the viewer shows no carriage
        // returns, as the check below confirms.
        QVERIFY(shown.endsWith(QString(TextViewerDialog::CutMarker()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
        QVERIFY(shown.size() < TextViewerDialog::kMaxFileChars + 200);
        QVERIFY(!shown.contains(u'\r'));
        // KindOfFile picks XML for the .xml name, which installs the XML highlighter on the
        // document.
        QVERIFY(viewer.Editor()->document()->findChild<XmlHighlighter*>());
        QVERIFY(!viewer.LoadFile(dir + QStringLiteral("/missing.sql"), TextKind::Sql));
        // Setting the text as SQL replaces the XML highlighter rather than adding a second one.
        viewer.SetText(QStringLiteral("select id, 'a''b' from \"t\" -- note\r\nwhere x = 1;"), TextKind::Sql);
        QVERIFY(viewer.Editor()->document()->findChild<SqlHighlighter*>());
        QVERIFY(!viewer.Editor()->document()->findChild<XmlHighlighter*>());
        test::SaveScreenshot(&viewer, QStringLiteral("text_viewer_dialog"));
    }

    void stepListAndEventGate() {
        StepList steps;
        steps.SetSteps({QStringLiteral("Source"), QStringLiteral("Target"), QStringLiteral("Run")});
        steps.SetCurrent(1);
        // SetCurrent bolds only the current step. endsWith allows text the list puts before each
        // step name, and the name survives when the step stops being current.
        QVERIFY(steps.item(1)->font().bold());
        QVERIFY(!steps.item(0)->font().bold());
        QVERIFY(steps.item(1)->text().endsWith(QStringLiteral("Target")));
        steps.SetCurrent(2);
        QVERIFY(!steps.item(1)->font().bold());
        QVERIFY(steps.item(1)->text().endsWith(QStringLiteral("Target")));

        // The gate counts holds: it stays closed until the outermost Hold is destroyed, so an
        // inner Hold going away does not reopen it.
        EventGate gate;
        QVERIFY(gate.IsOpen());
        {
            EventGate::Hold outer(gate);
            {
                EventGate::Hold inner(gate);
                QVERIFY(!gate.IsOpen());
            }
            QVERIFY(!gate.IsOpen());
        }
        QVERIFY(gate.IsOpen());
    }
};

LORVANE_GUI_TEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
