/*
 * Runs a five-page wizard on a stacked widget that builds one ScheduledTask with a single trigger
 * and saves it through the CronScheduler. Next checks the current page and moves on: leaving the
 * name page creates task_ (once) and resets its trigger, the trigger page stores the panel's
 * settings into that trigger, the account page checks the user and the task, and the finish page
 * saves and accepts. Back steps one page back, skips the trigger page for start-up tasks, and
 * clears task_ on reaching the name page, so the next Next builds the task again. Page numbers
 * index both pages_ and kPageNames.
 */
#include "ui/tasks/new_task_wizard.h"

#include "app/ui_services.h"
#include "platform/error.h"
#include "ui/tasks/task_list_form.h"
#include "ui/tasks/trigger_panel.h"
#include "ui/widgets/buddy_label.h"
#include "ui/widgets/file_name_edit.h"
#include "ui/widgets/task_fields.h"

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

// Indexed by page number in go(), so the order must match the order in which the constructor adds
// the pages.
const char* const kPageNames[] = {"Custom Data", "Task Name", "Trigger Details", "Account Info", "Finish"};

QPushButton* button(const char* name, const QString& caption, QWidget* parent) {
    return Named(new QPushButton(caption, parent), name);
}

} // namespace

NewTaskWizard::NewTaskWizard(CronScheduler& scheduler, QWidget* parent) : QDialog(parent), scheduler_(scheduler) {
    setObjectName(QStringLiteral("NewTaskWizard"));
    setWindowTitle(QStringLiteral("Scheduled task wizard"));
    // The pages are added in the order the page numbers use. preset() needs the trigger panel, the
    // account box and the creator box to exist, so it runs after all the pages are built.
    pages_ = Named(new QStackedWidget(this), "pgcWizard");
    lblTitle_ = Named(new QLabel(this), "lblPageTitle");
    // The same enlarged bold font is also passed to the finish page for the task name.
    const QFont bold = BoldFont(lblTitle_, 1.2);
    lblTitle_->setFont(bold);

    pages_->addWidget(buildCustomData());
    pages_->addWidget(buildTaskName());
    triggers = new TriggerPanel(pages_);
    pages_->addWidget(triggers);
    pages_->addWidget(buildAccountInfo());
    pages_->addWidget(buildFinish(bold));

    QHBoxLayout* buttons = buildButtons();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle_);
    layout->addWidget(pages_, 1);
    layout->addLayout(buttons);

    preset();
    resize(560, 420);
    go(pgCustomData);
}

QWidget* NewTaskWizard::buildCustomData() {
    auto* custom = Named(new QWidget(pages_), "tsCustomData");
    auto* form = new QFormLayout(custom);
    edtApplicationName = Named(new FileNameEdit(custom), "edtApplicationName");
    edtApplicationName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Programs here are executables and shell scripts.
    edtApplicationName->setFilter(QStringLiteral("Shell scripts (*.sh)|*.sh|All Files (*)|*"));
    edtApplicationName->SetAccessibleName(QStringLiteral("Application:"));
    edtApplicationName->browseButton()->setText(QStringLiteral("&Browse..."));
    form->addRow(QStringLiteral("&Application:"), edtApplicationName);
    // The row's label gets the inner line edit as its buddy, so its mnemonic moves focus into the
    // text rather than to the composite widget.
    static_cast<QLabel*>(form->labelForField(edtApplicationName))->setBuddy(edtApplicationName->lineEdit());
    const TaskProgramRows rows = AddTaskProgramRows(form, custom);
    edtParameters = rows.edtParameters;
    edtWorkDir = rows.edtWorkDir;
    edtCreator = rows.edtCreator;
    memComments = rows.memComments;
    // The prompt is stored as real text. leaveTaskName compares the comment with exactly this
    // string and stores an empty comment when it still matches.
    memComments->setPlainText(QStringLiteral("Type your comments here..."));
    const HighestPrivilegesBox privileges = MakeHighestPrivilegesBox(custom);
    ckbVistaHighestPrivileges = privileges.box;
    form->addRow(QString(), privileges.box);
    form->addRow(QString(), privileges.note);
    return custom;
}

