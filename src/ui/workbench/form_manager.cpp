/*
 * Creates the main window's SQL child windows and hands each one to an MDIPager, which shows it
 * with a tab. AddChild runs a caller's factory, catches Error and std::exception, logs the reason
 * and shows the "Form create error" box. addSqlForm builds a SqlForm through AddChild and runs a
 * preparation step on it. A created form's run context is registered with the main window until
 * the form is destroyed, so the window's busy check sees scripts running in it. The three public
 * openers differ only in the title and in the preparation they pass.
 */
#include "ui/workbench/form_manager.h"

#include "app/log.h"
#include "app/ui_services.h"
#include "platform/settings_store.h"
#include "platform/error.h"
#include "ui/sql/sql_form.h"
#include "ui/workbench/main_form.h"

#include <QFileInfo>
#include <QMdiArea>

namespace lorvane {

DBConvertFormManager::DBConvertFormManager(QWidget* mainForm, QTabBar* tabBar, QMdiArea* area, DBObjectFactory* factory)
    : mainForm_(mainForm), pager_(new MDIPager(mainForm, tabBar, area)), factory_(factory) {}

SqlForm* DBConvertFormManager::addSqlForm(const QString& title, const std::function<void(SqlForm&)>& prepare) {
    // Set only after prepare returns. If the constructor or prepare throws, the unique_ptr deletes
    // the form, AddChild reports the failure and this stays null.
    SqlForm* made = nullptr;
    AddChild(
        [&]() -> QWidget* {
            auto form = std::make_unique<SqlForm>(factory_);
            prepare(*form);
            made = form.get();
            return form.release();
        },
        title);
    if (!made)
        return nullptr;
    // While it runs, the window and the logon stay: the main window asks its run context.
    if (auto* main = qobject_cast<MainForm*>(mainForm_)) {
        // The address is taken now and captured by value, because by the time destroyed fires the
        // SqlForm part of the object is already gone and Context() can no longer be called.
        const RunContext* context = &made->Context();
        main->AddRunContext(context);
        // The connection's context object is main, so Qt drops the lambda if the main window is
        // destroyed first.
        QObject::connect(made, &QObject::destroyed, main, [main, context] { main->RemoveRunContext(context); });
    }
    return made;
}

void DBConvertFormManager::NewQueryWindow() { addSqlForm(QStringLiteral(" Query"), [](SqlForm&) {}); }

void DBConvertFormManager::OpenSqlFileWindow(const QString& fileName) {
    // The lambda captures fileName by reference; that is valid because prepare runs synchronously
    // inside addSqlForm. The recent list gains the file only if LoadSqlFile returns without
    // throwing.
    addSqlForm(QStringLiteral(" ") + QFileInfo(fileName).fileName(), [&](SqlForm& form) {
        form.LoadSqlFile(fileName);
        RecentList(SettingsStore::Default(), SqlForm::RecentKey()).Add(fileName);
    });
}

void DBConvertFormManager::OpenDataWindow(const QString& sql) {
    // Run is called only when the form was created. The window title is " " followed by the whole
    // SQL text.
    if (SqlForm* form = addSqlForm(QStringLiteral(" ") + sql, [&](SqlForm& f) { f.SetSqlText(sql); }))
        form->Run();
}

SqlForm* DBConvertFormManager::ActiveSqlForm() const {
    QMdiSubWindow* sub = pager_->Area()->activeSubWindow();
    return sub ? qobject_cast<SqlForm*>(sub->widget()) : nullptr;
}

QString DBConvertFormManager::FormCreateErrorText(const QString& reason) {
    return QStringLiteral("Form create error: ") + reason +
           QStringLiteral("\r\nPlease report this problem together with the log (Help, Show Log).");
}

QMdiSubWindow* DBConvertFormManager::AddChild(const std::function<QWidget*()>& create, const QString& title) {
    QWidget* form = nullptr;
    QString reason;
    // Only Error and std::exception are caught; any other exception type passes through to the
    // caller.
    try {
        form = create();
    } catch (const Error& e) {
        reason = e.message();
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    // A factory that returns null without throwing also lands here, with an empty reason.
    if (!form) {
        Log::Global().Error(QStringLiteral("System Error: ") + reason);
        UiServices::Current().ShowError(FormCreateErrorText(reason));
        return nullptr;
    }
    return pager_->AddChild(form, title);
}

} // namespace lorvane
