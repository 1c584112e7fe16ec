#pragma once

#include <QStringList>
#include <functional>

class QWidget;

namespace lorvane {

class ConvertSessionObjectFactory;
class DBObjectFactory;

// What window mode takes from the application object above it.
struct WindowModeLinks {
    // Exceptions that reach the event loop or a slot's guard (the application's HandleException).
    std::function<void(const QString&)> OnException;
    // The target side's factory (logon, catalogue) and the database descriptions.
    DBObjectFactory* DestFactory = nullptr;
    // The session factory the import wizards build their sessions with.
    ConvertSessionObjectFactory* SessionFactory = nullptr;
    std::function<QString()> SourceDBInfo;
    std::function<QString()> DestDBInfo;
};

// Creates the GUI application with exception routing, shows the main window and runs the event
// loop until it closes.
void RunMainWindow(const QStringList& args, WindowModeLinks links);

// Called once the main window is shown (tests drive and close it from here).
void SetMainWindowShownHook(std::function<void(QWidget*)> hook);

// Registers the window classes created by name (the logon form, the wizard's packages and controllers).
void RegisterWindowClasses();

} // namespace lorvane
