#include "ui/tasks/task_props_dlg.h"

#include "ui/tasks/new_task_wizard.h"

#include "app/ui_services.h"
#include "platform/error.h"
#include "ui/tasks/task_list_form.h"
#include "ui/tasks/trigger_panel.h"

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
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QDialogButtonBox* okCancel(QDialog* dialog) {
    auto* box = new QDialogButtonBox(dialog);
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancel"));
    return box;
}

} // namespace

TaskPropsDlg::TaskPropsDlg(CronScheduler& scheduler, const ScheduledTask& task, QWidget* parent)
    : QDialog(parent), scheduler_(scheduler), task_(task) {
    setObjectName(QStringLiteral("PropsDlg"));
    setWindowTitle(QStringLiteral("%1 Properties").arg(task.Name));
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("pgcProps"));

    auto* taskTab = new QWidget(tabs);
    auto* form = new QFormLayout(taskTab);
    edtApplicationName = lineEdit(taskTab, "edtApplicationName", task.ApplicationName);
    form->addRow(QStringLiteral("&Application:"), edtApplicationName);
    edtParameters = lineEdit(taskTab, "edtParameters", task.Parameters);
    form->addRow(QStringLiteral("&Parameters:"), edtParameters);
    edtWorkDir = lineEdit(taskTab, "edtWorkDir", task.WorkingDirectory);
    form->addRow(QStringLiteral("&Work Dir:"), edtWorkDir);
    edtCreator = lineEdit(taskTab, "edtCreator", task.Creator);
    form->addRow(QStringLiteral("&Creator:"), edtCreator);
    memComments = new QPlainTextEdit(task.Comment, taskTab);
    memComments->setObjectName(QStringLiteral("memComments"));
    memComments->setAccessibleName(QStringLiteral("Comments:"));
    memComments->setFixedHeight(70);
    form->addRow(QStringLiteral("C&omments:"), memComments);
    auto* runAs = new QHBoxLayout;
    edtAccount = lineEdit(taskTab, "edtAccount", task.AccountName);
    edtAccount->setReadOnly(true);
    edtAccount->setAccessibleName(QStringLiteral("Run as:"));
    auto* setAccount = new QPushButton(QStringLiteral("&Set account..."), taskTab);
    setAccount->setObjectName(QStringLiteral("btnSetAccount"));
    connect(setAccount, &QPushButton::clicked, this, &TaskPropsDlg::EditAccount);
    runAs->addWidget(edtAccount);
    runAs->addWidget(setAccount);
    form->addRow(QStringLiteral("Run as:"), runAs);
    tabs->addTab(taskTab, QStringLiteral("Task"));

    auto* scheduleTab = new QWidget(tabs);
    auto* sl = new QVBoxLayout(scheduleTab);
    auto* times = new QFormLayout;
    lblLastRun = new QLabel(TaskListForm::TimeText(scheduler.LastRunTime(task)), scheduleTab);
    lblLastRun->setObjectName(QStringLiteral("lblLastRun"));
    lblNextRun = new QLabel(TaskListForm::TimeText(scheduler.NextRunTime(task)), scheduleTab);
    lblNextRun->setObjectName(QStringLiteral("lblNextRun"));
    times->addRow(QStringLiteral("Last Run Time:"), lblLastRun);
    times->addRow(QStringLiteral("Next Run Time:"), lblNextRun);
    sl->addLayout(times);
    auto* scheduleText = new QLabel(TaskListForm::ScheduleText(task), scheduleTab);
    scheduleText->setObjectName(QStringLiteral("lblSchedule"));
    scheduleText->setWordWrap(true);
    sl->addWidget(scheduleText);
    triggers = new TriggerPanel(scheduleTab);
    triggers->SetNow(scheduler.Now());
    if (!task.Triggers.empty())
        triggers->Load(task.Triggers[0]);
    // A start-up task has no time to set.
    triggers->setVisible(!task.Triggers.empty() && task.Triggers[0].Type != ttAtStartup);
    sl->addWidget(triggers, 1);
    tabs->addTab(scheduleTab, QStringLiteral("Schedule"));

    auto* settingsTab = new QWidget(tabs);
    auto* st = new QVBoxLayout(settingsTab);
    ckbHighestPrivileges = new QCheckBox(QStringLiteral("Run with highest privileges"), settingsTab);
    ckbHighestPrivileges->setObjectName(QStringLiteral("ckbVistaHighestPrivileges"));
    ckbHighestPrivileges->setChecked(task.HighestPrivileges);
    ckbHighestPrivileges->setEnabled(false);
    st->addWidget(ckbHighestPrivileges);
    auto* privilegesNote = new QLabel(NewTaskWizard::HighestPrivilegesNote(), settingsTab);
    privilegesNote->setObjectName(QStringLiteral("lblPrivilegesNote"));
    privilegesNote->setWordWrap(true);
    st->addWidget(privilegesNote);
    st->addStretch();
    tabs->addTab(settingsTab, QStringLiteral("Settings"));

    auto* customTab = new QWidget(tabs);
    auto* ct = new QVBoxLayout(customTab);
    auto* lines = new QLabel(QStringLiteral("Crontab lines:"), customTab);
    auto* cron = new QPlainTextEdit(
        Crontab::CronLines(task, CronScheduler::StampFile(task.Name), scheduler.Now().date()).join(u'\n'), customTab);
    cron->setObjectName(QStringLiteral("memCronLines"));
    cron->setReadOnly(true);
    lines->setBuddy(cron);
    ct->addWidget(lines);
    ct->addWidget(cron);
    tabs->addTab(customTab, QStringLiteral("Custom"));

    QDialogButtonBox* box = okCancel(this);
    connect(box, &QDialogButtonBox::accepted, this, &TaskPropsDlg::OK);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(box);
    resize(560, 460);
}

