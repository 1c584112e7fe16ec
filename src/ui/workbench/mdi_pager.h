#pragma once

#include <QDialog>
#include <QMdiSubWindow>
#include <QObject>
#include <functional>

class QLabel;
class QLineEdit;
class QMdiArea;
class QMenu;
class QTabBar;

namespace lorvane {

// A child window that reports its close once it is accepted (it is deleted later by Qt).
class ChildSubWindow final : public QMdiSubWindow {
    Q_OBJECT
public:
    ChildSubWindow(quint64 id, std::function<bool(QWidget*)> canClose)
        : id_(id), canClose_(std::move(canClose)) {}
    quint64 Id() const { return id_; }
signals:
    void closed(quint64 id);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    quint64 id_;
    std::function<bool(QWidget*)> canClose_;
};

// "Rename Tab Name": the current name and a box for the new one.
class TabRenameDlg final : public QDialog {
    Q_OBJECT
public:
    explicit TabRenameDlg(QWidget* parent = nullptr);
    void SetCurrentName(const QString& name);
    QString NewName() const;

private:
    QLabel* lblCurrentName_;
    QLineEdit* edNewName_;
};

// The tab bar over the child windows: one tab per child, tied by an id kept in both. Closing a
// child activates the tab before it (the last one when the first closed); the bar hides when no
// tab is left. A right click offers "Close" and "Rename".
class MDIPager final : public QObject {
    Q_OBJECT
public:
    MDIPager(QWidget* mainForm, QTabBar* tabBar, QMdiArea* area);

    // Shows the form maximised as a child with a tab titled title; the form is owned from now on.
    QMdiSubWindow* AddChild(QWidget* form, const QString& title);
    int TabCount() const;
    void ActivateTab(int index);
    // Closes every child, last first; children are deleted later, never under a running handler.
    // Closes every child, last first; false when one stayed open.
    bool CloseAll();
    QWidget* ChildOfTab(int index) const;
    QTabBar* TabBar() const { return tabBar_; }
    QMdiArea* Area() const { return area_; }
    QMenu* TabMenu() const { return tabMenu_; }

    // The rename of the tab at index: asks through the rename dialog.
    void RenameTab(int index);
    void CloseTab(int index);

    // Called before a child is closed; false keeps it open (a run in progress).
    std::function<bool(QWidget*)> CanCloseChild;

signals:
    void childrenChanged();

private:
    int tabOf(quint64 id) const;
    void childClosed(quint64 id);
    void tabChanged(int index);
    void showTabMenu(const QPoint& pos);

    QWidget* mainForm_;
    QTabBar* tabBar_;
    QMdiArea* area_;
    QMenu* tabMenu_;
    int menuTab_ = -1;
    quint64 nextId_ = 1;
};

} // namespace lorvane
