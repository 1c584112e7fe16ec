#pragma once

#include "app/log.h"
#include "app/run_hooks.h"

#include <QString>
#include <atomic>
#include <chrono>

namespace lorvane {

class UiServices;

// What a run reads of the application's settings, copied when the context is made so that a
// run never sees another's changes.
struct RunSettings {
    bool NotCreateEmptyExportFile = false; // [DBExport] NotCreateEmptyExportFile
    bool CopyAllowed = true;               // batches may go as COPY where the table allows it

    // The values now in force for the whole process.
    static RunSettings FromProcess();
};

// Everything one import run uses besides its session: the UI services, the event pump, the stop
// request, the busy flag, the log and the settings. A window that runs imports owns one and asks
// IsBusy() before it touches the connection the run works on; the command line makes one per
// run. Two contexts on two threads share nothing of this.
//
// Deep engine code logs through Log::Global() and reaches the user through
// UiServices::Current(). Rather than hand the context down to every call, a RunScope makes the
// context's logger (and its UI services, when set) the calling thread's own for the run's
// duration and puts the previous ones back on exit, so whatever the run logs lands in its log.
class RunContext {
public:
    RunContext();
    explicit RunContext(const RunSettings& settings);
    ~RunContext();
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    // Not owned; nullptr (the default) uses whatever UiServices::Current() gives.
    void SetUiServices(UiServices* services) { ui_ = services; }
    UiServices& Ui() const;

    // The run's log. It has no appenders of its own at first and hands every line on to the
    // process's "Global" log; add appenders for a log of this run only, or cut the parent.
    Logger& RunLog() { return log_; }

    // Lets the window process events, at most every PumpIntervalMs; the first call after
    // ResetPump() always pumps.
    void PumpEvents();
    void ResetPump() { pumpDue_ = true; }
    static constexpr int PumpIntervalMs = 20;

    // Any thread may ask the run to stop; the record loop polls the request.
    void RequestStop() { stop_.store(true); }
    bool StopRequested() const { return stop_.load(); }
    void ClearStop() { stop_.store(false); }

    // True while a run holds the context.
    bool IsBusy() const { return busy_.load(); }

    // Set before a run; a run reads them while it works.
    RunSettings Settings;
    // What the run's thread gets as its hooks. A context starts with the window mode and stream
    // threshold of the thread that makes it, without a listener or downloader.
    RunHooks Hooks;

    // The text a refused second run raises.
    static const QString BusyText;

private:
    friend class RunScope;

    UiServices* ui_ = nullptr;
    Logger log_;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> busy_ = false;
    bool pumpDue_ = true;
    std::chrono::steady_clock::time_point lastPump_{};
};

// Holds a context for one run: marks it busy (a context already busy refuses with an Error of
// BusyText, from any thread, its own included), clears an old stop request and makes the
// context's log, UI services and hooks the thread's own until the scope ends.
class RunScope {
public:
    explicit RunScope(RunContext& context);
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

    RunContext& Context() const { return context_; }

private:
    RunContext& context_;
    Logger* previousLog_ = nullptr;
    UiServices* previousUi_ = nullptr;
    const RunHooks* previousHooks_ = nullptr;
    bool uiSet_ = false;
};

} // namespace lorvane
