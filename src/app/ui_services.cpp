#include "app/ui_services.h"

#include "app/log.h"

#include <atomic>
#include <cstdio>
#include <utility>

namespace lorvane {

namespace {
UiServices g_default;
std::atomic<UiServices*> g_current = nullptr;
thread_local UiServices* t_current = nullptr;
} // namespace

void UiServices::ShowMessage(const QString& text) {
    Log::Global().Info(text);
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

void UiServices::ShowError(const QString& text) {
    Log::Global().Error(text);
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

UiServices::Answer UiServices::Confirm(const QString& text, bool) {
    Log::Global().Debug(QStringLiteral("Unattended answer No: ") + text);
    return Answer::No;
}

QString UiServices::OpenFileName(const QString&, const QString&, const QString&) { return {}; }
QString UiServices::SaveFileName(const QString&, const QString&, const QString&) { return {}; }
QString UiServices::ChooseFolder(const QString&, const QString&) { return {}; }
bool UiServices::InputBox(const QString&, const QString&, QString&) { return false; }

UiServices& UiServices::Current() {
    if (t_current)
        return *t_current;
    UiServices* installed = g_current.load();
    return installed ? *installed : g_default;
}
bool UiServices::IsInstalled() { return g_current.load() != nullptr; }
void UiServices::Install(UiServices* services) { g_current = services; }
UiServices* UiServices::SetThreadCurrent(UiServices* services) { return std::exchange(t_current, services); }

} // namespace lorvane
