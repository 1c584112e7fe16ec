#pragma once

#include <QListWidget>

namespace lorvane {

// The steps of a wizard down its side: the current one bold and marked, the others plain.
class StepList final : public QListWidget {
    Q_OBJECT
public:
    explicit StepList(QWidget* parent = nullptr);
    void SetSteps(const QStringList& steps);
    // Each step with a comment line under its caption.
    void SetSteps(const QStringList& steps, const QStringList& comments);
    void SetCurrent(int index);
    int Current() const { return current_; }
    const QStringList& Steps() const { return steps_; }
    const QStringList& Comments() const { return comments_; }

private:
    QStringList steps_;
    QStringList comments_;
    int current_ = -1;
};

} // namespace lorvane
