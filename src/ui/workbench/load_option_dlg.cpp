/*
 * A small "Options" dialog with one combo box listing a target database's column types. OK writes
 * the chosen type to DBImportSettings::DefaultFieldType and saves the settings. ShowOptionsDialog
 * asks DBObjectFactory for a TableCreator for the database type, which supplies both the type list
 * and the preselected default. SetTypes has to run before exec so that the box has items to choose
 * from.
 */
#include "ui/workbench/load_option_dlg.h"

#include "app/app_settings.h"
#include "db/db_object_factory.h"
#include "table/table_creator.h"
#include "ui/ui_error.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lorvane {

LoadOptionDlg::LoadOptionDlg(QWidget* parent) : QDialog(parent), cbbFieldType_(new QComboBox(this)) {
    setObjectName(QStringLiteral("LoadOptionDlg"));
    setWindowTitle(QStringLiteral("Options"));
    cbbFieldType_->setObjectName(QStringLiteral("cbbFieldType"));
    cbbFieldType_->setMinimumWidth(200);
    auto* label = new QLabel(QStringLiteral("Default Field Type"), this);
    label->setObjectName(QStringLiteral("lblFieldType"));
    label->setBuddy(cbbFieldType_);
    auto* form = new QFormLayout;
    form->addRow(label, cbbFieldType_);
    // OK goes through the overridden accept, so saving happens before the dialog closes.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &LoadOptionDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void LoadOptionDlg::SetTypes(const QStringList& typeNames, const QString& current) {
    // Clearing first lets repeated calls replace the list rather than append to it.
    cbbFieldType_->clear();
    cbbFieldType_->addItems(typeNames);
    // The match ignores case. If current is not listed, the index is -1, which leaves nothing
    // selected, so ChosenType returns an empty text.
    const int index = cbbFieldType_->findText(current, Qt::MatchFixedString);
    cbbFieldType_->setCurrentIndex(index);
}

QString LoadOptionDlg::ChosenType() const { return cbbFieldType_->currentText(); }

void LoadOptionDlg::accept() {
    // The dialog closes only when GuardUi returns true for the assignment and the save.
    if (GuardUi([this] {
            DBImportSettings::DefaultFieldType = ChosenType();
            DBImportSettings::Save();
        }))
        QDialog::accept();
}

void ShowOptionsDialog(QWidget* parent, const QString& destDBType) {
    // The dialog's result is not inspected here; any saving has already happened inside accept.
    auto creator = DBObjectFactory::CreateTableCreator<TableCreator>(destDBType);
    LoadOptionDlg dlg(parent);
    dlg.SetTypes(creator->TypeNames(), creator->DefaultType());
    dlg.exec();
}

} // namespace lorvane