QWidget* NewTaskWizard::buildTaskName() {
    auto* name = Named(new QWidget(pages_), "tsTaskName");
    auto* prompt = WrappedLabel(
        QStringLiteral("&Type a name for this task.  The task name can be the same name as the program name."), name);
    edtTaskName = NamedLineEdit(name, "edtTaskName");
    edtTaskName->setAccessibleName(QStringLiteral("Task name"));
    prompt->setBuddy(edtTaskName);
    auto* perform = new QLabel(QStringLiteral("Perform this task:"), name);
    cbTriggerType = Named(new QComboBox(name), "cbTriggerType");
    // Cron has no log-on, idle or user-session events: only what it can start is offered.
    cbTriggerType->addItems({QStringLiteral("One time only"), QStringLiteral("Daily"), QStringLiteral("Weekly"),
                             QStringLiteral("Monthly"), QStringLiteral("Wen my computer starts")});
    perform->setBuddy(cbTriggerType);
    cbTriggerType->setAccessibleName(QStringLiteral("Perform this task:"));
    auto* layout = new QVBoxLayout(name);
    layout->addWidget(prompt);
    layout->addWidget(edtTaskName);
    layout->addSpacing(8);
    layout->addWidget(perform);
    layout->addWidget(cbTriggerType);
    layout->addStretch();
    return name;
}

QWidget* NewTaskWizard::buildAccountInfo() {
    auto* account = Named(new QWidget(pages_), "tsAccountInfo");
    auto* layout = new QVBoxLayout(account);
    layout->addWidget(WrappedLabel(QStringLiteral("Enter the name of the user the task runs as: tasks run from that "
                                                  "user's own crontab, so only your own name can be used.  The task "
                                                  "will run as if it was started by that user."),
                                   account));
    auto* form = new QFormLayout;
    edtAccount = NamedLineEdit(account, "edtAccount");
    form->addRow(QStringLiteral("Enter the user n&ame:"), edtAccount);
    edtPassword1 = NamedLineEdit(account, "edtPassword1");
    edtPassword1->setEchoMode(QLineEdit::Password);
    // The password box is disabled, and leaveAccountInfo clears it each time the page is left.
    edtPassword1->setEnabled(false);
    form->addRow(QStringLiteral("Enter the &password:"), edtPassword1);
    form->addRow(QString(), Named(WrappedLabel(PasswordNote(), account), "lblPasswordNote"));
    layout->addLayout(form);
    layout->addStretch();
    return account;
}

QWidget* NewTaskWizard::buildFinish(const QFont& bold) {
    auto* fin = Named(new QWidget(pages_), "tsFinish");
    auto* layout = new QVBoxLayout(fin);
    layout->addWidget(new QLabel(QStringLiteral("You have successfully scheduled the following task:"), fin));
    lblFinishTask = Named(new QLabel(fin), "lblFinishTask");
    lblFinishTask->setFont(bold);
    layout->addWidget(lblFinishTask);
    layout->addSpacing(8);
    layout->addWidget(new QLabel(QStringLiteral("cron will perform this task:"), fin));
    lblFinishSchedule = Named(WrappedLabel(QString(), fin), "lblFinishSchedule");
    layout->addWidget(lblFinishSchedule);
    layout->addSpacing(8);
    layout->addWidget(new QLabel(QStringLiteral("Click Finish to add this task to your schedule."), fin));
    layout->addStretch();
    return fin;
}

QHBoxLayout* NewTaskWizard::buildButtons() {
    btnBack = button("btnBack", QStringLiteral("< &Back"), this);
    btnNext = button("btnNext", QStringLiteral("&Next >"), this);
    btnNext->setDefault(true);
    btnCancel = button("btnCancel", QStringLiteral("Cancel"), this);
    connect(btnBack, &QPushButton::clicked, this, &NewTaskWizard::Back);
    connect(btnNext, &QPushButton::clicked, this, &NewTaskWizard::Next);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnBack);
    row->addWidget(btnNext);
    row->addSpacing(12);
    row->addWidget(btnCancel);
    return row;
}

