#pragma once

#include "app/ui_services.h"

class QWidget;

namespace lorvane {

// Message boxes, file dialogs, the desktop's openers and the busy cursor of window mode.
class QtUiServices final : public UiServices {
public:
    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text) override;
    Answer Confirm(const QString& text, bool withCancel = false) override;
    bool ConfirmDestructive(const QString& text) override;
    bool ConfirmWarning(const QString& text) override;
    QString OpenFileName(const QString& title, const QString& filter, const QString& initial) override;
    QString SaveFileName(const QString& title, const QString& filter, const QString& initial) override;
    QString ChooseFolder(const QString& title, const QString& initial) override;
    bool InputBox(const QString& title, const QString& prompt, QString& value) override;
    void ProcessEvents() override;
    bool OpenUrl(const QString& url) override;
    void SetWaitCursor(bool on) override;
};

// "1 To 1 Xml Import Session (*.xif)|*.xif" -> "1 To 1 Xml Import Session (*.xif)" for Qt dialogs.
QString QtFilterFromWindowsFilter(const QString& filter);

} // namespace lorvane
