#pragma once

#include "ui/wizard/wizard_dlg.h"

namespace lorvane {

// "Set Target": the schema and table, the load type and key, the SQL script file choice, and
// below them the columns map.
class SetTableDlg final : public WizardDlg {
    Q_OBJECT
public:
    explicit SetTableDlg(QWidget* parent = nullptr);

    // The script file box's filter.
    static QString SqlFileFilter();
};

} // namespace lorvane
