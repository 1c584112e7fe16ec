/*
 * Exercises the main window: which actions are enabled while logged off and logged on, the logon
 * and start-task dialogs on the first showing, MDI tabs, closing SQL windows, and commands that
 * answer only through the UI services. Modal dialogs are handled by callbacks registered with
 * test::WhenModal before the call that opens them. ScriptedUi records messages, errors, questions
 * and URLs and supplies answers and file names. Each slot builds its own MainForm on the
 * application's destination factory with newForm or shownForm; init clears the record and
 * disconnects, so each slot starts logged off.
 */
#include "ui_support.h"

#include "app/app_settings.h"
#include "app/log.h"
#include "app/run_context.h"
#include "application/application.h"
#include "db/db_logon.h"
#include "db/db_object_factory.h"
#include "db/pg/connection.h"
#include "platform/file_util.h"
#include "platform/settings_store.h"
#include "ui/ui_error.h"
#include "ui/workbench/db_info_dlg.h"
#include "ui/workbench/form_manager.h"
#include "app/run_context.h"
#include "ui/sql/sql_form.h"
#include "ui/workbench/main_form.h"

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <Qsci/qsciscintilla.h>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace lorvane;
using test::Child;
using test::ScriptedUi;

namespace {

// Fills the logon dialog with the test server's logon and connects, or cancels it.
std::shared_ptr<bool> answerLogon(bool connect) {
    // Registered before the form is shown; the returned flag lets shownForm wait until this
    // handler has run.
    return test::WhenModal(QStringLiteral("PostgresLogonForm"), [connect](QDialog* form) {
        if (!connect) {
            // Cancelling leaves the form logged off.
            form->reject();
            return;
        }
        const test::PgServer s = test::PgServer::FromEnv();
        Child<QLineEdit>(form, "edServer")->setText(s.host);
        Child<QLineEdit>(form, "edtPort")->setText(s.port);
        Child<QLineEdit>(form, "edUsername")->setText(s.user);
        Child<QLineEdit>(form, "edPassword")->setText(s.password);
        Child<QComboBox>(form, "cbbDatabase")->setEditText(s.database);
        Child<QPushButton>(form, "btnConnect")->click();
        // A good Connect closes the dialog itself; only a failed attempt leaves it visible, and it
        // is then rejected so the form is not left blocked.
        if (form->isVisible())
            form->reject();
    });
}

// name, enabled while logged off, enabled while logged on
struct ActionState {
    const char* name;
    // checkStates compares isEnabled with off or on, according to whether the form is logged on.
    bool off, on;
};
// actLogon is the only action enabled just while logged off; the nine after it need a logon, and
// the last nine work in both states.
const ActionState kStates[] = {
    {"actLogon", true, false},           {"actLogoff", false, true},          {"actQuery", false, true},
    {"act1To1", false, true},            {"actNTo1", false, true},            {"actOpen1To1Session", false, true},
    {"actOpenNTo1Session", false, true}, {"actOpenSql", false, true},         {"actCreateBatchFile", false, true},
    {"actSelectTask", false, true},      {"actExit", true, true},             {"actDBInfo", true, true},
    {"actSettings", true, true},         {"actScheduledTasks", true, true},   {"actContent", true, true},
    {"actShowLog", true, true},          {"actOpenExceptionFile", true, true}, {"actCheckUpdate", true, true},
    {"actAbout", true, true},
};

// A bare child whose object name carries its title, so the active child can be told apart by its
// widget's objectName.
QWidget* blank(const QString& text) {
    auto* w = new QWidget;
    w->setObjectName(text);
    return w;
}

} // namespace

class MainFormTest : public QObject {
    Q_OBJECT

    ScriptedUi ui_;
    // The application instance made in initTestCase, usable until FreeInstance in cleanupTestCase.
    DBConvertApp* app_ = nullptr;

    // The info sources are lambdas, so the database information dialog reads the application's
    // source and target info at the time it is asked, not when the form is built.
    std::unique_ptr<MainForm> newForm() {
        auto form = std::make_unique<MainForm>(app_->DestDBObjectFactory);
        form->SetDBInfoSources([this] { return app_->GetSourceDBInfo(); }, [this] { return app_->GetDestDBInfo(); });
        return form;
    }

