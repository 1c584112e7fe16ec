#pragma once

#include "ui/wizard/wizard_dlg.h"

#include <functional>

class QPushButton;

namespace lorvane {

// The run step: runs the import and shows its progress; Stop, Save Session, View, Back and Close.
// Idle until the summary's Next; while running only Stop is enabled; done: Back, Close, Save
// Session and View are enabled again. Only Close asks about saving, and the close box, Escape
// and Close itself are refused while the run goes on.
class ConvertDlg : public WizardDlg {
    Q_OBJECT
public:
    explicit ConvertDlg(bool withBatch, QWidget* parent = nullptr);

    std::function<void(ConvertDlg*)> OnStop;
    std::function<void(ConvertDlg*)> OnSaveSession;
    // Sets the flag to false to keep the wizard open.
    std::function<void(ConvertDlg*, bool& allowClose)> OnCloseQuery;
    std::function<void(ConvertDlg*)> OnView;

    virtual void BeginRun();
    virtual void EndRun();
    bool IsRunning() const { return running_; }

    QPushButton* StopButton() const { return btnStop_; }
    QPushButton* CloseButton() const { return btnClose_; }
    QPushButton* SaveButton() const { return btnSaveConfig_; }
    QPushButton* ViewButton() const { return btnView_; }

    // The Close button's work: the close query, then closing the wizard.
    void CloseClicked();

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The bars, their notes and messages, and the output box, which the tab order starts from.
    QWidget* buildProgress(bool withBatch);
    void buildButtons();
    void connectButtons();
    void stopClicked();

    QPushButton* btnStop_;
    QPushButton* btnClose_;
    QPushButton* btnSaveConfig_;
    QPushButton* btnView_;
    bool running_ = false;
    bool closing_ = false;
};

// One file to one table.
class OutputDlg final : public ConvertDlg {
    Q_OBJECT
public:
    explicit OutputDlg(QWidget* parent = nullptr) : ConvertDlg(false, parent) {
        setObjectName(QStringLiteral("OutputDlg"));
    }
};

// The files of a folder to one table: a second bar counts the files.
class OutputAllDlg final : public ConvertDlg {
    Q_OBJECT
public:
    explicit OutputAllDlg(QWidget* parent = nullptr) : ConvertDlg(true, parent) {
        setObjectName(QStringLiteral("OutputAllDlg"));
    }
};

} // namespace lorvane
