#pragma once

#include "ui/wizard/wizard_dlg.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QTableView;
class QToolButton;

namespace lorvane {

class FileNameEdit;

// "Set Target": the schema and table, the load type and key, the SQL script file choice, and
// below them the columns map.
class SetTableDlg final : public WizardDlg {
    Q_OBJECT
public:
    explicit SetTableDlg(QWidget* parent = nullptr);

    // The script file box's filter.
    static QString SqlFileFilter();

private:
    // The builders of the constructor, one per group of controls.
    QGridLayout* buildTargetRows(QWidget* area);
    void buildTableRow(QGridLayout* grid, QWidget* area);
    void buildLoadTypeRow(QGridLayout* grid, QWidget* area);
    void buildScriptRows(QGridLayout* grid, QWidget* area);
    QHBoxLayout* buildColumnsMap(QWidget* area);

    QComboBox *cbbDestSchema_, *cbbDestTable_, *cbbLoadType_, *cbbUpdateKey_, *cbbEncoding_;
    QToolButton *btnNewTable_, *btnRefreshTables_;
    QCheckBox* chkSaveToSql_;
    FileNameEdit* edtSqlFile_;
    QTableView* grdFields_;
    QPushButton *btnSelectAll_, *btnSelectNone_;
};

} // namespace lorvane
