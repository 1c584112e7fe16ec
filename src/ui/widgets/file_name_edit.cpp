/*
 * Wraps a line edit and a browse button in one widget and re-announces the edit's text through its
 * own textChanged. In plain mode every change is announced at once. With notify-on-commit, typing
 * in the focused box is held back until commit() runs on Return or editingFinished. Browsing opens
 * the dialog of the current kind through UiServices and sets the chosen name.
 */
#include "ui/widgets/file_name_edit.h"

#include "app/ui_services.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace lorvane {

FileNameEdit::FileNameEdit(QWidget* parent, Kind kind)
    : QWidget(parent), kind_(kind), edit_(new QLineEdit(this)), button_(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(edit_, 1);
    layout->addWidget(button_);
    edit_->setObjectName(QStringLiteral("edit"));
    button_->setObjectName(QStringLiteral("browse"));
    button_->setText(QStringLiteral("..."));
    button_->setAccessibleName(QStringLiteral("Browse"));
    // Focus given to the widget goes to the line edit, so buddy labels and tab order reach the
    // text.
    setFocusProxy(edit_);
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (notifyOnCommit_ && edit_->hasFocus() && !settingText_)
            return; // typed: announced by commit()
        // Text announced here is recorded, so a later commit of the same text stays silent.
        committed_ = text;
        emit textChanged(text);
    });
    connect(edit_, &QLineEdit::editingFinished, this, &FileNameEdit::commit);
    edit_->installEventFilter(this);
    connect(button_, &QToolButton::clicked, this, &FileNameEdit::browse);
}

// The box still has focus while the window around it goes: QWidget's own destructor takes the
// focus away, and the box's "editing finished" would reach this half-destroyed object.
FileNameEdit::~FileNameEdit() {
    if (edit_)
        edit_->disconnect(this);
}

QString FileNameEdit::text() const { return edit_->text(); }
void FileNameEdit::setText(const QString& text) {
    // The flag makes the handler announce this text at once, even in a focused notify-on-commit
    // box.
    settingText_ = true;
    edit_->setText(text);
    settingText_ = false;
}

bool FileNameEdit::eventFilter(QObject* watched, QEvent* event) {
    // Return takes the typed name (and is done): it does not go on to press the window's default
    // button with a name that was never checked.
    if (notifyOnCommit_ && watched == edit_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            commit();
            // The key is consumed, so it never reaches the window's default button.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FileNameEdit::commit() {
    // Without notify-on-commit, each change was announced already. Comparing with committed_ means
    // Return followed by leaving the box announces only once.
    if (!notifyOnCommit_ || edit_->text() == committed_)
        return;
    committed_ = edit_->text();
    emit textChanged(committed_);
}
void FileNameEdit::SetAccessibleName(const QString& name) {
    setAccessibleName(name);
    edit_->setAccessibleName(name);
    button_->setAccessibleName(name + QStringLiteral(" Browse"));
}

void FileNameEdit::setBrowseOnly(bool on) { edit_->setReadOnly(on); }

QString FileNameEdit::WithDefaultSuffix(const QString& fileName, const QString& suffix) {
    // For example, "report" with "xif" gives "report.xif"; "report.txt" and an empty (cancelled)
    // name come back unchanged.
    if (fileName.isEmpty() || suffix.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + u'.' + suffix;
}

void FileNameEdit::browse() {
    UiServices& ui = UiServices::Current();
    QString chosen;
    switch (kind_) {
    case Kind::OpenFile: chosen = ui.OpenFileName(dialogTitle_, filter_, text()); break;
    case Kind::SaveFile: chosen = WithDefaultSuffix(ui.SaveFileName(dialogTitle_, filter_, text()), defaultSuffix_); break;
    case Kind::Folder: chosen = ui.ChooseFolder(dialogTitle_, text()); break;
    }
    if (chosen.isEmpty())
        return;
    // setText announces textChanged first; browsed then tells listeners the name came from the
    // dialog.
    setText(chosen);
    emit browsed(chosen);
}

} // namespace lorvane
