/*
 * Builds the folder-import page by creating each control under a fixed object name and laying them
 * out in three blocks: a form with the folder, the filter, the sub-folder box and a Preview row; a
 * row of file-name column options; and the move-to-folder choice. The object names are the same as
 * the fields of FolderChoiceUIPackage. The page keeps no pointers of its own, so SetFilterList
 * finds the filter by its name. No signals are connected here, and the two dependent controls
 * start disabled.
 */
#include "ui/wizard/open_folder_dlg.h"

#include "ui/widgets/balloon_hint.h"
#include "ui/widgets/buddy_label.h"
#include "ui/widgets/file_name_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lorvane {

OpenFolderDlg::OpenFolderDlg(QWidget* parent) : WizardDlg(parent) {
    setObjectName(QStringLiteral("OpenFolderDlg"));
    QWidget* area = WorkArea();

    // Renaming any control here also breaks the lookup by name in SetFilterList.
    auto* edtDataFolder = Named(new DirectoryEdit(area), "edtDataFolder");
    edtDataFolder->setDialogTitle(QStringLiteral("Data Folder"));
    auto* lblDataFolder = AddBuddyLabel("lblDataFolder", QStringLiteral("Data Folder"), edtDataFolder, area);
    auto* cbbFilter = Named(new QComboBox(area), "cbbFilter");
    // Editable with NoInsert, the user can type a pattern of their own without it being added to
    // the list as a new entry.
    cbbFilter->setEditable(true);
    cbbFilter->setInsertPolicy(QComboBox::NoInsert);
    auto* lblFilter = AddBuddyLabel("lblFilter", QStringLiteral("Filter"), cbbFilter, area);
    auto* chkRecursive = Named(new QCheckBox(QStringLiteral("Recursive Folders"), area), "chkRecursive");
    auto* btnPreview = Named(new QPushButton(QStringLiteral("Preview"), area), "btnPreview");
    // With autoDefault off, Enter in the form goes to the dialog's default button instead of
    // starting a preview.
    btnPreview->setAutoDefault(false);
    auto* lblFileCount = Named(new QLabel(QStringLiteral("Files:"), area), "lblFileCount");
    auto* lblFirstFile = Named(new QLabel(QStringLiteral("First File: "), area), "lblFirstFile");
    lblFirstFile->setWordWrap(true);
    lblFirstFile->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text keeps file names that hold "<" or "&" from being read as rich text.
    lblFirstFile->setTextFormat(Qt::PlainText);
    lblFileCount->setTextFormat(Qt::PlainText);
    lblFirstFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* chkFileNameAsColumn = Named(new QCheckBox(QStringLiteral("FileName As Column"), area), "chkFileNameAsColumn");
    auto* chkWithoutExt = Named(new QCheckBox(QStringLiteral("Without File Ext"), area), "chkWithoutExt");
    chkWithoutExt->setEnabled(false);
    auto* chkMoveFiles = Named(new QCheckBox(QStringLiteral("After Converting, move successful files to another folder"), area),
                               "chkMoveFiles");
    auto* edtMoveToFolder = Named(new DirectoryEdit(area), "edtMoveToFolder");
    edtMoveToFolder->setDialogTitle(QStringLiteral("Move To Folder"));
    edtMoveToFolder->setEnabled(false);
    auto* lblMoveToFolder = AddBuddyLabel("lblMoveToFolder", QStringLiteral("Move To Folder"), edtMoveToFolder, area);
    // The hint is parented to the dialog itself and placed in no layout.
    Named(new BalloonHint(this), "hintPreview");

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(lblDataFolder, edtDataFolder);
    form->addRow(lblFilter, cbbFilter);
    // An empty label puts the checkbox in the field column, lined up with the editors above it.
    form->addRow(QString(), chkRecursive);
    auto* previewRow = new QHBoxLayout;
    previewRow->addWidget(btnPreview);
    previewRow->addWidget(lblFileCount, 1);
    form->addRow(QString(), previewRow);
    form->addRow(QString(), lblFirstFile);

    // The two column options sit in a plain widget whose margins are zero, so they line up with
    // the form's edges.
    auto* gbColumn = new QWidget(area);
    auto* columnRow = new QHBoxLayout(gbColumn);
    columnRow->setContentsMargins(0, 0, 0, 0);
    columnRow->addWidget(chkFileNameAsColumn);
    columnRow->addWidget(chkWithoutExt);
    columnRow->addStretch(1);

    auto* moveForm = new QFormLayout;
    moveForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    moveForm->addRow(lblMoveToFolder, edtMoveToFolder);

    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(form);
    layout->addSpacing(12);
    layout->addWidget(gbColumn);
    layout->addSpacing(12);
    layout->addWidget(chkMoveFiles);
    layout->addLayout(moveForm);
    layout->addStretch(1);

    // Back is hidden because this is the first page.
    BackButton()->hide();
    // The tab order follows the visual order from top to bottom and ends on Next.
    setTabOrder(edtDataFolder, cbbFilter);
    setTabOrder(cbbFilter, chkRecursive);
    setTabOrder(chkRecursive, btnPreview);
    setTabOrder(btnPreview, chkFileNameAsColumn);
    setTabOrder(chkFileNameAsColumn, chkWithoutExt);
    setTabOrder(chkWithoutExt, chkMoveFiles);
    setTabOrder(chkMoveFiles, edtMoveToFolder);
    setTabOrder(edtMoveToFolder, NextButton());
    resize(624, 442);
}

// For example, "\"*.csv\";\"*.txt\"" gives the entries *.csv and *.txt. An empty list gives one
// empty entry, and a trailing ";" adds an empty last entry.
void OpenFolderDlg::SetFilterList(const QString& list) {
    auto* filter = findChild<QComboBox*>(QStringLiteral("cbbFilter"));
    filter->clear();
    for (const QString& entry : list.split(u';'))
        filter->addItem(QString(entry).remove(u'"'));
    // Index 0 always exists, because split returns at least one part.
    filter->setCurrentIndex(0);
}

} // namespace lorvane
