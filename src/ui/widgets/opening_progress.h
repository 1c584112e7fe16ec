#pragma once

#include <QDialog>
#include <QString>
#include <atomic>

class QLabel;
class QProgressBar;
class QTimer;

namespace lorvane {

// A small window that shows how far a file being parsed on a worker thread has been read. The
// worker reports through Report (any thread); the window thread paints the figures on a timer.
class OpeningProgress final : public QDialog {
    Q_OBJECT
public:
    OpeningProgress(const QString& path, QWidget* parent = nullptr);
    ~OpeningProgress() override;

    // Thread-safe: bytes read so far of the file's size.
    void Report(qint64 done, qint64 total);
    QString Text() const;
    int Percent() const;

    static constexpr int kPaintIntervalMs = 100;

signals:
    // The figures were painted (the window thread's timer ran while the file was being read).
    void painted(int percent);

private:
    void paint();

    QString name_;
    QLabel* label_;
    QProgressBar* bar_;
    QTimer* timer_;
    std::atomic<qint64> done_{0};
    std::atomic<qint64> total_{0};
};

} // namespace lorvane
