#pragma once

#include "source/folder_scanner.h"
#include "ui/wizard/data_convert_controller.h"
#include "ui/wizard/data_convert_view.h"
#include "ui/wizard/ui_package.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace lorvane {

class BalloonHint;
class FileNameEdit;
class FolderChoiceOptions;

// The folder page's controls by component name; the first-file label is optional.
class FolderChoiceUIPackage final : public PartUIPackage {
    LORVANE_RTTI_CLASS(TFolderChoiceUIPackage)
public:
    void BindControls(QWidget* form) override;

    QPointer<FileNameEdit> edtDataFolder;
    QPointer<QComboBox> cbbFilter;
    QPointer<QCheckBox> chkRecursive;
    QPointer<QPushButton> btnPreview;
    QPointer<QLabel> lblFileCount;
    QPointer<QLabel> lblFirstFile;
    QPointer<QCheckBox> chkFileNameAsColumn;
    QPointer<QCheckBox> chkWithoutExt;
    QPointer<QCheckBox> chkMoveFiles;
    QPointer<QLabel> lblMoveToFolder;
    QPointer<FileNameEdit> edtMoveToFolder;
    QPointer<BalloonHint> hintPreview;
};

// The folder, the file filter and sub-folders; Preview scans and shows the count and first file.
class FolderChoiceView final : public DataConvertView {
    Q_OBJECT
public:
    static constexpr int kHintMsecs = 5000;

    explicit FolderChoiceView(FolderChoiceUIPackage& package);

    bool Check() override;
    void SetFolder(const QString& name);
    void Preview();
    const FolderScanner& Scanner() const { return scanner_; }
    FolderChoiceUIPackage& Package() const { return p_; }

    static QString PreviewHint();

private:
    void scanChanged();
    void scan();

    FolderChoiceUIPackage& p_;
    FolderScanner scanner_;
};

// Moves the folder choice options to and from the folder page.
class FolderChoiceController final : public DataConvertController {
    LORVANE_RTTI_CLASS(TFolderChoiceController)
public:
    void CreateView() override;
    void SetOptions(DataConvertModel* options) override;
    void SaveToOptions() override;
    void LoadFromOptions() override;

    FolderChoiceView* FolderView() const { return static_cast<FolderChoiceView*>(View()); }

private:
    FolderChoiceOptions* options_ = nullptr;
};

} // namespace lorvane
