/*
 * A Qt Test GUI suite that saves sessions from the wizard and opens them again from the main
 * window. Setup creates the savesess.books table and the XML source files. The oneFile and
 * folderSession helpers then write 1-to-1 and N-to-1 session files with known values. Each test
 * registers a test::WhenModal handler before the action that opens a modal dialog, so the handler
 * drives the dialog while the call is still blocked. ScriptedUi supplies queued answers to
 * questions and records the error, message and confirm texts that the tests then compare.
 */
#include "target_support.h"
#include "wizard_support.h"

#include "app/run_mode.h"
#include "platform/app_folders.h"
#include "platform/settings_store.h"
#include "session/table_dest_options.h"
#include "source/file_source_options.h"
#include "source/xml_source_options.h"
#include "ui/ui_error.h"
#include "ui/wizard/output_dlg.h"
#include "ui/wizard/save_session_dlg.h"
#include "ui/workbench/main_form.h"
#include "ui/workbench/start_task_dlg.h"

#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>

using namespace lorvane;
using test::Child;
using test::ScriptedUi;

// Saving a session from the wizard (the dialog's name rules, the question when closing after
// changes) and opening one again from the main window and from the recent lists, into the
// right wizard on the summary page with every choice back in place.
class SaveSessionTest : public QObject {
    Q_OBJECT

    ScriptedUi ui_;
    // The sessions' target table on a logged-on target side: the target page reads it back.
    std::unique_ptr<test::PublishedTarget> target_;
    // Scratch folder for session files, books.xml and log paths; nameRules also creates its "s"
    // subfolder here.
    QString dir_;
    // Path of books.xml with three books, written as SourceFile into every oneFile session.
    QString books_;
    // Inbox folder holding a.xml and b.xml with two books each, written as DataFolder by
    // folderSession.
    QString folder_;

    // Writes an XmlToTable session with Part rows, 2 rows, 1 skipped row, 7 errors allowed,
    // Sublevel 2 and a log file; the open test expects these exact values back on the summary
    // page.
    QString oneFile(const QString& name) {
        return test::WriteXml(dir_, name,
                              "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceStoreType=File\n"
                              "SourceFile=" + books_.toUtf8() +
                                  "\nDataItem=<catalog>|<book>\nSublevel=2\nDestSchema=savesess\nDestTable=books\n"
                                  "LoadType=1\nDestFields=id*text**|title*text**|price*numeric(,)**|pages*text**\nLoadRowsType=Part\n"
                                  "LoadRows=2\nSkipRows=1\nErrorsToAllow=7\nLogFile=" +
                                  (dir_ + QStringLiteral("/one.log")).toUtf8() + "\n");
    }
    // Writes an XmlSetToTable session with 3 errors allowed and no LoadRowsType line; the open
    // test expects the summary to show All rows for it.
    QString folderSession(const QString& name) {
        return test::WriteXml(dir_, name,
                              "[Load]\nConvertType=XmlSetToTable\nSourceType=XmlSet\nDestType=Table\nDataFolder=" +
                                  folder_.toUtf8() +
                                  "\nRecursive=0\nFilter=*.xml\nMoveFiles=0\nDataItem=<catalog>|<book>\nSublevel=1\n"
                                  "DestSchema=savesess\nDestTable=books\nLoadType=0\nDestFields=id***|title***|price***\n"
                                  "ErrorsToAllow=3\n");
    }

    // The run page on the screen in place of the summary (as after a run).
    static ConvertDlg* toRunPage(test::WizardRun& run) {
        // The page is looked up by its object name and cast to the run page type.
        auto* page = qobject_cast<ConvertDlg*>(run.Page("OutputDlg"));
        // The current page is hidden first so the run page is the only visible wizard window.
        run.Current()->hide();
        page->show();
        return page;
    }

