#pragma once

#include "platform/error.h"

#include <QString>
#include <functional>

namespace lorvane {

// No exception may cross a Qt slot. A slot runs its work through GuardUi, which hands a failure to
// the application's handler: the log (and exception.log in window mode) and a message box.
void SetUiExceptionHandler(std::function<void(const QString&)> handler);
// The installed handler, else the seam's error box.
void ReportUiException(const QString& message) noexcept;

// Runs f; an error is reported and gives false, a silent abort gives false without a word.
template <class F> bool GuardUi(F&& f) noexcept {
    try {
        f();
        return true;
    } catch (const Error& e) {
        ReportUiException(e.message());
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        ReportUiException(QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace lorvane
