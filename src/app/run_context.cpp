#include "app/run_context.h"

#include "app/app_settings.h"
#include "app/ui_services.h"
#include "platform/error.h"

namespace lorvane {

const QString RunContext::BusyText = QStringLiteral("A run is already in progress.");

RunSettings RunSettings::FromProcess() {
    RunSettings s;
    s.NotCreateEmptyExportFile = DBExportSettings::NotCreateEmptyExportFile;
    return s;
}

RunContext::RunContext() : RunContext(RunSettings::FromProcess()) {}

RunContext::RunContext(const RunSettings& settings) : Settings(settings) {
    log_.SetParent(&Log::ProcessGlobal());
    // The listener and downloader of a scope may not outlive it; a context may.
    const RunHooks& thread = RunHooks::Current();
    Hooks.WindowMode = thread.WindowMode;
    Hooks.StreamFromBytes = thread.StreamFromBytes;
}

RunContext::~RunContext() = default;

UiServices& RunContext::Ui() const {
    return ui_ ? *ui_ : UiServices::Current();
}

void RunContext::PumpEvents() {
    const auto now = std::chrono::steady_clock::now();
    if (!pumpDue_ && now - lastPump_ < std::chrono::milliseconds(PumpIntervalMs))
        return;
    pumpDue_ = false;
    lastPump_ = now;
    Ui().ProcessEvents();
}

RunScope::RunScope(RunContext& context) : context_(context) {
    bool idle = false;
    if (!context_.busy_.compare_exchange_strong(idle, true))
        throw Error(RunContext::BusyText);
    context_.ClearStop();
    context_.ResetPump();
    previousLog_ = Log::SetThreadGlobal(&context_.log_);
    previousHooks_ = SetThreadRunHooks(&context_.Hooks);
    if (context_.ui_) {
        previousUi_ = UiServices::SetThreadCurrent(context_.ui_);
        uiSet_ = true;
    }
}

RunScope::~RunScope() {
    if (uiSet_)
        UiServices::SetThreadCurrent(previousUi_);
    SetThreadRunHooks(previousHooks_);
    Log::SetThreadGlobal(previousLog_);
    context_.busy_.store(false);
}

} // namespace lorvane
