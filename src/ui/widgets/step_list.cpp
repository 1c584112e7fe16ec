#include "ui/widgets/step_list.h"

namespace lorvane {

StepList::StepList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
}

void StepList::SetSteps(const QStringList& steps) { SetSteps(steps, {}); }

void StepList::SetSteps(const QStringList& steps, const QStringList& comments) {
    steps_ = steps;
    comments_ = comments;
    clear();
    addItems(steps);
    current_ = -1;
    SetCurrent(-1);
}

void StepList::SetCurrent(int index) {
    current_ = index;
    for (int i = 0; i < count() && i < steps_.size(); ++i) {
        QListWidgetItem* it = item(i);
        QFont f = font();
        f.setBold(i == index);
        it->setFont(f);
        QString text = (i == index ? QStringLiteral("\u25B6 ") : QStringLiteral("    ")) + steps_[i];
        if (!comments_.value(i).isEmpty())
            text += QStringLiteral("\n    ") + comments_[i];
        it->setText(text);
    }
}

} // namespace lorvane
