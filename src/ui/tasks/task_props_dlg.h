#pragma once

#include "platform/crontab.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace lorvane {

class TriggerPanel;

// "<name> Properties": the task's program, its schedule and its settings. OK stores the task in
// one write; when that fails the stored task stays as it was and the dialog stays open.
class TaskPropsDlg final : public QDialog {
    Q_OBJECT
public:
    TaskPropsDlg(CronScheduler& scheduler, const ScheduledTask& task, QWidget* parent = nullptr);

    // True when OK stored the changes.
    static bool Execute(CronScheduler& scheduler, const QString& taskName, QWidget* parent);

    void OK();
    void EditAccount();

    QTabWidget* tabs;
    QLineEdit *edtApplicationName, *edtParameters, *edtWorkDir, *edtCreator, *edtAccount;
    QPlainTextEdit* memComments;
    QCheckBox* ckbHighestPrivileges;
    QLabel *lblLastRun, *lblNextRun;
    TriggerPanel* triggers;

private:
    QWidget* buildTaskTab();
    QWidget* buildScheduleTab();
    QWidget* buildSettingsTab();
    QWidget* buildCustomTab();

    CronScheduler& scheduler_;
    ScheduledTask task_;
};

// "Task Account Details": who the task runs as. Only the user's own account (or, for the
// administrator, the system's) can be chosen; the password is never kept.
class TaskAccountDlg final : public QDialog {
    Q_OBJECT
public:
    TaskAccountDlg(const QString& userName, const QString& password, QWidget* parent = nullptr);

    // On OK the name (empty for the system account); false on Cancel.
    static bool Execute(QString& userName, QWidget* parent);
    void OK();

    QLineEdit *edUserName, *edPassword;
    QCheckBox *ckbShowPassword, *ckbSystemAccount;
    QString UserName;
};

} // namespace lorvane
