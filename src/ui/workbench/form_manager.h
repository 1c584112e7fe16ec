#pragma once

#include "ui/workbench/mdi_pager.h"

namespace lorvane {

class DBObjectFactory;
class SqlForm;

// The child windows of the main window (query, SQL file and data windows), each with its tab.
class DBConvertFormManager final {
public:
    DBConvertFormManager(QWidget* mainForm, QTabBar* tabBar, QMdiArea* area, DBObjectFactory* factory);

    MDIPager& Pager() { return *pager_; }
    int TabCount() const { return pager_->TabCount(); }
    void ActivateTab(int index) { pager_->ActivateTab(index); }
    // Every child, last first.
    bool CloseAll() { return pager_->CloseAll(); }

    // The SQL windows: an empty query window titled " Query", a window on an SQL file titled " " +
    // its name, and a window that runs an SQL text at once. They arrive with the SQL window.
    void NewQueryWindow();
    void OpenSqlFileWindow(const QString& fileName);
    void OpenDataWindow(const QString& sql);
    // The SQL window of the active tab, if it is one.
    SqlForm* ActiveSqlForm() const;

    // Adds a child created by the caller; a creation failure shows the "System Error" box.
    QMdiSubWindow* AddChild(const std::function<QWidget*()>& create, const QString& title);
    // The text of that box after its first words.
    static QString FormCreateErrorText(const QString& reason);

private:
    SqlForm* addSqlForm(const QString& title, const std::function<void(SqlForm&)>& prepare);

    QWidget* mainForm_;
    MDIPager* pager_; // a child of the main form
    DBObjectFactory* factory_;
};

} // namespace lorvane
