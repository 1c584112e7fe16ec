/*
 * A dialog for naming the session file, plus two free functions around it. OK and "Save && Make
 * Batch File" both go through confirm, which runs ValidateFileName and only then records the
 * result and the batch choice and accepts. ShowSaveDialog fills the dialog from the session's file
 * name and file setting, runs it modally, saves on OK, and then calls the batch handler kept by
 * SetMakeBatchFileHandler when the session file exists and the batch button was used. AskToSave is
 * a separate Yes/No prompt that is skipped for a blank or unchanged session.
 */
#include "ui/wizard/save_session_dlg.h"

#include "app/log.h"
#include "app/ui_services.h"
#include "platform/app_folders.h"
#include "platform/file_util.h"
#include "platform/strings.h"
#include "session/convert_session.h"
#include "ui/widgets/buddy_label.h"
#include "ui/widgets/file_name_edit.h"
#include "ui/wizard/wizard_dlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

namespace lorvane {

namespace {
// A function-local static, so the handler exists on first use whatever the order of static
// initialisation; it stays empty until SetMakeBatchFileHandler is called, and an empty handler
// makes ShowSaveDialog skip the batch step.
MakeBatchFileHandler& batchHandler() {
    static MakeBatchFileHandler handler;
    return handler;
}
} // namespace

// Replaces any earlier handler; passing an empty function turns the batch step off again.
void SetMakeBatchFileHandler(MakeBatchFileHandler handler) { batchHandler() = std::move(handler); }

SessionSaveDlg::SessionSaveDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SessionSaveDlg"));
    setWindowTitle(QStringLiteral("Save Session"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setAutoFillBackground(true);
    QPalette cream = palette();
    cream.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xF0));
    setPalette(cream);

    lblSessionDesc_ = Named(new QLabel(this), "lblSessionDesc");
    lblSessionDesc_->setWordWrap(true);
    lblSessionDesc_->setTextFormat(Qt::PlainText);
    lblSessionDesc_->setFixedSize(429, 57);
    lblSessionDesc_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    edtSessionFile_ = Named(new FileNameEdit(this, FileNameEdit::Kind::SaveFile), "edtSessionFile");
    edtSessionFile_->setDialogTitle(QStringLiteral("Session File"));
    auto* lblSessionFile = AddBuddyLabel("lblSessionFile", QStringLiteral("Session File"), edtSessionFile_, this);
    btnSave_ = Named(new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("OK"), this),
                     "btnSave");
    // OK is the default button, so Enter in the file box confirms without the batch file; the
    // other two buttons do not become default when they get the focus.
    btnSave_->setDefault(true);
    btnBatch_ = Named(new QPushButton(QStringLiteral("Save && Make Batch File"), this), "btnBatch");
    btnBatch_->setAutoDefault(false);
    btnCancel_ = Named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");
    btnCancel_->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSave_);
    buttons->addWidget(btnBatch_);
    buttons->addWidget(btnCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSessionDesc_);
    layout->addWidget(lblSessionFile);
    layout->addWidget(edtSessionFile_);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The dialog takes the size hint of its layout and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnSave_, &QPushButton::clicked, this, [this] { confirm(false); });
    connect(btnBatch_, &QPushButton::clicked, this, [this] { confirm(true); });
    // Result() stays false for Cancel, Escape and the close box; only confirm sets it to true.
    connect(btnCancel_, &QPushButton::clicked, this, [this] {
        result_ = false;
        reject();
    });
    setTabOrder(edtSessionFile_->lineEdit(), edtSessionFile_->browseButton());
    setTabOrder(edtSessionFile_->browseButton(), btnSave_);
    setTabOrder(btnSave_, btnBatch_);
    setTabOrder(btnBatch_, btnCancel_);
    edtSessionFile_->lineEdit()->setFocus();
}

