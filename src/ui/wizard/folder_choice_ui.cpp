/*
 * Binds the folder-choice wizard page's controls, lets the user scan a data folder for files
 * matching a filter, and moves that state between the page and its options object. The view reacts
 * to edits of the folder, filter or recursive tick by resetting the scanner and prompting for
 * Preview. Preview or Check then run the scan, and Check rescans only when the scanner holds no
 * files. The controller creates the view from its package, then SaveToOptions and LoadFromOptions
 * copy each control to and from FolderChoiceOptions.
 */
#include "ui/wizard/folder_choice_ui.h"

#include "app/ui_services.h"
#include "platform/strings.h"
#include "session/folder_choice_options.h"
#include "ui/ui_error.h"
#include "ui/widgets/balloon_hint.h"
#include "ui/widgets/busy_work.h"
#include "ui/widgets/file_name_edit.h"
#include "ui/widgets/wait_cursor.h"
#include "ui/wizard/wizard_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace lorvane {

namespace {
// These keys pair each control with the event registered for it in the constructor, and EventOpen
// is asked for them before rescanning.
const QString kFolderChange = QStringLiteral("edtDataFolder.OnChange");
const QString kFilterChange = QStringLiteral("cbbFilter.OnChange");
const QString kRecursiveClick = QStringLiteral("chkRecursive.OnClick");
} // namespace

void FolderChoiceUIPackage::BindControls(QWidget* form) {
    edtDataFolder = FindRequired<FileNameEdit>(form, QStringLiteral("edtDataFolder"));
    cbbFilter = FindRequired<QComboBox>(form, QStringLiteral("cbbFilter"));
    chkRecursive = FindRequired<QCheckBox>(form, QStringLiteral("chkRecursive"));
    btnPreview = FindRequired<QPushButton>(form, QStringLiteral("btnPreview"));
    lblFileCount = FindRequired<QLabel>(form, QStringLiteral("lblFileCount"));
    lblFirstFile = FindOptional<QLabel>(form, QStringLiteral("lblFirstFile"));
    chkFileNameAsColumn = FindRequired<QCheckBox>(form, QStringLiteral("chkFileNameAsColumn"));
    chkWithoutExt = FindRequired<QCheckBox>(form, QStringLiteral("chkWithoutExt"));
    chkMoveFiles = FindRequired<QCheckBox>(form, QStringLiteral("chkMoveFiles"));
    lblMoveToFolder = FindRequired<QLabel>(form, QStringLiteral("lblMoveToFolder"));
    edtMoveToFolder = FindRequired<FileNameEdit>(form, QStringLiteral("edtMoveToFolder"));
    // qobject_cast returns null when the found component is not a BalloonHint, which turns into
    // the error below.
    hintPreview = qobject_cast<BalloonHint*>(FindRequiredComponent(form, QStringLiteral("hintPreview")));
    if (!hintPreview)
        throw Error(QStringLiteral("Can not find 'hintPreview' in '") + form->objectName() + u'\'');
}

// ---- view

QString FolderChoiceView::PreviewHint() { return QStringLiteral("Click \"Preview\" button to see the chanage"); }

