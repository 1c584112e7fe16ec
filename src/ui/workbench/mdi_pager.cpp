/*
 * Keeps a tab bar and an MDI area in step by giving each child sub-window a numeric id, stored
 * both as the tab's data and as a dynamic property on the sub-window, so lookups go by id and not
 * by position. AddChild creates the window and its tab together. A ChildSubWindow asks
 * CanCloseChild before it closes and emits closed only after Qt has accepted the close;
 * childClosed then removes the tab and chooses the next active one. Changing tabs raises and
 * maximises the matching sub-window, and the tab's context menu acts on the tab stored in menuTab_
 * when the menu opened.
 */
#include "ui/workbench/mdi_pager.h"

#include "app/ui_services.h"
#include "ui/ui_error.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabBar>
#include <QVBoxLayout>

namespace lorvane {

namespace {
// The dynamic property that holds, on each sub-window, the same id its tab holds in tabData;
// ChildOfTab matches the two.
const char* const kIdProperty = "lorvaneChildId";
}

void ChildSubWindow::closeEvent(QCloseEvent* event) {
    // A veto from the close check ignores the event, so the window stays open and no closed signal
    // is emitted; an empty check never vetoes.
    if (canClose_ && !canClose_(this)) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
    // The base handler may still reject the close, so only an accepted close reaches the pager,
    // which then removes the tab.
    if (event->isAccepted())
        emit closed(id_);
}

// ---- TabRenameDlg ----

TabRenameDlg::TabRenameDlg(QWidget* parent)
    : QDialog(parent), lblCurrentName_(new QLabel(this)), edNewName_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("TabRenameDlg"));
    setWindowTitle(QStringLiteral("Rename Tab Name"));
    lblCurrentName_->setObjectName(QStringLiteral("lblCurrentName"));
    edNewName_->setObjectName(QStringLiteral("edNewName"));
    auto* current = new QLabel(QStringLiteral("Current Tab name: "), this);
    current->setBuddy(lblCurrentName_);
    auto* next = new QLabel(QStringLiteral("New Tab name: "), this);
    next->setBuddy(edNewName_);
    auto* form = new QFormLayout;
    form->addRow(current, lblCurrentName_);
    form->addRow(next, edNewName_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    edNewName_->setMinimumWidth(260);
}

// The box starts with the old name fully selected, so typing replaces the whole name.
void TabRenameDlg::SetCurrentName(const QString& name) {
    lblCurrentName_->setText(name);
    edNewName_->setText(name);
    edNewName_->selectAll();
}

QString TabRenameDlg::NewName() const { return edNewName_->text(); }

// ---- MDIPager ----

MDIPager::MDIPager(QWidget* mainForm, QTabBar* tabBar, QMdiArea* area)
    : QObject(mainForm), mainForm_(mainForm), tabBar_(tabBar), area_(area), tabMenu_(new QMenu(mainForm)) {
    tabMenu_->setObjectName(QStringLiteral("pmTab"));
    QAction* close = tabMenu_->addAction(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("actTabClose"));
    QAction* rename = tabMenu_->addAction(QStringLiteral("Rename"));
    rename->setObjectName(QStringLiteral("actTabRename"));
    // Both actions use menuTab_, the index that showTabMenu stored when the menu opened.
    connect(close, &QAction::triggered, this, [this] { GuardUi([this] { CloseTab(menuTab_); }); });
    connect(rename, &QAction::triggered, this, [this] { GuardUi([this] { RenameTab(menuTab_); }); });
    tabBar_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Hidden until the first child is added; childClosed hides it again when the last tab goes.
    tabBar_->setVisible(false);
    connect(tabBar_, &QTabBar::currentChanged, this, &MDIPager::tabChanged);
    connect(tabBar_, &QTabBar::customContextMenuRequested, this, &MDIPager::showTabMenu);
}

int MDIPager::TabCount() const { return tabBar_->count(); }

// Linear search of the tabs' data; returns -1 when no tab carries the id, so childClosed ignores
// an id whose tab is already gone.
int MDIPager::tabOf(quint64 id) const {
    for (int i = 0; i < tabBar_->count(); ++i)
        if (tabBar_->tabData(i).toULongLong() == id)
            return i;
    return -1;
}

