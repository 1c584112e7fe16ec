/*
 * Shows the tasks held by a CronScheduler in a six-column list, with New, Run, Delete, Properties,
 * Refresh and Close actions shared by the tool bar, the status bar and two context menus. The
 * constructor builds the actions first, then the widgets that take them, and ends with
 * TaskSchedulerRefresh to fill the list. Each row keeps its task's name in column 0 under
 * Qt::UserRole, and every command finds its tasks in the scheduler by that name. updateActions
 * runs on each selection change, after each refresh or delete, and before a context menu opens; it
 * enables Run and Delete for any selection and Properties for exactly one row.
 */
#include "ui/tasks/task_list_form.h"

#include "app/ui_services.h"
#include "platform/error.h"
#include "ui/tasks/new_task_wizard.h"
#include "ui/tasks/task_props_dlg.h"
#include "ui/widgets/buddy_label.h"
#include "ui/widgets/grid_keys.h"
#include "ui/widgets/task_fields.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lorvane {

namespace {

// Indexed by the number scheduler_.Status returns; StatusText turns any index outside these 13
// entries into "Unknown". Some texts stand at more than one index, so equal texts in the column
// can come from different numbers.
const char* const kStatusTexts[] = {"Ready",   "Running",  "Disabled", "Has not run", "No more runs",
                                    "Not scheduled", "Terminated", "No valid triggers", "Unknown",
                                    "Disabled", "Queued", "Ready", "Running"};

} // namespace

TaskListForm::TaskListForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TaskListForm"));
    setWindowTitle(QStringLiteral("Task Scheduler"));
    // Must come first: the tool bar, status bar and menus add these action pointers, and the list
    // view's double-click handler reads acProperties_.
    buildActions();
    QToolBar* bar = buildToolBar();
    pnlTarget_ = Named(new QLabel(this), "pnlTarget");
    pnlTarget_->setFont(BoldFont(pnlTarget_));
    buildListView();
    buildStatusBar();
    buildMenus();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(pnlTarget_);
    layout->addWidget(listView_, 1);
    layout->addWidget(statusBar_);
    resize(800, 420);
    // Last, because it writes to listView_ and pnlTarget_ and sets the actions' enabled states.
    TaskSchedulerRefresh();
}

void TaskListForm::buildActions() {
    // The part of a hint before the bar is the tool tip, the rest goes to the status bar.
    struct Spec {
        // Bound to the member pointer, so the loop can store each new action straight into acNew_,
        // acRun_ and the rest.
        QAction*& action;
        const char* name;
        const char* caption;
        const char* hint;
        QStyle::StandardPixmap icon;
        // A member function of this class; Close uses QDialog::accept, which converts to this type
        // because the form derives from QDialog.
        void (TaskListForm::*slot)();
    };
    const Spec specs[] = {
        {acNew_, "acNew", "New Task", "New|Creates a new task", QStyle::SP_FileIcon, &TaskListForm::NewTask},
        {acRun_, "acRun", "Run", "Run|Runs the task immediately", QStyle::SP_MediaPlay, &TaskListForm::RunSelected},
        {acDelete_, "acDelete", "Delete", "Delete|Deletes the seleceted task(s)", QStyle::SP_TrashIcon,
         &TaskListForm::DeleteSelected},
        {acProperties_, "acProperties", "Properties", "Properties|Displays Properties Dialog",
         QStyle::SP_FileDialogDetailedView, &TaskListForm::Properties},
        {acRefresh_, "acRefresh", "Refresh", "Refresh|Refreshes the task list", QStyle::SP_BrowserReload,
         &TaskListForm::TaskSchedulerRefresh},
        {acClose_, "acClose", "Close", "Close|Closes the application", QStyle::SP_DialogCloseButton, &QDialog::accept},
    };
    for (const Spec& spec : specs) {
        const QString hint = QString::fromLatin1(spec.hint);
        auto* a = Named(new QAction(style()->standardIcon(spec.icon), QString::fromLatin1(spec.caption), this),
                        spec.name);
        // For "Run|Runs the task immediately", the tool tip is "Run" and the status tip is "Runs
        // the task immediately"; a hint with no '|' would get an empty status tip.
        a->setToolTip(hint.section(u'|', 0, 0));
        a->setStatusTip(hint.section(u'|', 1));
        connect(a, &QAction::triggered, this, spec.slot);
        spec.action = a;
    }
}

