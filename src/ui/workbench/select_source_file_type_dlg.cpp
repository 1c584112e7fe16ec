/*
 * Builds a dialog that offers two radio buttons, File and Url, above a Format group box and
 * Ok/Cancel buttons. Callers set the choice with SetStoreType and may hide the Format group with
 * SetFormatVisible. After the dialog closes, they read the choice back through StoreType.
 */
#include "ui/workbench/select_source_file_type_dlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lorvane {

SelectSourceFileTypeDlg::SelectSourceFileTypeDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SelectSourceFileTypeDlg"));
    setWindowTitle(QStringLiteral("Select Convert Type"));
    auto* gbFrom = new QGroupBox(QStringLiteral("From"), this);
    gbFrom->setObjectName(QStringLiteral("gbFrom"));
    rbFile_ = new QRadioButton(QStringLiteral("File"), gbFrom);
    rbFile_->setObjectName(QStringLiteral("rbFile"));
    rbUrl_ = new QRadioButton(QStringLiteral("Url"), gbFrom);
    rbUrl_->setObjectName(QStringLiteral("rbUrl"));
    // Both buttons share the group box as parent, so Qt keeps them mutually exclusive; File starts
    // checked, so a fresh dialog reports File.
    rbFile_->setChecked(true);
    auto* fromLayout = new QVBoxLayout(gbFrom);
    fromLayout->addWidget(rbFile_);
    fromLayout->addWidget(rbUrl_);
    gbFormat_ = new QGroupBox(QStringLiteral("Format"), this);
    gbFormat_->setObjectName(QStringLiteral("gbFormat"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbFrom);
    layout->addWidget(gbFormat_);
    layout->addWidget(buttons);
    setMinimumWidth(280);
}

void SelectSourceFileTypeDlg::SetFormatVisible(bool visible) {
    gbFormat_->setVisible(visible);
    // Resizes the dialog to its contents, so hiding the Format group does not leave an empty gap
    // and showing it again gives it room.
    adjustSize();
}

QString SelectSourceFileTypeDlg::StoreType() const { return rbUrl_->isChecked() ? QStringLiteral("Url") : QStringLiteral("File"); }

void SelectSourceFileTypeDlg::SetStoreType(const QString& storeType) {
    (storeType.compare(QStringLiteral("Url"), Qt::CaseInsensitive) == 0 ? rbUrl_ : rbFile_)->setChecked(true);
}

} // namespace lorvane