// nextId_ only grows, so no two windows share an id. Returns null for an index out of range, or
// when no sub-window in the area still carries the tab's id.
QWidget* MDIPager::ChildOfTab(int index) const {
    if (index < 0 || index >= tabBar_->count())
        return nullptr;
    const quint64 id = tabBar_->tabData(index).toULongLong();
    for (QMdiSubWindow* sub : area_->subWindowList())
        if (sub->property(kIdProperty).toULongLong() == id)
            return sub;
    return nullptr;
}

QMdiSubWindow* MDIPager::AddChild(QWidget* form, const QString& title) {
    const quint64 id = nextId_++;
    // The lambda reads the pager's CanCloseChild at close time, so a callback set later still
    // applies to windows added earlier.
    auto* sub = new ChildSubWindow(id, [this](QWidget* w) { return !CanCloseChild || CanCloseChild(w); });
    sub->setWidget(form);
    sub->setAttribute(Qt::WA_DeleteOnClose); // deleted later, once its handlers have returned
    sub->setProperty(kIdProperty, id);
    area_->addSubWindow(sub);
    connect(sub, &ChildSubWindow::closed, this, &MDIPager::childClosed);
    form->setWindowTitle(title);
    sub->setWindowTitle(title);
    sub->showMaximized();
    // The tab gets its id here; later lookups use that id, so removing an earlier tab, which
    // shifts indexes, keeps each tab tied to its window.
    const int index = tabBar_->addTab(title);
    tabBar_->setTabData(index, id);
    tabBar_->setVisible(true);
    tabBar_->setCurrentIndex(index);
    emit childrenChanged();
    return sub;
}

void MDIPager::childClosed(quint64 id) {
    const int index = tabOf(id);
    if (index < 0)
        return;
    {
        // With signals blocked, removeTab's own currentChanged cannot activate a window; the tab
        // chosen below is activated explicitly through tabChanged.
        const QSignalBlocker block(tabBar_); // the tab activated next is chosen below
        tabBar_->removeTab(index);
    }
    if (tabBar_->count() > 0) {
        // Example: closing index 2 of 4 tabs leaves 3 and activates index 1; closing index 0
        // activates index 2, the last of the three remaining.
        const int next = index > 0 ? index - 1 : tabBar_->count() - 1;
        tabBar_->setCurrentIndex(next);
        tabChanged(next);
    } else {
        tabBar_->setVisible(false);
    }
    emit childrenChanged();
}

void MDIPager::tabChanged(int index) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(ChildOfTab(index))) {
        area_->setActiveSubWindow(sub);
        sub->showMaximized();
    }
}

// setCurrentIndex emits currentChanged only when the index changes, so tabChanged is called
// directly to raise the window even when the tab is already current.
void MDIPager::ActivateTab(int index) {
    tabBar_->setCurrentIndex(index);
    tabChanged(index);
}

void MDIPager::showTabMenu(const QPoint& pos) {
    const int index = tabBar_->tabAt(pos);
    // A right click off any tab shows no menu.
    if (index < 0)
        return;
    menuTab_ = index;
    ActivateTab(index);
    tabMenu_->popup(tabBar_->mapToGlobal(pos));
}

// close() goes through ChildSubWindow::closeEvent, so the tab is removed by childClosed, and only
// if the close was accepted.
void MDIPager::CloseTab(int index) {
    if (QWidget* child = ChildOfTab(index))
        child->close();
}

void MDIPager::RenameTab(int index) {
    QWidget* child = ChildOfTab(index);
    if (!child)
        return;
    TabRenameDlg dlg(mainForm_);
    dlg.SetCurrentName(tabBar_->tabText(index));
    // Cancel, or a name that is blank after trimming, keeps the old title; otherwise the text is
    // stored as typed, untrimmed.
    if (dlg.exec() != QDialog::Accepted || dlg.NewName().trimmed().isEmpty())
        return;
    tabBar_->setTabText(index, dlg.NewName());
    child->setWindowTitle(dlg.NewName());
    if (auto* sub = qobject_cast<QMdiSubWindow*>(child); sub && sub->widget())
        sub->widget()->setWindowTitle(dlg.NewName());
}

// Goes from last to first so that removals do not shift the indexes still to visit. A vetoed child
// keeps its tab, so the final count tells whether all closed: with 3 tabs and the middle one
// vetoed, it returns false with 1 tab left.
bool MDIPager::CloseAll() {
    for (int i = tabBar_->count() - 1; i >= 0; --i)
        CloseTab(i);
    return tabBar_->count() == 0;
}

} // namespace lorvane