    // Shows the form; its first showing asks for a logon, answered here.
    std::unique_ptr<MainForm> shownForm(bool logOn, int* startDialogs = nullptr) {
        // Registered before show, because the first showing opens the logon modally at once.
        const std::shared_ptr<bool> logon = answerLogon(logOn);
        // The start-task handler is registered only when the caller counts it; each showing adds
        // one and is rejected.
        if (startDialogs)
            test::WhenModal(QStringLiteral("StartTaskDlg"), [startDialogs](QDialog* d) {
                ++*startDialogs;
                test::SaveScreenshot(d, QStringLiteral("start_task_dlg"));
                d->reject();
            });
        auto form = newForm();
        form->show();
        // The first showing opens the logon (and, once logged on, maybe the start dialog); the
        // form is ready when the logon was answered and no dialog is open any more.
        if (!QTest::qWaitFor([&] { return *logon && !QApplication::activeModalWidget(); }))
            QTest::qFail("the logon dialog did not come and go", __FILE__, __LINE__);
        return form;
    }

    // Checks every listed action against its expected state and names the action on failure; the
    // task-list button is enabled just while logged on.
    void checkStates(MainForm& form, bool loggedOn) {
        for (const ActionState& s : kStates) {
            QAction* a = form.Action(QLatin1String(s.name));
            QVERIFY2(a, s.name);
            QVERIFY2(a->isEnabled() == (loggedOn ? s.on : s.off), s.name);
        }
        QCOMPARE(Child<QWidget>(&form, "btnTaskList")->isEnabled(), loggedOn);
    }

private slots:
    void initTestCase() {
        UiServices::Install(&ui_);
        Lorvane& app = Lorvane::GetInstance(QStringList{"Lorvane"}, QStringLiteral("/opt/lorvane/Lorvane"));
        app.IsWindowMode = true;
        app_ = &app;
        SetUiExceptionHandler([](const QString& m) { App::AsApp().HandleException(m); });
    }

    void cleanupTestCase() {
        SetUiExceptionHandler({});
        FreeInstance();
        UiServices::Install(nullptr);
    }

    void init() {
        ui_.Clear();
        app_->DestDBObjectFactory->GetLogon()->Disconnect();
    }

    // A cancelled first logon gives the logged-off commands, no start dialog, the plain title, a
    // hidden tab bar, a disabled schema box and no window commands.
    void cancelledLogonLeavesLoggedOffCommands() {
        int startDialogs = 0;
        auto form = shownForm(false, &startDialogs);
        QVERIFY(!form->IsLoggedOn());
        checkStates(*form, false);
        QCOMPARE(startDialogs, 0);
        QCOMPARE(form->windowTitle(), QStringLiteral("Lorvane"));
        QVERIFY(!Child<QTabBar>(form.get(), "pgcChild")->isVisible());
        QVERIFY(!Child<QComboBox>(form.get(), "cbbSchema")->isEnabled());
        for (const char* name : {"actArrange", "actCascade", "actWindowClose", "actTileVertically"})
            QVERIFY2(!form->Action(QLatin1String(name))->isEnabled(), name);
        test::SaveScreenshot(form.get(), QStringLiteral("main_form_logged_off"));
    }

    // The main window can go while SQL windows are open: they end first, and nothing they report
    // on the way out reaches a window that is gone.
    void destroyedWithSqlWindowsOpen() {
        auto form = shownForm(false);
        for (int i = 0; i < 3; ++i)
            form->SqlQuery();
        QCOMPARE(form->FormManager().TabCount(), 3);
        // A QPointer turns null when its SqlForm is destroyed, so the loop after reset shows that
        // all three went with the form.
        QList<QPointer<SqlForm>> windows;
        for (SqlForm* w : form->findChildren<SqlForm*>())
            windows << w;
        QCOMPARE(windows.size(), 3);
        form.reset();
        for (const QPointer<SqlForm>& w : windows)
            QVERIFY(w.isNull());
    }