QToolBar* TaskListForm::buildToolBar() {
    auto* bar = Named(new QToolBar(this), "ToolBar");
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(32, 32));
    bar->addActions({acNew_, acRun_, acDelete_, acProperties_, acRefresh_});
    bar->addSeparator();
    bar->addAction(acClose_);
    // A tool bar keeps its buttons out of the Tab order; these are the window's commands, and the
    // context menu holds only some of them, so the keyboard must reach them here.
    for (QAction* a : bar->actions())
        if (QWidget* button = bar->widgetForAction(a); button && !a->isSeparator()) {
            // Gives each button a name derived from its action, e.g. "acNew" becomes
            // "acNewButton".
            button->setObjectName(a->objectName() + QStringLiteral("Button"));
            button->setFocusPolicy(Qt::TabFocus);
        }
    return bar;
}

void TaskListForm::buildListView() {
    listView_ = Named(new QTreeWidget(this), "ListView");
    listView_->setAccessibleName(QStringLiteral("Scheduled tasks"));
    listView_->setRootIsDecorated(false);
    listView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Schedule"), QStringLiteral("Next Run Time"),
                                QStringLiteral("Last Run Time"), QStringLiteral("Status"), QStringLiteral("Creator")});
    // Columns 2 to 4 start at the same 123 and 80 that TaskSchedulerRefresh later keeps as their
    // minimum widths.
    const int widths[] = {148, 200, 123, 123, 80, 90};
    for (int i = 0; i < 6; ++i)
        listView_->setColumnWidth(i, widths[i]);
    listView_->setContextMenuPolicy(Qt::DefaultContextMenu);
    OpenContextMenuByKeyboard(listView_);
    connect(listView_, &QTreeWidget::itemSelectionChanged, this, &TaskListForm::updateActions);
    // Properties is enabled only while exactly one row is selected, so a double-click with several
    // rows selected does nothing.
    connect(listView_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (acProperties_->isEnabled())
            Properties();
    });
}

void TaskListForm::buildStatusBar() {
    statusBar_ = Named(new QStatusBar(this), "StatusBar");
    // Hovering a tool bar button or menu entry puts that action's long hint in the status bar.
    for (QAction* a : {acNew_, acRun_, acDelete_, acProperties_, acRefresh_, acClose_})
        connect(a, &QAction::hovered, this, [this, a] { statusBar_->showMessage(a->statusTip()); });
}

void TaskListForm::buildMenus() {
    // Shown when rows are selected; popView_ is shown when none are (see contextMenuEvent).
    popSelected_ = Named(new QMenu(this), "popSelected");
    popSelected_->addAction(acRun_);
    popSelected_->addSeparator();
    popSelected_->addActions({acDelete_, acProperties_});
    popView_ = Named(new QMenu(this), "popView");
    popView_->addAction(acNew_);
    popView_->addSeparator();
    popView_->addAction(acRefresh_);
}

// Looks the action up among the form's children by object name (e.g. "acRun"); returns nullptr
// when no action has that name.
QAction* TaskListForm::Action(const QString& name) const { return findChild<QAction*>(name); }

QString TaskListForm::ScheduleText(const ScheduledTask& task) {
    QString text = task.TriggerText();
    // The text is extended only for a single daily trigger with a repetition. For example, 90
    // minutes gives " every 90 minutes", 120 gives " every 2 hours", 60 gives " every 1 hour" and
    // 1 gives " every 1 minute".
    if (task.Triggers.size() == 1 && task.Triggers[0].Type == ttDaily && task.Triggers[0].IntervalMinutes != 0) {
        const int n = task.Triggers[0].IntervalMinutes;
        if (n % 60 != 0)
            text += QStringLiteral(" every %1 minute").arg(n) + (n > 1 ? QStringLiteral("s") : QString());
        else
            text += QStringLiteral(" every %1 hour").arg(n / 60) + (n / 60 > 1 ? QStringLiteral("s") : QString());
    }
    return text;
}

QString TaskListForm::TimeText(const QDateTime& time) {
    // An invalid QDateTime, e.g. a task that has never run, shows as "Never".
    if (!time.isValid())
        return QStringLiteral("Never");
    return QLocale::system().toString(time, QLocale::ShortFormat);
}

QString TaskListForm::StatusText(int status) {
    if (status < 0 || status >= int(std::size(kStatusTexts)))
        return QStringLiteral("Unknown");
    return QString::fromLatin1(kStatusTexts[status]);
}