FolderChoiceView::FolderChoiceView(FolderChoiceUIPackage& package) : p_(package) {
    RegisterEvent(QStringLiteral("edtDataFolder"), QStringLiteral("OnChange"));
    RegisterEvent(QStringLiteral("cbbFilter"), QStringLiteral("OnChange"));
    RegisterEvent(QStringLiteral("chkRecursive"), QStringLiteral("OnClick"));
    // Each of these three handlers calls scanChanged only when EventOpen passes for its registered
    // key.
    connect(p_.edtDataFolder, &FileNameEdit::textChanged, this, [this] {
        if (EventOpen(kFolderChange))
            scanChanged();
    });
    connect(p_.cbbFilter, &QComboBox::editTextChanged, this, [this] {
        if (EventOpen(kFilterChange))
            scanChanged();
    });
    connect(p_.chkRecursive, &QCheckBox::toggled, this, [this] {
        if (EventOpen(kRecursiveClick))
            scanChanged();
    });
    connect(p_.btnPreview, &QPushButton::clicked, this, [this] { GuardUi([this] { Preview(); }); });
    connect(p_.chkFileNameAsColumn, &QCheckBox::toggled, this, [this](bool on) { p_.chkWithoutExt->setEnabled(on); });
    connect(p_.chkMoveFiles, &QCheckBox::toggled, this, [this](bool on) { p_.edtMoveToFolder->setEnabled(on); });
    // toggled fires only on a change, so the dependent controls are set once here to match the
    // ticks' starting state.
    p_.chkWithoutExt->setEnabled(p_.chkFileNameAsColumn->isChecked());
    p_.edtMoveToFolder->setEnabled(p_.chkMoveFiles->isChecked());
}

void FolderChoiceView::scanChanged() {
    // Resetting empties the scanner, so Check finds a count of 0 and scans again with the new
    // settings.
    scanner_.Reset();
    p_.lblFileCount->setText(QStringLiteral("Files :"));
    if (p_.lblFirstFile)
        p_.lblFirstFile->setText(QStringLiteral("First File :"));
    p_.hintPreview->ShowHint(p_.btnPreview, PreviewHint(), kHintMsecs);
}

void FolderChoiceView::scan() {
    scanner_.Reset();
    const QString folder = p_.edtDataFolder->text();
    // A trailing slash is added only when missing: "C:/data" becomes "C:/data/" and "C:/data/"
    // stays as it is.
    scanner_.SetFolder(folder.endsWith(u'/') ? folder : folder + u'/');
    scanner_.SetFilter(p_.cbbFilter->currentText());
    scanner_.SetRecursive(p_.chkRecursive->isChecked());
    // A deep folder takes a while: the window keeps painting meanwhile.
    WaitCursor wait;
    auto* page = qobject_cast<WizardDlg*>(p_.btnPreview->window());
    if (page)
        page->SetBusy(true, QStringLiteral("Scanning ..."));
    // The destructor clears the busy state when scan leaves, even if Scan throws; nothing happens
    // when the window is not a WizardDlg.
    struct Unbusy {
        WizardDlg* page;
        ~Unbusy() {
            if (page)
                page->SetBusy(false);
        }
    } unbusy{page};
    RunWhileRepainting([this] { scanner_.Scan(); });
}

void FolderChoiceView::Preview() {
    p_.hintPreview->HideHint();
    // An empty box would scan the whole file system from its root.
    if (Trim(p_.edtDataFolder->text()).isEmpty()) {
        UiServices::Current().ShowMessage(QStringLiteral("Please select data folder."));
        p_.edtDataFolder->setFocus();
        return;
    }
    scan();
    p_.lblFileCount->setText(QStringLiteral("Files : ") + QString::number(scanner_.Count()));
    if (p_.lblFirstFile)
        p_.lblFirstFile->setText(QStringLiteral("First File : ") + scanner_.FirstFile);
    // DoChange is reported only when at least one file was found; otherwise the message names the
    // filter text, as in "No *.csv file in this folder.".
    if (scanner_.Count() > 0)
        DoChange(p_.btnPreview);
    else
        UiServices::Current().ShowMessage(QStringLiteral("No ") + p_.cbbFilter->currentText() +
                                          QStringLiteral(" file in this folder."));
}

void FolderChoiceView::SetFolder(const QString& name) {
    // A blank name leaves the edit untouched. LoadFromOptions calls this too, so an empty stored
    // folder shows this message during loading.
    if (Trim(name).isEmpty()) {
        UiServices::Current().ShowMessage(QStringLiteral("Please select a data folder."));
        p_.edtDataFolder->setFocus();
        return;
    }
    p_.edtDataFolder->setText(name);
}

