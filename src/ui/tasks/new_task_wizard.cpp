#include "ui/tasks/new_task_wizard.h"

#include "app/ui_services.h"
#include "platform/error.h"
#include "ui/tasks/task_list_form.h"
#include "ui/tasks/trigger_panel.h"
#include "ui/widgets/file_name_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lorvane {

namespace {

const char* const kPageNames[] = {"Custom Data", "Task Name", "Trigger Details", "Account Info", "Finish"};

QLineEdit* lineEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QLabel* wrapped(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

} // namespace

NewTaskWizard::NewTaskWizard(CronScheduler& scheduler, QWidget* parent) : QDialog(parent), scheduler_(scheduler) {
    setObjectName(QStringLiteral("NewTaskWizard"));
    setWindowTitle(QStringLiteral("Scheduled task wizard"));
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("pgcWizard"));
    lblTitle_ = new QLabel(this);
    lblTitle_->setObjectName(QStringLiteral("lblPageTitle"));
    QFont bold = lblTitle_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    lblTitle_->setFont(bold);

    // Custom Data
    auto* custom = new QWidget(pages_);
    custom->setObjectName(QStringLiteral("tsCustomData"));
    auto* form = new QFormLayout(custom);
    edtApplicationName = new FileNameEdit(custom);
    edtApplicationName->setObjectName(QStringLiteral("edtApplicationName"));
    edtApplicationName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Programs here are executables and shell scripts.
    edtApplicationName->setFilter(QStringLiteral("Shell scripts (*.sh)|*.sh|All Files (*)|*"));
    edtApplicationName->SetAccessibleName(QStringLiteral("Application:"));
    edtApplicationName->browseButton()->setText(QStringLiteral("&Browse..."));
    form->addRow(QStringLiteral("&Application:"), edtApplicationName);
    static_cast<QLabel*>(form->labelForField(edtApplicationName))->setBuddy(edtApplicationName->lineEdit());
    edtParameters = lineEdit(custom, "edtParameters");
    form->addRow(QStringLiteral("&Parameters:"), edtParameters);
    edtWorkDir = lineEdit(custom, "edtWorkDir");
    form->addRow(QStringLiteral("&Work Dir:"), edtWorkDir);
    edtCreator = lineEdit(custom, "edtCreator");
    form->addRow(QStringLiteral("&Creator:"), edtCreator);
    memComments = new QPlainTextEdit(QStringLiteral("Type your comments here..."), custom);
    memComments->setObjectName(QStringLiteral("memComments"));
    memComments->setAccessibleName(QStringLiteral("Comments:"));
    memComments->setFixedHeight(70);
    form->addRow(QStringLiteral("C&omments:"), memComments);
    ckbVistaHighestPrivileges = new QCheckBox(QStringLiteral("Run with highest privileges"), custom);
    ckbVistaHighestPrivileges->setObjectName(QStringLiteral("ckbVistaHighestPrivileges"));
    ckbVistaHighestPrivileges->setEnabled(false);
    form->addRow(QString(), ckbVistaHighestPrivileges);
    auto* privilegesNote = wrapped(HighestPrivilegesNote(), custom);
    privilegesNote->setObjectName(QStringLiteral("lblPrivilegesNote"));
    form->addRow(QString(), privilegesNote);
    pages_->addWidget(custom);

    // Task Name
    auto* name = new QWidget(pages_);
    name->setObjectName(QStringLiteral("tsTaskName"));
    auto* nl = new QVBoxLayout(name);
    auto* prompt = wrapped(
        QStringLiteral("&Type a name for this task.  The task name can be the same name as the program name."), name);
    edtTaskName = lineEdit(name, "edtTaskName");
    edtTaskName->setAccessibleName(QStringLiteral("Task name"));
    prompt->setBuddy(edtTaskName);
    auto* perform = new QLabel(QStringLiteral("Perform this task:"), name);
    cbTriggerType = new QComboBox(name);
    cbTriggerType->setObjectName(QStringLiteral("cbTriggerType"));
    // Cron has no log-on, idle or user-session events: only what it can start is offered.
    cbTriggerType->addItems({QStringLiteral("One time only"), QStringLiteral("Daily"), QStringLiteral("Weekly"),
                             QStringLiteral("Monthly"), QStringLiteral("Wen my computer starts")});
    perform->setBuddy(cbTriggerType);
    cbTriggerType->setAccessibleName(QStringLiteral("Perform this task:"));
    nl->addWidget(prompt);
    nl->addWidget(edtTaskName);
    nl->addSpacing(8);
    nl->addWidget(perform);
    nl->addWidget(cbTriggerType);
    nl->addStretch();
    pages_->addWidget(name);