    // Types name into the save dialog and presses button; returns the messages shown meanwhile
    // and what the box showed afterwards. A refused name leaves the dialog to Cancel.
    struct Typed {
        QStringList messages;
        QString box;
        bool focused = false;
    };
    // The result is shared because the handler runs later, when the dialog opens, and must fill a
    // value the caller still holds.
    std::shared_ptr<Typed> whenSaveDialog(const QString& name, const char* button = "btnSave") {
        auto typed = std::make_shared<Typed>();
        test::WhenModal(QStringLiteral("SessionSaveDlg"), [this, typed, name, button](QDialog* d) {
            // Counting the messages already shown lets mid(before) keep only the ones caused by
            // this click.
            const int before = int(ui_.Texts(QStringLiteral("message")).size());
            auto* box = Child<FileNameEdit>(d, "edtSessionFile");
            box->setText(name);
            Child<QPushButton>(d, button)->click();
            typed->messages = ui_.Texts(QStringLiteral("message")).mid(before);
            typed->box = box->text();
            typed->focused = d->focusWidget() == box->lineEdit();
            // An accepted name closes the dialog, while a refused one leaves it open; Cancel then
            // ends the modal loop so the caller returns.
            if (d->isVisible())
                Child<QPushButton>(d, "btnCancel")->click();
        });
        return typed;
    }

private slots:
    // The scripted UI is installed before the exception handler, so UI errors land in its "error"
    // texts, which later tests expect to stay empty.
    void initTestCase() {
        UiServices::Install(&ui_);
        SetUiExceptionHandler([this](const QString& m) { ui_.ShowError(m); });
        SetWindowMode(true);
        LORVANE_REQUIRE_PG();
        auto db = test::OpenTestDatabase();
        test::EnsureSchema(*db, QStringLiteral("savesess"));
        // The table is recreated with the four columns that oneFile's DestFields name.
        db->Exec(QStringLiteral("drop table if exists savesess.books; "
                                "create table savesess.books (id text, title text, price numeric, pages text)"));
        // The published target is created only after the table exists, because the target page
        // reads that table back.
        target_ = std::make_unique<test::PublishedTarget>();
        dir_ = test::Env().MakeDir(QStringLiteral("save session"));
        books_ = test::WriteXml(dir_, QStringLiteral("books.xml"), test::Books("bk", 3));
        folder_ = test::Env().MakeDir(QStringLiteral("save session/inbox"));
        test::WriteXml(folder_, QStringLiteral("a.xml"), test::Books("a", 2));
        test::WriteXml(folder_, QStringLiteral("b.xml"), test::Books("b", 2));
    }
    void cleanupTestCase() {
        // Teardown undoes the installs in setup and clears the batch file handler that
        // saveOverAndMakeBatch may have left set.
        target_.reset();
        SetMakeBatchFileHandler({});
        SetUiExceptionHandler({});
        UiServices::Install(nullptr);
    }
    // Clearing the scripted UI before each test keeps its recorded texts from counting in later
    // checks.
    void init() { ui_.Clear(); }

