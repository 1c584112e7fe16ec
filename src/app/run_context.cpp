#include "app/run_context.h"

#include "app/app_settings.h"
#include "app/ui_services.h"
#include "platform/error.h"

#include <utility>

namespace lorvane {

const QString RunContext::BusyText = QStringLiteral("A run is already in progress.");

namespace {
thread_local const RunHooks* t_hooks = nullptr;
} // namespace

qint64 RunHooks::DefaultStreamFromBytes() {
    static const qint64 bytes = [] {
        bool ok = false;
        const qint64 set = qEnvironmentVariable("LORVANE_STREAM_FROM_BYTES").toLongLong(&ok);
        return ok && set >= 0 ? set : qint64(16) << 20;
    }();
    return bytes;
}

const RunHooks& RunHooks::Current() {
    if (t_hooks)
        return *t_hooks;
    thread_local RunHooks defaults;
    defaults.WindowMode = IsWindowMode(); // the mode begins after the first look
    return defaults;
}

RunHooks RunHooks::WithFileRead(FileReadListener listener) const {
    RunHooks h = *this;
    h.FileRead = std::move(listener);
    return h;
}

RunHooks RunHooks::WithDownload(UrlDownloader downloader) const {
    RunHooks h = *this;
    h.Download = std::move(downloader);
    return h;
}

RunHooks RunHooks::WithStreamFromBytes(qint64 bytes) const {
    RunHooks h = *this;
    h.StreamFromBytes = bytes;
    return h;
}

RunHooksScope::RunHooksScope(RunHooks hooks) : hooks_(std::move(hooks)), previous_(t_hooks) {
    t_hooks = &hooks_;
}

RunHooksScope::~RunHooksScope() {
    t_hooks = previous_;
}

RunSettings RunSettings::FromProcess() {
    RunSettings s;
    s.NotCreateEmptyExportFile = DBExportSettings::NotCreateEmptyExportFile;
    return s;
}

RunContext::RunContext() : RunContext(RunSettings::FromProcess()) {}

RunContext::RunContext(const RunSettings& settings) : Settings(settings), Hooks(RunHooks::Current()) {
    log_.SetParent(&Log::ProcessGlobal());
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
    previousHooks_ = std::exchange(t_hooks, &context_.Hooks);
    if (context_.ui_) {
        previousUi_ = UiServices::SetThreadCurrent(context_.ui_);
        uiSet_ = true;
    }
}

RunScope::~RunScope() {
    if (uiSet_)
        UiServices::SetThreadCurrent(previousUi_);
    t_hooks = previousHooks_;
    Log::SetThreadGlobal(previousLog_);
    context_.busy_.store(false);
}

} // namespace lorvane
