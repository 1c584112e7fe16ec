#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace lorvane {

class ConvertSession;
class FileNameEdit;

// "Save Session": the session file's name, with OK and "Save && Make Batch File".
class SessionSaveDlg final : public QDialog {
    Q_OBJECT
public:
    explicit SessionSaveDlg(QWidget* parent = nullptr);

    // The file box's name, filter and default extension, and the session's name for the caption.
    void SetSession(const QString& fileName, const QString& filter, const QString& defaultExt, const QString& name);
    QString FileName() const;
    bool Result() const { return result_; }
    bool MakeBatch() const { return makeBatch_; }

    // The name rules: refuses an empty name; a bare name goes into the folder Lorvane of the
    // documents folder with blanks made "_"; the default extension is added when there is none; a
    // new file must be creatable (probed for append). The box shows the resulting name. On
    // refusal the message has been shown and the box has the focus.
    bool ValidateFileName();

    // "Lorvane" in the user's documents folder (made when missing).
    static QString DefaultFolder();

private:
    void confirm(bool makeBatch);

    QLabel* lblSessionDesc_;
    FileNameEdit* edtSessionFile_;
    QPushButton* btnSave_;
    QPushButton* btnBatch_;
    QPushButton* btnCancel_;
    QString defaultExt_;
    bool result_ = false;
    bool makeBatch_ = false;
};

// Opens the batch file dialog with the session file filled in; set by the window that owns that
// dialog. Without one, "Save && Make Batch File" only saves.
using MakeBatchFileHandler = std::function<void(QWidget* parent, const QString& sessionFile)>;
void SetMakeBatchFileHandler(MakeBatchFileHandler handler);

// Asks "Save changed session now?" when the session holds something and differs from its file
// (or has none); true for Yes.
bool AskToSave(const ConvertSession& session);
// Shows the save dialog; on OK saves the session there (the old file kept as ".bak", the file
// joins the recent sessions). Returns whether the session file exists afterwards; then, when the
// batch file was asked for, opens the batch file dialog for it.
bool ShowSaveDialog(ConvertSession& session, QWidget* parent);

} // namespace lorvane
