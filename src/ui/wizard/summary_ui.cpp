/*
 * Builds the summary page's three parts, each made of a package of bound controls, a view that
 * turns control signals into change events, and a controller that copies values between the view
 * and its options object. The rows part chooses all rows or a part, with counts to load and to
 * skip. The misc part holds the errors to allow and a log file name that is checked before it is
 * accepted. The preview part fills a grid with the source's sample rows under their target field
 * names and hides unmapped columns. The rows and misc controllers need SetOptions before Save or
 * Load, and return early without options or a view.
 */
#include "ui/wizard/summary_ui.h"

#include "app/ui_services.h"
#include "session/convert_misc_options.h"
#include "session/convert_rows_select_options.h"
#include "session/dest_options.h"
#include "source/source_options.h"
#include "ui/widgets/file_name_edit.h"
#include "ui/widgets/text_grid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <cmath>
#include <mutex>

namespace lorvane {

namespace {
// Keys that the handlers pass to EventOpen, one per control and event, in the same form the
// constructors register them.
const QString kModeChange = QStringLiteral("cbbConvertRows.OnChange");
const QString kRowsChange = QStringLiteral("edtConvertRows.OnChange");
const QString kSkipChange = QStringLiteral("edtSkipRows.OnChange");
const QString kLogFileChange = QStringLiteral("edtLogFile.OnChange");

constexpr int kMinColumnWidth = 16;
constexpr int kNumberColumnWidth = 20;
constexpr int kMaxColumnWidth = 200;

// A column grows to font size x text length, up to 200 pixels.
int widened(int width, const QString& text, int pointSize) {
    // Worked example: at 9 points, "Amount" (6 characters) gives 54, so a column at the 16-pixel
    // minimum grows to 54, while a 30-character cell gives 270 and is capped at 200. A width never
    // shrinks here, so the widest cell of a column decides it.
    if (width > kMaxColumnWidth)
        return kMaxColumnWidth;
    return std::min(kMaxColumnWidth, std::max(width, pointSize * int(text.size())));
}
} // namespace

// ---- rows select

void ConvertRowsSelectUIPackage::BindControls(QWidget* form) {
    cbbConvertRows = FindRequired<QComboBox>(form, QStringLiteral("cbbConvertRows"));
    edtConvertRows = FindRequired<QSpinBox>(form, QStringLiteral("edtConvertRows"));
    edtSkipRows = FindRequired<QSpinBox>(form, QStringLiteral("edtSkipRows"));
    lblSkipRows = FindRequired<QLabel>(form, QStringLiteral("lblSkipRows"));
}

ConvertRowsSelectView::ConvertRowsSelectView(ConvertRowsSelectUIPackage& package) : p_(package) {
    RegisterEvent(QStringLiteral("cbbConvertRows"), QStringLiteral("OnChange"));
    RegisterEvent(QStringLiteral("edtConvertRows"), QStringLiteral("OnChange"));
    RegisterEvent(QStringLiteral("edtSkipRows"), QStringLiteral("OnChange"));
    {
        // The combo starts at its first entry with the part boxes hidden, and this is set while
        // events are suspended so no change reaches the controller during construction.
        const SuspendedEvents quiet(this);
        p_.cbbConvertRows->setCurrentIndex(0);
        ShowPartBoxes(false);
    }
    // A drop-down list tells the user's choices only; code selecting an entry stays quiet.
    connect(p_.cbbConvertRows, &QComboBox::activated, this, [this](int index) {
        if (!EventOpen(kModeChange))
            return;
        // Any entry after the first counts as a part, so the count boxes show for it.
        ShowPartBoxes(index > 0);
        DoChange(p_.cbbConvertRows);
    });
    connect(p_.edtConvertRows, &QSpinBox::valueChanged, this, [this] {
        if (EventOpen(kRowsChange))
            DoChange(p_.edtConvertRows);
    });
    connect(p_.edtSkipRows, &QSpinBox::valueChanged, this, [this] {
        if (EventOpen(kSkipChange))
            DoChange(p_.edtSkipRows);
    });
}

void ConvertRowsSelectView::ShowPartBoxes(bool part) {
    p_.edtConvertRows->setVisible(part);
    p_.edtSkipRows->setVisible(part);
    p_.lblSkipRows->setVisible(part);
}

void ConvertRowsSelectController::CreateView() {
    auto& p = CastPackage<ConvertRowsSelectUIPackage>(Package(), QStringLiteral("TConvertRowsSelectUIPackage"));
    SetView(std::make_unique<ConvertRowsSelectView>(p));
}

void ConvertRowsSelectController::SetOptions(DataConvertModel* options) {
    DataConvertController::SetOptions(options);
    options_ = dynamic_cast<ConvertRowsSelectOptions*>(options);
}

void ConvertRowsSelectController::SaveToOptions() {
    if (!options_ || !view())
        return;
    const ConvertRowsSelectUIPackage& p = view()->Package();
    const QString mode = p.cbbConvertRows->currentText();
    // A session whose file names no mode (or another word for all rows) keeps its text while "All"
    // stays selected, so opening and closing it changes nothing.
    if (mode != QStringLiteral("All") || options_->IsPart())
        options_->LoadRowsType = mode;
    // With "All" the row count is saved as 0 whatever the spin box holds; the skip count is saved
    // in every case.
    options_->LoadRows = mode == QStringLiteral("All") ? 0 : p.edtConvertRows->value();
    options_->SkipRows = p.edtSkipRows->value();
}

void ConvertRowsSelectController::LoadFromOptions() {
    if (!options_ || !view())
        return;
    const SuspendedEvents quiet(view());
    const ConvertRowsSelectUIPackage& p = view()->Package();
    // MatchFixedString compares without regard to case, so a saved "part" finds a "Part" entry. An
    // unknown text leaves the combo selection and the boxes' visibility as they were, while the
    // counts below are still loaded.
    const int index = p.cbbConvertRows->findText(options_->LoadRowsType, Qt::MatchFixedString);
    if (index >= 0) {
        p.cbbConvertRows->setCurrentIndex(index);
        view()->ShowPartBoxes(options_->LoadRowsType.compare(QStringLiteral("part"), Qt::CaseInsensitive) == 0);
    }
    p.edtConvertRows->setValue(options_->LoadRows);
    p.edtSkipRows->setValue(options_->SkipRows);
}

// ---- misc

void ConvertMiscUIPackage::BindControls(QWidget* form) {
    edtErrorsToAllow = FindRequired<QSpinBox>(form, QStringLiteral("edtErrorsToAllow"));
    edtLogFile = FindRequired<FileNameEdit>(form, QStringLiteral("edtLogFile"));
}

ConvertMiscView::ConvertMiscView(ConvertMiscUIPackage& package) : p_(package) {
    RegisterEvent(QStringLiteral("edtLogFile"), QStringLiteral("OnChange"));
    p_.edtLogFile->setBrowseOnly(true);
    // Today's log in the application's folder until the user or a session says otherwise. The
    // probe of a chosen name appends, so naming an existing file never empties it.
    p_.edtLogFile->setText(ConvertMiscOptions::DefaultLogFile());
    connect(p_.edtLogFile, &FileNameEdit::textChanged, this, [this](const QString& name) {
        if (EventOpen(kLogFileChange))
            logFileChanged(name);
    });
}

void ConvertMiscView::logFileChanged(const QString& name) {
    // An empty name raises no check and no change, so a box cleared after a refusal is not checked
    // again.
    if (name.isEmpty())
        return;
    // A non-empty result is the reason the file cannot be created; only an empty one lets the
    // change through to the controller.
    const QString problem = ConvertMiscOptions::CheckCanCreateLogFile(name);
    if (problem.isEmpty()) {
        DoChange(p_.edtLogFile);
        return;
    }
    UiServices::Current().ShowMessage(problem);
    p_.edtLogFile->setText(QString());
}

void ConvertMiscController::CreateView() {
    auto& p = CastPackage<ConvertMiscUIPackage>(Package(), QStringLiteral("TConvertMiscUIPackage"));
    SetView(std::make_unique<ConvertMiscView>(p));
}

void ConvertMiscController::SetOptions(DataConvertModel* options) {
    DataConvertController::SetOptions(options);
    options_ = dynamic_cast<ConvertMiscOptions*>(options);
}

void ConvertMiscController::SaveToOptions() {
    if (!options_ || !view())
        return;
    const ConvertMiscUIPackage& p = view()->Package();
    options_->ErrorsToAllow = int(std::lround(p.edtErrorsToAllow->value()));
    options_->LogFile = p.edtLogFile->text();
}

void ConvertMiscController::LoadFromOptions() {
    if (!options_ || !view())
        return;
    // Events are suspended while the boxes are set, so loading a session neither runs the log file
    // check nor reports a change.
    const SuspendedEvents quiet(view());
    const ConvertMiscUIPackage& p = view()->Package();
    p.edtErrorsToAllow->setValue(options_->ErrorsToAllow);
    p.edtLogFile->setText(options_->LogFile);
}

// ---- preview

void GridPreviewUIPackage::BindControls(QWidget* form) {
    grdPreview = FindRequired<TextGrid>(form, QStringLiteral("grdPreview"));
}

// Only the grid is taken and no view is set, so Refresh draws into the grid directly.
void GridPreviewController::CreateView() {
    grid_ = CastPackage<GridPreviewUIPackage>(Package(), QStringLiteral("TGridPreviewUIPackage")).grdPreview;
}

void GridPreviewController::SetSourceAndDestOptions(SourceOptions* source, DestOptions* dest) {
    source_ = source;
    dest_ = dest;
}

QStringList GridPreviewController::HeaderTexts(const SourceOptions& source, const DestOptions& dest, QList<bool>* mapped) {
    const int columns = int(source.AllColumnNames.size());
    const QStringList& items = dest.DestFieldNames;
    // No saved selection means every column, in order (what a run selects).
    const QList<int>& selected = source.SelectedColumnIndexes;
    // With no saved selection, a column's position is its own index; otherwise it is its place in
    // the selection, or -1 when left out. Example: columns a, b, c, selection [2, 0] and fields X,
    // Y give headers Y, "", X and mapped true, false, true.
    auto position = [&](int column) { return selected.isEmpty() ? column : int(selected.indexOf(column)); };
    QStringList header;
    if (mapped)
        mapped->clear();
    for (int i = 0; i < columns; ++i) {
        const int at = position(i);
        // A column counts as mapped from its position alone, even when the field list is shorter
        // and its header stays empty.
        if (mapped)
            *mapped << (at >= 0);
        // A column missing from the saved list (a loaded session) heads nothing.
        header << (at >= 0 && at < items.size() ? items[at] : QString());
    }
    return header;
}

void GridPreviewController::Refresh() {
    if (!grid_)
        return;
    const int pointSize = std::max(1, grid_->font().pointSize());
    // Without a source or its column names, the grid falls back to an empty 2 by 2 layout with a
    // 64-pixel first data column.
    if (!source_ || source_->AllColumnNames.isEmpty()) {
        grid_->Model().Reset(2, 2);
        grid_->SetColWidth(1, 64);
        return;
    }
    QList<bool> mapped;
    const QStringList header = dest_ ? HeaderTexts(*source_, *dest_, &mapped) : QStringList();
    // There is one more column than the source has, for the row numbers in column 0; the header
    // row's first cell stays empty.
    const int columns = int(source_->AllColumnNames.size()) + 1;
    std::vector<QStringList> rows;
    rows.push_back(QStringList{QString()} + header);
    int number = 0;
    for (const QStringList& sample : source_->SampleRows)
        rows.push_back(QStringList{QString::number(++number)} + sample);
    grid_->Model().SetCells(columns, std::move(rows));
    // The number column gets 20 pixels plus the point size when samples exist, and 64 otherwise.
    grid_->SetColWidth(0, number > 0 ? kNumberColumnWidth + pointSize : 64);
    for (int c = 1; c < columns; ++c) {
        int width = kMinColumnWidth;
        // The width is grown over every row, header row included, so the target name also counts
        // toward it.
        for (int r = 0; r < grid_->RowCount(); ++r)
            width = widened(width, grid_->Cell(c, r), pointSize);
        // Without mapping data (no destination) every column shows; otherwise an unmapped column
        // is hidden and given width 0.
        const bool shown = mapped.isEmpty() || mapped.value(c - 1, false);
        grid_->setColumnHidden(c, !shown);
        grid_->SetColWidth(c, shown ? width : 0);
    }
}

void RegisterSummaryClasses() {
    // call_once makes repeated calls, from any thread, register the six classes just once, each
    // under its qualified name.
    static std::once_flag once;
    std::call_once(once, [] {
        RttiUtil::RegisterRttiClass<ConvertRowsSelectUIPackage>(RttiUtil::QualifiedName(QStringLiteral("ConvertRowsSelectUIPackage")));
        RttiUtil::RegisterRttiClass<ConvertRowsSelectController>(
            RttiUtil::QualifiedName(QStringLiteral("ConvertRowsSelectController")));
        RttiUtil::RegisterRttiClass<ConvertMiscUIPackage>(RttiUtil::QualifiedName(QStringLiteral("ConvertMiscUIPackage")));
        RttiUtil::RegisterRttiClass<ConvertMiscController>(RttiUtil::QualifiedName(QStringLiteral("ConvertMiscController")));
        RttiUtil::RegisterRttiClass<GridPreviewUIPackage>(RttiUtil::QualifiedName(QStringLiteral("GridPreviewUIPackage")));
        RttiUtil::RegisterRttiClass<GridPreviewController>(RttiUtil::QualifiedName(QStringLiteral("GridPreviewController")));
    });
}

} // namespace lorvane
