#pragma once

#include "platform/crontab.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QFont;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace lorvane {

class FileNameEdit;
class TriggerPanel;

// "Scheduled task wizard": application, name and kind of schedule, the schedule's details, the
// account, and a last look. Nothing reaches the crontab before Finish, so Cancel leaves no task
// behind and a replaced task stays as it was until the new one is stored.
class NewTaskWizard final : public QDialog {
    Q_OBJECT
public:
    enum Page { pgCustomData, pgTaskName, pgTriggerDetails, pgAccountInfo, pgFinish };

    NewTaskWizard(CronScheduler& scheduler, QWidget* parent = nullptr);

    // Why the password box is disabled here.
    static QString PasswordNote() {
        return QStringLiteral("Cron starts the task as you without a password, so none is asked for.");
    }

    // Runs the wizard (the application box preset when given); true when it ended with Finish.
    static bool RunNewTaskWizard(CronScheduler& scheduler, QWidget* parent, const QString& applicationName = {});

    void Next();
    void Back();
    int CurrentPage() const;
    // The type the choices name: the list's index, monthly by week day 4, start-up 5.
    int TriggerType() const;
    const std::optional<ScheduledTask>& Task() const { return task_; }
    // The program's own executable, whose tasks get their name after the parameters.
    static QString OwnExecutable();

    FileNameEdit* edtApplicationName;
    QLineEdit *edtParameters, *edtWorkDir, *edtCreator, *edtTaskName, *edtAccount, *edtPassword1;
    QPlainTextEdit* memComments;
    QCheckBox* ckbVistaHighestPrivileges;
    QComboBox* cbTriggerType;
    TriggerPanel* triggers;
    QLabel *lblFinishTask, *lblFinishSchedule;
    QPushButton *btnBack, *btnNext, *btnCancel;

private:
    QWidget* buildCustomData();
    QWidget* buildTaskName();
    QWidget* buildAccountInfo();
    QWidget* buildFinish(const QFont& bold);
    QHBoxLayout* buildButtons();
    // The pickers at now, the current user as account and creator, this program as the application.
    void preset();
    void go(int page);
    bool leaveTaskName();
    bool leaveAccountInfo();
    void finish();

    CronScheduler& scheduler_;
    QStackedWidget* pages_;
    QLabel* lblTitle_;
    std::optional<ScheduledTask> task_;
};

} // namespace lorvane
