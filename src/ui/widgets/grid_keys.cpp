/*
 * Two event filters for keyboard use of item views. One, installed on a window, swallows Return or
 * Enter when the focus is in an editor inside an item view, so the window does not act on it too.
 * The other, installed on a view, turns the Menu key or Shift+F10 into a keyboard context-menu
 * event at the current item.
 */
#include "ui/widgets/grid_keys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>

namespace lorvane {

namespace {

class ReturnInGridFilter final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // The key came up from the focused widget; inside a grid (but not the grid itself) it was
        // an editor's, which has taken its value already.
        QWidget* focus = QApplication::focusWidget();
        // Walks up from the focus to the watched window. Focus in an editor hosted by a table
        // finds the table and swallows the key; focus on the table itself, or outside any view,
        // lets the key through.
        for (QWidget* w = focus; w && w != watched; w = w->parentWidget())
            if (qobject_cast<QAbstractItemView*>(w))
                return w != focus;
        return false;
    }
};

class ContextMenuKeyFilter final : public QObject {
public:
    explicit ContextMenuKeyFilter(QAbstractItemView* view) : QObject(view), view_(view) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Modifiers must match exactly, so Ctrl+Menu or Ctrl+Shift+F10 are not taken.
        const bool menuKey = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
        const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
        if (!menuKey && !shiftF10)
            return false;
        QWidget* viewport = view_->viewport();
        const QRect item = view_->visualRect(view_->currentIndex());
        // Uses the current item's centre when it lies within the viewport, and the viewport's
        // centre otherwise.
        const QPoint at = item.isValid() && viewport->rect().intersects(item) ? item.center() : viewport->rect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport->mapToGlobal(at));
        // Sent synchronously to the viewport, where item views receive their context-menu events;
        // returning true stops further handling of the key.
        QCoreApplication::sendEvent(viewport, &menu);
        return true;
    }

private:
    QAbstractItemView* view_;
};

} // namespace

void OpenContextMenuByKeyboard(QAbstractItemView* view) { view->installEventFilter(new ContextMenuKeyFilter(view)); }

void KeepReturnInGridEditors(QWidget* window) { window->installEventFilter(new ReturnInGridFilter(window)); }

} // namespace lorvane
