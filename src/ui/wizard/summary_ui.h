#pragma once

#include "ui/wizard/data_convert_controller.h"
#include "ui/wizard/data_convert_view.h"
#include "ui/wizard/ui_package.h"

#include <QPointer>

class QComboBox;
class QLabel;
class QSpinBox;

namespace lorvane {

class ConvertMiscOptions;
class ConvertRowsSelectOptions;
class FileNameEdit;
class TextGrid;

// ---- rows to convert and to skip

class ConvertRowsSelectUIPackage final : public PartUIPackage {
    LORVANE_RTTI_CLASS(TConvertRowsSelectUIPackage)
public:
    void BindControls(QWidget* form) override;

    QPointer<QComboBox> cbbConvertRows;
    QPointer<QSpinBox> edtConvertRows;
    QPointer<QSpinBox> edtSkipRows;
    QPointer<QLabel> lblSkipRows;
};

// "All" or "Part"; "Part" shows the number of rows and the rows to skip.
class ConvertRowsSelectView final : public DataConvertView {
    Q_OBJECT
public:
    explicit ConvertRowsSelectView(ConvertRowsSelectUIPackage& package);
    // Shows or hides the number boxes for the selected mode.
    void ShowPartBoxes(bool part);
    ConvertRowsSelectUIPackage& Package() const { return p_; }

private:
    ConvertRowsSelectUIPackage& p_;
};

class ConvertRowsSelectController final : public DataConvertController {
    LORVANE_RTTI_CLASS(TConvertRowsSelectController)
public:
    void CreateView() override;
    void SetOptions(DataConvertModel* options) override;
    void SaveToOptions() override;
    void LoadFromOptions() override;

private:
    ConvertRowsSelectView* view() const { return static_cast<ConvertRowsSelectView*>(View()); }
    ConvertRowsSelectOptions* options_ = nullptr;
};

// ---- errors to allow and the log file

class ConvertMiscUIPackage final : public PartUIPackage {
    LORVANE_RTTI_CLASS(TConvertMiscUIPackage)
public:
    void BindControls(QWidget* form) override;

    QPointer<QSpinBox> edtErrorsToAllow;
    QPointer<FileNameEdit> edtLogFile;
};

// The log file box takes only names chosen with its button, and each new name must be creatable
// (an existing file is probed for append: its content stays).
class ConvertMiscView final : public DataConvertView {
    Q_OBJECT
public:
    explicit ConvertMiscView(ConvertMiscUIPackage& package);
    ConvertMiscUIPackage& Package() const { return p_; }

private:
    void logFileChanged(const QString& name);
    ConvertMiscUIPackage& p_;
};

class ConvertMiscController final : public DataConvertController {
    LORVANE_RTTI_CLASS(TConvertMiscController)
public:
    void CreateView() override;
    void SetOptions(DataConvertModel* options) override;
    void SaveToOptions() override;
    void LoadFromOptions() override;

private:
    ConvertMiscView* view() const { return static_cast<ConvertMiscView*>(View()); }
    ConvertMiscOptions* options_ = nullptr;
};

// ---- the preview of the first rows under their target names

class GridPreviewUIPackage final : public PartUIPackage {
    LORVANE_RTTI_CLASS(TGridPreviewUIPackage)
public:
    void BindControls(QWidget* form) override;
    QPointer<TextGrid> grdPreview;
};

// Works on the grid directly: the source's sample rows, each column headed by the table field it
// goes to; columns that go nowhere have width 0.
class GridPreviewController final : public DataConvertController {
    LORVANE_RTTI_CLASS(TGridPreviewController)
public:
    void CreateView() override;
    void SetSourceAndDestOptions(SourceOptions* source, DestOptions* dest) override;
    void LoadFromOptions() override { Refresh(); }
    void SourceChanged() override { Refresh(); }
    void FieldMapChanged() override { Refresh(); }
    void Refresh();

    // The table field each source column goes to ("" when it goes nowhere), and whether it goes
    // anywhere, from the saved mapping.
    static QStringList HeaderTexts(const SourceOptions& source, const DestOptions& dest, QList<bool>* mapped = nullptr);

private:
    TextGrid* grid_ = nullptr;
    SourceOptions* source_ = nullptr;
    DestOptions* dest_ = nullptr;
};

// Registers the summary page's packages and controllers; idempotent.
void RegisterSummaryClasses();

} // namespace lorvane