bool FolderChoiceView::Check() {
    UiServices& ui = UiServices::Current();
    const QString folder = p_.edtDataFolder->text();
    if (Trim(folder).isEmpty()) {
        ui.ShowMessage(QStringLiteral("Please select data folder."));
        p_.edtDataFolder->setFocus();
        return false;
    }
    // The tests run in order and stop at the first refusal: empty, missing on disk, then equal to
    // the data folder. That last test is an exact string comparison, so "C:/a" and "C:/a/" count
    // as different.
    if (p_.chkMoveFiles->isChecked()) {
        const QString moveTo = p_.edtMoveToFolder->text();
        QString refusal;
        if (Trim(moveTo).isEmpty())
            refusal = QStringLiteral("Please select Move To Folder.");
        else if (!QDir(moveTo).exists())
            refusal = QStringLiteral("The Move To Folder \"") + moveTo + QStringLiteral("\" not exists.");
        else if (moveTo == folder)
            refusal = QStringLiteral("The Move To Folder can not same to Data Folder.");
        if (!refusal.isEmpty()) {
            ui.ShowMessage(refusal);
            p_.edtMoveToFolder->setFocus();
            return false;
        }
    }
    // A previous Preview is reused. After any change of folder, filter or recursion, the count is
    // 0 and the folder is scanned here.
    if (scanner_.Count() == 0)
        scan();
    if (scanner_.Count() > 0)
        return true;
    // The page passes only when the scan found at least one file.
    p_.edtDataFolder->setFocus();
    return false;
}

// ---- controller

void FolderChoiceController::CreateView() {
    auto& package = CastPackage<FolderChoiceUIPackage>(Package(), QStringLiteral("TFolderChoiceUIPackage"));
    SetView(std::make_unique<FolderChoiceView>(package));
}

void FolderChoiceController::SetOptions(DataConvertModel* options) {
    DataConvertController::SetOptions(options);
    // The cast yields null for any other options type, and then SaveToOptions and LoadFromOptions
    // do nothing.
    options_ = dynamic_cast<FolderChoiceOptions*>(options);
}

void FolderChoiceController::SaveToOptions() {
    FolderChoiceView* view = FolderView();
    if (!view || !options_)
        return;
    FolderChoiceUIPackage& p = view->Package();
    options_->DataFolder = p.edtDataFolder->text();
    options_->Filter = p.cbbFilter->currentText();
    options_->Recursive = p.chkRecursive->isChecked();
    options_->AddFileNameColumn = p.chkFileNameAsColumn->isChecked();
    options_->FileNameWithoutExt = p.chkWithoutExt->isChecked();
    options_->MoveFiles = p.chkMoveFiles->isChecked();
    options_->MoveToFolder = p.edtMoveToFolder->text();
}

void FolderChoiceController::LoadFromOptions() {
    FolderChoiceView* view = FolderView();
    if (!view || !options_)
        return;
    // The controls are set while events are suspended through this object.
    SuspendedEvents quiet(view);
    FolderChoiceUIPackage& p = view->Package();
    view->SetFolder(options_->DataFolder);
    p.cbbFilter->setEditText(options_->Filter);
    p.chkRecursive->setChecked(options_->Recursive);
    p.chkFileNameAsColumn->setChecked(options_->AddFileNameColumn);
    p.chkWithoutExt->setChecked(options_->FileNameWithoutExt);
    p.chkMoveFiles->setChecked(options_->MoveFiles);
    p.edtMoveToFolder->setText(options_->MoveToFolder);
    // The count comes from the options and the scanner is left empty, so Check still scans the
    // folder before the page can pass.
    p.lblFileCount->setText(QStringLiteral("Files : ") + QString::number(options_->ItemCount()));
    if (p.lblFirstFile)
        p.lblFirstFile->setText(options_->FirstFile);
}

} // namespace lorvane