    // Typed SQL is offered for saving before its window or the program closes; Cancel keeps it.
    // Text the program put there (a data window) closes without a question.
    void typedSqlIsNotDiscarded() {
        auto form = shownForm(false);
        form->SqlQuery();
        form->FormManager().OpenDataWindow(QStringLiteral("select 1"));
        QCOMPARE(form->FormManager().TabCount(), 2);
        SqlForm* typed = nullptr;
        // The data window's SqlText already holds its query, so the one still empty before typing
        // is the window the user opened.
        for (SqlForm* w : form->findChildren<SqlForm*>())
            if (w->SqlText().isEmpty())
                typed = w;
        QVERIFY(typed);
        // The key clicks reach the editor only when its window is active and the editor has focus.
        QApplication::setActiveWindow(form.get());
        typed->Editor()->setFocus();
        QTest::keyClicks(typed->Editor(), QStringLiteral("select 42"));
        QVERIFY(typed->IsTextChanged());
        const QString question = QStringLiteral("Save the SQL text of \"Query\" before closing it?");

        // Cancel on the save question makes close fail, but the data window closes first without
        // asking, leaving one tab.
        ui_.answers = {UiServices::Answer::Cancel};
        QVERIFY(!form->close());
        QCOMPARE(ui_.Texts(QStringLiteral("confirm")), QStringList{question});
        QCOMPARE(form->FormManager().TabCount(), 1); // the data window went, the typed one stayed
        QCOMPARE(typed->SqlText(), QStringLiteral("select 42"));

        // Yes saves to the chosen file, then the window goes.
        ui_.Clear();
        const QString file = test::Env().MakeDir(QStringLiteral("typed sql")) + QStringLiteral("/typed.sql");
        // Yes, then the file name from names: the text is written to that file before the window
        // goes.
        ui_.answers = {UiServices::Answer::Yes};
        ui_.names = {file};
        QVERIFY(form->CloseAllChildren());
        QCOMPARE(ui_.Texts(QStringLiteral("confirm")), QStringList{question});
        QCOMPARE(ReadWholeFile(file), QByteArray("select 42"));
        QCOMPARE(form->FormManager().TabCount(), 0);
    }

    void logonLogoffFollowTheConnection() {
        LORVANE_REQUIRE_PG();
        // With NotShowLaunch removed and the settings reloaded, the start dialog is offered after
        // the logon, exactly once.
        SettingsStore::Default().DeleteValue(kAppRegistryKey, QStringLiteral("NotShowLaunch"));
        AppSettings::Load();
        int startDialogs = 0;
        auto form = shownForm(true, &startDialogs);
        QVERIFY(form->IsLoggedOn());
        checkStates(*form, true);
        QCOMPARE(form->windowTitle(), QStringLiteral("Lorvane"));
        QCOMPARE(startDialogs, 1);
        QVERIFY(form->StartTaskShown());
        // The toolbar's two-part buttons offer their command and their menu to screen readers.
        for (const auto& [name, menuName] : {std::pair{"btnImport", "pmImport"}, std::pair{"btnOpenSession", "pmSession"}}) {
            // Each pair is a split toolbar button and the object name of the menu it must own.
            auto* button = Child<QToolButton>(form.get(), name);
            QAccessibleInterface* access = QAccessible::queryAccessibleInterface(button);
            QVERIFY2(access && access->actionInterface(), name);
            const QStringList actions = access->actionInterface()->actionNames();
            QVERIFY2(actions.contains(QAccessibleActionInterface::pressAction()) &&
                         actions.contains(QAccessibleActionInterface::showMenuAction()),
                     qPrintable(actions.join(u',')));
            QVERIFY2(!access->text(QAccessible::Name).isEmpty(), name);
            QMenu* menu = button->menu();
            QCOMPARE(menu->objectName(), QLatin1String(menuName));
            // Showing the menu runs its own event loop; this zero-delay hide is queued first, so
            // it ends that loop and doAction returns.
            QTimer::singleShot(0, menu, [menu] { menu->hide(); });
            access->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        }
        const test::PgServer s = test::PgServer::FromEnv();
        // The label shows the logon as user@host:port:database.
        QCOMPARE(Child<QLabel>(form.get(), "lblConnection")->text(),
                 s.user + u'@' + s.host + u':' + s.port + u':' + s.database);

        // Three children: Logoff closes them all and hides the tab bar.
        for (const char* title : {" Query", " a.sql", " select 1"})
            form->FormManager().AddChild([title] { return blank(QLatin1String(title)); }, QLatin1String(title));
        QCOMPARE(form->FormManager().TabCount(), 3);
        QVERIFY(form->Action(QStringLiteral("actCascade"))->isEnabled());
        test::SaveScreenshot(form.get(), QStringLiteral("main_form_logged_on"));

        // A busy run keeps the connection and the windows.
        {
            // A registered run context inside its scope makes the form busy: logoff, closing the
            // children and closing the form are each refused with the busy text, three messages in
            // all.
            RunContext run;
            form->AddRunContext(&run);
            {
                RunScope scope(run);
                form->Action(QStringLiteral("actLogoff"))->trigger();
                QVERIFY(form->IsLoggedOn());
                QCOMPARE(form->FormManager().TabCount(), 3);
                QVERIFY(!form->CloseAllChildren());
                QVERIFY(!form->close());
                QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList(3, MainForm::BusyText()));
            }
            // Leaving RunScope ended the run, so the form is no longer busy.
            QVERIFY(!form->IsBusy()); // the run ended
            form->RemoveRunContext(&run);
        }

