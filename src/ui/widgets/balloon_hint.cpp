/*
 * Shows a tooltip below the middle of a control, and a single-shot timer hides it after the same
 * time. text_ records what was shown, so HideHint removes only its own tooltip.
 */
#include "ui/widgets/balloon_hint.h"

#include <QTimer>
#include <QToolTip>
#include <QWidget>

namespace lorvane {

BalloonHint::BalloonHint(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &BalloonHint::HideHint);
}

void BalloonHint::ShowHint(QWidget* at, const QString& text, int msecs) {
    at_ = at;
    text_ = text;
    // For a hidden control no tooltip appears, but the text and timer are still set, so IsShown
    // stays true until the timeout.
    if (at && at->isVisible())
        QToolTip::showText(at->mapToGlobal(QPoint(at->width() / 2, at->height())), text, at, {}, msecs);
    timer_->start(msecs);
}

void BalloonHint::HideHint() {
    timer_->stop();
    if (!text_.isEmpty() && QToolTip::isVisible() && QToolTip::text() == text_)
        QToolTip::hideText();
    text_.clear();
}

} // namespace lorvane
