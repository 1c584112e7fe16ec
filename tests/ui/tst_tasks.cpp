#include "db/postgres_db_logon_option.h"
#include "platform/crontab.h"
#include "platform/file_util.h"
#include "platform/ini_file.h"
#include "session/batch_file_creator.h"
#include "support/crontab_standin.h"
#include "support/test_util.h"
#include "ui/qt_ui_services.h"
#include "ui/tasks/batch_file_dlg.h"
#include "ui/tasks/new_task_wizard.h"
#include "ui/tasks/task_list_form.h"
#include "ui/tasks/task_props_dlg.h"
#include "ui/tasks/trigger_panel.h"
#include "ui/widgets/file_name_edit.h"
#include "ui/widgets/text_viewer_dialog.h"
#include "ui/workbench/main_form.h"
#include "tab_walk.h"
#include "ui_support.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeWidget>

using namespace lorvane;
using test::Child;

// Lets TaskTrigger be a QTest data column and be read back with QFETCH in the data-driven tests.
Q_DECLARE_METATYPE(lorvane::TaskTrigger)

namespace {

// Fills every logon field the batch dialog checks; the port is left as it is, yet the option
// string shown later carries 5432.
void fillLogon(PostgresDBLogonOption& logon) {
    logon.Username = QStringLiteral("u");
    logon.Password = QStringLiteral("secret12");
    logon.Server = QStringLiteral("127.0.0.1");
    logon.Database = QStringLiteral("db");
    logon.UseUnicode = QStringLiteral("True");
}

// Text of the named label; the dialogs show read-only values in labels.
QString text(QWidget* parent, const char* name) { return Child<QLabel>(parent, name)->text(); }

// All cells of one top-level row, in column order; index must name an existing row.
QStringList row(QTreeWidget* list, int index) {
    QStringList cells;
    for (int c = 0; c < list->columnCount(); ++c)
        cells << list->topLevelItem(index)->text(c);
    return cells;
}

// Runs the wizard's pages for a daily task with the given name and repetition.
void makeDailyTask(NewTaskWizard* w, const QString& name, int repeatMinutes) {
    // The first Next leaves the program page for the name page; trigger index 1 is the daily
    // schedule, and its details page comes next.
    w->Next();
    w->edtTaskName->setText(name);
    w->cbTriggerType->setCurrentIndex(1);
    w->Next();
    w->triggers->dtpDailyTime->setTime(QTime(6, 15));
    // Repetition is on only for a positive count; otherwise the spin box is still given 5, a value
    // it accepts.
    w->triggers->ckbRepeat->setChecked(repeatMinutes > 0);
    w->triggers->seRepeat->setValue(repeatMinutes > 0 ? repeatMinutes : 5);
    // Details to account, then account to finish; the task is stored only by a further Next on the
    // finish page, which callers make themselves.
    w->Next();
    w->Next();
}

// What a keyboard user meets on a shown window, or an empty text when nothing is wrong: Tab must
// go through the controls in reading order (each next control on the same row further right, or
// below), and each mnemonic of a label must lead to a control that Tab also reaches.
QString keyboardFault(QWidget* window) {
    // Showing the window and processing events lays it out, so the positions and isVisibleTo
    // checks below reflect what is on screen.
    window->show();
    QApplication::processEvents();
    // Walks the focus chain from the window round to itself and keeps only the controls Tab can
    // land on: visible, enabled, taking tab focus and with no focus proxy.
    QList<QWidget*> chain;
    QWidget* w = window;
    do {
        // Qt's own inner widgets (a spin box's line, a tab widget's bar) go with their owners.
        if (w != window && w->isVisibleTo(window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy() && !w->objectName().startsWith(QLatin1String("qt_")))
            chain << w;
        w = w->nextInFocusChain();
    } while (w != window);
    // Parts with no name, or with the generic names edit and browse, are reported with their
    // parent's name in front, e.g. edtLogFile.edit.
    auto name = [](QWidget* x) {
        return x->objectName().isEmpty() || x->objectName() == QLatin1String("edit") ||
                       x->objectName() == QLatin1String("browse")
                   ? x->parentWidget()->objectName() + u'.' + x->objectName()
                   : x->objectName();
    };
    // Each step must go down or right along the same row. Example: a at y 10 with height 20 spans
    // 10 to 29; b with centre y 22 and a larger left edge is on the row; centre y 40 is below;
    // centre y 22 with a smaller left edge is a fault.
    for (int i = 1; i < chain.size(); ++i) {
        const QRect a(chain[i - 1]->mapTo(window, QPoint()), chain[i - 1]->size());
        const QRect b(chain[i]->mapTo(window, QPoint()), chain[i]->size());
        const bool below = b.center().y() > a.bottom();
        const bool rightOnRow = b.center().y() >= a.top() && b.center().y() <= a.bottom() && b.left() > a.left();
        if (!below && !rightOnRow)
            return QStringLiteral("Tab goes from %1 to %2").arg(name(chain[i - 1]), name(chain[i]));
    }
    // A label with a mnemonic must have a buddy; a disabled buddy passes, but an enabled one must
    // be in the chain, so the mnemonic and Tab reach the same control.
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(window) || !label->text().contains(u'&'))
            continue;
        QWidget* buddy = label->buddy();
        if (!buddy)
            return QStringLiteral("\"%1\" leads nowhere").arg(label->text());
        if (buddy->isEnabled() && !chain.contains(buddy))
            return QStringLiteral("\"%1\" leads to %2, which Tab does not reach").arg(label->text(), name(buddy));
    }
    // Empty means no fault; only the first fault found is reported.
    return {};
}

} // namespace

class TasksTest : public QObject {
    Q_OBJECT

    test::ScriptedUi ui_;
    // File() is the crontab text that tests compare, and the static FailWrites makes saving fail
    // with the crontab error.
    test::CrontabStandIn crontab_;
    QString dir_;

    // A fresh scheduler reads the table again; a missing name gives a default task whose Name is
    // empty.
    ScheduledTask stored(const QString& name) {
        CronScheduler s;
        s.Refresh();
        const ScheduledTask* t = s.Find(name);
        return t ? *t : ScheduledTask();
    }

private slots:
    void initTestCase() {
        UiServices::Install(&ui_);
        crontab_.Install();
        dir_ = test::Env().MakeDir(QStringLiteral("tasks"));
    }
    void cleanupTestCase() { UiServices::Install(nullptr); }
    void init() {
        ui_.Clear();
        // Writes are allowed again, so a test that refused them does not pass that on to the next.
        test::CrontabStandIn::FailWrites(false);
    }

