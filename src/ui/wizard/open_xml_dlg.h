#pragma once

#include "ui/wizard/wizard_dlg.h"

namespace lorvane {

// "Open a XML file": the file, its element tree (or its text), the record element's options and
// the preview of the first records.
class OpenXmlDlg final : public WizardDlg {
    Q_OBJECT
public:
    explicit OpenXmlDlg(QWidget* parent = nullptr);

    // The file box's filter.
    static QString FileFilter();
};

} // namespace lorvane