    // The dialog's name rules, for each kind of wizard.
    void nameRules_data() {
        QTest::addColumn<QString>("convertType");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");   // empty: refused
        QTest::addColumn<QString>("message"); // for a refusal
        // Bare names are saved into this folder.
        const QString docs = DocumentsDir() + QStringLiteral("/Lorvane/");
        // Example: "my session" becomes my_session.xif, with the space replaced and the 1-to-1
        // extension added.
        QTest::newRow("bare name, 1 to 1") << "XmlToTable" << "my session" << docs + "my_session.xif" << "";
        // An N-to-1 session without an extension gets .xin.
        QTest::newRow("full path without extension, N to 1")
            << "XmlSetToTable" << dir_ + QStringLiteral("/s/run1") << dir_ + QStringLiteral("/s/run1.xin") << "";
        // An extension that is already typed is kept as it is, even when it is not the wizard's
        // own.
        QTest::newRow("extension kept") << "XmlToTable" << dir_ + QStringLiteral("/s/keep.cfg")
                                        << dir_ + QStringLiteral("/s/keep.cfg") << "";
        // A name made only of blanks counts as empty.
        QTest::newRow("empty") << "XmlToTable" << "   " << "" << "Please choose/enter Sessoin file.";
        // The folder does not exist, so creation fails and the system's reason appears inside the
        // message.
        QTest::newRow("cannot be created")
            << "XmlToTable" << "/proc/none/x.xif" << ""
            << "Can not create Session file \"/proc/none/x.xif\": No such file or directory, please select another file.";
    }
    void nameRules() {
        QFETCH(QString, convertType);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        QFETCH(QString, message);
        // The folder must exist for the full-path rows to be created.
        QDir().mkpath(dir_ + QStringLiteral("/s"));
        test::WizardRun run = test::StartWizard(convertType, QStringLiteral("File"), false);
        // Each wizard kind opens a session file of its own kind, so the pages hold real values
        // before saving.
        run->OpenSessionFile(convertType == QStringLiteral("XmlToTable") ? oneFile(QStringLiteral("rules.xif"))
                                                                         : folderSession(QStringLiteral("rules.xin")));
        run->Session().FileName.clear(); // a session not saved yet
        auto result = whenSaveDialog(typed);
        // Returns whether a session file now exists; the whenSaveDialog handler runs while this
        // call waits.
        const bool exists = ShowSaveDialog(run->Session(), run.Current());
        if (saved.isEmpty()) {
            QCOMPARE(result->messages, QStringList{message});
            QVERIFY(result->focused);
            QVERIFY(!exists);
            QVERIFY(run->Session().FileName.isEmpty());
        } else {
            QVERIFY(result->messages.isEmpty());
            QCOMPARE(result->box, saved);
            QVERIFY(exists);
            QCOMPARE(run->Session().FileName, saved);
            // The saved path must be first in the recent list for this kind of session.
            QCOMPARE(RecentList(SettingsStore::Default(), run->Session().RecentListKey()).Items().value(0), saved);
            // A first save keeps no copy of a file that was not there.
            QVERIFY(!QFile::exists(saved + QStringLiteral(".bak")));
            // Loading the written file and comparing it with the session proves that every setting
            // was saved.
            auto loaded = test::SessionFactory().LoadSession(saved);
            QVERIFY(loaded->Equals(run->Session()));
        }
        run.Current()->close();
    }

    // The dialog names the session; saving over a file keeps the old one as ".bak"; "Save && Make
    // Batch File" saves and hands the file to the batch file dialog when there is one.
    void saveOverAndMakeBatch() {
        // The file exists before the save, so saving over it must keep a copy.
        const QString file = oneFile(QStringLiteral("over.xif"));
        // The old contents are kept to compare with the .bak written by the save.
        const QByteArray before = ReadWholeFile(file);
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"), QStringLiteral("File"), false);
        run->OpenSessionFile(file);
        ConvertDlg* page = toRunPage(run);
        QString caption, description, batchButton;
        QStringList batchFor;
        // The handler only records the file it is given, standing in for the batch file dialog.
        SetMakeBatchFileHandler([&batchFor](QWidget*, const QString& f) { batchFor << f; });
        // The handler reads the dialog texts before the click, because the click closes the
        // dialog.
        test::WhenModal(QStringLiteral("SessionSaveDlg"), [&](QDialog* d) {
            caption = d->windowTitle();
            description = Child<QLabel>(d, "lblSessionDesc")->text();
            batchButton = Child<QPushButton>(d, "btnBatch")->text();
            test::SaveScreenshot(d, QStringLiteral("save_session_dialog"));
            Child<QPushButton>(d, "btnBatch")->click();
        });
        // The run page's Save button opens the save dialog for the session's own file.
        QTest::mouseClick(page->SaveButton(), Qt::LeftButton);
        QCOMPARE(caption, QStringLiteral("Save Session"));
        // The description shows the session file path in parentheses.
        QCOMPARE(description, QStringLiteral("Save Session (") + file + u')');
        // In Qt button text "&&" shows as a single ampersand.
        QCOMPARE(batchButton, QStringLiteral("Save && Make Batch File"));
        QCOMPARE(batchFor, QStringList{file});
        // The .bak copy must hold exactly the contents from before this save.
        QCOMPARE(ReadWholeFile(file + QStringLiteral(".bak")), before);

        // Without a batch file dialog the button only saves.
        SetMakeBatchFileHandler({});
        // The second click on the batch button has no handler to call, so it only saves.
        test::WhenModal(QStringLiteral("SessionSaveDlg"), [](QDialog* d) { Child<QPushButton>(d, "btnBatch")->click(); });
        QTest::mouseClick(page->SaveButton(), Qt::LeftButton);
        QVERIFY(QFile::exists(file));
        QVERIFY(ui_.Texts(QStringLiteral("error")).isEmpty());
        page->close();
    }

