/*
 * Builds the controls of the target page and lays them out; no signals are connected here. The
 * constructor stacks a four-column grid made by three row builders (table, load type and key, SQL
 * script and encoding), then the columns-map header row, then the map itself, and finally sets the
 * tab chain. Only the load type and encoding boxes get items here; the update key starts hidden,
 * and the script file box and encoding start disabled.
 */
#include "ui/wizard/set_table_dlg.h"

#include "ui/widgets/buddy_label.h"
#include "ui/widgets/file_name_edit.h"
#include "ui/widgets/layout_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace lorvane {

// The same "description|pattern" layout as the other filter strings handed to FileNameEdit.
QString SetTableDlg::SqlFileFilter() { return QStringLiteral("SQL files (*.sql)|*.sql"); }

SetTableDlg::SetTableDlg(QWidget* parent) : WizardDlg(parent) {
    setObjectName(QStringLiteral("SetTableDlg"));
    QWidget* area = WorkArea();

    QGridLayout* target = buildTargetRows(area);
    QHBoxLayout* mapHeader = buildColumnsMap(area);
    QVBoxLayout* layout = FlushColumn(area);
    layout->addLayout(target);
    layout->addLayout(mapHeader);
    // Stretch 1 gives the columns map all the spare height, so the rows above keep their size.
    layout->addWidget(grdFields_, 1);

    // The chain follows the screen order: the grid row by row from left to right, then the map's
    // buttons, the map itself and the wizard buttons.
    SetTabChain({cbbDestSchema_, cbbDestTable_, btnNewTable_, btnRefreshTables_, cbbLoadType_, cbbUpdateKey_,
                 chkSaveToSql_, edtSqlFile_, cbbEncoding_, btnSelectAll_, btnSelectNone_, grdFields_, BackButton(), NextButton(),
                 CancelButton()});
    resize(624, 442);
}

QGridLayout* SetTableDlg::buildTargetRows(QWidget* area) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    buildTableRow(grid, area);
    buildLoadTypeRow(grid, area);
    buildScriptRows(grid, area);
    // Column 3 (table, update key, SQL file) grows twice as fast as column 1 (schema, load type,
    // encoding), and the label columns 0 and 2 keep their width: 90 extra pixels give 30 to column
    // 1 and 60 to column 3.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 2);
    return grid;
}

void SetTableDlg::buildTableRow(QGridLayout* grid, QWidget* area) {
    cbbDestSchema_ = Named(new QComboBox(area), "cbbDestSchema");
    auto* lblDestSchema = AddBuddyLabel("lblDestSchema", QStringLiteral("Schema"), cbbDestSchema_, area);
    cbbDestTable_ = Named(new QComboBox(area), "cbbDestTable");
    cbbDestTable_->setMinimumWidth(160);
    auto* lblDestTable = AddBuddyLabel("lblDestTable", QStringLiteral("Table"), cbbDestTable_, area);
    btnNewTable_ = HintButton(area, "btnNewTable", QStringLiteral("Create New Table"));
    btnNewTable_->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    btnRefreshTables_ = HintButton(area, "btnRefreshTables", QStringLiteral("Refresh Tables"));
    btnRefreshTables_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));

    grid->addWidget(lblDestSchema, 0, 0, Qt::AlignRight);
    grid->addWidget(cbbDestSchema_, 0, 1);
    grid->addWidget(lblDestTable, 0, 2, Qt::AlignRight);
    // The table box and its two tool buttons share cell (0, 3); the box takes the row's stretch
    // and the buttons keep their width.
    auto* tableRow = new QHBoxLayout;
    tableRow->setSpacing(2);
    tableRow->addWidget(cbbDestTable_, 1);
    tableRow->addWidget(btnNewTable_);
    tableRow->addWidget(btnRefreshTables_);
    grid->addLayout(tableRow, 0, 3);
}