void SessionSaveDlg::SetSession(const QString& fileName, const QString& filter, const QString& defaultExt,
                                const QString& name) {
    edtSessionFile_->setText(fileName);
    edtSessionFile_->setFilter(filter);
    edtSessionFile_->setDefaultSuffix(defaultExt);
    defaultExt_ = defaultExt;
    // CR LF pairs become two blanks, so a name "a\r\nb" gives the caption "Save Session (a  b)".
    lblSessionDesc_->setText(QStringLiteral("Save Session (") + QString(name).replace(QStringLiteral("\r\n"), QStringLiteral("  ")) +
                             u')');
}

QString SessionSaveDlg::FileName() const { return edtSessionFile_->text(); }

QString SessionSaveDlg::DefaultFolder() {
    const QString dir = DocumentsDir() + QStringLiteral("/Lorvane");
    QDir().mkpath(dir);
    return dir;
}

bool SessionSaveDlg::ValidateFileName() {
    QString name = Trim(edtSessionFile_->text());
    auto refuse = [this](const QString& message) {
        UiServices::Current().ShowMessage(message);
        edtSessionFile_->lineEdit()->setFocus();
        return false;
    };
    if (name.isEmpty())
        return refuse(QStringLiteral("Please choose/enter Sessoin file."));
    // Only a name without '/' counts as bare, and only a bare name gets its blanks replaced: "my
    // run" with default extension "x" becomes "<documents>/Lorvane/my_run.x", while "/tmp/my run"
    // keeps its blank.
    if (!name.contains(u'/'))
        name = DefaultFolder() + u'/' + QString(name).replace(u' ', u'_');
    // The suffix is checked after the folder is joined, so "a.b" keeps ".b" and gets no default
    // extension.
    if (QFileInfo(name).suffix().isEmpty() && !defaultExt_.isEmpty())
        name += u'.' + defaultExt_;
    edtSessionFile_->setText(name);
    // An existing file is accepted without a probe; writing over it is left to the session's save.
    if (QFileInfo::exists(name))
        return true;
    // Cleared so that a failure which sets no errno gives the general reason instead of a leftover
    // code.
    errno = 0;
    if (CheckCanCreateFile(name)) {
        // The probe's empty file goes again: saving over it would keep it as an empty ".bak".
        QFile::remove(name);
        return true;
    }
    // Read at once, before the later calls can change errno.
    const int err = errno;
    const QString reason = err ? QString::fromLocal8Bit(std::strerror(err)) : QStringLiteral("cannot be created");
    return refuse(QStringLiteral("Can not create Session file \"") + name + QStringLiteral("\": ") + reason +
                  QStringLiteral(", please select another file."));
}

void SessionSaveDlg::confirm(bool makeBatch) {
    if (!ValidateFileName())
        return;
    result_ = true;
    makeBatch_ = makeBatch;
    accept();
}

bool AskToSave(const ConvertSession& session) {
    // A blank or unchanged session returns false without asking anything.
    if (session.IsBlank() || !session.IsModified())
        return false;
    return UiServices::Current().Confirm(QStringLiteral("Save changed session now?\r\n") +
                                         session.GetFileNameOrDescription()) == UiServices::Answer::Yes;
}

bool ShowSaveDialog(ConvertSession& session, QWidget* parent) {
    QString fileName;
    bool makeBatch = false;
    {
        // The dialog lives only in this block, so it is closed and destroyed before the batch
        // handler opens its own dialog.
        SessionSaveDlg dlg(parent);
        const SessionFileSetting& setting = session.Setting();
        dlg.SetSession(session.FileName, setting.Filter, setting.DefaultExt, session.GetFileNameOrDescription());
        dlg.exec();
        if (dlg.Result()) {
            fileName = dlg.FileName();
            session.Save(fileName);
        }
        // Read even after Cancel; makeBatch_ is only set in confirm, so it is true only when the
        // batch button passed validation.
        makeBatch = dlg.MakeBatch();
    }
    // Checked on session.FileName rather than on the dialog's name, so a cancelled dialog still
    // returns true when the session already had a file that exists.
    const bool exists = !session.FileName.isEmpty() && QFileInfo::exists(session.FileName);
    if (exists && makeBatch && batchHandler())
        batchHandler()(parent, session.FileName);
    return exists;
}

} // namespace lorvane
