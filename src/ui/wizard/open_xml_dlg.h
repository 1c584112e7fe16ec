#pragma once

#include "ui/wizard/wizard_dlg.h"

class QComboBox;
class QPlainTextEdit;
class QToolButton;
class QTreeView;

namespace lorvane {

class FileNameEdit;
class TextGrid;

// "Open a XML file": the file, its element tree (or its text), the record element's options and
// the preview of the first records.
class OpenXmlDlg final : public WizardDlg {
    Q_OBJECT
public:
    explicit OpenXmlDlg(QWidget* parent = nullptr);

    // The file box's filter.
    static QString FileFilter();

private:
    // The builders of the constructor, one per group of controls.
    QHBoxLayout* buildFileRow(QWidget* area);
    QWidget* buildStructure(QWidget* area);
    QWidget* buildOptions(QWidget* area);
    QLabel* buildPreview(QWidget* area);

    FileNameEdit* edtDataFile_;
    QToolButton* btnRecentFiles_;
    QTreeView* tvNodes_;
    QPlainTextEdit* edtFileContent_;
    QComboBox *cbbShowAs_, *cbbSubLevel_, *cbbRecordOn_;
    TextGrid* grdSheet_;
};

} // namespace lorvane
