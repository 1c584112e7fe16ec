/*
 * Keeps one process-wide report handler in a function-local static and sends each report to it,
 * or, when none is set, to the global log and then the UI services' error box.
 */
#include "ui/ui_error.h"

#include "app/log.h"
#include "app/ui_services.h"

namespace lorvane {

namespace {
std::function<void(const QString&)>& handler() {
    static std::function<void(const QString&)> h;
    return h;
}
} // namespace

void SetUiExceptionHandler(std::function<void(const QString&)> h) { handler() = std::move(h); }

void ReportUiException(const QString& message) noexcept {
    try {
        if (handler()) {
            handler()(message);
            return;
        }
        Log::Global().Error(message);
        UiServices::Current().ShowError(message);
    } catch (...) {
        // Reporting must not fail the slot it guards.
    }
}

} // namespace lorvane
