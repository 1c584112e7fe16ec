/*
 * Edits one scheduled task in a four-tab dialog, along with a small dialog that picks the account
 * it runs as. Each tab builder fills its widgets from task_ and keeps pointers to them. OK
 * combines task_ with those widgets' values into a new ScheduledTask and saves it through the
 * scheduler, closing only when the save does not throw. TaskAccountDlg returns either a checked
 * user name or, for the SYSTEM account, an empty one; its Execute hands back only the name.
 */
#include "ui/tasks/task_props_dlg.h"

#include "app/ui_services.h"
#include "platform/error.h"
#include "ui/tasks/task_list_form.h"
#include "ui/tasks/trigger_panel.h"
#include "ui/widgets/buddy_label.h"
#include "ui/widgets/task_fields.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lorvane {

namespace {

QLineEdit* lineEdit(QWidget* parent, const char* name, const QString& text) {
    QLineEdit* e = NamedLineEdit(parent, name);
    e->setText(text);
    return e;
}

QDialogButtonBox* okCancel(QDialog* dialog) {
    auto* box = new QDialogButtonBox(dialog);
    // OK is the default button, so Enter in a line edit accepts the dialog.
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancel"));
    return box;
}

} // namespace

// The tabs widget must exist before the builders run, because each builder makes its page a child
// of it.
TaskPropsDlg::TaskPropsDlg(CronScheduler& scheduler, const ScheduledTask& task, QWidget* parent)
    : QDialog(parent), scheduler_(scheduler), task_(task) {
    setObjectName(QStringLiteral("PropsDlg"));
    setWindowTitle(QStringLiteral("%1 Properties").arg(task.Name));
    tabs = Named(new QTabWidget(this), "pgcProps");
    tabs->addTab(buildTaskTab(), QStringLiteral("Task"));
    tabs->addTab(buildScheduleTab(), QStringLiteral("Schedule"));
    tabs->addTab(buildSettingsTab(), QStringLiteral("Settings"));
    tabs->addTab(buildCustomTab(), QStringLiteral("Custom"));

    QDialogButtonBox* box = okCancel(this);
    // Accepting goes through OK instead of accept(), so the dialog stays open when saving fails.
    connect(box, &QDialogButtonBox::accepted, this, &TaskPropsDlg::OK);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(box);
    resize(560, 460);
}

QWidget* TaskPropsDlg::buildTaskTab() {
    auto* tab = new QWidget(tabs);
    auto* form = new QFormLayout(tab);
    edtApplicationName = lineEdit(tab, "edtApplicationName", task_.ApplicationName);
    form->addRow(QStringLiteral("&Application:"), edtApplicationName);
    const TaskProgramRows rows = AddTaskProgramRows(form, tab);
    edtParameters = rows.edtParameters;
    edtWorkDir = rows.edtWorkDir;
    edtCreator = rows.edtCreator;
    memComments = rows.memComments;
    edtParameters->setText(task_.Parameters);
    edtWorkDir->setText(task_.WorkingDirectory);
    edtCreator->setText(task_.Creator);
    memComments->setPlainText(task_.Comment);

    auto* runAs = new QHBoxLayout;
    edtAccount = lineEdit(tab, "edtAccount", task_.AccountName);
    // Read-only: the account changes only through the Set account dialog.
    edtAccount->setReadOnly(true);
    edtAccount->setAccessibleName(QStringLiteral("Run as:"));
    auto* setAccount = Named(new QPushButton(QStringLiteral("&Set account..."), tab), "btnSetAccount");
    connect(setAccount, &QPushButton::clicked, this, &TaskPropsDlg::EditAccount);
    runAs->addWidget(edtAccount);
    runAs->addWidget(setAccount);
    form->addRow(QStringLiteral("Run as:"), runAs);
    return tab;
}

QWidget* TaskPropsDlg::buildScheduleTab() {
    auto* tab = new QWidget(tabs);
    auto* layout = new QVBoxLayout(tab);
    auto* times = new QFormLayout;
    // Both times are read once, when the dialog is built, and are not updated while it is open.
    lblLastRun = Named(new QLabel(TaskListForm::TimeText(scheduler_.LastRunTime(task_)), tab), "lblLastRun");
    lblNextRun = Named(new QLabel(TaskListForm::TimeText(scheduler_.NextRunTime(task_)), tab), "lblNextRun");
    times->addRow(QStringLiteral("Last Run Time:"), lblLastRun);
    times->addRow(QStringLiteral("Next Run Time:"), lblNextRun);
    layout->addLayout(times);
    auto* scheduleText = Named(WrappedLabel(TaskListForm::ScheduleText(task_), tab), "lblSchedule");
    layout->addWidget(scheduleText);
    triggers = new TriggerPanel(tab);
    triggers->SetNow(scheduler_.Now());
    // Only the first trigger is shown and edited; OK passes any further triggers through
    // unchanged.
    if (!task_.Triggers.empty())
        triggers->Load(task_.Triggers[0]);
    // A start-up task has no time to set.
    triggers->setVisible(!task_.Triggers.empty() && task_.Triggers[0].Type != ttAtStartup);
    layout->addWidget(triggers, 1);
    return tab;
}

QWidget* TaskPropsDlg::buildSettingsTab() {
    auto* tab = new QWidget(tabs);
    auto* layout = new QVBoxLayout(tab);
    const HighestPrivilegesBox privileges = MakeHighestPrivilegesBox(tab);
    ckbHighestPrivileges = privileges.box;
    ckbHighestPrivileges->setChecked(task_.HighestPrivileges);
    layout->addWidget(privileges.box);
    layout->addWidget(privileges.note);
    layout->addStretch();
    return tab;
}