    // Close asks once, only after changes: nothing right after a save; Yes then Cancel in the
    // dialog still closes; No closes without saving. The close box never asks.
    void closeAsksOnceAfterChanges() {
        // change edits a field; answer is queued for the question; closeBox uses the window close
        // instead of the Close button; questions and dialogShown are the expected outcome.
        struct Case {
            const char* name;
            bool change;
            UiServices::Answer answer;
            bool closeBox;
            int questions;
            bool dialogShown;
        };
        for (const Case& c : {Case{"unchanged", false, UiServices::Answer::Yes, false, 0, false},
                              Case{"yes, then cancel", true, UiServices::Answer::Yes, false, 1, true},
                              Case{"no", true, UiServices::Answer::No, false, 1, false},
                              Case{"close box", true, UiServices::Answer::Yes, true, 0, false}}) {
            ui_.Clear();
            // oneFile rewrites the same file in every case, so each case starts from
            // ErrorsToAllow=7.
            const QString file = oneFile(QStringLiteral("close.xif"));
            test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"), QStringLiteral("File"), false);
            run->OpenSessionFile(file);
            // As after Save Session: the file holds what the pages read back (the field types).
            run->ViewConfiguration().SaveAll();
            run->Session().Save(file);
            if (c.change)
                Child<QSpinBox>(run.Current(), "edtErrorsToAllow")->setValue(99);
            ConvertDlg* page = toRunPage(run);
            // An answer is queued even where no question is expected; the count of confirm texts
            // shows whether it was asked.
            ui_.answers.push_back(c.answer);
            // Only a dialog that is to come is waited for: a waiting driver would take the next one.
            auto shown = c.dialogShown ? test::WhenModal(QStringLiteral("SessionSaveDlg"),
                                                         [](QDialog* d) { Child<QPushButton>(d, "btnCancel")->click(); })
                                       : std::make_shared<bool>(false);
            if (c.closeBox)
                page->close();
            else
                QTest::mouseClick(page->CloseButton(), Qt::LeftButton);
            // Every case finishes the wizard, including Yes followed by Cancel in the save dialog.
            QVERIFY2(run->IsFinished(), c.name);
            QCOMPARE(ui_.Texts(QStringLiteral("confirm")).size(), c.questions);
            if (c.questions)
                QCOMPARE(ui_.Texts(QStringLiteral("confirm")).first(), QStringLiteral("Save changed session now?\r\n") + file);
            QCOMPARE(*shown, c.dialogShown);
            // No case writes 99: unchanged, Cancel, No and the close box all leave the file as it
            // was saved.
            QCOMPARE(ReadWholeFile(file).contains("ErrorsToAllow=99"), false);
        }
    }

