#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class QWidget;

namespace lorvane {

// A hint that points at a control for a while ("Click Preview ..."), then goes by itself.
class BalloonHint final : public QObject {
    Q_OBJECT
public:
    explicit BalloonHint(QObject* parent = nullptr);

    void ShowHint(QWidget* at, const QString& text, int msecs);
    void HideHint();
    // The text while the hint is shown, else empty.
    QString Text() const { return text_; }
    bool IsShown() const { return !text_.isEmpty(); }

private:
    QTimer* timer_;
    QPointer<QWidget> at_;
    QString text_;
};

} // namespace lorvane
