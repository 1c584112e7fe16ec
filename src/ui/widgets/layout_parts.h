#pragma once

#include <initializer_list>

class QBoxLayout;
class QFont;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLayout;
class QString;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace lorvane {

// Pieces the dialogs build their controls from, so that the same group looks and reads the same
// wherever it appears.

// Tab moves through the widgets in the order given.
void SetTabChain(std::initializer_list<QWidget*> widgets);

// A layout on owner that lies flush with its edges.
QVBoxLayout* FlushColumn(QWidget* owner);
QHBoxLayout* FlushRow(QWidget* owner);

// A row of buttons (or captions): left ones, the spare room, right ones. The dialogs' closing rows.
QHBoxLayout* SplitRow(std::initializer_list<QWidget*> left, std::initializer_list<QWidget*> right);

// A labelled row of a form: the label is the box's buddy (so the box is read by the label's text),
// and field is what sits beside it (the box itself when null). Returns the label.
QLabel* AddLabelledRow(QFormLayout* form, const char* labelName, const QString& text, QWidget* box,
                       QLayout* field = nullptr);

// A box and a check box that goes with it on one line (a password and "Save Password").
QHBoxLayout* BoxWithCheck(QWidget* box, QWidget* check);

// A flat tool button that says what it does (tool tip and accessible name); its caption or icon is
// the caller's.
QToolButton* HintButton(QWidget* parent, const char* name, const QString& hint);

// The widget keeps its room in the layout while hidden, so its neighbours do not move.
void KeepPlaceWhenHidden(QWidget* widget);

// The fixed-pitch font of the SQL and file views.
QFont FixedFont(int pointSize);

} // namespace lorvane
