/*
 * Shows a launcher dialog in which every link and split button hands one of the caller's Commands
 * to run, which closes the dialog and then invokes the command if it is set. A plain click on
 * either split button acts like its session link. Its menu opens a file from the recent list
 * stored under RecentKey1To1 or RecentKeyNTo1. The menus are filled at the end of construction and
 * can be rebuilt later with FillRecent. The "Do not show on start" box writes the inverse of
 * AppSettings::ShowLaunch and saves the settings as soon as it is clicked.
 */
#include "ui/workbench/start_task_dlg.h"

#include "app/app_settings.h"
#include "platform/settings_store.h"
#include "ui/ui_error.h"
#include "ui/widgets/split_button_access.h"

#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace lorvane {

// Both keys sit below kAppRegistryKey with a backslash separator, and fillMenu passes them
// unchanged to RecentList.
QString StartTaskDlg::RecentKey1To1() { return kAppRegistryKey + QStringLiteral("\\SessionList"); }
QString StartTaskDlg::RecentKeyNTo1() { return kAppRegistryKey + QStringLiteral("\\NTo1SessionList"); }

StartTaskDlg::StartTaskDlg(Commands commands, QWidget* parent) : QDialog(parent), commands_(std::move(commands)) {
    InstallSplitButtonAccess();
    setObjectName(QStringLiteral("StartTaskDlg"));
    setWindowTitle(QStringLiteral("Start a task - Lorvane"));
    // Each link copies its command into the click handler, so later changes to commands_ do not
    // reach it; the recent buttons' handlers instead read commands_ at click time.
    auto link = [this](const char* name, const QString& text, QStyle::StandardPixmap icon,
                       const std::function<void()>& command) {
        auto* button = new QCommandLinkButton(text, this);
        button->setObjectName(QLatin1String(name));
        button->setIcon(style()->standardIcon(icon));
        connect(button, &QCommandLinkButton::clicked, this, [this, command] { run(command); });
        return button;
    };
    auto* lnk1To1 = link("lnkWizard1To1", QStringLiteral("Wizard - 1 File To 1 Table"), QStyle::SP_FileIcon,
                         commands_.Wizard1To1);
    auto* lnkNTo1 = link("lnkWizardNTo1", QStringLiteral("Wizard - N Files To 1 Table "), QStyle::SP_DirIcon,
                         commands_.WizardNTo1);
    auto* lnkSession1To1 = link("lnkSession1To1", QStringLiteral("Session - 1 File To 1 Table"),
                                QStyle::SP_DialogOpenButton, commands_.OpenSession1To1);
    auto* lnkSessionNTo1 = link("lnkSessionNTo1", QStringLiteral("Session - N Files To 1 Table"),
                                QStyle::SP_DialogOpenButton, commands_.OpenSessionNTo1);
    btnRecent1To1_ = recentButton("btnRecent1To1", QStringLiteral("Recent 1 To 1 Sessions"));
    btnRecentNTo1_ = recentButton("btnRecentNTo1", QStringLiteral("Recent N To 1 Sessions"));
    connect(btnRecent1To1_, &QToolButton::clicked, this, [this] { run(commands_.OpenSession1To1); });
    connect(btnRecentNTo1_, &QToolButton::clicked, this, [this] { run(commands_.OpenSessionNTo1); });

    chkNotShow_ = new QCheckBox(QStringLiteral("Do not show on start"), this);
    chkNotShow_->setObjectName(QStringLiteral("chkNotShow"));
    // A checked box means the launcher is not shown, so the box starts as the inverse of
    // ShowLaunch.
    chkNotShow_->setChecked(!AppSettings::ShowLaunch);
    // Only a person's click stores the choice, at once.
    connect(chkNotShow_, &QCheckBox::clicked, this, [this](bool checked) {
        GuardUi([checked] {
            AppSettings::ShowLaunch = !checked;
            AppSettings::Save();
        });
    });
    auto* btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // Column 1 holds only the two recent-file buttons, beside the session links in rows 2 and 3.
    auto* grid = new QGridLayout;
    grid->addWidget(lnk1To1, 0, 0);
    grid->addWidget(lnkNTo1, 1, 0);
    grid->addWidget(lnkSession1To1, 2, 0);
    grid->addWidget(btnRecent1To1_, 2, 1);
    grid->addWidget(lnkSessionNTo1, 3, 0);
    grid->addWidget(btnRecentNTo1_, 3, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chkNotShow_);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(bottom);
    setMinimumWidth(440);
    // Runs last because fillMenu needs both recent buttons and their menus to exist.
    FillRecent();
}

QToolButton* StartTaskDlg::recentButton(const char* name, const QString& accessibleName) {
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    // The menu is owned by the button and starts empty; fillMenu clears and refills it.
    button->setMenu(new QMenu(button));
    RefreshSplitButtonAccess(button);
    return button;
}

void StartTaskDlg::fillMenu(QToolButton* button, const QString& key, const std::function<void(const QString&)>& open) {
    QMenu* menu = button->menu();
    // Clearing first lets FillRecent run again without duplicating entries.
    menu->clear();
    const QStringList files = RecentList(SettingsStore::Default(), key).Items();
    for (const QString& file : files) {
        QAction* item = menu->addAction(file);
        // Each item keeps its own copy of the file path and the open callback; an unset callback
        // still closes the dialog but opens nothing.
        connect(item, &QAction::triggered, this, [this, open, file] { run([open, file] { if (open) open(file); }); });
    }
}

void StartTaskDlg::FillRecent() {
    fillMenu(btnRecent1To1_, RecentKey1To1(), commands_.OpenSession1To1File);
    fillMenu(btnRecentNTo1_, RecentKeyNTo1(), commands_.OpenSessionNTo1File);
}

void StartTaskDlg::run(const std::function<void()>& command) {
    // The dialog closes first: the command may open a window of its own.
    accept();
    // An unset command only closes the dialog.
    if (command)
        GuardUi(command);
}

} // namespace lorvane