        form->Action(QStringLiteral("actLogoff"))->trigger();
        QVERIFY(!form->IsLoggedOn());
        checkStates(*form, false);
        QCOMPARE(form->windowTitle(), QStringLiteral("Lorvane -- Not Logged On"));
        QCOMPARE(form->FormManager().TabCount(), 0);
        QVERIFY(!Child<QTabBar>(form.get(), "pgcChild")->isVisible());
        QVERIFY(!form->Action(QStringLiteral("actCascade"))->isEnabled());
        test::SaveScreenshot(form.get(), QStringLiteral("main_form_logged_off_after_logoff"));

        // A second logon in the same run does not offer the start dialog again.
        answerLogon(true);
        // answerLogon was registered just before, so this logon connects; the start count stays at
        // 1 because the dialog is offered only once per run.
        form->Action(QStringLiteral("actLogon"))->trigger();
        QVERIFY(form->IsLoggedOn());
        QCOMPARE(startDialogs, 1);
        checkStates(*form, true);

        // Database information names the target and its version; Copy takes the same text.
        QString info;
        // The server version is read before the dialog opens, so the expected text can be built
        // from it.
        const QString version = app_->DestDBObjectFactory->GetConnection()->ServerVersion();
        test::WhenModal(QStringLiteral("DBInfoDlg"), [&info](QDialog* d) {
            auto* dlg = static_cast<DBInfoDlg*>(d);
            info = dlg->Text();
            test::SaveScreenshot(d, QStringLiteral("db_info_dlg"));
            // Copy is triggered before Close, while the dialog still holds the text that the
            // clipboard is compared with afterwards.
            dlg->findChild<QAction*>(QStringLiteral("actCopy"))->trigger();
            dlg->findChild<QAction*>(QStringLiteral("actClose"))->trigger();
        });
        form->Action(QStringLiteral("actDBInfo"))->trigger();
        // Lines end in \r\n, and the text ends with an empty line.
        QCOMPARE(info, QStringLiteral("[Target DB]\r\nDB Type: Postgres\r\nVersion: ") + version + QStringLiteral("\r\n\r\n"));
        QCOMPARE(QGuiApplication::clipboard()->text(), info);
        form->Action(QStringLiteral("actLogoff"))->trigger();
    }

    void startDialogCanBeTurnedOff() {
        LORVANE_REQUIRE_PG();
        // Turned off before the logon and back on afterwards, so later tests still see the start
        // dialog.
        AppSettings::ShowLaunch = false;
        int startDialogs = 0;
        auto form = shownForm(true, &startDialogs);
        QVERIFY(form->IsLoggedOn());
        QCOMPARE(startDialogs, 0);
        AppSettings::ShowLaunch = true;
        form->Action(QStringLiteral("actLogoff"))->trigger();
    }

    void tabsActivateAndRename() {
        auto form = newForm();
        form->resize(800, 500);
        MDIPager& pager = form->FormManager().Pager();
        auto open = [&] {
            for (const char* t : {"A", "B", "C"})
                form->FormManager().AddChild([t] { return blank(QLatin1String(t)); }, QLatin1String(t));
        };
        auto activeTitle = [&] {
            QMdiSubWindow* sub = pager.Area()->activeSubWindow();
            return sub ? sub->widget()->objectName() : QString();
        };
        open();
        QCOMPARE(pager.TabCount(), 3);
        // Of A, B and C, closing A brings the last tab, C, forward; QTRY_COMPARE waits for the
        // count, because the tab may go only after events are processed.
        pager.CloseTab(0); // the first: the last tab comes forward
        QTRY_COMPARE(pager.TabCount(), 2);
        QCOMPARE(pager.TabBar()->tabText(pager.TabBar()->currentIndex()), QStringLiteral("C"));
        QCOMPARE(activeTitle(), QStringLiteral("C"));
        form->CloseAllChildren();
        QCOMPARE(pager.TabCount(), 0);

        open();
        // Closing the middle tab, B, brings the tab before it, A, forward.
        pager.CloseTab(1); // B: the tab before it comes forward
        QCOMPARE(pager.TabBar()->tabText(pager.TabBar()->currentIndex()), QStringLiteral("A"));
        QCOMPARE(activeTitle(), QStringLiteral("A"));

        // A name of spaces only leaves the tab as A; " x " is kept exactly as typed, spaces
        // included.
        const QList<std::pair<QString, QString>> renames = {{QStringLiteral("   "), QStringLiteral("A")},
                                                            {QStringLiteral(" x "), QStringLiteral(" x ")}};
        for (const auto& [typed, expected] : renames) {
            QString current;
            // typed = typed copies the structured binding into the lambda, since a structured
            // binding cannot be captured directly before C++20.
            test::WhenModal(QStringLiteral("TabRenameDlg"), [&, typed = typed](QDialog* d) {
                current = Child<QLabel>(d, "lblCurrentName")->text();
                Child<QLineEdit>(d, "edNewName")->setText(typed);
                test::SaveScreenshot(d, QStringLiteral("tab_rename_dlg"));
                d->accept();
            });
            pager.RenameTab(0);
            QCOMPARE(pager.TabBar()->tabText(0), expected);
            QCOMPARE(pager.ChildOfTab(0)->windowTitle(), expected);
            QVERIFY(!current.isEmpty());
        }

        // A child that cannot be made: the error box, and the program goes on.
        form->FormManager().AddChild([]() -> QWidget* { throw Error(QStringLiteral("no memory")); },
                                     QStringLiteral("D"));
        // The Error thrown while making the child becomes one error box starting with "Form create
        // error", and the two existing tabs stay.
        const QStringList errors = ui_.Texts(QStringLiteral("error"));
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors[0].startsWith(QStringLiteral("Form create error")));
        QCOMPARE(pager.TabCount(), 2);
    }

    void commandsThatNeedNoWindowOfTheirOwn() {
        auto form = newForm();
        struct Case {
            const char* action;
            QString kind;
            std::function<bool(const QString&)> check;
        };
        // Each command must produce exactly one record of its kind that passes its check.
        const QList<Case> cases = {
            {"actViewTableData", QStringLiteral("message"),
             [](const QString& t) { return t == QStringLiteral("Please select a table or view."); }},
            {"actContent", QStringLiteral("url"), [](const QString& t) { return t.endsWith(QStringLiteral("/help/index.html")) && QFile::exists(t); }},
            {"actOpenExceptionFile", QStringLiteral("url"),
             [](const QString& t) { return t.endsWith(QStringLiteral("/ui_main_form/exception.log")); }},
        };
        for (const Case& c : cases) {
            // Cleared for each case, so each check sees only its own command's record.
            ui_.Clear();
            form->Action(QLatin1String(c.action))->trigger();
            const QStringList texts = ui_.Texts(c.kind);
            QVERIFY2(texts.size() == 1 && c.check(texts[0]), c.action);
        }
    }

    void logWindowShowsTheDebugLog() {
        Log::Global().Debug(QStringLiteral("a line for the log window"));
        auto form = newForm();
        QString caption, text;
        test::WhenModal(QStringLiteral("LogForm"), [&](QDialog* d) {
            caption = d->windowTitle();
            text = Child<QPlainTextEdit>(d, "memText")->toPlainText();
            test::SaveScreenshot(d, QStringLiteral("log_window"));
            d->reject();
        });
        form->Action(QStringLiteral("actShowLog"))->trigger();
        QCOMPARE(caption, QStringLiteral("Log"));
        // The window shows the debug log with \r\n turned into \n.
        QCOMPARE(text, QString(DebugHelper::GetLogText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QVERIFY(text.contains(QStringLiteral("[debug]\ta line for the log window")));
    }

    void failedSettingsSaveReachesTheErrorBox() {
        // config.ini cannot be written when a folder stands in its place.
        const QString ini = ConfigIniPath();
        QFile::remove(ini);
        // A folder at the config.ini path makes the save fail; the direct Save call gives the
        // exact message the settings command must show.
        QVERIFY(QDir().mkpath(ini));
        QString expected;
        try {
            DBImportSettings::Save();
        } catch (const Error& e) {
            expected = e.message();
        }
        QVERIFY(!expected.isEmpty());
        DebugHelper::ClearLog();
        auto form = newForm();
        // The options dialog is accepted; if it is still open after the failed save, it is
        // rejected so that trigger returns.
        test::WhenModal(QStringLiteral("LoadOptionDlg"), [](QDialog* d) {
            d->accept();
            if (d->isVisible())
                d->reject();
        });
        form->Action(QStringLiteral("actSettings"))->trigger();
        // The folder is removed before the checks, so a failing check does not leave it behind for
        // later tests.
        QDir(ini).removeRecursively();
        QCOMPARE(ui_.Texts(QStringLiteral("error")), QStringList{expected});
        QVERIFY(DebugHelper::GetLogText().contains(QStringLiteral("[error]\t") + expected));
    }
};

LORVANE_GUI_TEST_MAIN(MainFormTest)
#include "tst_main_form.moc"