bool TaskPropsDlg::Execute(CronScheduler& scheduler, const QString& taskName, QWidget* parent) {
    const ScheduledTask* task = scheduler.Find(taskName);
    if (!task)
        return false;
    TaskPropsDlg dlg(scheduler, *task, parent);
    return dlg.exec() == QDialog::Accepted;
}

void TaskPropsDlg::EditAccount() {
    QString name = edtAccount->text();
    if (TaskAccountDlg::Execute(name, this))
        edtAccount->setText(name);
}

void TaskPropsDlg::OK() {
    ScheduledTask task = task_;
    task.ApplicationName = edtApplicationName->text();
    task.Parameters = edtParameters->text();
    task.WorkingDirectory = edtWorkDir->text();
    task.Creator = edtCreator->text();
    task.Comment = memComments->toPlainText();
    task.AccountName = edtAccount->text();
    task.HighestPrivileges = ckbHighestPrivileges->isChecked();
    if (!task.Triggers.empty() && task.Triggers[0].Type != ttAtStartup) {
        TaskTrigger& t = task.Triggers[0];
        if (t.Type == ttMonthlyDate || t.Type == ttMonthlyDow)
            t.Type = triggers->MonthlyByWeekDay() ? ttMonthlyDow : ttMonthlyDate;
        triggers->Store(t, t.BeginDate.isValid() ? t.BeginDate : scheduler_.Now().date());
    }
    try {
        scheduler_.Save(task);
    } catch (const std::exception& e) {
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
    ckbSystemAccount->setEnabled(CronScheduler::IsAdministrator());
    connect(ckbSystemAccount, &QCheckBox::toggled, this, [this](bool on) {
        edUserName->setEnabled(!on);
        edPassword->setEnabled(!on);
        ckbShowPassword->setEnabled(!on);
    });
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
    TaskAccountDlg dlg(userName, QString(), parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    userName = dlg.UserName;
    return true;
}

void TaskAccountDlg::OK() {
    if (ckbSystemAccount->isChecked()) {
        UserName.clear();
    } else {
        const QString problem = CronScheduler::CheckAccount(edUserName->text());
        if (!problem.isEmpty()) {
            UiServices::Current().ShowMessage(problem);
            edUserName->setFocus();
            return;
        }
        UserName = edUserName->text().trimmed();
    }
    // Cron needs no password: it is not kept.
    edPassword->clear();
    accept();
}

} // namespace lorvane
