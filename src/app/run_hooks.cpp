#include "app/run_hooks.h"

#include <utility>

namespace lorvane {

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

const RunHooks* SetThreadRunHooks(const RunHooks* hooks) {
    return std::exchange(t_hooks, hooks);
}

RunHooksScope::RunHooksScope(RunHooks hooks) : hooks_(std::move(hooks)), previous_(t_hooks) {
    t_hooks = &hooks_;
}

RunHooksScope::~RunHooksScope() {
    t_hooks = previous_;
}

} // namespace lorvane
