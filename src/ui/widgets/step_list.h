#pragma once

#include <QListWidget>

namespace lorvane {

// The steps of a wizard down its side: the current one bold and marked, the others plain.
class StepList final : public QListWidget {
    Q_OBJECT
public:
    explicit StepList(QWidget* parent = nullptr);
    void SetSteps(const QStringList& steps);
    void SetCurrent(int index);
    int Current() const { return current_; }

private:
    QStringList steps_;
    int current_ = -1;
};

} // namespace lorvane
