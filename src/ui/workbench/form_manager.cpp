#include "ui/workbench/form_manager.h"

#include "app/log.h"
#include "app/ui_services.h"
#include "platform/error.h"

namespace lorvane {

DBConvertFormManager::DBConvertFormManager(QWidget* mainForm, QTabBar* tabBar, QMdiArea* area, DBObjectFactory* factory)
    : pager_(new MDIPager(mainForm, tabBar, area)), factory_(factory) {}

void DBConvertFormManager::NewQueryWindow() {
    // The SQL window fills this in.
}

void DBConvertFormManager::OpenSqlFileWindow(const QString& fileName) {
    // The SQL window fills this in.
}

void DBConvertFormManager::OpenDataWindow(const QString& sql) {
    // The SQL window fills this in.
}

QString DBConvertFormManager::FormCreateErrorText(const QString& reason) {
    return QStringLiteral("Form create error: ") + reason +
           QStringLiteral("\r\nPlease report this problem together with the log (Help, Show Log).");
}

QMdiSubWindow* DBConvertFormManager::AddChild(const std::function<QWidget*()>& create, const QString& title) {
    QWidget* form = nullptr;
    QString reason;
    try {
        form = create();
    } catch (const Error& e) {
        reason = e.message();
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    if (!form) {
        Log::Global().Error(QStringLiteral("System Error: ") + reason);
        UiServices::Current().ShowError(FormCreateErrorText(reason));
        return nullptr;
    }
    return pager_->AddChild(form, title);
}

} // namespace lorvane
