#pragma once

class QLabel;
class QString;
class QWidget;

#include <QLatin1String>

namespace lorvane {

// The label of a control, named; it is the control's buddy, and screen readers (and the walk)
// find the control by the label's text.
QLabel* AddBuddyLabel(const char* name, const QString& text, QWidget* buddy, QWidget* parent);

// The widget with its component name.
template <class W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace lorvane