void TaskListForm::TaskSchedulerRefresh() {
    // The old rows go before the read, so if the read fails the list shows whatever
    // scheduler_.Tasks() still holds after the error is reported.
    listView_->clear();
    try {
        scheduler_.Refresh();
    } catch (const std::exception& e) {
        UiServices::Current().ShowError(ErrorText(e));
    }
    for (const ScheduledTask& task : scheduler_.Tasks()) {
        auto* item = new QTreeWidgetItem(listView_);
        fillRow(item, task);
    }
    // The times in the locale's format and the longer status texts may not fit the usual widths.
    for (int c : {2, 3, 4}) {
        // Columns only grow: if column 2's contents need 100 pixels it stays at 123, and if they
        // need 150 it becomes 150.
        const int usual = c == 4 ? 80 : 123;
        listView_->resizeColumnToContents(c);
        listView_->setColumnWidth(c, qMax(usual, listView_->columnWidth(c)));
    }
    pnlTarget_->setText(QStringLiteral(" Scheduled tasks on %1").arg(CronScheduler::TargetComputer()));
    // The selection was lost with clear(), so Run, Delete and Properties go back to disabled.
    updateActions();
}

void TaskListForm::fillRow(QTreeWidgetItem* item, const ScheduledTask& task) {
    // One icon provider shared by all rows and refreshes; the icon comes from the task's
    // application path.
    static QFileIconProvider icons;
    item->setText(0, task.Name);
    // The name is also stored as data so lookups don't depend on the displayed text.
    item->setData(0, Qt::UserRole, task.Name);
    item->setIcon(0, icons.icon(QFileInfo(task.ApplicationName)));
    item->setText(1, ScheduleText(task));
    item->setToolTip(1, item->text(1));
    item->setText(2, TimeText(scheduler_.NextRunTime(task)));
    item->setText(3, TimeText(scheduler_.LastRunTime(task)));
    item->setText(4, StatusText(scheduler_.Status(task)));
    item->setText(5, task.Creator);
}

void TaskListForm::updateActions() {
    const int selected = int(listView_->selectedItems().size());
    acRun_->setEnabled(selected > 0);
    acDelete_->setEnabled(selected > 0);
    acProperties_->setEnabled(selected == 1);
}

// Walks the rows in order instead of calling selectedItems(), so the names come back in list
// order.
QStringList TaskListForm::selectedNames() const {
    QStringList names;
    for (int i = 0; i < listView_->topLevelItemCount(); ++i)
        if (listView_->topLevelItem(i)->isSelected())
            names << listView_->topLevelItem(i)->data(0, Qt::UserRole).toString();
    return names;
}

void TaskListForm::AddTaskFor(const QString& applicationName) {
    // Before the list is shown (the batch file dialog's way) the wizard goes over the active window.
    QWidget* owner = isVisible() ? this : QApplication::activeWindow();
    // The wizard's result is not checked: the list is read again whether it ended with Finish or
    // Cancel.
    NewTaskWizard::RunNewTaskWizard(scheduler_, owner, applicationName);
    TaskSchedulerRefresh();
}

void TaskListForm::NewTask() { AddTaskFor(QString()); }

void TaskListForm::RunSelected() {
    for (const QString& name : selectedNames())
        scheduler_.RunNow(name);
}

void TaskListForm::DeleteSelected() {
    // When the warning is declined, nothing is deleted and the selection stays.
    if (!UiServices::Current().ConfirmWarning(QStringLiteral("Are you sure you want to delete the selected task(s)?")))
        return;
    // Runs from the last row back to the first, so deleting an item never shifts the rows still to
    // be visited.
    for (int i = listView_->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = listView_->topLevelItem(i);
        if (!item->isSelected())
            continue;
        try {
            scheduler_.Delete(item->data(0, Qt::UserRole).toString());
            // Deleting the item also takes it out of the tree; this happens only after the
            // scheduler's delete returned without throwing.
            delete item;
        } catch (const std::exception&) {
            // A task that cannot be deleted keeps its row.
        }
    }
    // The deleted rows were selected, so the enabled states must follow the smaller selection.
    updateActions();
}

void TaskListForm::Properties() {
    const QStringList names = selectedNames();
    if (names.size() != 1)
        return;
    // After OK, each row that is still selected and whose task the scheduler still finds is
    // redrawn from the stored task; after Cancel, or when no task has the name, the whole list is
    // read again.
    if (TaskPropsDlg::Execute(scheduler_, names.first(), this)) {
        for (int i = 0; i < listView_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = listView_->topLevelItem(i);
            if (const ScheduledTask* task = scheduler_.Find(item->data(0, Qt::UserRole).toString());
                task && item->isSelected())
                fillRow(item, *task);
        }
    } else {
        TaskSchedulerRefresh();
    }
}

void TaskListForm::contextMenuEvent(QContextMenuEvent* event) {
    // Brings the actions' enabled states up to date before the chosen menu shows them.
    updateActions();
    (listView_->selectedItems().isEmpty() ? popView_ : popSelected_)->popup(event->globalPos());
}

} // namespace lorvane