// The defaults: the first trigger kind, the current user as both account and creator, and this
// program's own path as the application.
void NewTaskWizard::preset() {
    triggers->SetNow(scheduler_.Now());
    edtAccount->setText(CronScheduler::CurrentUserName());
    edtCreator->setText(CronScheduler::CurrentUserName());
    edtApplicationName->setText(OwnExecutable());
    cbTriggerType->setCurrentIndex(0);
}

QString NewTaskWizard::OwnExecutable() { return QCoreApplication::applicationFilePath(); }

bool NewTaskWizard::RunNewTaskWizard(CronScheduler& scheduler, QWidget* parent, const QString& applicationName) {
    NewTaskWizard wizard(scheduler, parent);
    if (!applicationName.isEmpty())
        wizard.edtApplicationName->setText(applicationName);
    return wizard.exec() == QDialog::Accepted;
}

int NewTaskWizard::CurrentPage() const { return pages_->currentIndex(); }

// Combo indexes 0 to 3 are returned as they are, except that index 3 with the panel set to
// "monthly by weekday" gives ttMonthlyDow. The last item, index 4, gives 5.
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
    // The finish labels are filled only when a task exists. Every path to the finish page passes
    // through leaveTaskName, which creates one.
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
    // task_ is built only when it is empty, which is on the first Next from this page and after
    // any Back that returned to it. The duplicate-name confirmation therefore happens once per
    // built task.
    if (!task_) {
        if (scheduler_.Find(name) &&
            !UiServices::Current().ConfirmWarning(
                QStringLiteral("A task with the name %1 already exists.  Do you want to replace it?").arg(name)))
            return false;
        ScheduledTask task;
        task.Name = name;
        task.ApplicationName = edtApplicationName->text();
        task.Parameters = edtParameters->text();
        // When the task runs this program itself, the task name is appended as a parameter:
        // parameters "-s a.xif" with name "nightly" give "-s a.xif nightly", and empty parameters
        // give " nightly".
        if (QFileInfo(task.ApplicationName) == QFileInfo(OwnExecutable()))
            task.Parameters = edtParameters->text() + u' ' + name;
        task.WorkingDirectory = edtWorkDir->text();
        task.HighestPrivileges = false;
        const QString comment = memComments->toPlainText();
        task.Comment = comment == QStringLiteral("Type your comments here...") ? QString() : comment;
        task.Creator = edtCreator->text();
        task_ = task;
    }
    // The trigger is rebuilt every time this page is left, replacing the whole trigger list: it
    // begins today, and a start-up trigger gets a start time of midnight. ShowType then prepares
    // the panel for that kind.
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
    // An empty account simply keeps the wizard on this page, with no message.
    if (account.isEmpty())
        return false;
    // AccountName is set only after the account check passes, and only then is the whole task
    // checked. The first problem found is shown and the account box is focused.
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
        // A start-up trigger has no details to set, so the trigger page is skipped.
        go(task_->Triggers[0].Type == ttAtStartup ? pgAccountInfo : pgTriggerDetails);
        break;
    case pgTriggerDetails: {
        TaskTrigger& t = task_->Triggers[0];
        // The type is read again here because the panel's monthly-by-weekday choice can change it
        // after the name page.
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
    // For a start-up task, Back from the account page goes past the trigger page it skipped and
    // lands on the name page.
    if (page == pgTriggerDetails && task_ && task_->Triggers[0].Type == ttAtStartup)
        --page;
    // Back on the name page starts the task again: the name or kind may change.
    if (page == pgTaskName)
        task_.reset();
    go(page);
}

void NewTaskWizard::finish() {
    try {
        // If saving throws, the error is shown and the wizard stays on the finish page, so the
        // user can press Finish again or cancel.
        scheduler_.Save(*task_);
    } catch (const std::exception& e) {
        // The crontab is as it was: a replaced task keeps its old definition.
        UiServices::Current().ShowError(ErrorText(e));
        return;
    }
    accept();
}

} // namespace lorvane
