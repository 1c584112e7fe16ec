#pragma once

#include "session/convert_status.h"
#include "session/progress_monitor.h"

#include <QString>

namespace lorvane {

class Outputer {
public:
    virtual ~Outputer() = default;
    virtual void Bind() = 0;
    virtual void Clear() {}
    // One timestamped line in LogFile when it is set.
    virtual void Output(const QString& text);

    QString LogFile;
};

// Listens to a conversion status (not owned) once bound.
class ConvertOutputer : public Outputer {
public:
    explicit ConvertOutputer(ConvertStatus* status = nullptr) : Status(status) {}
    void Bind() override;
    virtual void DoError(ConvertStatus& s) { Output(s.LastError); }
    virtual void DoBreak(ConvertStatus&) {}
    virtual void DoStart(ConvertStatus&) {}
    virtual void DoEnd(ConvertStatus&) {}
    virtual void DoProgress(ConvertStatus&) {}
    // Called now and then while files load on other threads and no status moves here.
    virtual void Idle() {}
    // True once a stop was asked from outside the run (a signal); safe from any thread.
    virtual bool StopAsked() const { return false; }

    ConvertStatus* Status;
};

// Command-line runs: lines in the conversion log file.
class LogConvertOutputer final : public ConvertOutputer {
public:
    using ConvertOutputer::ConvertOutputer;
    void DoBreak(ConvertStatus& s) override { Output(s.StopReason); }
    void DoEnd(ConvertStatus& s) override;
};

// The run dialog's message list, as the outputer sees it.
class MessageList {
public:
    virtual ~MessageList() = default;
    virtual void ClearMessages() = 0;
    virtual void AddMessage(const QString& text) = 0;
};

// Window runs: progress bar, labels and message list, plus the log file lines.
class ProgressConvertOutputer final : public ConvertOutputer {
public:
    ProgressConvertOutputer(ConvertStatus* status, GUIProgressMonitor& monitor, MessageList& messages)
        : ConvertOutputer(status), monitor_(monitor), messages_(messages) {}
    void Clear() override;
    void Output(const QString& text) override;
    void DoStart(ConvertStatus& s) override;
    void DoEnd(ConvertStatus& s) override;
    void DoProgress(ConvertStatus& s) override { monitor_.Progress(s.Converted); }

private:
    GUIProgressMonitor& monitor_;
    MessageList& messages_;
    bool logFailed_ = false; // told once per run; the run goes on without its log
};

// Progress over the items of a many-item session (window mode).
class BatchOutputer {
public:
    virtual ~BatchOutputer() = default;
    virtual void BeginItem(const QString& sourceName) = 0;
    virtual void SetItemResult(const QString& word) = 0;
    virtual void SetItemRows(qint64 rows) = 0;
    virtual void SetItemDest(const QString& destName) = 0;
    virtual void StartAll() = 0;
    virtual void SetItemCount(qint64 n) = 0;
    virtual void EndAll(qint64 totalRecords) = 0;
    virtual void ShowMessage(const QString& text) = 0;
};

class ProgressBatchOutputer final : public BatchOutputer {
public:
    ProgressBatchOutputer(ProgressControls& controls, const QString& unitWord);
    void BeginItem(const QString& sourceName) override;
    void SetItemResult(const QString& word) override;
    void SetItemRows(qint64) override {}
    void SetItemDest(const QString& destName) override;
    void StartAll() override;
    void SetItemCount(qint64 n) override;
    void EndAll(qint64 totalRecords) override;
    void ShowMessage(const QString& text) override { monitor_.SetErrorText(text); }

    GUIProgressMonitor& Monitor() { return monitor_; }

private:
    GUIProgressMonitor monitor_;
    QString source_, dest_;
    qint64 finished_ = 0;
};

} // namespace lorvane
