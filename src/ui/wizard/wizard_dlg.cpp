/*
 * Builds the wizard page frame. The step list sits on the left, the work area in the middle, and a
 * bottom bar holds a busy label, a progress bar and Back, Next and Cancel. Back and Next call the
 * callbacks the wizard sets, each inside GuardUi. Cancel calls close(). SetBusy keeps a nesting
 * counter. While it is above zero, reject and closeEvent refuse to close the page and the three
 * buttons are disabled. When it drops back to zero, each button's earlier enabled state is
 * restored.
 */
#include "ui/wizard/wizard_dlg.h"

#include "ui/ui_error.h"
#include "ui/widgets/file_name_edit.h"
#include "ui/widgets/grid_keys.h"
#include "ui/widgets/step_list.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace lorvane {

WizardDlg::WizardDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("WizardDlg"));
    setWindowTitle(QStringLiteral("Wizard Dlg"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    KeepReturnInGridEditors(this);

    wimg1_ = new StepList(this);
    wimg1_->setObjectName(QStringLiteral("wimg1"));
    wimg1_->setFixedWidth(137);
    wimg1_->setAccessibleName(QStringLiteral("Steps"));
    workArea_ = new QWidget(this);
    workArea_->setObjectName(QStringLiteral("pnlWork"));

    auto* pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    lblBusy_ = new QLabel(pnlBottom);
    lblBusy_->setObjectName(QStringLiteral("lblBusy"));
    pgBusy_ = new QProgressBar(pnlBottom);
    pgBusy_->setObjectName(QStringLiteral("pgBusy"));
    pgBusy_->setRange(0, 0); // moves without a known end
    pgBusy_->setMaximumWidth(160);
    pgBusy_->setTextVisible(false);
    lblBusy_->hide();
    pgBusy_->hide();
    btnBack_ = new QPushButton(QStringLiteral("Back"), pnlBottom);
    btnBack_->setObjectName(QStringLiteral("btnBack"));
    btnBack_->setAutoDefault(false);
    btnNext_ = new QPushButton(QStringLiteral("Next"), pnlBottom);
    btnNext_->setObjectName(QStringLiteral("btnNext"));
    // Next is the default button, so Return presses it. Back and Cancel have autoDefault off, so
    // focusing them does not take Return away from Next.
    btnNext_->setDefault(true);
    btnCancel_ = new QPushButton(QStringLiteral("Cancel"), pnlBottom);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    btnCancel_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout(pnlBottom);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(pgBusy_);
    // The label gets stretch 1, which pushes the buttons to the right edge.
    buttons->addWidget(lblBusy_, 1);
    buttons->addStretch(0);
    buttons->addWidget(btnBack_);
    buttons->addWidget(btnNext_);
    buttons->addWidget(btnCancel_);

    auto* middle = new QHBoxLayout;
    middle->addWidget(wimg1_);
    middle->addWidget(workArea_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(middle, 1);
    layout->addWidget(pnlBottom);

    // No exception may cross a slot: each button's work is guarded.
    connect(btnBack_, &QPushButton::clicked, this, [this] {
        GuardUi([this] {
            // The callbacks may be unset, so each is tested before the call.
            if (OnBack)
                OnBack(this);
        });
    });
    connect(btnNext_, &QPushButton::clicked, this, [this] {
        GuardUi([this] {
            if (OnNext)
                OnNext(this);
        });
    });
    // close() goes through closeEvent, so Cancel obeys the same busy check as the close box.
    connect(btnCancel_, &QPushButton::clicked, this, [this] { close(); });
}

void WizardDlg::SetBusy(bool busy, const QString& text, bool indicator) {
    const bool was = busy_ > 0;
    // Calls nest as a counter: two busy calls and one idle call go 0→1→2→1, and the page stays
    // busy. A surplus idle call is clamped at zero, never negative.
    busy_ = std::max(0, busy_ + (busy ? 1 : -1));
    const bool now = busy_ > 0;
    // The text changes on any busy call, even a nested one, so the latest message shows.
    if (now && !text.isEmpty())
        lblBusy_->setText(text);
    // Visibility and buttons change only when the state flips between idle and busy.
    if (was == now)
        return;
    lblBusy_->setVisible(now && indicator);
    pgBusy_->setVisible(now && indicator);
    const QList<QPushButton*> buttons = {btnBack_, btnNext_, btnCancel_};
    if (now) {
        // Takes a snapshot so that a button disabled before the busy period stays disabled
        // afterwards.
        enabledBeforeBusy_.clear();
        for (QPushButton* b : buttons) {
            enabledBeforeBusy_ << b->isEnabled();
            b->setEnabled(false);
        }
    } else {
        for (int i = 0; i < buttons.size(); ++i)
            buttons[i]->setEnabled(enabledBeforeBusy_.value(i, true));
        lblBusy_->clear();
    }
}

void WizardDlg::reject() {
    // Escape reaches reject, so it is ignored while busy.
    if (IsBusy())
        return;
    if (OnPageClose) {
        // The callback closes the other pages; this one closes after it.
        GuardUi([this] { OnPageClose(this); });
    }
    // Runs after the callback, so the other pages have closed before this one does.
    QDialog::reject();
}

void WizardDlg::closeEvent(QCloseEvent* event) {
    if (IsBusy()) {
        // Ignoring the event keeps the window open while work is running.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace lorvane
