#include "ui/main_window_runner.h"

#include "platform/error.h"
#include "ui/qt_ui_services.h"
#include "ui/ui_error.h"
#include "ui/workbench/main_form.h"
#include "ui/workbench/postgres_logon_form.h"
#include "ui/wizard/wizard_object_factory.h"

#include <QApplication>
#include <QTimer>

namespace lorvane {

namespace {

std::function<void(QWidget*)>& shownHook() {
    static std::function<void(QWidget*)> hook;
    return hook;
}

// Qt lets no exception cross its event loop: each one ends here and goes to the handler.
class GuardedApplication final : public QApplication {
public:
    GuardedApplication(int& argc, char** argv, std::function<void(const QString&)> onException)
        : QApplication(argc, argv), onException_(std::move(onException)) {}

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const Error& e) {
            onException_(e.message());
        } catch (const SilentAbort&) {
        } catch (const std::exception& e) {
            onException_(QString::fromUtf8(e.what()));
        }
        return false;
    }

private:
    std::function<void(const QString&)> onException_;
};

} // namespace

void SetMainWindowShownHook(std::function<void(QWidget*)> hook) { shownHook() = std::move(hook); }

void RegisterWindowClasses() {
    RegisterLogonFormClasses();
    RegisterWizardClasses();
}

void RunMainWindow(const QStringList& args, WindowModeLinks links) {
    static int argc = 1;
    static QByteArray arg0 = args.isEmpty() ? QByteArray("Lorvane") : args.first().toLocal8Bit();
    static char* argv[] = {arg0.data(), nullptr};
    auto onException = links.OnException ? links.OnException : [](const QString& m) { ReportUiException(m); };
    GuardedApplication app(argc, argv, onException);
    QApplication::setApplicationName(QStringLiteral("Lorvane"));
    QApplication::setApplicationVersion(QStringLiteral(LORVANE_VERSION));
    SetUiExceptionHandler(links.OnException);
    QtUiServices services;
    const bool ownServices = !UiServices::IsInstalled();
    if (ownServices)
        UiServices::Install(&services);
    {
        MainForm form(links.DestFactory);
        form.SetDBInfoSources(links.SourceDBInfo, links.DestDBInfo);
        form.SetSessionFactory(links.SessionFactory);
        form.show();
        if (auto& hook = shownHook())
            QTimer::singleShot(0, &form, [&form, &hook] { hook(&form); });
        QApplication::exec();
    }
    SetUiExceptionHandler({});
    if (ownServices)
        UiServices::Install(nullptr);
}

} // namespace lorvane
