#include "ui/widgets/step_list.h"

namespace lorvane {

StepList::StepList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
}

void StepList::SetSteps(const QStringList& steps) {
    steps_ = steps;
    clear();
    addItems(steps);
    current_ = -1;
}

void StepList::SetCurrent(int index) {
    current_ = index;
    for (int i = 0; i < count() && i < steps_.size(); ++i) {
        QListWidgetItem* it = item(i);
        QFont f = font();
        f.setBold(i == index);
        it->setFont(f);
        it->setText((i == index ? QStringLiteral("\u25B6 ") : QStringLiteral("    ")) + steps_[i]);
    }
}

} // namespace lorvane
