/*
 * Small builders that create, configure and return layouts, labels, buttons and fonts for the
 * dialogs; the calls share no state and can be made in any order. FlushColumn and FlushRow install
 * themselves on their owner, while SplitRow and BoxWithCheck return layouts with no parent that
 * the caller must add to another layout. AddLabelledRow makes the box's buddy label through
 * AddBuddyLabel before placing both in the form.
 */
#include "ui/widgets/layout_parts.h"

#include "ui/widgets/buddy_label.h"

#include <QFont>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace lorvane {

// Each adjacent pair is linked, so {a, b, c} puts a before b and b before c; a list of zero or one
// widget sets nothing.
void SetTabChain(std::initializer_list<QWidget*> widgets) {
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

QVBoxLayout* FlushColumn(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

QHBoxLayout* FlushRow(QWidget* owner) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

QHBoxLayout* SplitRow(std::initializer_list<QWidget*> left, std::initializer_list<QWidget*> right) {
    auto* row = new QHBoxLayout;
    for (QWidget* w : left)
        row->addWidget(w);
    // Stretch factor 1 takes all the spare width, which pushes the right group to the far edge.
    row->addStretch(1);
    for (QWidget* w : right)
        row->addWidget(w);
    return row;
}

QLabel* AddLabelledRow(QFormLayout* form, const char* labelName, const QString& text, QWidget* box, QLayout* field) {
    // The label is parented to the box's parent widget, so the box must already have a parent when
    // this is called.
    QLabel* label = AddBuddyLabel(labelName, text, box, box->parentWidget());
    if (field)
        form->addRow(label, field);
    else
        form->addRow(label, box);
    return label;
}

QHBoxLayout* BoxWithCheck(QWidget* box, QWidget* check) {
    auto* row = new QHBoxLayout;
    // Stretch 1 gives the box the row's spare width while the check box keeps its own size.
    row->addWidget(box, 1);
    row->addWidget(check);
    return row;
}

QToolButton* HintButton(QWidget* parent, const char* name, const QString& hint) {
    auto* b = Named(new QToolButton(parent), name);
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    b->setAutoRaise(true);
    return b;
}

void KeepPlaceWhenHidden(QWidget* widget) {
    QSizePolicy keep = widget->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(keep);
}

QFont FixedFont(int pointSize) {
    // The point size replaces the system size; the family still comes from the platform's
    // fixed-pitch font.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(pointSize);
    return font;
}

} // namespace lorvane
