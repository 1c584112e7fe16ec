/*
 * Builds the page that shows an import while it runs: an optional files group and a records group,
 * each with a note, a bar, a percentage and a message, above an output log. The page's own Stop,
 * Save Session, View and Close buttons are inserted into the wizard's bottom row, and Next and
 * Cancel are hidden. The owner calls BeginRun and EndRun around a run; these set running_ and the
 * button states, and while running_ is true Close, Escape and the window's close box are all
 * refused. Button actions are passed to the OnStop, OnSaveSession, OnView and OnCloseQuery
 * callbacks, each skipped when empty, and clicks go through GuardUi.
 */
#include "ui/wizard/output_dlg.h"

#include "app/ui_services.h"
#include "ui/ui_error.h"
#include "ui/widgets/buddy_label.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace lorvane {

namespace {

// Plain text and mouse selection let users copy messages without any markup being read.
QLabel* label(const char* name, QWidget* parent, bool wrap) {
    auto* l = Named(new QLabel(parent), name);
    l->setWordWrap(wrap);
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// Each bar runs from 0 to 100 and starts empty, without text on the bar.
QProgressBar* bar(const char* name, const QString& accessible, QWidget* parent) {
    auto* b = Named(new QProgressBar(parent), name);
    b->setRange(0, 100);
    b->setValue(0);
    b->setTextVisible(false);
    b->setAccessibleName(accessible);
    return b;
}

// Turning off autoDefault keeps Enter from pressing these buttons when they have the focus.
QPushButton* button(const char* name, const QString& caption, QWidget* parent) {
    auto* b = Named(new QPushButton(caption, parent), name);
    b->setAutoDefault(false);
    return b;
}

// A blue note, a bar with its percentage beside it, and a message under them: once for the
// files of a folder, once for the records.
struct ProgressGroup {
    // The group's bar is not kept; only its three labels are returned.
    QLabel *notify, *percent, *message;
};

// Stacks the note, then a row with the bar stretched beside its percentage, then the message under
// them.
ProgressGroup addProgressGroup(QVBoxLayout* layout, QWidget* area, const char* notifyName, const char* barName,
                               const QString& barAccessible, const char* percentName, const char* messageName) {
    ProgressGroup g;
    g.notify = label(notifyName, area, true);
    g.notify->setStyleSheet(QStringLiteral("color: blue"));
    auto* progress = bar(barName, barAccessible, area);
    g.percent = label(percentName, area, false);
    g.percent->setMinimumWidth(48);
    g.message = label(messageName, area, true);
    auto* row = new QHBoxLayout;
    row->addWidget(progress, 1);
    row->addWidget(g.percent);
    layout->addWidget(g.notify);
    layout->addLayout(row);
    layout->addWidget(g.message);
    return g;
}

// This text is shared by CloseClicked and closeEvent, so both refusals read the same.
const QString kRunningText =
    QStringLiteral("An import or a script is running. Please wait until it has finished or stop it first.");

} // namespace

ConvertDlg::ConvertDlg(bool withBatch, QWidget* parent) : WizardDlg(parent) {
    // buildButtons must run before connectButtons and the tab orders, which all use the button
    // members it sets.
    QWidget* memOutput = buildProgress(withBatch);
    buildButtons();
    connectButtons();
    setTabOrder(memOutput, BackButton());
    setTabOrder(BackButton(), btnStop_);
    setTabOrder(btnStop_, btnSaveConfig_);
    setTabOrder(btnSaveConfig_, btnView_);
    setTabOrder(btnView_, btnClose_);
    resize(680, 500);
}

QWidget* ConvertDlg::buildProgress(bool withBatch) {
    QWidget* area = WorkArea();
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    // The files group appears only for batch runs, above the records group.
    if (withBatch) {
        addProgressGroup(layout, area, "lblBatchNotify", "pbBatch", QStringLiteral("Files progress"),
                         "lblBatchPercent", "lblBatchMessage");
        layout->addSpacing(8);
    }
    const ProgressGroup records = addProgressGroup(layout, area, "lblNotify", "pbConvert",
                                                   QStringLiteral("Records progress"), "lblPercent", "lblMessage");
    // A fixed height keeps the records note the same height whatever its text.
    records.notify->setFixedHeight(40);
    records.notify->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    records.message->setMinimumHeight(36);
    records.message->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* memOutput = Named(new QPlainTextEdit(area), "memOutput");
    memOutput->setReadOnly(true);
    memOutput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Beyond 20000 lines the oldest blocks are dropped from the top of the log.
    memOutput->setMaximumBlockCount(20000);
    layout->addWidget(AddBuddyLabel("lblOutput", QStringLiteral("Output"), memOutput, area));
    layout->addWidget(memOutput, 1);
    return memOutput;
}

void ConvertDlg::buildButtons() {
    // The page's own buttons take the places of Next and Cancel.
    QWidget* bottom = BackButton()->parentWidget();
    btnStop_ = button("btnStop", QStringLiteral("Stop"), bottom);
    btnStop_->setEnabled(false);
    btnSaveConfig_ = button("btnSaveConfig", QStringLiteral("Save Session"), bottom);
    btnView_ = button("btnView", QStringLiteral("View"), bottom);
    btnView_->setEnabled(false);
    btnClose_ = button("btnClose", QStringLiteral("Close"), bottom);
    btnClose_->setToolTip(QStringLiteral("Close wizard and see import results"));
    NextButton()->hide();
    CancelButton()->hide();
    // They are placed only when that row's layout is a QHBoxLayout, right after Back in the order
    // Stop, Save Session, View, Close; otherwise they have a parent but no place in the layout.
    if (auto* row = qobject_cast<QHBoxLayout*>(bottom->layout())) {
        const int at = row->indexOf(BackButton());
        row->insertWidget(at + 1, btnStop_);
        row->insertWidget(at + 2, btnSaveConfig_);
        row->insertWidget(at + 3, btnView_);
        row->insertWidget(at + 4, btnClose_);
    }
}

void ConvertDlg::connectButtons() {
    connect(btnStop_, &QPushButton::clicked, this, [this] { GuardUi([this] { stopClicked(); }); });
    connect(btnSaveConfig_, &QPushButton::clicked, this, [this] {
        GuardUi([this] {
            if (OnSaveSession)
                OnSaveSession(this);
        });
    });
    connect(btnView_, &QPushButton::clicked, this, [this] {
        GuardUi([this] {
            if (OnView)
                OnView(this);
        });
    });
    connect(btnClose_, &QPushButton::clicked, this, [this] { GuardUi([this] { CloseClicked(); }); });
}

// The focus moves to Stop, the only button enabled during a run.
void ConvertDlg::BeginRun() {
    running_ = true;
    BackButton()->setEnabled(false);
    btnClose_->setEnabled(false);
    btnSaveConfig_->setEnabled(false);
    btnView_->setEnabled(false);
    btnStop_->setEnabled(true);
    btnStop_->setFocus();
}

void ConvertDlg::EndRun() {
    running_ = false;
    BackButton()->setEnabled(true);
    btnClose_->setEnabled(true);
    btnSaveConfig_->setEnabled(true);
    // View stays disabled until the first run has ended.
    btnView_->setEnabled(true);
    btnStop_->setEnabled(false);
    btnClose_->setFocus();
}

void ConvertDlg::stopClicked() {
    // Stop does nothing once the run is no longer marked running.
    if (!running_)
        return;
    if (OnStop)
        OnStop(this);
    // running_ stays true until EndRun, so after Stop, Close is enabled but still refused until
    // the run actually ends.
    btnStop_->setEnabled(false);
    btnClose_->setEnabled(true);
}

void ConvertDlg::CloseClicked() {
    // Close after Stop while the run is still finishing its current batch: the run must end
    // before anything is saved from or freed under it. The click is not taken; Close is pressed
    // again once the run has ended.
    if (running_) {
        UiServices::Current().ShowMessage(kRunningText);
        return;
    }
    bool allow = true;
    // The callback can set allow to false to keep the page open.
    if (OnCloseQuery)
        OnCloseQuery(this, allow);
    if (!allow)
        return;
    closing_ = true;
    close();
    closing_ = false;
}

void ConvertDlg::reject() {
    // Escape while running: refused like the close box.
    if (running_)
        return;
    WizardDlg::reject();
}

void ConvertDlg::closeEvent(QCloseEvent* event) {
    // The window's close box is ignored while running, with the same message as Close.
    if (running_) {
        event->ignore();
        UiServices::Current().ShowMessage(kRunningText);
        return;
    }
    WizardDlg::closeEvent(event);
}

} // namespace lorvane