    // Main window: Open 1 To 1 Session and Open N To 1 Session land on the summary page of the
    // right wizard with every page filled; the start dialog's recent lists open them again.
    void openFromMainWindowAndRecentLists() {
        const QString xif = oneFile(QStringLiteral("open.xif"));
        const QString xin = folderSession(QStringLiteral("open.xin"));
        MainForm form(nullptr);
        // Collects the page names visited and the values read from the summary page.
        struct Seen {
            QStringList pages;
            QString convertType, rowsType, logFile, folder, sublevel;
            int rows = -1, skip = -1, errors = -1;
        };
        // Returns a handler bound to one Seen. It reads the summary widgets and clicks Back twice,
        // each time finding the newly visible wizard window among the top-level widgets, and reads
        // the sublevel and data folder when that page has them. It then closes the last page.
        auto visit = [](Seen& seen) {
            return [&seen](QDialog* d) {
                seen.pages << d->objectName();
                // The convert type comes from the wizard's current type, not from a page widget.
                seen.convertType = ConvertWizard::CurrentConvertType()->ConvertType;
                seen.rowsType = Child<QComboBox>(d, "cbbConvertRows")->currentText();
                seen.rows = Child<QSpinBox>(d, "edtConvertRows")->value();
                seen.skip = Child<QSpinBox>(d, "edtSkipRows")->value();
                seen.errors = Child<QSpinBox>(d, "edtErrorsToAllow")->value();
                seen.logFile = Child<FileNameEdit>(d, "edtLogFile")->text();
                // Back through the pages the load filled.
                auto* page = qobject_cast<WizardDlg*>(d);
                QTest::mouseClick(page->BackButton(), Qt::LeftButton);
                // Each page is its own top-level window, so the first visible one is taken as the
                // page shown after Back.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* p = qobject_cast<WizardDlg*>(w); p && p->isVisible()) {
                        page = p;
                        break;
                    }
                seen.pages << page->objectName();
                QTest::mouseClick(page->BackButton(), Qt::LeftButton);
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* p = qobject_cast<WizardDlg*>(w); p && p->isVisible()) {
                        page = p;
                        break;
                    }
                seen.pages << page->objectName();
                // Not every page has these widgets, so a missing child is skipped.
                if (auto* sub = page->findChild<QComboBox*>(QStringLiteral("cbbSubLevel")))
                    seen.sublevel = sub->currentText();
                if (auto* folder = page->findChild<FileNameEdit*>(QStringLiteral("edtDataFolder")))
                    seen.folder = folder->text();
                page->close();
            };
        };
        Seen one, many;
        test::WhenModal(QStringLiteral("PreviewSummaryDlg"), visit(one));
        // The handler is registered before this call because the summary page opens modally inside
        // it.
        form.OpenSession1To1(xif);
        // The 1-to-1 wizard goes back from the summary through the table page to the XML source
        // page.
        QCOMPARE(one.pages, (QStringList{"PreviewSummaryDlg", "SetTableDlg", "OpenXmlDlg"}));
        QCOMPARE(one.convertType, QStringLiteral("XmlToTable"));
        QCOMPARE(one.rowsType, QStringLiteral("Part"));
        QCOMPARE(one.rows, 2);
        QCOMPARE(one.skip, 1);
        QCOMPARE(one.errors, 7);
        QCOMPARE(one.logFile, dir_ + QStringLiteral("/one.log"));
        // Sublevel=2 in the file is shown as "2".
        QCOMPARE(one.sublevel, QStringLiteral("2"));

        test::WhenModal(QStringLiteral("PreviewSummaryDlg"), visit(many));
        form.OpenSessionNTo1(xin);
        QCOMPARE(many.pages.first(), QStringLiteral("PreviewSummaryDlg"));
        QCOMPARE(many.convertType, QStringLiteral("XmlSetToTable"));
        // folderSession writes no LoadRowsType, and the summary shows All.
        QCOMPARE(many.rowsType, QStringLiteral("All"));
        QCOMPARE(many.errors, 3);

        // Both files are first in their recent lists; the start dialog opens each again.
        QCOMPARE(RecentList(SettingsStore::Default(), StartTaskDlg::RecentKey1To1()).Items().value(0), xif);
        QCOMPARE(RecentList(SettingsStore::Default(), StartTaskDlg::RecentKeyNTo1()).Items().value(0), xin);
        // The first action in each recent menu is the file that was opened last, which is the one
        // just opened above.
        for (const char* button : {"btnRecent1To1", "btnRecentNTo1"}) {
            Seen again;
            // Both handlers are registered before SelectTask: first the start dialog, then the
            // summary page it leads to.
            test::WhenModal(QStringLiteral("StartTaskDlg"), [button](QDialog* d) {
                Child<QToolButton>(d, button)->menu()->actions().at(0)->trigger();
            });
            test::WhenModal(QStringLiteral("PreviewSummaryDlg"), visit(again));
            form.SelectTask();
            QCOMPARE(again.pages.value(0), QStringLiteral("PreviewSummaryDlg"));
            QCOMPARE(again.convertType, QLatin1String(button) == QLatin1String("btnRecent1To1")
                                            ? QStringLiteral("XmlToTable")
                                            : QStringLiteral("XmlSetToTable"));
            // 7 and 3 allowed errors tell the two session files apart.
            QCOMPARE(again.errors, QLatin1String(button) == QLatin1String("btnRecent1To1") ? 7 : 3);
        }
        QVERIFY(ui_.Texts(QStringLiteral("error")).isEmpty());
    }
};

// The macro supplies main for this suite; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
LORVANE_GUI_TEST_MAIN(SaveSessionTest)
#include "tst_save_session.moc"
