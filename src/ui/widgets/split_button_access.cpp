#include "ui/widgets/split_button_access.h"

#include <QAccessibleWidget>
#include <QToolButton>

namespace lorvane {

namespace {

class SplitButtonAccess final : public QAccessibleWidget {
public:
    explicit SplitButtonAccess(QToolButton* button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QString text(QAccessible::Text t) const override {
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty()) {
            s = button()->text().remove(u'&');
            if (s.isEmpty())
                s = button()->toolTip();
        }
        return s;
    }

    QStringList actionNames() const override {
        if (!widget()->isEnabled())
            return {};
        return {pressAction(), showMenuAction()};
    }

    void doAction(const QString& name) override {
        if (!widget()->isEnabled())
            return;
        if (name == pressAction())
            button()->click();
        else if (name == showMenuAction())
            button()->showMenu();
    }

private:
    QToolButton* button() const { return static_cast<QToolButton*>(widget()); }
};

QAccessibleInterface* splitButtonFactory(const QString&, QObject* object) {
    auto* button = qobject_cast<QToolButton*>(object);
    if (button && button->popupMode() == QToolButton::MenuButtonPopup && !button->isCheckable())
        return new SplitButtonAccess(button);
    return nullptr;
}

} // namespace

void InstallSplitButtonAccess() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(splitButtonFactory);
}

void RefreshSplitButtonAccess(QToolButton* button) {
    InstallSplitButtonAccess();
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(button))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace lorvane
