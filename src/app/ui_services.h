#pragma once

#include <QString>
#include <QStringList>

namespace lorvane {

// The one seam through which engine code reaches the user: message boxes, confirmations, file
// dialogs and the event pump. Window mode installs the Qt implementation; command-line mode and
// tests use the default (stderr and the log) or a scripted one.
class UiServices {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~UiServices() = default;
    virtual void ShowMessage(const QString& text);
    virtual void ShowError(const QString& text);
    virtual Answer Confirm(const QString& text, bool withCancel = false);
    // An OK/Cancel question before something that cannot be undone; Cancel is the default button.
    virtual bool ConfirmDestructive(const QString& text) { return Confirm(text, true) == Answer::Yes; }
    // A Yes/No warning before something that cannot be undone; No is the default button.
    virtual bool ConfirmWarning(const QString& text) { return Confirm(text) == Answer::Yes; }
    // Returns the chosen path, or empty when cancelled.
    virtual QString OpenFileName(const QString& title, const QString& filter, const QString& initial);
    virtual QString SaveFileName(const QString& title, const QString& filter, const QString& initial);
    virtual QString ChooseFolder(const QString& title, const QString& initial);
    // A one-line input box; false when cancelled (value is then left as it was).
    virtual bool InputBox(const QString& title, const QString& prompt, QString& value);
    // Lets the window process pending events (progress painting, "Stop").
    virtual void ProcessEvents() {}
    // Opens a file or web address with the desktop's program for it; false when nothing could.
    virtual bool OpenUrl(const QString& url) { return false; }
    // The busy cursor, shown while at least one SetWaitCursor(true) is not yet undone.
    virtual void SetWaitCursor(bool on) {}

    // The calling thread's services while a run has set its own, else the installed ones, else
    // the default.
    static UiServices& Current();
    // True when something other than the default is installed (tests script their own).
    static bool IsInstalled();
    // Not owned; nullptr restores the default.
    static void Install(UiServices* services);
    // Makes services the calling thread's current ones (nullptr: the installed ones again);
    // returns what it replaces, for the caller to put back.
    static UiServices* SetThreadCurrent(UiServices* services);
};

} // namespace lorvane
