#pragma once

#include <QDialog>
#include <memory>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace lorvane {

class DBObjectFactory;
class FileNameEdit;
class LogonBatchOptions;
class LogonOption;
class TaskListForm;

// "Create Batch File": a shell script that runs a saved session without the window. OK writes the
// logon into the session's "TargetDB" section and the script beside it; "Create && Schedule Task"
// then puts the script on the task wizard.
class BatchFileDlg final : public QDialog {
    Q_OBJECT
public:
    // The logons are not owned; either may be absent.
    BatchFileDlg(LogonOption* sourceLogon, LogonOption* destLogon, QWidget* parent = nullptr);
    ~BatchFileDlg() override;

    // Opens the dialog for the main window's database logon (destFactory's, may be null) with the
    // session box filled when sessionFile is given (and the log and script named after it).
    // Returns whether a batch file was created. The run page's "Save && Make Batch File" and the
    // main window's "Create Batch File" both come here.
    static bool Execute(QWidget* parent, DBObjectFactory* destFactory, const QString& sessionFile = {});

    // Puts the session file in its box and proposes the log and script names from it.
    void SetSessionFile(const QString& sessionFile);
    // Fills the logon panels, shows the dialog modally and tells whether a file was created.
    bool RunDialog();

    // Gathers the three boxes, checks them and writes the files; false (message shown) on failure.
    bool CreateFiles();
    void OK();
    void ScheduleTask();

    LogonBatchOptions& Options() { return *options_; }
    // The task list window, with the dialog's life (not owned by a parent widget).
    TaskListForm& TaskList();
    bool Created() const { return created_; }

private:
    QGridLayout* buildFileBoxes();
    QHBoxLayout* buildButtons();

    std::unique_ptr<LogonBatchOptions> options_;
    std::unique_ptr<TaskListForm> taskList_;
    bool created_ = false;
    QLabel *lblSourceDBType_, *lblSourceDBOptionString_, *lblDestDBType_, *lblDestDBOptionString_;
    QLabel* lblSessionFile_;
    FileNameEdit *edtSessionFile_, *edtLogFile_, *edtBatchFile_;
    QPushButton *btnOK_, *btnScheduleTask_, *btnCancel_;
};

} // namespace lorvane
