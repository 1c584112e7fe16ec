#pragma once

#include "app/run_context.h"
#include "session/convert_outputer.h"
#include "ui/wizard/data_convert_controller.h"
#include "ui/wizard/ui_package.h"

#include <QPointer>
#include <QStringList>
#include <memory>
#include <mutex>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace lorvane {

class ConvertSession;
class ConvertSessionExecutor;

// ---- packages

// The run page's progress controls.
class OutputUIPackage final : public PartUIPackage {
    LORVANE_RTTI_CLASS(TOutputUIPackage)
public:
    void BindControls(QWidget* form) override;
    QPointer<QProgressBar> pbConvert;
    QPointer<QLabel> lblMessage;
    QPointer<QLabel> lblNotify;
    QPointer<QLabel> lblPercent;
    QPointer<QPlainTextEdit> memOutput;
};

// The files bar of a folder import.
class ProgressBatchOutputUIPackage final : public PartUIPackage {
    LORVANE_RTTI_CLASS(TProgressBatchOutputUIPackage)
public:
    void BindControls(QWidget* form) override;
    QPointer<QProgressBar> pbBatch;
    QPointer<QLabel> lblBatchMessage;
    QPointer<QLabel> lblBatchNotify;
    QPointer<QLabel> lblBatchPercent;
};

class ConvertExecuteUIPackage : public PartUIPackage {
    LORVANE_RTTI_CLASS(TConvertExecuteUIPackage)
public:
    void BindControls(QWidget* form) override;
    OutputUIPackage& Output() { return output_; }
    QPointer<QPushButton> btnView;

private:
    OutputUIPackage output_;
};

class NItemConvertExecuteUIPackage final : public ConvertExecuteUIPackage {
    LORVANE_RTTI_CLASS(TNItemConvertExecuteUIPackage)
public:
    void BindControls(QWidget* form) override;
    ProgressBatchOutputUIPackage& Batch() { return batch_; }
    // "progress": this program's pages have no item grid.
    QString BatchKind() const { return batchKind_; }

private:
    ProgressBatchOutputUIPackage batch_;
    QString batchKind_;
};

// ---- what the run shows, handed from the run's thread to the window

// A bar and three labels as a progress monitor sees them. The run's thread writes; the window's
// timer paints what changed (a few times a second, never per record).
class SharedProgressControls final : public ProgressControls {
public:
    void SetBarMaximum(qint64 max) override;
    qint64 BarMaximum() const override;
    void SetBarPosition(qint64 pos) override;
    void SetStatusLabel(const QString& text) override;
    QString StatusLabel() const override;
    void SetPercentLabel(const QString& text) override;
    void SetErrorLabel(const QString& text) override;
    // On the window's thread.
    void Paint(QProgressBar* bar, QLabel* status, QLabel* percent, QLabel* error);

private:
    mutable std::mutex mutex_;
    qint64 max_ = 100, pos_ = 0;
    QString status_, percent_, error_;
    bool dirty_ = true;
};

// The output box's lines, the same way.
class SharedMessageList final : public MessageList {
public:
    void ClearMessages() override;
    void AddMessage(const QString& text) override;
    void Paint(QPlainTextEdit* box);

private:
    std::mutex mutex_;
    QStringList pending_;
    bool clear_ = false;
};

// ---- controllers

// Runs the session: checks the connection, then the session executor on a thread of its own
// while the window keeps painting and answers Stop; the progress outputer and the run's texts
// are the command line's.
class ConvertSessionExecuteController : public DataConvertController {
    LORVANE_RTTI_CLASS(TConvertSessionExecuteController)
public:
    ConvertSessionExecuteController();
    ~ConvertSessionExecuteController() override;

    void CreateView() override;
    void SetSession(ConvertSession* session) override { session_ = session; }
    // Returns when the run has ended; false when it did not start (no connection).
    bool Execute();
    void Stop();
    // A line in the output box only (not in the log file).
    void AddMessage(const QString& text) { messages_.AddMessage(text); }
    // Paints what the run has shown so far (the window's timer calls it).
    void Paint();

    RunContext& Context() { return context_; }
    ConvertSessionExecutor* Executor() const { return executor_.get(); }
    ProgressConvertOutputer* Outputer() const { return outputer_.get(); }
    // How often the window paints the run's progress.
    static constexpr int kPaintIntervalMs = 100;

protected:
    // The folder import's files bar.
    virtual BatchOutputer* NewBatchOutputer() { return nullptr; }
    virtual void PaintBatch() {}

    ConvertSession* session_ = nullptr;

private:
    void openingFile(const QString& path, qint64 done, qint64 total);

    RunContext context_;
    SharedProgressControls controls_;
    SharedMessageList messages_;
    std::unique_ptr<GUIProgressMonitor> monitor_;
    std::unique_ptr<ProgressConvertOutputer> outputer_;
    std::unique_ptr<ConvertSessionExecutor> executor_;
    // Declared after what it refers to.
    std::unique_ptr<ConvertOutputer> runOutputer_;
    OutputUIPackage* output_ = nullptr;
};

class NItemConvertSessionExecuteController final : public ConvertSessionExecuteController {
    LORVANE_RTTI_CLASS(TNItemConvertSessionExecuteController)
public:
    void CreateView() override;

protected:
    BatchOutputer* NewBatchOutputer() override;
    void PaintBatch() override;

private:
    SharedProgressControls batchControls_;
    std::unique_ptr<ProgressBatchOutputer> batchOutputer_;
    ProgressBatchOutputUIPackage* batch_ = nullptr;
};

// The application's title (the task bar text); "LorvaneConvert Stop" after a Stop.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// Registers the run page's packages and controllers; idempotent.
void RegisterExecuteClasses();

} // namespace lorvane