    // The main window's command opens the dialog with empty boxes and no logon of its own.
    void fromTheMainWindow() {
        // WhenModal runs the lambda when a modal dialog with that object name opens; the value
        // read after the call tells whether it ever opened.
        auto found = test::WhenModal(QStringLiteral("LogonBatchFileCreateDlg"), [&](QDialog* d) {
            auto* dlg = static_cast<BatchFileDlg*>(d);
            QCOMPARE(dlg->windowTitle(), QStringLiteral("Create Batch File"));
            QCOMPARE(Child<FileNameEdit>(dlg, "edtSessionFile")->text(), QString());
            QCOMPARE(text(dlg, "lblSessionFile"), QStringLiteral("Session File"));
            // Each caption is its box's label, for the keyboard and for screen readers.
            for (const auto& [label, box, caption] : {std::tuple{"lblSessionFile", "edtSessionFile", "Session File"},
                                                      std::tuple{"lblLogFile", "edtLogFile", "Log File"},
                                                      std::tuple{"lblBatchFile", "edtBatchFile", "Batch File"}}) {
                auto* edit = Child<FileNameEdit>(dlg, box);
                QCOMPARE(Child<QLabel>(dlg, label)->buddy(), edit);
                QCOMPARE(edit->lineEdit()->accessibleName(), QLatin1String(caption));
            }
            // && shows a single literal ampersand, so the button's text gives no mnemonic from it.
            QCOMPARE(Child<QPushButton>(dlg, "btnScheduleTask")->text(), QStringLiteral("Create && Schedule Task"));
            // OK with empty boxes is refused with the session-name message and the dialog stays
            // open; Cancel then ends it.
            Child<QPushButton>(dlg, "btnOK")->click();
            QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{"Please enter sessoin file name."});
            QVERIFY(dlg->isVisible());
            Child<QPushButton>(dlg, "btnCancel")->click();
        });
        // With no parent and no logon, Execute returns false once the dialog is cancelled.
        QVERIFY(!BatchFileDlg::Execute(nullptr, nullptr));
        QVERIFY(*found);
    }

    // The main window's Tools commands open the two windows.
    void mainWindowCommands() {
        // Each Tools command opens its window modally; the handlers close them so that the calls
        // return.
        MainForm form(nullptr);
        auto batch = test::WhenModal(QStringLiteral("LogonBatchFileCreateDlg"), [](QDialog* d) { d->reject(); });
        form.CreateBatchFile();
        QVERIFY(*batch);
        auto list = test::WhenModal(QStringLiteral("TaskListForm"), [](QDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Task Scheduler"));
            d->accept();
        });
        form.ScheduledTasks();
        QVERIFY(*list);
    }

    void checks_data() {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // Each row leaves one box empty; the last row leaves all three names empty as well and
        // still gets the password message, so the password is checked before any file name.
        QTest::newRow("no session") << "" << "l.log" << "b.sh" << "pw" << "Please enter sessoin file name.";
        QTest::newRow("no log") << "s.xif" << "" << "b.sh" << "pw" << "Please enter log file name.";
        QTest::newRow("no batch") << "s.xif" << "l.log" << "" << "pw" << "Please enter batch file name.";
        QTest::newRow("logon first") << "" << "" << "" << "" << "Please enter Password.";
    }
    // A failing check shows its message, writes nothing and keeps the dialog as it was.
    void checks() {
        QFETCH(QString, session);
        QFETCH(QString, log);
        QFETCH(QString, batch);
        QFETCH(QString, password);
        QFETCH(QString, message);
        const QString d = test::Env().MakeDir(QStringLiteral("checks"));
        // Empty names stay empty so the box is blank; the others go into a fresh folder, which
        // must still hold no files afterwards.
        auto path = [&](const QString& f) { return f.isEmpty() ? f : d + u'/' + f; };
        PostgresDBLogonOption logon;
        fillLogon(logon);
        logon.Password = password;
        BatchFileDlg dlg(nullptr, &logon);
        Child<FileNameEdit>(&dlg, "edtSessionFile")->setText(path(session));
        Child<FileNameEdit>(&dlg, "edtLogFile")->setText(path(log));
        Child<FileNameEdit>(&dlg, "edtBatchFile")->setText(path(batch));
        // OK and Schedule Task run the same checks: each one shows the message again, and neither
        // creates anything.
        dlg.OK();
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{message});
        QVERIFY(!dlg.Created());
        QCOMPARE(QDir(d).entryList(QDir::Files), QStringList());
        QCOMPARE(Child<FileNameEdit>(&dlg, "edtSessionFile")->text(), path(session));
        dlg.ScheduleTask();
        QCOMPARE(ui_.Texts(QStringLiteral("message")), (QStringList{message, message}));
        QVERIFY(!dlg.Created());
    }

    // After saving imp.xif: the three names, the masked logon line, and OK writes the script and
    // the logon and shows the script in the program's own viewer.
    void okWritesTheFiles() {
        const QString session = dir_ + QStringLiteral("/imp.xif");
        test::WriteBytes(session, "[Load]\nConvertType=XmlToTable\n");
        PostgresDBLogonOption logon;
        fillLogon(logon);
        BatchFileDlg dlg(nullptr, &logon);
        // SetSessionFile derives the other two names from the session's base name and folder:
        // imp.xif gives imp.log and imp.sh.
        dlg.SetSessionFile(session);
        QCOMPARE(Child<FileNameEdit>(&dlg, "edtLogFile")->text(), dir_ + QStringLiteral("/imp.log"));
        QCOMPARE(Child<FileNameEdit>(&dlg, "edtBatchFile")->text(), dir_ + QStringLiteral("/imp.sh"));
        QCOMPARE(Child<FileNameEdit>(&dlg, "edtBatchFile")->filter(), QStringLiteral("Shell scripts (*.sh)|*.sh"));
        auto found = test::WhenModal(QStringLiteral("LogonBatchFileCreateDlg"), [&](QDialog* d) {
            // The target logon is shown with its password masked; no source logon was given, so
            // the source labels are empty.
            QCOMPARE(text(d, "lblDestDBType"), QStringLiteral("PostgreSQL (Target DB)"));
            QCOMPARE(text(d, "lblDestDBOptionString"),
                     QStringLiteral(" postgres_username=\"u\" postgres_password=\"******\" postgres_server=\"127.0.0.1\" "
                                    "postgres_database=\"db\" postgres_port=\"5432\" postgres_unicode=\"True\""));
            QCOMPARE(text(d, "lblSourceDBType"), QString());
            QCOMPARE(text(d, "lblSourceDBOptionString"), QString());
            test::SaveScreenshot(d, QStringLiteral("batch_file_dlg"));
            Child<QPushButton>(d, "btnOK")->click();
        });
        // RunDialog shows the dialog modally; the handler clicks OK, which writes the files and
        // makes RunDialog return true.
        QVERIFY(dlg.RunDialog());
        QVERIFY(*found);
        const QString script = dir_ + QStringLiteral("/imp.sh");
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{"File " + script + " Created."});
        QVERIFY(ReadWholeFile(script).startsWith("#!/bin/sh\n"));
        QVERIFY(ReadWholeFile(script).contains("session=\"" + session.toUtf8() + "\" logfile="));
        // The script can be run by its owner only, and the session file, which now holds the
        // logon, is readable by its owner only.
        QCOMPARE(int(test::FileMode(script)), 0700);
        QCOMPARE(int(test::FileMode(session)), 0600);
        const MyIniFile ini(session);
        // The stored password is 16 characters long, while the one given has 8, so the session
        // does not hold it as typed.
        QCOMPARE(ini.ReadString(QStringLiteral("TargetDB"), QStringLiteral("Password")).size(), 16);
        // The script appears in a non-modal viewer, found among the top-level widgets by object
        // name; it is closed at the end so it does not stay open into later tests.
        TextViewerDialog* view = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("BatchFileView") && w->isVisible())
                view = static_cast<TextViewerDialog*>(w);
        QVERIFY(view);
        QCOMPARE(view->Text().toUtf8(), ReadWholeFile(script));
        view->close();
    }

    // A script that cannot be written reaches the user as the system's error; the dialog stays.
    void writeFailureKeepsTheDialog() {
        PostgresDBLogonOption logon;
        fillLogon(logon);
        BatchFileDlg dlg(nullptr, &logon);
        const QString session = dir_ + QStringLiteral("/w.xif");
        test::WriteBytes(session, "[Load]\n");
        dlg.SetSessionFile(session);
        // Only the script's path is bad: it points into a folder that does not exist.
        Child<FileNameEdit>(&dlg, "edtBatchFile")->setText(dir_ + QStringLiteral("/no/such/folder/w.sh"));
        dlg.OK();
        // The failure arrives as one error and no Created message; Created() stays false and the
        // dialog is not closed.
        QCOMPARE(ui_.Texts(QStringLiteral("error")).size(), 1);
        QVERIFY(ui_.Texts(QStringLiteral("message")).isEmpty());
        QVERIFY(!dlg.Created());
    }

    // Create && Schedule Task: the wizard starts with the script and the user, builds a daily task,
    // and the task list shows it.
    void createAndSchedule() {
        // With the crontab file removed, the check made before Finish can see that nothing has
        // been written yet.
        QFile::remove(crontab_.File());
        const QString session = dir_ + QStringLiteral("/sched.xif");
        test::WriteBytes(session, "[Load]\n");
        PostgresDBLogonOption logon;
        fillLogon(logon);
        BatchFileDlg dlg(nullptr, &logon);
        dlg.SetSessionFile(session);
        const QString script = dir_ + QStringLiteral("/sched.sh");
        const QString user = CronScheduler::CurrentUserName();
        // The wizard opens on the program page, with the script as the application and the current
        // user as both account and creator.
        auto wizard = test::WhenModal(QStringLiteral("NewTaskWizard"), [&](QDialog* d) {
            auto* w = static_cast<NewTaskWizard*>(d);
            QCOMPARE(w->windowTitle(), QStringLiteral("Scheduled task wizard"));
            QCOMPARE(w->edtApplicationName->text(), script);
            QCOMPARE(w->edtAccount->text(), user);
            QCOMPARE(w->edtCreator->text(), user);
            QCOMPARE(w->cbTriggerType->currentText(), QStringLiteral("One time only"));
            QVERIFY(!w->btnBack->isEnabled());
            // What cron cannot do is shown disabled, with the reason beside it.
            auto* highest = w->findChild<QCheckBox*>(QStringLiteral("ckbVistaHighestPrivileges"));
            QVERIFY(!highest->isEnabled() && !highest->isChecked());
            QCOMPARE(w->findChild<QLabel*>(QStringLiteral("lblPrivilegesNote"))->text(),
                     QStringLiteral("Tasks run from your own crontab with your own rights, so this setting has no effect here."));
            QVERIFY(!w->edtPassword1->isEnabled());
            QCOMPARE(w->findChild<QLabel*>(QStringLiteral("lblPasswordNote"))->text(),
                     QStringLiteral("Cron starts the task as you without a password, so none is asked for."));
            test::SaveScreenshot(w, QStringLiteral("new_task_wizard_custom_data"));
            // Parameters with quotes and a space, later checked to be stored exactly as typed.
            w->edtParameters->setText(QStringLiteral("a \"b c\""));
            // The pages run program, name, trigger details, account, then finish.
            w->Next();
            QCOMPARE(w->CurrentPage(), int(NewTaskWizard::pgTaskName));
            w->edtTaskName->setText(QStringLiteral("imp"));
            w->cbTriggerType->setCurrentIndex(1);
            w->Next();
            QCOMPARE(w->CurrentPage(), int(NewTaskWizard::pgTriggerDetails));
            w->triggers->dtpDailyTime->setTime(QTime(6, 15));
            w->triggers->ckbRepeat->setChecked(true);
            w->triggers->seRepeat->setValue(30);
            test::SaveScreenshot(w, QStringLiteral("new_task_wizard_trigger_details"));
            w->Next();
            QCOMPARE(w->CurrentPage(), int(NewTaskWizard::pgAccountInfo));
            // Nothing can be typed into the disabled box, and it shows nothing.
            QVERIFY(!w->edtPassword1->isEnabled());
            QVERIFY(w->edtPassword1->text().isEmpty());
            test::SaveScreenshot(w, QStringLiteral("new_task_wizard_account_info"));
            w->Next();
            QCOMPARE(w->CurrentPage(), int(NewTaskWizard::pgFinish));
            QCOMPARE(w->btnNext->text(), QStringLiteral("&Finish"));
            QCOMPARE(w->lblFinishTask->text(), QStringLiteral("imp"));
            QVERIFY(w->lblFinishSchedule->text().startsWith(QStringLiteral("At 06:15 every day, starting ")));
            QVERIFY(w->lblFinishSchedule->text().endsWith(QStringLiteral(" every 30 minutes")));
            QVERIFY(!QFile::exists(crontab_.File())); // nothing stored before Finish
            test::SaveScreenshot(w, QStringLiteral("new_task_wizard_finish"));
            // Next on the finish page stores the task; Schedule Task then opens the task list.
            w->Next();
        });
        // The list shows the one new task; its columns are name, schedule, next run, last run,
        // status and creator, and the next run time is not checked.
        auto list = test::WhenModal(QStringLiteral("TaskListForm"), [&](QDialog* d) {
            auto* form = static_cast<TaskListForm*>(d);
            QTreeWidget* view = form->ListView();
            QCOMPARE(view->topLevelItemCount(), 1);
            const QStringList cells = row(view, 0);
            QCOMPARE(cells[0], QStringLiteral("imp"));
            QVERIFY(cells[1].endsWith(QStringLiteral(" every 30 minutes")));
            QCOMPARE(cells[3], QStringLiteral("Never"));
            QCOMPARE(cells[4], QStringLiteral("Has not run"));
            QCOMPARE(cells[5], user);
            QCOMPARE(text(form, "pnlTarget"), " Scheduled tasks on " + CronScheduler::TargetComputer());
            view->topLevelItem(0)->setSelected(true);
            test::SaveScreenshot(form, QStringLiteral("task_list_form"));
            form->accept();
        });
        // ScheduleTask writes the script, then runs the wizard, then the list; both handlers must
        // have run.
        dlg.ScheduleTask();
        QVERIFY(*wizard);
        QVERIFY(*list);
        QVERIFY(dlg.Created());
        // Read back through a fresh scheduler, not the wizard's copy.
        const ScheduledTask t = stored(QStringLiteral("imp"));
        QCOMPARE(t.ApplicationName, script);
        QCOMPARE(t.Parameters, QStringLiteral("a \"b c\"")); // a script's parameters stay as typed
        QCOMPARE(t.AccountName, user);
        QCOMPARE(t.Triggers.size(), size_t(1));
        QCOMPARE(t.Triggers[0].IntervalMinutes, 30);
        QVERIFY(!ReadWholeFile(crontab_.File()).contains("never kept"));
    }

    // Same name: the question; No stays on the page, Yes replaces at Finish; a refused write keeps
    // the old task and the wizard open.
    void replacingATask() {
        CronScheduler s;
        s.Refresh();
        // Counted before the first task exists, so after the replacement there is exactly one task
        // more.
        const int before = int(s.Tasks().size());
        {
            // The first task, stored by the Next on its finish page; the block ends this wizard
            // before the second one starts.
            NewTaskWizard w(s);
            makeDailyTask(&w, QStringLiteral("twice"), 0);
            w.Next();
            QCOMPARE(w.result(), int(QDialog::Accepted));
        }
        const ScheduledTask first = stored(QStringLiteral("twice"));
        NewTaskWizard w(s);
        w.Next();
        w.edtTaskName->setText(QStringLiteral("twice"));
        // Index 2 is the weekly schedule, as the stored type ttWeekly below shows.
        w.cbTriggerType->setCurrentIndex(2);
        // A name that is already in use brings a question; with the answer recorded here the
        // wizard stays on the name page.
        w.Next();
        QCOMPARE(ui_.Texts(QStringLiteral("confirm")),
                 QStringList{"A task with the name twice already exists.  Do you want to replace it?"});
        QCOMPARE(w.CurrentPage(), int(NewTaskWizard::pgTaskName));
        // A queued Yes goes on to the details; the old task is replaced only at Finish.
        ui_.answers = {UiServices::Answer::Yes};
        w.Next();
        QCOMPARE(w.CurrentPage(), int(NewTaskWizard::pgTriggerDetails));
        // Box 1 is stored as WeekDays bit 1, the value 2.
        w.triggers->ckbWeekDays[1]->setChecked(true);
        w.Next();
        w.Next();
        QCOMPARE(w.CurrentPage(), int(NewTaskWizard::pgFinish));
        const QByteArray table = ReadWholeFile(crontab_.File());
        // With writes refused, Finish shows the crontab error and stays on the finish page, and
        // both the table and the stored task stay as they were.
        test::CrontabStandIn::FailWrites(true);
        w.Next();
        QCOMPARE(ui_.Texts(QStringLiteral("error")),
                 QStringList{"The scheduled tasks could not be saved: crontab: errors in crontab file, can't install."});
        QCOMPARE(w.CurrentPage(), int(NewTaskWizard::pgFinish));
        QCOMPARE(ReadWholeFile(crontab_.File()), table);
        QVERIFY(stored(QStringLiteral("twice")) == first);
        test::CrontabStandIn::FailWrites(false);
        // With writes allowed again, the same Finish now stores the weekly task in place of the
        // daily one.
        w.Next();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        const ScheduledTask second = stored(QStringLiteral("twice"));
        QCOMPARE(second.Triggers[0].Type, int(ttWeekly));
        QCOMPARE(second.Triggers[0].WeekDays, 2);
        CronScheduler again;
        again.Refresh();
        QCOMPARE(int(again.Tasks().size()), before + 1);
    }

    // Cancel after every page leaves nothing on the crontab; Back to the name starts over.
    void cancelLeavesNothing() {
        CronScheduler s;
        s.Refresh();
        // The table may not exist yet; a missing file counts as empty on both sides of the
        // comparison.
        const QByteArray before = QFile::exists(crontab_.File()) ? ReadWholeFile(crontab_.File()) : QByteArray();
        NewTaskWizard w(s);
        makeDailyTask(&w, QStringLiteral("cancelled"), 0);
        QCOMPARE(w.CurrentPage(), int(NewTaskWizard::pgFinish));
        // Back from finish passes the account and details pages to the name page, and no task is
        // built there.
        w.Back();
        w.Back();
        w.Back();
        QCOMPARE(w.CurrentPage(), int(NewTaskWizard::pgTaskName));
        QVERIFY(!w.Task());
        // Cancel stores nothing, so the table's bytes are unchanged.
        w.btnCancel->click();
        QCOMPARE(QFile::exists(crontab_.File()) ? ReadWholeFile(crontab_.File()) : QByteArray(), before);
    }

    // Another user's account is refused, on the wizard and in the account dialog.
    void otherAccountRefused() {
        CronScheduler s;
        NewTaskWizard w(s);
        w.Next();
        w.edtTaskName->setText(QStringLiteral("acct"));
        w.cbTriggerType->setCurrentIndex(4); // start-up: no details page
        w.Next();
        QCOMPARE(w.CurrentPage(), int(NewTaskWizard::pgAccountInfo));
        // An account other than the current user is refused with a message that names both, and
        // the wizard stays on the account page.
        w.edtAccount->setText(QStringLiteral("someone-else"));
        w.Next();
        const QString user = CronScheduler::CurrentUserName();
        const QString refusal = "A task runs from your own crontab, as " + user +
                                ". It cannot run as someone-else: enter " + user + " as the user name.";
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{refusal});
        QCOMPARE(w.CurrentPage(), int(NewTaskWizard::pgAccountInfo));
        // An empty account also keeps the wizard on this page, but with no message: the record
        // still holds a single refusal until the account dialog adds its own.
        w.edtAccount->setText(QString());
        w.Next();
        QCOMPARE(w.CurrentPage(), int(NewTaskWizard::pgAccountInfo));
        w.Back();
        QCOMPARE(w.CurrentPage(), int(NewTaskWizard::pgTaskName));

        // The account dialog makes the same check; its system-account box is enabled only for
        // administrators and is unchecked before OK.
        TaskAccountDlg account(QStringLiteral("someone-else"), QStringLiteral("pw"));
        QCOMPARE(account.windowTitle(), QStringLiteral("Task Account Details"));
        QCOMPARE(account.ckbSystemAccount->text(), QStringLiteral("Use SYSTEM &account (admin rights required!)"));
        QCOMPARE(account.ckbSystemAccount->isEnabled(), CronScheduler::IsAdministrator());
        account.ckbSystemAccount->setChecked(false);
        // Refused: the same message is shown again and the dialog's result is Rejected.
        account.OK();
        QCOMPARE(ui_.Texts(QStringLiteral("message")), (QStringList{refusal, refusal}));
        QCOMPARE(account.result(), int(QDialog::Rejected));
        // With the current user and the password shown as plain text, OK keeps the name and leaves
        // the password box empty.
        account.edUserName->setText(user);
        account.ckbShowPassword->setChecked(true);
        QCOMPARE(account.edPassword->echoMode(), QLineEdit::Normal);
        test::SaveScreenshot(&account, QStringLiteral("task_account_dlg"));
        account.OK();
        QCOMPARE(account.UserName, user);
        QVERIFY(account.edPassword->text().isEmpty());
    }

    // The program's own executable gets the task name after its parameters.
    void ownExecutableGetsTheName() {
        CronScheduler s;
        NewTaskWizard w(s);
        // By default the application is this program's own executable.
        QCOMPARE(w.edtApplicationName->text(), NewTaskWizard::OwnExecutable());
        w.edtParameters->setText(QStringLiteral("session=\"a.xif\""));
        w.Next();
        w.edtTaskName->setText(QStringLiteral("nightly"));
        w.Next();
        // For its own executable the task name is appended after the typed parameters, separated
        // by one space; the default trigger type is one time only.
        QCOMPARE(w.Task()->Parameters, QStringLiteral("session=\"a.xif\" nightly"));
        QCOMPARE(w.Task()->Triggers[0].Type, int(ttOnce));
        w.reject();
    }

    void monthlyByWeekDayType() {
        CronScheduler s;
        NewTaskWizard w(s);
        w.Next();
        w.edtTaskName->setText(QStringLiteral("monthly"));
        // Index 3 is the monthly schedule; rbMonthThe picks a week of the month and a week day
        // instead of dates.
        w.cbTriggerType->setCurrentIndex(3);
        w.Next();
        w.triggers->rbMonthThe->setChecked(true);
        // Week index 4 is stored as WhichWeek 5, and day index 0 as WeekDays bit 0.
        w.triggers->cbWhichWeek->setCurrentIndex(4);
        w.triggers->cbWeekDay->setCurrentIndex(0);
        // Unchecking months 1 to 10 leaves boxes 0 and 11, stored as bits 0 and 11: 1 | 2048.
        for (int i = 1; i < 11; ++i)
            w.triggers->ckbMonths[i]->setChecked(false);
        w.Next();
        const TaskTrigger& t = w.Task()->Triggers[0];
        QCOMPARE(t.Type, int(ttMonthlyDow));
        QCOMPARE(t.WhichWeek, 5);
        QCOMPARE(t.WeekDays, 1);
        QCOMPARE(t.Months, 1 | 2048);
        w.reject();
    }

    void scheduleSuffixes_data() {
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("suffix");
        // A whole number of hours is shown in hours, with 1 in the singular; 90 minutes is not
        // whole hours and stays in minutes; 0 adds no suffix.
        QTest::newRow("24 hours") << 1440 << " every 24 hours";
        QTest::newRow("90 minutes") << 90 << " every 90 minutes";
        QTest::newRow("1 hour") << 60 << " every 1 hour";
        QTest::newRow("1 minute") << 1 << " every 1 minute";
        QTest::newRow("none") << 0 << "";
    }
    void scheduleSuffixes() {
        QFETCH(int, interval);
        QFETCH(QString, suffix);
        ScheduledTask t;
        TaskTrigger d;
        d.Type = ttDaily;
        d.StartTime = QTime(8, 0);
        d.IntervalMinutes = interval;
        d.DurationMinutes = 1440;
        t.Triggers = {d};
        // The list's schedule text is the trigger's own text followed by the repetition suffix.
        QCOMPARE(TaskListForm::ScheduleText(t), t.TriggerText() + suffix);
    }

    void statusAndTimeTexts() {
        // Codes the list knows get their own text; any other code, a negative one included, reads
        // Unknown, and an invalid time reads Never.
        QCOMPARE(TaskListForm::StatusText(3), QStringLiteral("Has not run"));
        QCOMPARE(TaskListForm::StatusText(9), QStringLiteral("Disabled"));
        QCOMPARE(TaskListForm::StatusText(13), QStringLiteral("Unknown"));
        QCOMPARE(TaskListForm::StatusText(-1), QStringLiteral("Unknown"));
        QCOMPARE(TaskListForm::TimeText(QDateTime()), QStringLiteral("Never"));
    }

    // The list's actions follow the selection; Delete asks, and removes rows and lines on Yes.
    void listActionsAndDelete() {
        CronScheduler s;
        s.Refresh();
        // Two tasks, so that several rows can be selected together.
        for (const char* name : {"del a", "del b"}) {
            NewTaskWizard w(s);
            makeDailyTask(&w, QString::fromLatin1(name), 0);
            w.Next();
        }
        TaskListForm form;
        QTreeWidget* view = form.ListView();
        QCOMPARE(form.windowTitle(), QStringLiteral("Task Scheduler"));
        const QStringList headers = {"Name", "Schedule", "Next Run Time", "Last Run Time", "Status", "Creator"};
        for (int c = 0; c < 6; ++c)
            QCOMPARE(view->headerItem()->text(c), headers[c]);
        QCOMPARE(form.Action(QStringLiteral("acDelete"))->toolTip(), QStringLiteral("Delete"));
        QCOMPARE(form.Action(QStringLiteral("acDelete"))->statusTip(), QStringLiteral("Deletes the seleceted task(s)"));
        QCOMPARE(form.Action(QStringLiteral("acClose"))->statusTip(), QStringLiteral("Closes the application"));
        // With nothing selected, Run and Properties are disabled; with two rows selected Run is
        // enabled, but Properties stays disabled.
        QVERIFY(!form.Action(QStringLiteral("acRun"))->isEnabled());
        QVERIFY(!form.Action(QStringLiteral("acProperties"))->isEnabled());
        QList<QTreeWidgetItem*> rows;
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            if (view->topLevelItem(i)->text(0).startsWith(QStringLiteral("del ")))
                rows << view->topLevelItem(i);
        QCOMPARE(rows.size(), 2);
        for (QTreeWidgetItem* r : rows)
            r->setSelected(true);
        QVERIFY(form.Action(QStringLiteral("acRun"))->isEnabled());
        QVERIFY(!form.Action(QStringLiteral("acProperties"))->isEnabled());
        const int count = view->topLevelItemCount();
        // No answer is queued: the question is recorded and the tasks stay.
        form.DeleteSelected(); // No
        QCOMPARE(ui_.Texts(QStringLiteral("confirm")), QStringList{"Are you sure you want to delete the selected task(s)?"});
        QCOMPARE(view->topLevelItemCount(), count);
        {
            // The real question is a warning whose default is No: Return keeps the tasks.
            QtUiServices real;
            // The real message box serves one call only; the scripted UI is put back right after
            // DeleteSelected and before any check, so a failing check cannot leave the real one
            // installed for later tests.
            UiServices::Install(&real);
            QStringList buttons;
            bool noIsDefault = false;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            auto seen = test::WhenModal(QStringLiteral("WarningConfirm"), [&](QDialog* d) {
                auto* box = qobject_cast<QMessageBox*>(d);
                for (QAbstractButton* b : box->buttons())
                    buttons << b->text().remove(u'&');
                noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
                icon = box->icon();
                test::SaveScreenshot(box, QStringLiteral("task_delete_question"));
                // Return presses the default button; the tasks and their crontab lines survive,
                // which confirms that No is the default.
                QTest::keyClick(box, Qt::Key_Return);
            });
            form.DeleteSelected();
            UiServices::Install(&ui_);
            QVERIFY(*seen);
            buttons.sort();
            QCOMPARE(buttons, (QStringList{"No", "Yes"}));
            QVERIFY(noIsDefault);
            QCOMPARE(icon, QMessageBox::Warning);
            QCOMPARE(view->topLevelItemCount(), count);
            QVERIFY(ReadWholeFile(crontab_.File()).contains("del a"));
        }
        // A queued Yes deletes both selected rows and their crontab lines; stored() gives an empty
        // task for a name that is gone.
        ui_.answers = {UiServices::Answer::Yes};
        form.DeleteSelected();
        QCOMPARE(view->topLevelItemCount(), count - 2);
        QVERIFY(!ReadWholeFile(crontab_.File()).contains("del a"));
        QVERIFY(stored(QStringLiteral("del b")).Name.isEmpty());
    }

    // Properties: the caption, the fields, and OK stores the changed schedule.
    void properties() {
        CronScheduler s;
        s.Refresh();
        {
            NewTaskWizard w(s);
            makeDailyTask(&w, QStringLiteral("props"), 0);
            w.Next();
        }
        // The dialog is built from the stored task, and its caption is the task's name followed by
        // Properties.
        TaskPropsDlg dlg(s, *s.Find(QStringLiteral("props")));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("props Properties"));
        const QStringList tabs = {"Task", "Schedule", "Settings", "Custom"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(dlg.tabs->tabText(i), tabs[i]);
        QCOMPARE(dlg.lblLastRun->text(), QStringLiteral("Never"));
        // The daily time set by makeDailyTask.
        QCOMPARE(dlg.triggers->dtpDailyTime->time(), QTime(6, 15));
        dlg.tabs->setCurrentIndex(1);
        test::SaveScreenshot(&dlg, QStringLiteral("task_props_dlg"));
        dlg.triggers->dtpDailyTime->setTime(QTime(7, 40));
        dlg.edtWorkDir->setText(dir_);
        // OK stores the new time and working directory; the cron line gives the minute before the
        // hour, 40 7.
        dlg.OK();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        const ScheduledTask t = stored(QStringLiteral("props"));
        QCOMPARE(t.Triggers[0].StartTime, QTime(7, 40));
        QCOMPARE(t.WorkingDirectory, dir_);
        QVERIFY(ReadWholeFile(crontab_.File()).contains("\n40 7 * * * "));
    }

    // Schedules as a task file or an earlier version may hold them, beyond what the wizard offers.
    void unchangedAfterOK_data() {
        QTest::addColumn<TaskTrigger>("trigger");
        // Every row uses the same begin date except the once and start-up rows.
        auto make = [](int type, QTime time, QDate begin = QDate(2026, 3, 2)) {
            TaskTrigger t;
            t.Type = type;
            t.StartTime = time;
            t.BeginDate = begin;
            return t;
        };
        TaskTrigger t = make(ttOnce, QTime(9, 30), QDate(2031, 5, 6));
        QTest::newRow("once") << t;
        t = make(ttDaily, QTime(6, 15));
        t.IntervalMinutes = t.DurationMinutes = 1440;
        QTest::newRow("daily") << t;
        // t carries over from row to row: these rows keep the daily type, time and date and change
        // only the repetition.
        for (const int minutes : {30, 60, 90, 100, 1500, 3600, 7200}) {
            t.IntervalMinutes = minutes;
            t.DurationMinutes = 1440;
            QTest::addRow("daily every %d minutes", minutes) << t;
        }
        t.IntervalMinutes = 45;
        t.DurationMinutes = 600;
        QTest::newRow("daily every 45 minutes for 10 hours") << t;
        // The every-N-days rows go back to a once-a-day repetition and add DaysInterval.
        t.IntervalMinutes = t.DurationMinutes = 1440;
        for (const int days : {3, 7, 12}) {
            t.DaysInterval = days;
            QTest::addRow("every %d days", days) << t;
        }
        t = make(ttWeekly, QTime(23, 5));
        // Week days as bits 1, 3 and 6.
        t.WeekDays = 2 | 8 | 64;
        QTest::newRow("weekly") << t;
        t.WeeksInterval = 3;
        QTest::newRow("every 3 weeks") << t;
        t.WeeksInterval = 60;
        QTest::newRow("every 60 weeks") << t;
        t = make(ttMonthlyDate, QTime(0, 0));
        // Day n of the month is bit n-1, so these are days 1, 15 and 31; the months are bits 0, 5
        // and 11.
        t.MonthDays = 1 | (1 << 14) | (1 << 30);
        t.Months = 1 | 32 | 2048;
        QTest::newRow("monthly on three days") << t;
        t = make(ttMonthlyDow, QTime(12, 45));
        t.WhichWeek = 5;
        t.WeekDays = 32;
        t.Months = 0xFFF;
        QTest::newRow("last Friday") << t;
        // Keeps WhichWeek 5 and all twelve month bits from the row before, and adds a second week
        // day and an end date.
        t.WeekDays = 2 | 32;
        t.EndDate = QDate(2030, 1, 1);
        QTest::newRow("two week days, with an end") << t;
        // Start-up has no begin date.
        t = make(ttAtStartup, QTime(0, 0), QDate());
        QTest::newRow("at start-up") << t;
    }
    // Opening a task's properties and choosing OK without a change keeps the task, its cron lines
    // and its line in the list exactly as they were.
    void unchangedAfterOK() {
        QFETCH(TaskTrigger, trigger);
        ScheduledTask task;
        task.Name = QStringLiteral("kept");
        task.ApplicationName = QStringLiteral("/bin/true");
        task.Creator = QStringLiteral("me");
        task.Triggers = {trigger};
        CronScheduler s;
        s.Refresh();
        // Save and Refresh read the task back from the table, so before is what the crontab holds,
        // and it must already equal the given trigger.
        s.Save(task);
        s.Refresh();
        const ScheduledTask before = *s.Find(task.Name);
        QCOMPARE(before.Triggers[0], trigger);
        // The table's bytes and the list's text are kept for comparison after OK.
        const QByteArray table = ReadWholeFile(crontab_.File());
        const QString listed = TaskListForm::ScheduleText(before);
        {
            // The dialog is shown with events processed before OK, and the block ends it before
            // the task is read back.
            TaskPropsDlg dlg(s, before);
            dlg.tabs->setCurrentIndex(1);
            dlg.show();
            QApplication::processEvents();
            dlg.OK();
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        }
        const ScheduledTask after = stored(task.Name);
        QCOMPARE(after.Triggers.size(), size_t(1));
        QCOMPARE(after.Triggers[0], trigger);
        QVERIFY(after == before);
        QCOMPARE(TaskListForm::ScheduleText(after), listed);
        QCOMPARE(ReadWholeFile(crontab_.File()), table);
    }

    // The panel shows a stored repetition as it is, also beyond the wizard's 1 to 60, and a change
    // elsewhere on the panel keeps it.
    void storedRepeatShownAndKept_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("unit");
        // Minutes that make whole hours are shown in hours (unit 1): 1500 is 25 and 3600 is 60; 90
        // and 100 do not, so they are shown in minutes (unit 0).
        QTest::newRow("25 hours") << 1500 << 25 << 1;
        QTest::newRow("60 hours") << 3600 << 60 << 1;
        QTest::newRow("90 minutes") << 90 << 90 << 0;
        QTest::newRow("100 minutes") << 100 << 100 << 0;
        QTest::newRow("5 minutes") << 5 << 5 << 0;
    }
    void storedRepeatShownAndKept() {
        QFETCH(int, minutes);
        QFETCH(int, shown);
        QFETCH(int, unit);
        ScheduledTask task;
        task.Name = QStringLiteral("repeat");
        task.ApplicationName = QStringLiteral("/bin/true");
        TaskTrigger t;
        t.Type = ttDaily;
        t.StartTime = QTime(6, 0);
        t.BeginDate = QDate(2026, 3, 2);
        t.IntervalMinutes = minutes;
        t.DurationMinutes = 1440;
        task.Triggers = {t};
        CronScheduler s;
        s.Refresh();
        s.Save(task);
        s.Refresh();
        TaskPropsDlg dlg(s, *s.Find(task.Name));
        QVERIFY(dlg.triggers->ckbRepeat->isChecked());
        QCOMPARE(dlg.triggers->seRepeat->value(), shown);
        QCOMPARE(dlg.triggers->cbRepeatUnit->currentIndex(), unit);
        dlg.tabs->setCurrentIndex(1);
        test::SaveScreenshot(&dlg, QStringLiteral("task_props_repeat_%1").arg(minutes));
        // Only the time changes; the stored repetition and duration come back unchanged.
        dlg.triggers->dtpDailyTime->setTime(QTime(7, 10));
        dlg.OK();
        const ScheduledTask after = stored(task.Name);
        QCOMPARE(after.Triggers[0].StartTime, QTime(7, 10));
        QCOMPARE(after.Triggers[0].IntervalMinutes, minutes);
        QCOMPARE(after.Triggers[0].DurationMinutes, 1440);
        // Another unit is a new choice, within the usual range: 90 minutes do not become 90 hours.
        TaskPropsDlg again(s, after);
        // Switching the unit caps the box at 60 and keeps the number where it fits: 25 hours
        // becomes 25 minutes, and 100 minutes becomes 60 hours.
        again.triggers->cbRepeatUnit->setCurrentIndex(1 - unit);
        QCOMPARE(again.triggers->seRepeat->maximum(), 60);
        QCOMPARE(again.triggers->seRepeat->value(), qMin(shown, 60));
    }

    // A monthly task stored with several days (or several week days) keeps them when only its
    // time is changed: the panel shows the first of them, and that one was left alone.
    void monthlyDaysKeptOnOtherChanges_data() {
        QTest::addColumn<int>("type");
        QTest::newRow("days of the month") << int(ttMonthlyDate);
        QTest::newRow("week days") << int(ttMonthlyDow);
    }
    void monthlyDaysKeptOnOtherChanges() {
        QFETCH(int, type);
        ScheduledTask task;
        task.Name = QStringLiteral("monthly days");
        task.ApplicationName = QStringLiteral("/bin/true");
        TaskTrigger t;
        t.Type = type;
        t.StartTime = QTime(6, 0);
        t.BeginDate = QDate(2026, 3, 2);
        // Days 2 and 20 (bits 1 and 19), or week days at bits 2 and 4 in the second week.
        t.MonthDays = type == ttMonthlyDate ? (2 | (1 << 19)) : 0;
        t.WeekDays = type == ttMonthlyDow ? (4 | 16) : 0;
        t.WhichWeek = 2;
        task.Triggers = {t};
        CronScheduler s;
        s.Refresh();
        s.Save(task);
        s.Refresh();
        {
            TaskPropsDlg dlg(s, *s.Find(task.Name));
            // Only the time changes, so both days are stored again along with the new time.
            dlg.triggers->dtpMonthlyTime->setTime(QTime(7, 10));
            dlg.OK();
        }
        TaskTrigger expected = t;
        expected.StartTime = QTime(7, 10);
        QCOMPARE(stored(task.Name).Triggers[0], expected);
        // Choosing another day stores that day alone.
        TaskPropsDlg dlg(s, *s.Find(task.Name));
        // A new choice replaces the whole set: day 9 is bit 8 alone, and week day index 6 is bit
        // 6, the value 64.
        if (type == ttMonthlyDate) {
            dlg.triggers->seMonthDay->setValue(9);
            expected.MonthDays = 1 << 8;
        } else {
            dlg.triggers->cbWeekDay->setCurrentIndex(6);
            expected.WeekDays = 64;
        }
        dlg.OK();
        QCOMPARE(stored(task.Name).Triggers[0], expected);
    }

    // Every command of the task list can be reached from the keyboard: Tab goes through the
    // toolbar's enabled buttons and the list, Space on a button runs its command.
    void listCommandsByKeyboard() {
        CronScheduler s;
        s.Refresh();
        {
            NewTaskWizard w(s);
            makeDailyTask(&w, QStringLiteral("keyboard"), 0);
            w.Next();
        }
        TaskListForm form;
        QTreeWidget* view = form.ListView();
        // TabWalk lists the names that Tab reaches from the view until it comes back to it; with
        // no current item, Run, Delete and Properties are left out.
        QCOMPARE(test::TabWalk(&form, view),
                 (QStringList{"ListView", "acNewButton", "acRefreshButton", "acCloseButton", "ListView"}));
        // With a current item, those three become enabled and fall between New and Refresh.
        view->setCurrentItem(view->topLevelItem(0));
        QCOMPARE(test::TabWalk(&form, view),
                 (QStringList{"ListView", "acNewButton", "acRunButton", "acDeleteButton", "acPropertiesButton",
                              "acRefreshButton", "acCloseButton", "ListView"}));
        QCOMPARE(keyboardFault(&form), QString());
        // The walk ends on the view, so a single Tab from there lands on New.
        test::TabWalk(&form, view);
        QTest::keyClick(view, Qt::Key_Tab);
        QCOMPARE(test::FocusName(QApplication::focusWidget()), QStringLiteral("acNewButton"));
        test::SaveScreenshot(&form, QStringLiteral("task_list_keyboard"));
        // Space on the focused Refresh button triggers its action exactly once.
        QSignalSpy refreshed(form.Action(QStringLiteral("acRefresh")), &QAction::triggered);
        QWidget* refresh = form.findChild<QWidget*>(QStringLiteral("acRefreshButton"));
        refresh->setFocus(Qt::TabFocusReason);
        QTest::keyClick(refresh, Qt::Key_Space);
        QCOMPARE(refreshed.count(), 1);
    }

    // Every page of the task windows can be gone through by keyboard in reading order, and every
    // label's mnemonic leads to a control on the way.
    void keyboardOrder() {
        CronScheduler s;
        s.Refresh();
        {
            // The batch dialog is checked even without a logon.
            BatchFileDlg batch(nullptr, nullptr);
            QCOMPARE(keyboardFault(&batch), QString());
        }
        {
            TaskAccountDlg account(QStringLiteral("me"), QString());
            QCOMPARE(keyboardFault(&account), QString());
        }
        // The wizard's pages, with the details of each kind of schedule.
        for (const int type : {0, 1, 2, 3, 4}) {
            // For each trigger type: the program page, the name page after the choice, the page
            // that follows, the details page when there is one, and the finish page.
            NewTaskWizard w(s);
            QCOMPARE(keyboardFault(&w), QString());
            w.Next();
            w.edtTaskName->setText(QStringLiteral("keys%1").arg(type));
            w.cbTriggerType->setCurrentIndex(type);
            QCOMPARE(keyboardFault(&w), QString());
            w.Next();
            QCOMPARE(keyboardFault(&w), QString());
            if (w.CurrentPage() == NewTaskWizard::pgTriggerDetails) {
                w.triggers->ckbWeekDays[1]->setChecked(true);
                w.Next();
                QCOMPARE(keyboardFault(&w), QString());
            }
            w.Next();
            QCOMPARE(w.CurrentPage(), int(NewTaskWizard::pgFinish));
            QCOMPARE(keyboardFault(&w), QString());
            // Only the daily task, keys1, is stored, so the properties dialog below has a task to
            // open.
            if (type == 1)
                w.Next(); // stored, for the properties dialog below
        }
        // Refresh reads the task the wizard stored, before Find looks it up.
        s.Refresh();
        TaskPropsDlg props(s, *s.Find(QStringLiteral("keys1")));
        // Each tab is made current and checked on its own, because keyboardFault skips controls
        // that are not visible.
        for (int tab = 0; tab < props.tabs->count(); ++tab) {
            props.tabs->setCurrentIndex(tab);
            QCOMPARE(keyboardFault(&props), QString());
        }
    }
};

LORVANE_GUI_TEST_MAIN(TasksTest)
#include "tst_tasks.moc"
