#include "ui/wizard/set_table_dlg.h"

#include "ui/widgets/buddy_label.h"
#include "ui/widgets/file_name_edit.h"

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

QString SetTableDlg::SqlFileFilter() { return QStringLiteral("SQL files (*.sql)|*.sql"); }

SetTableDlg::SetTableDlg(QWidget* parent) : WizardDlg(parent) {
    setObjectName(QStringLiteral("SetTableDlg"));
    QWidget* area = WorkArea();

    auto* cbbDestSchema = Named(new QComboBox(area), "cbbDestSchema");
    auto* lblDestSchema = AddBuddyLabel("lblDestSchema", QStringLiteral("Schema"), cbbDestSchema, area);
    auto* cbbDestTable = Named(new QComboBox(area), "cbbDestTable");
    cbbDestTable->setMinimumWidth(160);
    auto* lblDestTable = AddBuddyLabel("lblDestTable", QStringLiteral("Table"), cbbDestTable, area);
    auto* btnNewTable = Named(new QToolButton(area), "btnNewTable");
    btnNewTable->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    btnNewTable->setToolTip(QStringLiteral("Create New Table"));
    btnNewTable->setAccessibleName(QStringLiteral("Create New Table"));
    btnNewTable->setAutoRaise(true);
    auto* btnRefreshTables = Named(new QToolButton(area), "btnRefreshTables");
    btnRefreshTables->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    btnRefreshTables->setToolTip(QStringLiteral("Refresh Tables"));
    btnRefreshTables->setAccessibleName(QStringLiteral("Refresh Tables"));
    btnRefreshTables->setAutoRaise(true);

    auto* cbbLoadType = Named(new QComboBox(area), "cbbLoadType");
    cbbLoadType->addItems({QStringLiteral("Append"), QStringLiteral("Replace"), QStringLiteral("Update"),
                           QStringLiteral("Upsert")});
    auto* lblLoadType = AddBuddyLabel("lblLoadType", QStringLiteral("Load Type "), cbbLoadType, area);
    auto* cbbUpdateKey = Named(new QComboBox(area), "cbbUpdateKey");
    cbbUpdateKey->setEditable(true);
    cbbUpdateKey->setMinimumWidth(120);
    auto* lblUpdateKey = AddBuddyLabel("lblUpdateKey", QStringLiteral("Update Key"), cbbUpdateKey, area);
    // Hidden until the load type asks for a key; the box keeps its place in the row.
    QSizePolicy keep = cbbUpdateKey->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    cbbUpdateKey->setSizePolicy(keep);
    QSizePolicy keepLabel = lblUpdateKey->sizePolicy();
    keepLabel.setRetainSizeWhenHidden(true);
    lblUpdateKey->setSizePolicy(keepLabel);
    lblUpdateKey->hide();
    cbbUpdateKey->hide();

    auto* chkSaveToSql = Named(new QCheckBox(QStringLiteral("Save To SQL File"), area), "chkSaveToSql");
    auto* edtSqlFile = Named(new FileNameEdit(area, FileNameEdit::Kind::SaveFile), "edtSqlFile");
    edtSqlFile->setFilter(SqlFileFilter());
    edtSqlFile->setDefaultSuffix(QStringLiteral("sql"));
    edtSqlFile->setDialogTitle(QStringLiteral("Save To SQL File"));
    edtSqlFile->SetAccessibleName(QStringLiteral("SQL File"));
    edtSqlFile->setEnabled(false);
    auto* cbbEncoding = Named(new QComboBox(area), "cbbEncoding");
    cbbEncoding->addItems(
        {QStringLiteral("ANSI"), QStringLiteral("UTF-8"), QStringLiteral("UTF-8 + BOM"), QStringLiteral("Unicode")});
    auto* lblEncoding = AddBuddyLabel("lblEncoding", QStringLiteral("Encoding"), cbbEncoding, area);
    cbbEncoding->setEnabled(false);

    // The columns map.
    auto* lblColumnsMap = Named(new QLabel(QStringLiteral("Columns Map"), area), "lblColumnsMap");
    auto* grdFields = Named(new QTableView(area), "grdFields");
    grdFields->setAccessibleName(QStringLiteral("Columns Map"));
    lblColumnsMap->setBuddy(grdFields);
    auto* btnSelectAll = Named(new QPushButton(QStringLiteral("Select All"), area), "btnSelectAll");
    auto* btnSelectNone = Named(new QPushButton(QStringLiteral("Select None"), area), "btnSelectNone");

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->addWidget(lblDestSchema, 0, 0, Qt::AlignRight);
    grid->addWidget(cbbDestSchema, 0, 1);
    grid->addWidget(lblDestTable, 0, 2, Qt::AlignRight);
    auto* tableRow = new QHBoxLayout;
    tableRow->setSpacing(2);
    tableRow->addWidget(cbbDestTable, 1);
    tableRow->addWidget(btnNewTable);
    tableRow->addWidget(btnRefreshTables);
    grid->addLayout(tableRow, 0, 3);
    grid->addWidget(lblLoadType, 1, 0, Qt::AlignRight);
    grid->addWidget(cbbLoadType, 1, 1);
    grid->addWidget(lblUpdateKey, 1, 2, Qt::AlignRight);
    grid->addWidget(cbbUpdateKey, 1, 3);
    grid->addWidget(chkSaveToSql, 2, 0, 1, 2);
    grid->addWidget(edtSqlFile, 2, 2, 1, 2);
    grid->addWidget(lblEncoding, 3, 0, Qt::AlignRight);
    grid->addWidget(cbbEncoding, 3, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 2);

    auto* mapHeader = new QHBoxLayout;
    mapHeader->addWidget(lblColumnsMap);
    mapHeader->addStretch(1);
    mapHeader->addWidget(btnSelectAll);
    mapHeader->addWidget(btnSelectNone);

    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(grid);
    layout->addLayout(mapHeader);
    layout->addWidget(grdFields, 1);

    setTabOrder(cbbDestSchema, cbbDestTable);
    setTabOrder(cbbDestTable, btnNewTable);
    setTabOrder(btnNewTable, btnRefreshTables);
    setTabOrder(btnRefreshTables, cbbLoadType);
    setTabOrder(cbbLoadType, cbbUpdateKey);
    setTabOrder(cbbUpdateKey, chkSaveToSql);
    setTabOrder(chkSaveToSql, edtSqlFile);
    setTabOrder(edtSqlFile, cbbEncoding);
    setTabOrder(cbbEncoding, btnSelectAll);
    setTabOrder(btnSelectAll, btnSelectNone);
    setTabOrder(btnSelectNone, grdFields);
    setTabOrder(grdFields, NextButton());
    resize(624, 442);
}

} // namespace lorvane
