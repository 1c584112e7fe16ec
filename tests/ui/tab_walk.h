#pragma once

#include <QApplication>
#include <QStringList>
#include <QWidget>
#include <QtTest>

namespace lorvane::test {

// The control's name as a keyboard walk reports it: its component name; a part of a composite
// control (a path box's edit and button, a combo box's edit) is named after the control.
inline QString FocusName(const QWidget* w) {
    if (!w)
        return QStringLiteral("<none>");
    const QWidget* parent = w->parentWidget();
    const QString name = w->objectName();
    if (name.isEmpty())
        return parent ? parent->objectName() : QString();
    if (name == QLatin1String("edit") || name == QLatin1String("browse"))
        return parent->objectName() + u'.' + name;
    return name;
}

// Presses Tab (or Shift+Tab) from start until the focus comes back to it, and returns the controls
// it passed, start first and last. A control that keeps the focus ends the walk early (the last
// name then repeats), as does a walk longer than any window here.
inline QStringList TabWalk(QWidget* window, QWidget* start, bool backwards = false) {
    window->show();
    QApplication::setActiveWindow(window);
    start->setFocus(Qt::TabFocusReason);
    QStringList seen{FocusName(QApplication::focusWidget())};
    for (int i = 0; i < 40; ++i) {
        QWidget* before = QApplication::focusWidget();
        if (!before)
            break;
        QTest::keyClick(before, backwards ? Qt::Key_Backtab : Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        seen << FocusName(now);
        if (now == start || now == before)
            break;
    }
    return seen;
}

} // namespace lorvane::test
