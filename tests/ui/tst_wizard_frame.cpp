/*
 * Drives the conversion wizard's pages through Qt Test with a scripted UI service installed for
 * the whole run, so the messages and errors the code would show are recorded and compared instead
 * of displayed. initTestCase installs that service and the exception handler and writes the sample
 * books file once, and init clears the recorded calls before each test so every comparison sees
 * only its own messages. Data-driven tests pair a _data function with its body, each row choosing
 * a conversion type and a store. Most tests start a wizard, act on the page it shows and end by
 * closing the current page, which must finish the run.
 */
#include "target_support.h"
#include "wizard_support.h"

#include "app/log.h"
#include "app/run_mode.h"
#include "platform/settings_store.h"
#include "session/folder_choice_options.h"
#include "session/table_dest_options.h"
#include "source/file_source_options.h"
#include "source/xml_source_options.h"
#include "ui/ui_error.h"
#include "ui/widgets/balloon_hint.h"
#include "ui/wizard/data_convert_controller.h"
#include "ui/wizard/folder_choice_ui.h"
#include "ui/wizard/open_folder_dlg.h"
#include "ui/wizard/open_url_dlg.h"
#include "ui/wizard/open_xml_dlg.h"
#include "ui/wizard/ui_package.h"
#include "ui/wizard/xml_source_ui.h"
#include "ui/workbench/main_form.h"

#include <QCheckBox>
#include <QCommandLinkButton>
#include <QLineEdit>
#include <QRadioButton>

using namespace lorvane;
using test::Child;
using test::ScriptedUi;
using test::SourcePage;

namespace {

// Three book records under catalog, each with an id attribute and two child elements; tests below
// expect <catalog>|<book> to be the selected data item, 3 Rows counted from it, and the columns
// id, title and price.
const QByteArray kBooks = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n"
                          " <book id=\"bk1\"><title>Guide</title><price>44.95</price></book>\n"
                          " <book id=\"bk2\"><title>Rain</title><price>5.95</price></book>\n"
                          " <book id=\"bk3\"><title>Maeve</title><price>6.95</price></book>\n"
                          "</catalog>\n";

// Joins each name pair as first/second so a wizard's step list compares against one string per
// step, e.g. the pair Source and Open Source gives Source/Open Source; an empty list gives an
// empty list.
QStringList captions(const QList<QPair<QString, QString>>& names) {
    QStringList out;
    for (const auto& n : names)
        out << n.first + u'/' + n.second;
    return out;
}

} // namespace

// The wizard frame: the pages and their steps, the checks before each step with their messages,
// the framework's errors, a session loaded into the pages and saved back, and the main window's
// ways to start the wizards.
class WizardFrameTest : public QObject {
    Q_OBJECT

    ScriptedUi ui_;
    // Folder made once per run; books.xml and the session files the tests write are kept in it.
    QString dir_;
    // Path of books.xml written from kBooks; the session files name it as their source file, and
    // the loaded source page is compared against it.
    QString books_;

private slots:
    void initTestCase() {
        // Installed before any wizard starts so every message or error call lands in ui_;
        // cleanupTestCase undoes both steps in reverse order.
        UiServices::Install(&ui_);
        // Exceptions raised in UI code reach ui_ as error texts, which several tests assert to be
        // empty.
        SetUiExceptionHandler([this](const QString& m) { ui_.ShowError(m); });
        // Window mode: a URL session keeps its downloaded file.
        SetWindowMode(true);
        dir_ = test::Env().MakeDir(QStringLiteral("wizard frame"));
        books_ = test::WriteXml(dir_, QStringLiteral("books.xml"), kBooks);
    }
    void cleanupTestCase() {
        SetUiExceptionHandler({});
        UiServices::Install(nullptr);
    }
    // Clearing before each test keeps earlier tests' messages out of every comparison.
    void init() { ui_.Clear(); }

