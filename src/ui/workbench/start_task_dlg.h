#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QCommandLinkButton;
class QToolButton;

namespace lorvane {

// "Start a task - Lorvane": the two wizards, the two kinds of saved session with their recently
// used files, and "Do not show on start".
class StartTaskDlg final : public QDialog {
    Q_OBJECT
public:
    // What the links start; each is the main window's command of the same name.
    struct Commands {
        std::function<void()> Wizard1To1, WizardNTo1, OpenSession1To1, OpenSessionNTo1;
        std::function<void(const QString&)> OpenSession1To1File, OpenSessionNTo1File;
    };

    StartTaskDlg(Commands commands, QWidget* parent = nullptr);

    // The settings-store keys of the two recent lists.
    static QString RecentKey1To1();
    static QString RecentKeyNTo1();
    // Refills both drop-downs from the recent lists.
    void FillRecent();

private:
    void run(const std::function<void()>& command);
    QToolButton* recentButton(const char* name, const QString& accessibleName);
    void fillMenu(QToolButton* button, const QString& key, const std::function<void(const QString&)>& open);

    Commands commands_;
    QToolButton* btnRecent1To1_;
    QToolButton* btnRecentNTo1_;
    QCheckBox* chkNotShow_;
};

} // namespace lorvane