QWidget* TaskPropsDlg::buildCustomTab() {
    auto* tab = new QWidget(tabs);
    auto* layout = new QVBoxLayout(tab);
    auto* lines = new QLabel(QStringLiteral("Crontab lines:"), tab);
    // A read-only preview of the crontab lines built from the task as it was loaded, using its
    // stamp file and today's date; edits made in the dialog do not update it.
    auto* cron = Named(new QPlainTextEdit(Crontab::CronLines(task_, CronScheduler::StampFile(task_.Name),
                                                             scheduler_.Now().date())
                                              .join(u'\n'),
                                          tab),
                       "memCronLines");
    cron->setReadOnly(true);
    lines->setBuddy(cron);
    layout->addWidget(lines);
    layout->addWidget(cron);
    return tab;
}

bool TaskPropsDlg::Execute(CronScheduler& scheduler, const QString& taskName, QWidget* parent) {
    const ScheduledTask* task = scheduler.Find(taskName);
    // An unknown name returns false without showing anything.
    if (!task)
        return false;
    TaskPropsDlg dlg(scheduler, *task, parent);
    // True only when OK saved the task, since OK is the only path to accept().
    return dlg.exec() == QDialog::Accepted;
}

void TaskPropsDlg::EditAccount() {
    QString name = edtAccount->text();
    // On Cancel the box keeps its old name.
    if (TaskAccountDlg::Execute(name, this))
        edtAccount->setText(name);
}

void TaskPropsDlg::OK() {
    // Starts from task_, so fields this dialog doesn't show keep their values.
    ScheduledTask task = task_;
    task.ApplicationName = edtApplicationName->text();
    task.Parameters = edtParameters->text();
    task.WorkingDirectory = edtWorkDir->text();
    task.Creator = edtCreator->text();
    task.Comment = memComments->toPlainText();
    task.AccountName = edtAccount->text();
    task.HighestPrivileges = ckbHighestPrivileges->isChecked();
    // Matches the condition that hides the trigger panel, so a hidden panel is never read.
    if (!task.Triggers.empty() && task.Triggers[0].Type != ttAtStartup) {
        TaskTrigger& t = task.Triggers[0];
        if (t.Type == ttMonthlyDate || t.Type == ttMonthlyDow)
            t.Type = triggers->MonthlyByWeekDay() ? ttMonthlyDow : ttMonthlyDate;
        // A trigger without a begin date gets today's date.
        triggers->Store(t, t.BeginDate.isValid() ? t.BeginDate : scheduler_.Now().date());
    }
    try {
        scheduler_.Save(task);
    } catch (const std::exception& e) {
        // The error is shown and the dialog stays open with the user's edits.
        UiServices::Current().ShowError(ErrorText(e));
        return;
    }
    accept();
}

TaskAccountDlg::TaskAccountDlg(const QString& userName, const QString& password, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmTaskAccount"));
    setWindowTitle(QStringLiteral("Task Account Details"));
    auto* form = new QFormLayout;
    edUserName = lineEdit(this, "edUserName", userName);
    form->addRow(QStringLiteral("&User name:"), edUserName);
    edPassword = lineEdit(this, "edPassword", password);
    edPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("&Password:"), edPassword);
    ckbShowPassword = new QCheckBox(QStringLiteral("&Show password"), this);
    ckbShowPassword->setObjectName(QStringLiteral("ckbShowPassword"));
    connect(ckbShowPassword, &QCheckBox::toggled, this,
            [this](bool on) { edPassword->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
    form->addRow(QString(), ckbShowPassword);
    ckbSystemAccount = new QCheckBox(QStringLiteral("Use SYSTEM &account (admin rights required!)"), this);
    ckbSystemAccount->setObjectName(QStringLiteral("ckbSystemAccount"));
    // Only an administrator can switch to the SYSTEM account.
    ckbSystemAccount->setEnabled(CronScheduler::IsAdministrator());
    connect(ckbSystemAccount, &QCheckBox::toggled, this, [this](bool on) {
        edUserName->setEnabled(!on);
        edPassword->setEnabled(!on);
        ckbShowPassword->setEnabled(!on);
    });
    // Set after the toggled handler is connected, so a preset check also disables the name and
    // password boxes. It is checked only for an administrator, and only when both name and
    // password are empty or the name is "system" in any case, e.g. "SYSTEM".
    ckbSystemAccount->setChecked(CronScheduler::IsAdministrator() &&
                                 ((userName.isEmpty() && password.isEmpty()) ||
                                  userName.compare(QStringLiteral("system"), Qt::CaseInsensitive) == 0));
    QDialogButtonBox* box = okCancel(this);
    connect(box, &QDialogButtonBox::accepted, this, &TaskAccountDlg::OK);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(ckbSystemAccount);
    layout->addWidget(box);
}

bool TaskAccountDlg::Execute(QString& userName, QWidget* parent) {
    // Starts with an empty password; the caller gets only the name back, and only when the dialog
    // was accepted.
    TaskAccountDlg dlg(userName, QString(), parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    userName = dlg.UserName;
    return true;
}

void TaskAccountDlg::OK() {
    if (ckbSystemAccount->isChecked()) {
        // The SYSTEM account is passed on as an empty user name.
        UserName.clear();
    } else {
        const QString problem = CronScheduler::CheckAccount(edUserName->text());
        // A non-empty text from CheckAccount means the name was rejected: it is shown and the
        // dialog stays open with focus on the name.
        if (!problem.isEmpty()) {
            UiServices::Current().ShowMessage(problem);
            edUserName->setFocus();
            return;
        }
        // The name is checked as typed but stored without surrounding spaces.
        UserName = edUserName->text().trimmed();
    }
    // Cron needs no password: it is not kept.
    edPassword->clear();
    accept();
}

} // namespace lorvane
