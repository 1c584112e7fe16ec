#pragma once

#include "platform/crontab.h"

#include <QDialog>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace lorvane {

// "Task Scheduler": the tasks on the user's crontab, with New Task, Run, Delete, Properties and
// Refresh.
class TaskListForm final : public QDialog {
    Q_OBJECT
public:
    explicit TaskListForm(QWidget* parent = nullptr);

    // Reads the crontab again and fills the list.
    void TaskSchedulerRefresh();
    // Runs the new-task wizard with the application preset, then refreshes.
    void AddTaskFor(const QString& applicationName);
    void NewTask();
    void RunSelected();
    void DeleteSelected();
    void Properties();

    CronScheduler& Scheduler() { return scheduler_; }
    QTreeWidget* ListView() const { return listView_; }
    QAction* Action(const QString& name) const;

    // The "Schedule" column: the triggers' text, and for a daily repetition " every N minute(s)"
    // or " every N hour(s)".
    static QString ScheduleText(const ScheduledTask& task);
    // "Never" for no time, else the locale's short date and time.
    static QString TimeText(const QDateTime& time);
    // The status column's text for a status number ("Unknown" outside the table).
    static QString StatusText(int status);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void buildActions();
    QToolBar* buildToolBar();
    void buildListView();
    void buildStatusBar();
    void buildMenus();
    void fillRow(QTreeWidgetItem* item, const ScheduledTask& task);
    void updateActions();
    QStringList selectedNames() const;

    CronScheduler scheduler_;
    QLabel* pnlTarget_;
    QTreeWidget* listView_;
    QStatusBar* statusBar_;
    QMenu *popSelected_, *popView_;
    QAction *acNew_, *acRun_, *acDelete_, *acProperties_, *acRefresh_, *acClose_;
};

} // namespace lorvane