void SetTableDlg::buildLoadTypeRow(QGridLayout* grid, QWidget* area) {
    cbbLoadType_ = Named(new QComboBox(area), "cbbLoadType");
    // The order of the items sets their indexes: Append 0, Replace 1, Update 2, Upsert 3.
    cbbLoadType_->addItems({QStringLiteral("Append"), QStringLiteral("Replace"), QStringLiteral("Update"),
                            QStringLiteral("Upsert")});
    auto* lblLoadType = AddBuddyLabel("lblLoadType", QStringLiteral("Load Type "), cbbLoadType_, area);
    cbbUpdateKey_ = Named(new QComboBox(area), "cbbUpdateKey");
    // Editable, so a key can be typed in as well as picked from the list.
    cbbUpdateKey_->setEditable(true);
    cbbUpdateKey_->setMinimumWidth(120);
    auto* lblUpdateKey = AddBuddyLabel("lblUpdateKey", QStringLiteral("Update Key"), cbbUpdateKey_, area);
    // Hidden until the load type asks for a key; the box keeps its place in the row.
    KeepPlaceWhenHidden(cbbUpdateKey_);
    KeepPlaceWhenHidden(lblUpdateKey);
    lblUpdateKey->hide();
    cbbUpdateKey_->hide();

    grid->addWidget(lblLoadType, 1, 0, Qt::AlignRight);
    grid->addWidget(cbbLoadType_, 1, 1);
    grid->addWidget(lblUpdateKey, 1, 2, Qt::AlignRight);
    grid->addWidget(cbbUpdateKey_, 1, 3);
}

void SetTableDlg::buildScriptRows(QGridLayout* grid, QWidget* area) {
    chkSaveToSql_ = Named(new QCheckBox(QStringLiteral("Save To SQL File"), area), "chkSaveToSql");
    edtSqlFile_ = Named(new FileNameEdit(area, FileNameEdit::Kind::SaveFile), "edtSqlFile");
    edtSqlFile_->setFilter(SqlFileFilter());
    edtSqlFile_->setDefaultSuffix(QStringLiteral("sql"));
    edtSqlFile_->setDialogTitle(QStringLiteral("Save To SQL File"));
    edtSqlFile_->SetAccessibleName(QStringLiteral("SQL File"));
    // The file box and the encoding start disabled; nothing in this file connects the check box to
    // them.
    edtSqlFile_->setEnabled(false);
    cbbEncoding_ = Named(new QComboBox(area), "cbbEncoding");
    cbbEncoding_->addItems(
        {QStringLiteral("ANSI"), QStringLiteral("UTF-8"), QStringLiteral("UTF-8 + BOM"), QStringLiteral("Unicode")});
    auto* lblEncoding = AddBuddyLabel("lblEncoding", QStringLiteral("Encoding"), cbbEncoding_, area);
    cbbEncoding_->setEnabled(false);

    // The check box spans columns 0 and 1 and the file box columns 2 and 3; row 3 uses only
    // columns 0 and 1.
    grid->addWidget(chkSaveToSql_, 2, 0, 1, 2);
    grid->addWidget(edtSqlFile_, 2, 2, 1, 2);
    grid->addWidget(lblEncoding, 3, 0, Qt::AlignRight);
    grid->addWidget(cbbEncoding_, 3, 1);
}

QHBoxLayout* SetTableDlg::buildColumnsMap(QWidget* area) {
    auto* lblColumnsMap = Named(new QLabel(QStringLiteral("Columns Map"), area), "lblColumnsMap");
    grdFields_ = Named(new QTableView(area), "grdFields");
    grdFields_->setAccessibleName(QStringLiteral("Columns Map"));
    // Tab leaves the map for the page's buttons; the arrows move between its cells, and Tab in an
    // open cell editor still goes on to the next cell.
    grdFields_->setTabKeyNavigation(false);
    lblColumnsMap->setBuddy(grdFields_);
    btnSelectAll_ = Named(new QPushButton(QStringLiteral("Select All"), area), "btnSelectAll");
    btnSelectNone_ = Named(new QPushButton(QStringLiteral("Select None"), area), "btnSelectNone");
    return SplitRow({lblColumnsMap}, {btnSelectAll_, btnSelectNone_});
}

} // namespace lorvane
