/*
 * Shows the progress of a file read on another thread. The reader calls Report from any thread,
 * which only stores two atomic counters. A 100 ms timer on the window's thread reads them in
 * paint, updates the bar and label, and emits painted. The reader never touches a widget, so no
 * queued signal is needed, and Text and Percent read back whatever was last painted.
 */
#include "ui/widgets/opening_progress.h"

#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace lorvane {

OpeningProgress::OpeningProgress(const QString& path, QWidget* parent)
    : QDialog(parent), name_(QFileInfo(path).fileName()), label_(new QLabel(this)), bar_(new QProgressBar(this)),
      timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("OpeningProgress"));
    setWindowTitle(QStringLiteral("Lorvane"));
    // Nothing to answer: the window goes when the file is read.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    label_->setObjectName(QStringLiteral("lblOpening"));
    label_->setTextFormat(Qt::PlainText);
    bar_->setObjectName(QStringLiteral("pgOpening"));
    // A permille range gives the bar tenths of a percent, while the label shows whole percent.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setAccessibleName(QStringLiteral("Opening"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    setMinimumWidth(360);
    // Paints once now, so the window shows 0 % before the first tick.
    paint();
    timer_->setInterval(kPaintIntervalMs);
    connect(timer_, &QTimer::timeout, this, [this] { paint(); });
    timer_->start();
}

OpeningProgress::~OpeningProgress() = default;

void OpeningProgress::Report(qint64 done, qint64 total) {
    // Relaxed stores let paint see a new done with an old total for one tick; the clamp in paint
    // keeps the result within 0 to 1000.
    total_.store(total, std::memory_order_relaxed);
    done_.store(done, std::memory_order_relaxed);
}

QString OpeningProgress::Text() const { return label_->text(); }

int OpeningProgress::Percent() const { return bar_->value() / 10; }

void OpeningProgress::paint() {
    const qint64 total = total_.load(std::memory_order_relaxed);
    const qint64 done = done_.load(std::memory_order_relaxed);
    // A zero or negative total shows 0. For example, done 512 of total 2048 gives 250 permille,
    // shown as 25 %.
    const int permille = total > 0 ? int(std::clamp<qint64>(done * 1000 / total, 0, 1000)) : 0;
    bar_->setValue(permille);
    label_->setText(QStringLiteral("Opening ") + name_ + QStringLiteral("    ") + QString::number(permille / 10) +
                    QStringLiteral(" %"));
    emit painted(permille / 10);
}

} // namespace lorvane