    // Trigger Details
    triggers = new TriggerPanel(pages_);
    pages_->addWidget(triggers);

    // Account Info
    auto* account = new QWidget(pages_);
    account->setObjectName(QStringLiteral("tsAccountInfo"));
    auto* al = new QVBoxLayout(account);
    al->addWidget(wrapped(QStringLiteral("Enter the name of the user the task runs as: tasks run from that user's own "
                                         "crontab, so only your own name can be used.  The task will run as if it "
                                         "was started by that user."),
                          account));
    auto* af = new QFormLayout;
    edtAccount = lineEdit(account, "edtAccount");
    af->addRow(QStringLiteral("Enter the user n&ame:"), edtAccount);
    edtPassword1 = lineEdit(account, "edtPassword1");
    edtPassword1->setEchoMode(QLineEdit::Password);
    edtPassword1->setEnabled(false);
    af->addRow(QStringLiteral("Enter the &password:"), edtPassword1);
    auto* passwordNote = wrapped(PasswordNote(), account);
    passwordNote->setObjectName(QStringLiteral("lblPasswordNote"));
    af->addRow(QString(), passwordNote);
    al->addLayout(af);
    al->addStretch();
    pages_->addWidget(account);

    // Finish
    auto* fin = new QWidget(pages_);
    fin->setObjectName(QStringLiteral("tsFinish"));
    auto* fl = new QVBoxLayout(fin);
    fl->addWidget(new QLabel(QStringLiteral("You have successfully scheduled the following task:"), fin));
    lblFinishTask = new QLabel(fin);
    lblFinishTask->setObjectName(QStringLiteral("lblFinishTask"));
    lblFinishTask->setFont(bold);
    fl->addWidget(lblFinishTask);
    fl->addSpacing(8);
    fl->addWidget(new QLabel(QStringLiteral("cron will perform this task:"), fin));
    lblFinishSchedule = wrapped(QString(), fin);
    lblFinishSchedule->setObjectName(QStringLiteral("lblFinishSchedule"));
    fl->addWidget(lblFinishSchedule);
    fl->addSpacing(8);
    fl->addWidget(new QLabel(QStringLiteral("Click Finish to add this task to your schedule."), fin));
    fl->addStretch();
    pages_->addWidget(fin);

