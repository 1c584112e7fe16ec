#pragma once

#include "ui/wizard/wizard_dlg.h"

namespace lorvane {

// The first page of a folder import: the folder, the filter, sub-folders, Preview, the file-name
// column and moving loaded files.
class OpenFolderDlg final : public WizardDlg {
    Q_OBJECT
public:
    explicit OpenFolderDlg(QWidget* parent = nullptr);
    // Replaces the filter's entries by the list split at ";" and selects the first.
    void SetFilterList(const QString& list);
};

} // namespace lorvane
