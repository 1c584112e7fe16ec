#pragma once

#include "app/log.h"
#include "session/convert_outputer.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace lorvane {

class ConvertSession;
class ConvertSessionExecutor;

// stderr of a command-line run: error lines, one progress line and the summary. On a terminal the
// progress line is rewritten in place; elsewhere (a file, cron's mail) it is printed as a line of
// its own at most every ProgressIntervalMs.
class Terminal {
public:
    Terminal(bool quiet, bool isTerminal, std::FILE* out = stderr);
    static bool StderrIsTerminal();
    // LORVANE_PROGRESS_INTERVAL (seconds) when set, else 10 seconds.
    static double DefaultProgressIntervalMs();

    // Every line is shown with the passwords of URLs in it masked.
    void Error(const QString& text);
    void Warning(const QString& text);
    // Not shown with quiet=1.
    void Info(const QString& text);
    // Shown even with quiet=1.
    void Plain(const QString& text);
    void Progress(const QString& text);
    // Removes the progress line from a terminal before the next line is written.
    void ClearProgress();

    const bool Quiet;
    const bool IsTerminal;
    double ProgressIntervalMs;
    double TerminalRefreshMs = 100;

private:
    void writeLine(const QString& prefix, const QString& text);
    void write(const QByteArray& bytes);

    std::FILE* out_;
    double lastProgress_ = -1e18;
    bool progressShown_ = false;
};

// The "cmdline" logger's error lines on the terminal.
class TerminalLogAppender final : public LogAppender {
public:
    explicit TerminalLogAppender(Terminal& terminal) : LogAppender(LevelError), terminal_(terminal) {}
    void Append(const QString& text) override;

private:
    Terminal& terminal_;
};

// The outputer of a command-line run: every line the log outputer writes to the log file, and on
// the terminal the errors, the progress (opening a file, then rows) and a summary per item.
class TerminalConvertOutputer final : public ConvertOutputer {
public:
    struct ItemRow {
        QString source, target, result, badFile;
        qint64 read = 0, stored = 0, rejected = 0;
        double milliseconds = 0;
        bool counted = false; // false: the item failed before its records were counted
    };

    TerminalConvertOutputer(Terminal& terminal, const QString& logFile);

    void Bind() override;
    void Output(const QString& text) override;
    void DoError(ConvertStatus& s) override;
    void DoBreak(ConvertStatus& s) override;
    void DoStart(ConvertStatus& s) override;
    void DoEnd(ConvertStatus& s) override;
    void DoProgress(ConvertStatus& s) override;
    void Idle() override { pollStop(); }

    // The run being reported (not owned); its executor is the one a stop request reaches.
    void SetRun(ConvertSession* session, ConvertSessionExecutor* executor);
    // Polled between records and while a file opens; true asks the run to stop.
    void SetStopProbe(std::function<bool()> probe) { stopProbe_ = std::move(probe); }
    bool StopAsked() const override { return stopProbe_ && stopProbe_(); }
    // A file being opened has been read this far; raises Error("Stopped") when a stop was asked.
    void Opening(const QString& path, qint64 done, qint64 total);
    // Writes the summary table to the terminal (with quiet=1 only when evenWhenQuiet).
    void PrintSummary(bool evenWhenQuiet = false);
    const std::vector<ItemRow>& Rows() const { return rows_; }
    bool StopSent() const { return stopSent_; }

    // "1,234,567"
    static QString Grouped(qint64 n);
    // "295 MB", "12 KB", "80 bytes"
    static QString Size(qint64 bytes);
    // The summary as text lines (columns aligned).
    static QStringList SummaryLines(const std::vector<ItemRow>& rows);

private:
    bool pollStop();
    void addRow(ItemRow row);
    QString currentSource() const;
    QString currentTarget() const;

    Terminal& terminal_;
    std::thread::id ownThread_ = std::this_thread::get_id();
    LogConvertOutputer log_;
    ConvertSession* session_ = nullptr;
    ConvertSessionExecutor* executor_ = nullptr;
    std::function<bool()> stopProbe_;
    bool stopSent_ = false;
    std::vector<ItemRow> rows_;
    double itemStart_;
    int failureLinesLeft_ = 0;
    quint32 progressCalls_ = 0;
};

} // namespace lorvane