    btnBack = new QPushButton(QStringLiteral("< &Back"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnNext = new QPushButton(QStringLiteral("&Next >"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnBack, &QPushButton::clicked, this, &NewTaskWizard::Back);
    connect(btnNext, &QPushButton::clicked, this, &NewTaskWizard::Next);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addSpacing(12);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle_);
    layout->addWidget(pages_, 1);
    layout->addLayout(buttons);

    const QDateTime now = scheduler_.Now();
    triggers->SetNow(now);
    edtAccount->setText(CronScheduler::CurrentUserName());
    edtCreator->setText(CronScheduler::CurrentUserName());
    edtApplicationName->setText(OwnExecutable());
    cbTriggerType->setCurrentIndex(0);
    resize(560, 420);
    go(pgCustomData);
}

QString NewTaskWizard::OwnExecutable() { return QCoreApplication::applicationFilePath(); }

bool NewTaskWizard::RunNewTaskWizard(CronScheduler& scheduler, QWidget* parent, const QString& applicationName) {
    NewTaskWizard wizard(scheduler, parent);
    if (!applicationName.isEmpty())
        wizard.edtApplicationName->setText(applicationName);
    return wizard.exec() == QDialog::Accepted;
}

int NewTaskWizard::CurrentPage() const { return pages_->currentIndex(); }

int NewTaskWizard::TriggerType() const {
    const int index = cbTriggerType->currentIndex();
    if (index == 3 && triggers->MonthlyByWeekDay())
        return ttMonthlyDow;
    return index >= 4 ? index + 1 : index;
}

void NewTaskWizard::go(int page) {
    pages_->setCurrentIndex(page);
    lblTitle_->setText(QString::fromLatin1(kPageNames[page]));
    btnBack->setEnabled(page != pgCustomData);
    btnNext->setText(page == pgFinish ? QStringLiteral("&Finish") : QStringLiteral("&Next >"));
    if (page == pgFinish && task_) {
        lblFinishTask->setText(edtTaskName->text());
        lblFinishSchedule->setText(TaskListForm::ScheduleText(*task_));
    }
}

bool NewTaskWizard::leaveTaskName() {
    const QString name = edtTaskName->text().trimmed();
    if (name.isEmpty()) {
        UiServices::Current().ShowMessage(QStringLiteral("Please enter a name for the task."));
        edtTaskName->setFocus();
        return false;
    }
    if (!task_) {
        if (scheduler_.Find(name) &&
            !UiServices::Current().ConfirmWarning(
                QStringLiteral("A task with the name %1 already exists.  Do you want to replace it?").arg(name)))
            return false;
        ScheduledTask task;
        task.Name = name;
        task.ApplicationName = edtApplicationName->text();
        task.Parameters = edtParameters->text();
        if (QFileInfo(task.ApplicationName) == QFileInfo(OwnExecutable()))
            task.Parameters = edtParameters->text() + u' ' + name;
        task.WorkingDirectory = edtWorkDir->text();
        task.HighestPrivileges = false;
        const QString comment = memComments->toPlainText();
        task.Comment = comment == QStringLiteral("Type your comments here...") ? QString() : comment;
        task.Creator = edtCreator->text();
        task_ = task;
    }
    TaskTrigger trigger;
    trigger.Type = TriggerType();
    trigger.BeginDate = scheduler_.Now().date();
    if (trigger.Type == ttAtStartup)
        trigger.StartTime = QTime(0, 0);
    task_->Triggers = {trigger};
    triggers->ShowType(trigger.Type);
    return true;
}

bool NewTaskWizard::leaveAccountInfo() {
    const QString account = edtAccount->text().trimmed();
    // The password is not needed by cron and never kept.
    edtPassword1->clear();
    if (account.isEmpty())
        return false;
    QString problem = CronScheduler::CheckAccount(account);
    if (problem.isEmpty()) {
        task_->AccountName = account;
        problem = CronScheduler::CheckTask(*task_);
    }
    if (!problem.isEmpty()) {
        UiServices::Current().ShowMessage(problem);
        edtAccount->setFocus();
        return false;
    }
    return true;
}

void NewTaskWizard::Next() {
    switch (CurrentPage()) {
    case pgCustomData:
        go(pgTaskName);
        break;
    case pgTaskName:
        if (!leaveTaskName())
            return;
        go(task_->Triggers[0].Type == ttAtStartup ? pgAccountInfo : pgTriggerDetails);
        break;
    case pgTriggerDetails: {
        TaskTrigger& t = task_->Triggers[0];
        t.Type = TriggerType();
        triggers->Store(t, scheduler_.Now().date());
        go(pgAccountInfo);
        break;
    }
    case pgAccountInfo:
        if (leaveAccountInfo())
            go(pgFinish);
        break;
    case pgFinish:
        finish();
        break;
    }
}

void NewTaskWizard::Back() {
    int page = CurrentPage();
    if (page == pgCustomData)
        return;
    --page;
    if (page == pgTriggerDetails && task_ && task_->Triggers[0].Type == ttAtStartup)
        --page;
    // Back on the name page starts the task again: the name or kind may change.
    if (page == pgTaskName)
        task_.reset();
    go(page);
}

void NewTaskWizard::finish() {
    try {
        scheduler_.Save(*task_);
    } catch (const std::exception& e) {
        // The crontab is as it was: a replaced task keeps its old definition.
        UiServices::Current().ShowError(ErrorText(e));
        return;
    }
    accept();
}

} // namespace lorvane