    // Every page lists all steps, marks its own and carries its name as the caption; the first page
    // has no Back.
    void stepLists_data() {
        QTest::addColumn<QString>("convertType");
        QTest::addColumn<QString>("store");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("pages");
        // Each row gives the steps as name/caption pairs and the page object names in order; a URL
        // store adds a URL page before the source page, and the folder run ends on a different
        // output page.
        QTest::newRow("one file") << "XmlToTable" << "File"
                                  << QStringList{"Source/Open Source", "Target/Set Target", "Summary/Summary",
                                                 "Convert/Convert Data"}
                                  << QStringList{"OpenXmlDlg", "SetTableDlg", "PreviewSummaryDlg", "OutputDlg"};
        QTest::newRow("one file from a URL")
            << "XmlToTable" << "Url"
            << QStringList{"Url/Open Url", "Source/Config Source", "Target/Set Target", "Summary/Summary",
                           "Convert/Convert Data"}
            << QStringList{"OpenUrlDlg", "OpenXmlDlg", "SetTableDlg", "PreviewSummaryDlg", "OutputDlg"};
        // The folder conversion takes no store, so an empty string is passed.
        QTest::newRow("folder") << "XmlSetToTable" << ""
                                << QStringList{"Open Source/Open Source Set", "Source Config/Config Source",
                                               "Target/Set Target", "Summary/Summary", "Convert/Convert Data"}
                                << QStringList{"OpenFolderDlg", "OpenXmlDlg", "SetTableDlg", "PreviewSummaryDlg",
                                                "OutputAllDlg"};
    }
    void stepLists() {
        QFETCH(QString, convertType);
        QFETCH(QString, store);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, pages);
        // Pages returns every page of the run at once, so pages not yet shown can be checked too.
        test::WizardRun run = test::StartWizard(convertType, store);
        QCOMPARE(captions(run->PageNames()), steps);
        QStringList pageNames;
        for (WizardDlg* p : run->Pages())
            pageNames << p->objectName();
        QCOMPARE(pageNames, pages);
        // Page i must mark step i as current and bold and list as many steps as the whole run, so
        // each page shows the full path with its own place in it.
        for (int i = 0; i < int(run->Pages().size()); ++i) {
            WizardDlg* page = run->Pages()[size_t(i)];
            QCOMPARE(page->Steps()->Current(), i);
            QCOMPARE(page->Steps()->Steps().size(), steps.size());
            QVERIFY(page->Steps()->item(i)->font().bold());
            // The window title is the first half of the page's name pair, e.g. Target on
            // SetTableDlg.
            QCOMPARE(page->windowTitle(), run->PageNames()[i].first);
            QCOMPARE(page->windowModality(), Qt::ApplicationModal);
        }
        WizardDlg* first = run->Pages().front();
        QVERIFY(first->isVisible());
        QVERIFY(!first->BackButton()->isVisible());
        // isVisibleTo is used because the second page is not shown yet; it tells whether the
        // button would be visible once its page is.
        QVERIFY(run->Pages()[1]->BackButton()->isVisibleTo(run->Pages()[1]));
        QCOMPARE(run.Current(), first);
        // Closing the first page ends the whole run, after which Current returns null.
        first->close();
        QVERIFY(run->IsFinished());
        QVERIFY(!run.Current());
    }

    // Next on each page runs the page's checks: the first refusal's message, its control focused,
    // the page kept; an accepted page gives way to the next.
    void checksBeforeEachStep_data() {
        QTest::addColumn<QString>("convertType");
        QTest::addColumn<QString>("store");
        QTest::addColumn<int>("setup");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("shownPage");
        QTest::addColumn<QString>("focused");
        // The same enum is declared again in the test body; both must keep this order because rows
        // pass the value as an int.
        enum { None, Books, EmptyUrl, NoSaveTo, MissingSaveTo, EmptyFolder, NoFiles, MoveEmpty, MoveMissing, MoveSame,
               MoveSlash, Folder };
        QTest::newRow("no file") << "XmlToTable" << "File" << int(None) << QStringList{"Please select data file."}
                                 << "OpenXmlDlg" << "edtDataFile";
        QTest::newRow("a file") << "XmlToTable" << "File" << int(Books) << QStringList{} << "SetTableDlg" << "";
        QTest::newRow("no URL") << "XmlToTable" << "Url" << int(EmptyUrl) << QStringList{"Please enter URL."}
                                << "OpenUrlDlg" << "edtUrl";
        QTest::newRow("no save-to file") << "XmlToTable" << "Url" << int(NoSaveTo)
                                         << QStringList{"Please enter \"Save To\" filename."} << "OpenUrlDlg"
                                         << "edtSaveToFileName";
        // The message quotes the path exactly as entered.
        QTest::newRow("save-to file missing") << "XmlToTable" << "Url" << int(MissingSaveTo)
                                              << QStringList{"File /nonexistent/x.xml not exists."} << "OpenUrlDlg"
                                              << "edtSaveToFileName";
        QTest::newRow("no folder") << "XmlSetToTable" << "" << int(EmptyFolder)
                                   << QStringList{"Please select data folder."} << "OpenFolderDlg" << "edtDataFolder";
        // An empty folder raises no message but still keeps the folder page, with its folder box
        // focused.
        QTest::newRow("no matching file") << "XmlSetToTable" << "" << int(NoFiles) << QStringList{} << "OpenFolderDlg"
                                          << "edtDataFolder";
        QTest::newRow("move-to empty") << "XmlSetToTable" << "" << int(MoveEmpty)
                                       << QStringList{"Please select Move To Folder."} << "OpenFolderDlg"
                                       << "edtMoveToFolder";
        QTest::newRow("move-to missing") << "XmlSetToTable" << "" << int(MoveMissing)
                                         << QStringList{"The Move To Folder \"/nope\" not exists."} << "OpenFolderDlg"
                                         << "edtMoveToFolder";
        QTest::newRow("move-to the data folder") << "XmlSetToTable" << "" << int(MoveSame)
                                                 << QStringList{"The Move To Folder can not same to Data Folder."}
                                                 << "OpenFolderDlg" << "edtMoveToFolder";
        // The comparison is exact: the same folder with a trailing "/" passes.
        QTest::newRow("move-to with a slash") << "XmlSetToTable" << "" << int(MoveSlash) << QStringList{}
                                              << "OpenXmlDlg" << "";
        QTest::newRow("folder with files") << "XmlSetToTable" << "" << int(Folder) << QStringList{} << "OpenXmlDlg"
                                           << "";
    }
    void checksBeforeEachStep() {
        QFETCH(QString, convertType);
        QFETCH(QString, store);
        QFETCH(int, setup);
        QFETCH(QStringList, messages);
        QFETCH(QString, shownPage);
        QFETCH(QString, focused);
        // Both folders are made for every row: one holding a matching .xml file, one left empty
        // for the no-matching-file case.
        const QString folder = test::Env().MakeDir(QStringLiteral("checks/with files"));
        test::WriteXml(folder, QStringLiteral("b.xml"), kBooks);
        const QString empty = test::Env().MakeDir(QStringLiteral("checks/empty"));
        test::WizardRun run = test::StartWizard(convertType, store);
        WizardDlg* page = run->Pages().front();
        enum { None, Books, EmptyUrl, NoSaveTo, MissingSaveTo, EmptyFolder, NoFiles, MoveEmpty, MoveMissing, MoveSame,
               MoveSlash, Folder };
        // Looked up on each call from the first page, since only the folder page has this box.
        auto folderBox = [&] { return Child<FileNameEdit>(page, "edtDataFolder"); };
        // Sets the data folder that holds a file, turns moving on and sets the move-to folder, so
        // only the move-to check can refuse.
        auto move = [&](const QString& to) {
            folderBox()->setText(folder);
            Child<QCheckBox>(page, "chkMoveFiles")->setChecked(true);
            Child<FileNameEdit>(page, "edtMoveToFolder")->setText(to);
        };
        // None and EmptyUrl leave the first page as the wizard opened it.
        switch (setup) {
        case Books: SourcePage(page).File()->setText(books_); break;
        case NoSaveTo:
            Child<QLineEdit>(page, "edtUrl")->setText(QStringLiteral("http://127.0.0.1:9/x.xml"));
            Child<FileNameEdit>(page, "edtSaveToFileName")->setText(QString());
            break;
        case MissingSaveTo:
            Child<QLineEdit>(page, "edtUrl")->setText(QStringLiteral("http://127.0.0.1:9/x.xml"));
            Child<FileNameEdit>(page, "edtSaveToFileName")->setText(QStringLiteral("/nonexistent/x.xml"));
            break;
        case NoFiles: folderBox()->setText(empty); break;
        case MoveEmpty: move(QString()); break;
        case MoveMissing: move(QStringLiteral("/nope")); break;
        case MoveSame: move(folder); break;
        case MoveSlash: move(folder + u'/'); break;
        case Folder: folderBox()->setText(folder); break;
        default: break;
        }
        // Drops whatever the setup's edits reported, so the comparison below sees only what Next
        // raised.
        ui_.Clear();
        test::Next(page);
        QCOMPARE(ui_.Texts(QStringLiteral("message")), messages);
        QVERIFY(ui_.Texts(QStringLiteral("error")).isEmpty());
        // A refused page stays current; an accepted one is followed by the row's shownPage.
        QVERIFY(run.Current());
        QCOMPARE(run.Current()->objectName(), shownPage);
        if (!focused.isEmpty()) {
            QWidget* focus = page->focusWidget();
            QVERIFY(focus);
            // Focus may land on an inner widget of a compound control, so the parent's object name
            // is accepted as well.
            QVERIFY2(focus->objectName() == focused || focus->parentWidget()->objectName() == focused,
                     qPrintable(focus->objectName()));
        }
        // Only the Books row has moved on to the target page, which is what this screenshot
        // captures.
        if (setup == Books)
            test::SaveScreenshot(run.Current(), QStringLiteral("wizard_target_not_logged_on"));
        run.Current()->close();
        QVERIFY(run->IsFinished());
    }

    // The target step: Next stays until a table is chosen, Back returns to the source page with
    // what was chosen, Cancel ends the wizard.
    void pendingTargetStep() {
        // No store is passed here, and the first page still takes a file path through SourcePage.
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"));
        SourcePage source(run->Pages().front());
        source.File()->setText(books_);
        test::Next(source.page);
        WizardDlg* target = run.Current();
        QCOMPARE(target->objectName(), QStringLiteral("SetTableDlg"));
        QCOMPARE(target->windowTitle(), QStringLiteral("Target"));
        QVERIFY(target->NextButton()->isEnabled());
        QVERIFY(target->BackButton()->isVisible());
        // The next page opens at the position of the one before it.
        QCOMPARE(target->pos(), source.page->pos());
        // Without a table chosen, Next keeps the target page and asks for one.
        test::Next(target);
        QCOMPARE(run.Current(), target);
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{QStringLiteral("select table name")});
        ui_.Clear();
        QTest::mouseClick(target->BackButton(), Qt::LeftButton);
        QCOMPARE(run.Current(), source.page);
        // Going back keeps the data item chosen from the file, <catalog>|<book>.
        QCOMPARE(source.Selected(), QStringLiteral("<catalog>|<book>"));
        QTest::mouseClick(source.page->CancelButton(), Qt::LeftButton);
        QVERIFY(run->IsFinished());
        QVERIFY(!target->isVisible());
        // ui_ was cleared after the target's message, so Cancel must raise no UI call at all.
        QVERIFY(ui_.calls.empty());
    }

    // The framework's own refusals name what is wrong.
    void frameworkErrors() {
        // A page without one of the package's controls.
        OpenXmlDlg page;
        // Removing one named control makes BindControls fail, and the message names both the
        // control and the page class.
        delete page.findChild<QComboBox*>(QStringLiteral("cbbRecordOn"));
        XmlSourceUIPackage package;
        try {
            package.BindControls(&page);
            QFAIL("bound without cbbRecordOn");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("Can not find 'cbbRecordOn' in 'OpenXmlDlg'"));
        }
        // A controller given another area's package.
        FolderChoiceUIPackage folder;
        XmlSourceController controller;
        try {
            // InitUI checks the package's real type and reports the expected class and the actual
            // one.
            controller.InitUI(&folder);
            QFAIL("no cast error");
        } catch (const Error& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Cast Error: TPartUIPackage to TXmlSourceUIPackage, Real type: TFolderChoiceUIPackage"));
        }
        // A page kind the program does not have.
        try {
            // Json is not a page kind here, so DialogClassName refuses and quotes the item and
            // dialog type.
            test::SessionFactory().DialogClassName(QStringLiteral("Json"), QStringLiteral("Source"));
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("Error ItemType/DlgType: Json/Source"));
        }
        // A conversion type without wizard.
        auto nToN = ConvertTypeOptions::CreateFromConvertType(QStringLiteral("XmlSetToTableSet"));
        try {
            WizardObjectFactory(test::SessionFactory()).NewSourceAreaUIPackage(*nToN);
        } catch (const Error& e) {
            QVERIFY(e.message().startsWith(
                QStringLiteral("TConvertSessionObjectFactory.NewSourceAreaUIPackage Error ConvertTypeOptions: "
                               "ConvertType: XmlSetToTableSet")));
        }
        // A controller with sub-controllers that does not bind them.
        struct Parent final : DataConvertController {
            QString ClassName() const override { return QStringLiteral("TParentController"); }
            DataConvertController child;
            Parent() { AddSubController(&child); }
        } parent;
        // A plain package is enough, since the refusal comes from the sub-controller check.
        PartUIPackage empty;
        try {
            parent.InitUI(&empty);
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("Should inherited InitUIForSubControllers for TParentController"));
        }
    }

    // A failure while a page is filled from the session names the controller in the log and reaches
    // the user as "Can not load session"; saving likewise.
    void loadAndSaveFailures() {
        // ClassName returns the XML source controller's name so the log lines can be matched; the
        // two overrides throw on load and on save.
        struct Failing final : DataConvertController {
            QString ClassName() const override { return QStringLiteral("TXmlSourceController"); }
            void LoadFromOptions() override { throw Error(QStringLiteral("boom")); }
            void SaveToOptions() override { throw Error(QStringLiteral("bang")); }
        } failing;
        // Cleared first so the log checks below see only the two failures raised here.
        DebugHelper::ClearLog();
        try {
            // The user-facing error is generic, while the log keeps class, method and inner
            // message, e.g. TXmlSourceController.LoadSessionOptions, boom.
            failing.LoadSessionOptions();
            QFAIL("loaded");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("Can not load session"));
        }
        try {
            failing.SaveSessionOptions();
            QFAIL("saved");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("Can not save session"));
        }
        const QString log = DebugHelper::GetLogText();
        QVERIFY2(log.contains(QStringLiteral("Class: TXmlSourceController.LoadSessionOptions, boom")), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("Class: TXmlSourceController.SaveSessionOptions, bang")));
    }

    // A view's change saves into the options; only a controller whose OnChange is set lets its
    // options refresh (here: the folder scanned again) before passing the change on.
    void refreshOnlyWithOnChange() {
        const QString folder = test::Env().MakeDir(QStringLiteral("refresh"));
        test::WriteXml(folder, QStringLiteral("a.xml"), kBooks);
        // Runs the same steps twice, without and with an OnChange handler; a fresh page, package,
        // options and controller in each pass keep the two cases apart.
        for (bool withOnChange : {false, true}) {
            OpenFolderDlg page;
            page.SetFilterList(QStringLiteral("*.xml;*.*"));
            FolderChoiceUIPackage package;
            package.BindControls(&page);
            FolderChoiceOptions options;
            FolderChoiceController controller;
            controller.SetOptions(&options);
            controller.InitUI(&package);
            int passedOn = 0;
            if (withOnChange)
                controller.OnChange = [&passedOn](QObject*) { ++passedOn; };
            package.edtDataFolder->setText(folder);
            // Preview makes the view save: the folder path reaches the options either way, but
            // Files lists the one file a.xml and the handler runs once only when OnChange is set.
            QTest::mouseClick(package.btnPreview, Qt::LeftButton);
            QCOMPARE(options.DataFolder, folder); // saved either way
            QCOMPARE(options.Files.size(), withOnChange ? 1 : 0);
            QCOMPARE(passedOn, withOnChange ? 1 : 0);
        }
    }

    // A saved session fills every page without a single change notification, opens on the furthest
    // page there is, and saves back unchanged; a change on a page makes it a changed session.
    void loadSessionAndSaveBack() {
        const QString session = dir_ + QStringLiteral("/books.xif");
        // A [Load] section naming the XML source file, data item, sublevel 2, target wframe.books
        // and three columns mapped onto same-named fields.
        test::WriteXml(dir_, QStringLiteral("books.xif"),
                       "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceStoreType=File\n"
                       "SourceFile=" + books_.toUtf8() +
                           "\nDataItem=<catalog>|<book>\nSublevel=2\nRecordOn=\nDestSchema=wframe\nDestTable=books\n"
                           "LoadType=0\nColumns=1|2|3\nSelectedColumnNames=id|title|price\nMapColumns=1\n"
                           "DestFields=id***|title***|price***\nErrorsToAllow=50\n");
        // The target the session names, on a logged-on target side.
        LORVANE_REQUIRE_PG();
        auto db = test::OpenTestDatabase();
        test::EnsureSchema(*db, QStringLiteral("wframe"));
        // Recreated empty with the three text columns the session maps, so the target page can
        // find the table.
        db->Exec(QStringLiteral("drop table if exists wframe.books; create table wframe.books (id text, title text, price text)"));
        test::PublishedTarget target;
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"), QStringLiteral("File"), false);
        ConvertSessionViewConfiguration& config = run->ViewConfiguration();
        int notifications = 0;
        // Wraps every controller's OnChange to count calls while still passing each to the handler
        // it had before, so loading can be shown to raise none.
        for (DataConvertController* c : config.Mapper().Controllers()) {
            auto original = c->OnChange;
            c->OnChange = [&notifications, original](QObject* sender) {
                ++notifications;
                if (original)
                    original(sender);
            };
        }
        DebugHelper::ClearLog();
        // Loading logs the session file's path, checked right after.
        run->OpenSessionFile(session);
        QVERIFY(DebugHelper::GetLogText().contains(QStringLiteral("Load session file: ") + session));
        QCOMPARE(notifications, 0);
        QVERIFY(ui_.calls.empty());
        WizardDlg* shown = run.Current();
        // With source and target both filled, the run opens on the summary page rather than the
        // first.
        QCOMPARE(shown->objectName(), QStringLiteral("PreviewSummaryDlg"));
        QCOMPARE(shown->windowModality(), Qt::ApplicationModal);

        // Back shows the target page, then the source page as the session left it.
        QTest::mouseClick(shown->BackButton(), Qt::LeftButton);
        QCOMPARE(run.Current()->objectName(), QStringLiteral("SetTableDlg"));
        QTest::mouseClick(run.Current()->BackButton(), Qt::LeftButton);
        SourcePage source(run.Current());
        QCOMPARE(source.page->objectName(), QStringLiteral("OpenXmlDlg"));
        QCOMPARE(source.File()->text(), books_);
        QCOMPARE(source.Sublevel()->currentText(), QStringLiteral("2"));
        // The three book records give 3 Rows, and the header lists their three columns.
        QCOMPARE(source.Rows(), QStringLiteral("3 Rows"));
        QCOMPARE(source.Header(), (QStringList{"id", "title", "price"}));
        QCOMPARE(notifications, 0);

        // Saved back: the session equals its file, and the file keeps its keys.
        const QString copy = dir_ + QStringLiteral("/books copy.xif");
        // Saving goes to a copy so the file written above stays unchanged; the session's FileName
        // is pointed at the copy first.
        QFile::copy(session, copy);
        run->Session().FileName = copy;
        QVERIFY(!config.Agent().IsChanged());
        config.SaveSessionFile(copy);
        // The copy exists before saving, so saving over it leaves a .bak beside it.
        QVERIFY(QFile::exists(copy + QStringLiteral(".bak")));
        auto reloaded = test::SessionFactory().LoadSession(copy);
        // The reloaded file must equal the wizard's in-memory session and keep its data item,
        // sublevel and table.
        QVERIFY(reloaded->Equals(run->Session()));
        const auto& xml = static_cast<const XmlSourceOptions&>(reloaded->SourceSet().Source());
        QCOMPARE(xml.DataItem, QStringLiteral("<catalog>|<book>"));
        QCOMPARE(xml.Sublevel, 2);
        QCOMPARE(static_cast<const TableDestOptions&>(reloaded->DestSet().Dest()).TableOptions.Table,
                 QStringLiteral("books"));
        // The saved file is also recorded in the recent list under the session's key in the
        // default settings store.
        QVERIFY(RecentList(SettingsStore::Default(), run->Session().RecentListKey()).Items().contains(copy));

        // The user changes the sublevel: now the session differs from its file.
        SourcePage::Choose(source.Sublevel(), QStringLiteral("1"));
        QVERIFY(notifications > 0);
        QVERIFY(config.Agent().IsChanged());
        test::SaveScreenshot(source.page, QStringLiteral("wizard_source_loaded_session"));
        source.page->close();
        QVERIFY(run->IsFinished());
    }

    // The main window's two import commands and the start dialog's two links open the wizards;
    // closing the page returns from the command.
    void mainWindowStartsTheWizards() {
        MainForm form(nullptr);
        struct Case {
            const char* link;
            bool chooseType;
            const char* firstPage;
        };
        // The 1-to-1 link asks for the source file type and then shows OpenXmlDlg; the N-to-1 link
        // goes straight to OpenFolderDlg.
        for (const Case& c : {Case{"lnkWizard1To1", true, "OpenXmlDlg"}, Case{"lnkWizardNTo1", false, "OpenFolderDlg"}}) {
            // Each start is tried once from its menu command and once from the start dialog's
            // link.
            for (bool fromStartDialog : {false, true}) {
                QStringList seen;
                // Handlers are registered before the command runs because the dialogs are modal;
                // each records the dialog's name and then accepts or closes it.
                if (c.chooseType)
                    test::WhenModal(QStringLiteral("SelectSourceFileTypeDlg"), [&seen](QDialog* d) {
                        seen << d->objectName();
                        d->accept();
                    });
                test::WhenModal(QLatin1String(c.firstPage), [&seen, c, fromStartDialog](QDialog* d) {
                    seen << d->objectName();
                    if (fromStartDialog)
                        test::SaveScreenshot(d, QLatin1String(c.firstPage) == QLatin1String("OpenXmlDlg")
                                                    ? QStringLiteral("wizard_source_empty")
                                                    : QStringLiteral("wizard_folder_empty"));
                    d->close();
                });
                if (fromStartDialog) {
                    test::WhenModal(QStringLiteral("StartTaskDlg"), [&seen, c](QDialog* d) {
                        seen << d->objectName();
                        Child<QCommandLinkButton>(d, c.link)->click();
                    });
                    form.SelectTask();
                } else if (c.chooseType) {
                    form.Import1To1();
                } else {
                    form.ImportNTo1();
                }
                // Expected order, e.g. 1-to-1 from the start dialog: StartTaskDlg,
                // SelectSourceFileTypeDlg, OpenXmlDlg; the N-to-1 menu command gives OpenFolderDlg
                // alone.
                QStringList expected;
                if (fromStartDialog)
                    expected << QStringLiteral("StartTaskDlg");
                if (c.chooseType)
                    expected << QStringLiteral("SelectSourceFileTypeDlg");
                expected << QLatin1String(c.firstPage);
                QCOMPARE(seen, expected);
                // Once the first page is closed, no conversion type is left current.
                QVERIFY(!ConvertWizard::CurrentConvertType());
            }
        }
        QVERIFY(ui_.Texts(QStringLiteral("error")).isEmpty());
    }

    // An opened session file goes into the wizard of its kind; a URL session opens on the URL page
    // with its address and file.
    void mainWindowOpensSessions() {
        // A URL session: SourceStoreType=Url with an address, and the local books file as
        // SourceFile.
        const QString xif = test::WriteXml(dir_, QStringLiteral("url.xif"),
                                           "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\n"
                                           "SourceStoreType=Url\nSourceFile=" + books_.toUtf8() +
                                               "\nSourceUrl=http://127.0.0.1:9/books.xml\nDataItem=<catalog>|<book>\n"
                                               "Sublevel=1\nDestSchema=public\nDestTable=books\nLoadType=0\n");
        MainForm form(nullptr);
        QString url, saveTo;
        // Reads the URL page's two boxes while it is shown, then closes it so OpenSession1To1
        // returns.
        test::WhenModal(QStringLiteral("OpenUrlDlg"), [&](QDialog* d) {
            url = Child<QLineEdit>(d, "edtUrl")->text();
            saveTo = Child<FileNameEdit>(d, "edtSaveToFileName")->text();
            d->close();
        });
        form.OpenSession1To1(xif);
        QCOMPARE(url, QStringLiteral("http://127.0.0.1:9/books.xml"));
        // The session's SourceFile shows as the page's save-to file name.
        QCOMPARE(saveTo, books_);
        QVERIFY(ui_.Texts(QStringLiteral("error")).isEmpty());
    }
};

LORVANE_GUI_TEST_MAIN(WizardFrameTest)
#include "tst_wizard_frame.moc"
