#include "ui/widgets/grid_keys.h"

#include <QAbstractItemView>
#include <QApplication>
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
        for (QWidget* w = focus; w && w != watched; w = w->parentWidget())
            if (qobject_cast<QAbstractItemView*>(w))
                return w != focus;
        return false;
    }
};

} // namespace

void KeepReturnInGridEditors(QWidget* window) { window->installEventFilter(new ReturnInGridFilter(window)); }

} // namespace lorvane
