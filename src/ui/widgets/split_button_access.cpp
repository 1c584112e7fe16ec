/*
 * Registers an accessibility factory for split tool buttons (menu-button popup, not checkable).
 * Their interface offers two actions, press and show menu, and takes its name from the caption or
 * the tool tip. It reports the open menu as its only child. InstallSplitButtonAccess adds the
 * factory once. RefreshSplitButtonAccess drops an interface cached before the button became a
 * split one, so the factory is asked again on the next query.
 */
#include "ui/widgets/split_button_access.h"

#include <QAccessibleWidget>
#include <QMenu>
#include <QToolButton>

namespace lorvane {

namespace {

class SplitButtonAccess final : public QAccessibleWidget {
public:
    explicit SplitButtonAccess(QToolButton* button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QString text(QAccessible::Text t) const override {
        QString s = QAccessibleWidget::text(t);
        // The fallback name is the caption without mnemonic ampersands, so "&Run" reads "Run"; an
        // empty caption falls back to the tool tip.
        if (t == QAccessible::Name && s.isEmpty()) {
            s = button()->text().remove(u'&');
            if (s.isEmpty())
                s = button()->toolTip();
        }
        return s;
    }

    // The open menu is the button's child, as it is for the toolkit's own tool buttons.
    int childCount() const override { return menuShown() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && menuShown() ? QAccessible::queryAccessibleInterface(button()->menu()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return menuShown() && child && child->object() == button()->menu() ? 0 : -1;
    }

    // A disabled button lists no actions, and doAction ignores any it is asked to run.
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
    bool menuShown() const { return button()->menu() && button()->menu()->isVisible(); }
};

QAccessibleInterface* splitButtonFactory(const QString&, QObject* object) {
    auto* button = qobject_cast<QToolButton*>(object);
    // Any other object gets nullptr, so another factory or the toolkit's default interface serves
    // it.
    if (button && button->popupMode() == QToolButton::MenuButtonPopup && !button->isCheckable())
        return new SplitButtonAccess(button);
    return nullptr;
}

} // namespace

void InstallSplitButtonAccess() {
    // The static flag stops repeated calls, including those made through RefreshSplitButtonAccess,
    // from installing the factory twice.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(splitButtonFactory);
}

void RefreshSplitButtonAccess(QToolButton* button) {
    InstallSplitButtonAccess();
    // Deleting the cached interface makes the next query run the factories again, which now see
    // the button's current popup mode and menu.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(button))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace lorvane
