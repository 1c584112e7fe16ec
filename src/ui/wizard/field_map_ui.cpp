/*
 * Builds the column map page: a grid with one row per source column, where the user ticks a
 * column, picks a table field for it and may give a date/number format and a NULLIF text.
 * FieldMapModel stores the rows and keeps the field as an index into its Fields list;
 * FieldMapDelegate edits the field and format with combo boxes, and FieldMapView wraps the grid,
 * fits the column widths and checks the input. The controllers fill the rows from the source's
 * columns and the choices from the destination table's catalogue, map columns to fields
 * automatically and move the map to and from the source and destination options.
 */
#include "ui/wizard/field_map_ui.h"

#include "app/log.h"
#include "app/ui_services.h"
#include "db/db_dictionary.h"
#include "db/db_logon.h"
#include "db/db_object_factory.h"
#include "platform/error.h"
#include "platform/strings.h"
#include "session/table_dest_options.h"
#include "source/source_options.h"
#include "ui/ui_error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>

namespace lorvane {

namespace {

// Edits the table field (a fixed list) and the format (a list with free text) in place.
class FieldMapDelegate final : public QStyledItemDelegate {
public:
    // model_ is the grid's own model, read directly for the choice lists and the row values.
    FieldMapDelegate(FieldMapModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

    // The field and format cells get a combo box. The field list is not editable, so only a listed
    // name can be chosen, while the format box also takes free text. Other editable cells (NULLIF)
    // get the default editor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.column() == FieldMapView::ColFieldName || index.column() == FieldMapView::ColDataFormat) {
            auto* box = new QComboBox(parent);
            const bool field = index.column() == FieldMapView::ColFieldName;
            box->setEditable(!field);
            box->setAccessibleName(field ? QStringLiteral("Table Field") : QStringLiteral("Date/Number Format"));
            box->addItems(field ? model_->Fields : model_->Formats);
            return box;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            if (index.column() == FieldMapView::ColFieldName) {
                // The field is stored as an index into Fields, so it selects directly; -1 leaves
                // the box with no selection.
                box->setCurrentIndex(model_->At(index.row()).Field);
            } else {
                const QString text = model_->At(index.row()).Format;
                // A format that is not among the choices is put in as edit text, because
                // setCurrentIndex(-1) leaves the box empty.
                const int i = box->findText(text);
                box->setCurrentIndex(i);
                if (i < 0)
                    box->setEditText(text);
            }
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // The field goes back as an index and the format as text; setData turns an index
            // outside Fields into -1.
            if (index.column() == FieldMapView::ColFieldName)
                model->setData(index, box->currentIndex(), Qt::EditRole);
            else
                model->setData(index, box->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    FieldMapModel* model_;
};

} // namespace

// ---- package

void FieldMapUIPackage::BindControls(QWidget* form) {
    // cbMapColumns is optional; without it the grid is always shown and the map always counts as
    // on.
    grdFields = FindRequired<QTableView>(form, QStringLiteral("grdFields"));
    btnSelectAll = FindRequired<QPushButton>(form, QStringLiteral("btnSelectAll"));
    btnSelectNone = FindRequired<QPushButton>(form, QStringLiteral("btnSelectNone"));
    cbMapColumns = FindOptional<QCheckBox>(form, QStringLiteral("cbMapColumns"));
}

// ---- model

QVariant FieldMapModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const Row& row = At(index.row());
    switch (index.column()) {
    case FieldMapView::ColInclude:
        if (role == Qt::CheckStateRole)
            return row.Include ? Qt::Checked : Qt::Unchecked;
        return {};
    case FieldMapView::ColFileData:
        return role == Qt::DisplayRole || role == Qt::ToolTipRole ? QVariant(row.File) : QVariant();
    case FieldMapView::ColFieldName:
        // Fields.value gives an empty name for -1 or any index outside the list, so an unset field
        // shows blank; editing uses the index itself.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return Fields.value(row.Field);
        if (role == Qt::EditRole)
            return row.Field;
        return {};
    case FieldMapView::ColDataFormat:
        return role == Qt::DisplayRole || role == Qt::EditRole ? QVariant(row.Format) : QVariant();
    case FieldMapView::ColNullIf:
        return role == Qt::DisplayRole || role == Qt::EditRole ? QVariant(row.NullIf) : QVariant();
    default:
        return {};
    }
}

bool FieldMapModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid())
        return false;
    Row& row = At(index.row());
    switch (index.column()) {
    case FieldMapView::ColInclude:
        if (role != Qt::CheckStateRole)
            return false;
        // Only Qt::Checked counts as included; a partly checked value would untick the row.
        row.Include = value.toInt() == Qt::Checked;
        break;
    case FieldMapView::ColFieldName: {
        // An index outside the choices, including -1, leaves the row with no field. fieldChosen is
        // emitted in every case, so the table view's handler matches a format for the new choice.
        const int chosen = value.toInt();
        row.Field = chosen >= 0 && chosen < Fields.size() ? chosen : -1;
        emit dataChanged(index, index);
        emit fieldChosen(index.row());
        return true;
    }
    case FieldMapView::ColDataFormat:
        row.Format = value.toString();
        break;
    case FieldMapView::ColNullIf:
        row.NullIf = value.toString();
        break;
    default:
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

// The file column is read-only, the include column is checkable only, and the field, format and
// NULLIF cells are editable.
Qt::ItemFlags FieldMapModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == FieldMapView::ColInclude)
        f |= Qt::ItemIsUserCheckable;
    else if (index.column() != FieldMapView::ColFileData)
        f |= Qt::ItemIsEditable;
    return f;
}

// Rows are numbered from 1, matching the field numbers in Check's messages; a section past the
// five captions gets an empty caption.
QVariant FieldMapModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    static const QStringList captions = {QStringLiteral("Include"), QStringLiteral("File Column"),
                                         QStringLiteral("Table Field"), QStringLiteral("Date/Number Format"),
                                         QStringLiteral("NULLIF")};
    return captions.value(section);
}

// All rows are replaced with default rows inside one model reset; a negative count gives no rows.
void FieldMapModel::Reset(int count) {
    beginResetModel();
    rows_.assign(size_t(qMax(0, count)), Row());
    endResetModel();
}

void FieldMapModel::Changed(int row, int column) { emit dataChanged(index(row, column), index(row, column)); }

// Sends one dataChanged over the whole table; it is skipped when there are no rows, where index(0,
// 0) would be invalid.
void FieldMapModel::ChangedAll() {
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// ---- view

FieldMapView::FieldMapView(FieldMapUIPackage& package) : p_(package), model_(new FieldMapModel(this)) {
    // The model is a child of this view. The delegate belongs to the grid, and the viewport's
    // event filter lets resizes refit the columns.
    QTableView* grid = p_.grdFields;
    grid->setModel(model_);
    grid->setItemDelegate(new FieldMapDelegate(model_, grid));
    grid->setTextElideMode(Qt::ElideMiddle);
    // A wrapped name ("a/b" breaks at the slash) is elided line by line and loses its end.
    grid->setWordWrap(false);
    grid->viewport()->installEventFilter(this);
    fitColumns();
    // Every change of the texts fits the columns to them again.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { fitColumns(); });
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { fitColumns(); });
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any click or key in a cell opens its editor at once.
    grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    grid->setShowGrid(true);
    connect(p_.btnSelectAll, &QPushButton::clicked, this, [this] {
        // The rows change before DoChange, so the change handler sees the new ticks.
        SetAllIncluded(true);
        GuardUi([this] { DoChange(p_.btnSelectAll); });
    });
    connect(p_.btnSelectNone, &QPushButton::clicked, this, [this] {
        SetAllIncluded(false);
        GuardUi([this] { DoChange(p_.btnSelectNone); });
    });
    // With the map checkbox present, the grid and its buttons start hidden; SetMapColumns shows
    // them when the box is ticked.
    if (p_.cbMapColumns) {
        p_.grdFields->hide();
        p_.btnSelectAll->hide();
        p_.btnSelectNone->hide();
        connect(p_.cbMapColumns, &QCheckBox::toggled, this, [this](bool on) { SetMapColumns(on); });
    }
}

// The model is deleted with this view while the grid may live on, so the grid is detached from it
// first; QPointer makes a grid that is already gone read as null.
FieldMapView::~FieldMapView() {
    if (p_.grdFields && p_.grdFields->model() == model_)
        p_.grdFields->setModel(nullptr);
}

int FieldMapView::RowCount() const { return model_->rowCount(); }

void FieldMapView::SetRowCount(int count) { model_->Reset(count); }

bool FieldMapView::Include(int row) const { return model_->At(row).Include; }

// The setters write the row directly and signal just that cell, which also refits the columns
// through the dataChanged connection.
void FieldMapView::SetInclude(int row, bool on) {
    model_->At(row).Include = on;
    model_->Changed(row, ColInclude);
}

QString FieldMapView::FileColumn(int row) const { return model_->At(row).File; }

void FieldMapView::SetFileColumn(int row, const QString& text) {
    model_->At(row).File = text;
    model_->Changed(row, ColFileData);
}

QString FieldMapView::Format(int row) const { return model_->At(row).Format; }

void FieldMapView::SetFormat(int row, const QString& text) {
    model_->At(row).Format = text;
    model_->Changed(row, ColDataFormat);
}

QString FieldMapView::NullIf(int row) const { return model_->At(row).NullIf; }

void FieldMapView::SetNullIf(int row, const QString& text) {
    model_->At(row).NullIf = text;
    model_->Changed(row, ColNullIf);
}

// Focuses the grid and makes the row current on its field cell, so the user lands on the value
// Check refused.
void FieldMapView::SelectRow(int row) {
    p_.grdFields->setFocus();
    p_.grdFields->selectionModel()->setCurrentIndex(model_->index(row, ColFieldName),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// -1 when no cell is current.
int FieldMapView::SelectedRow() const { return p_.grdFields->currentIndex().row(); }

// One ChangedAll after the loop instead of one signal per row.
void FieldMapView::SetAllIncluded(bool on) {
    for (int row = 0; row < RowCount(); ++row)
        model_->At(row).Include = on;
    model_->ChangedAll();
}

// An empty choice list hides the format column, and fitColumns then gives its width to the two
// name columns.
void FieldMapView::SetFormatChoices(const QStringList& choices) {
    model_->Formats = choices;
    QTableView* grid = p_.grdFields;
    const bool hide = choices.isEmpty();
    grid->setColumnHidden(ColDataFormat, hide);
    fitColumns();
    FormatsChanged();
}

void FieldMapView::fitColumns() {
    // Every column as wide as its caption and texts, the given widths at least (the two name
    // columns share the hidden format column's width). When that is wider than the grid, the name
    // columns give way, the wider first, never below their minimum: the captions, the format and
    // NULLIF stay whole, and a cut name shows its middle elided and whole in its tooltip.
    QTableView* grid = p_.grdFields;
    QHeaderView* header = grid->horizontalHeader();
    const bool formatHidden = grid->isColumnHidden(ColDataFormat);
    // Each name column gets half of the hidden format width, rounded up: a format width of 101
    // gives 51 to each.
    const int grow = formatHidden ? (kWidths[ColDataFormat] + 1) / 2 : 0;
    const QFontMetrics fm(grid->font());
    // The padding covers the focus frame on both sides plus 8 pixels, so measured text is not cut
    // by the cell margins.
    const int padding = 2 * grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 8;
    // The field column edits in a drop-down list: its arrow needs room too.
    const int arrow = grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    int minimum[ColumnCount] = {};
    int wanted[ColumnCount] = {};
    for (int c = 0; c < ColumnCount; ++c) {
        if (grid->isColumnHidden(c))
            continue;
        // A minimum is the given width (plus the share for the name columns) or the header's size
        // hint, whichever is larger; hidden columns keep 0 in both arrays.
        minimum[c] = qMax(kWidths[c] + (c == ColFileData || c == ColFieldName ? grow : 0), header->sectionSizeHint(c));
        wanted[c] = minimum[c];
        if (c == ColInclude)
            continue;
        // Every row's display text is measured, and the field column also measures every choice,
        // so any field name fits its drop-down.
        for (int r = 0; r < model_->rowCount(); ++r) {
            const QString text = model_->index(r, c).data(Qt::DisplayRole).toString();
            wanted[c] = qMax(wanted[c], fm.horizontalAdvance(text) + padding + (c == ColFieldName ? arrow : 0));
        }
        if (c == ColFieldName)
            for (const QString& choice : model_->Fields)
                wanted[c] = qMax(wanted[c], fm.horizontalAdvance(choice) + padding + arrow);
    }
    const int room = grid->viewport()->width();
    int total = 0;
    for (int c = 0; c < ColumnCount; ++c)
        total += wanted[c];
    // Before the first layout the viewport has no real width: nothing to give way to yet.
    if (grid->isVisible() && room > 0)
        while (total > room) {
            // Each pass narrows the wider name column down to the other's width, but not below its
            // own minimum. Example: room 600, total 700, file 300, field 200, minima 100: the file
            // column is wider, floor 200, cut min(100, 100) = 100, so file becomes 200 and total
            // 600, which ends the loop.
            const int wide = wanted[ColFileData] >= wanted[ColFieldName] ? ColFileData : ColFieldName;
            const int other = wide == ColFileData ? ColFieldName : ColFileData;
            const int floor = qMax(minimum[wide], qMin(wanted[other], wanted[wide]));
            int cut = qMin(total - room, wanted[wide] - floor);
            if (cut <= 0) {
                // Both name columns are level: take from both alike.
                const int spare = wanted[wide] - minimum[wide] + wanted[other] - minimum[other];
                // With nothing left above the minima, the columns stay wider than the room.
                if (spare <= 0)
                    break;
                cut = qMin(total - room, spare);
                // Example: both at 200, minima 100, 50 over: spare 200, cut 50, 25 from each; an
                // odd cut takes the extra pixel from the wide column.
                const int fromWide = qMin(wanted[wide] - minimum[wide], (cut + 1) / 2);
                wanted[wide] -= fromWide;
                wanted[other] -= cut - fromWide;
            } else {
                wanted[wide] -= cut;
            }
            total -= cut;
        }
    // Hidden columns keep whatever width they had.
    for (int c = 0; c < ColumnCount; ++c)
        if (!grid->isColumnHidden(c))
            grid->setColumnWidth(c, wanted[c]);
}

// A resize of the viewport refits the columns; the base filter still decides what is returned.
bool FieldMapView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == p_.grdFields->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return DataConvertView::eventFilter(watched, event);
}

bool FieldMapView::MapColumnsChecked() const { return !p_.cbMapColumns || p_.cbMapColumns->isChecked(); }

// Does nothing without the checkbox. setChecked may emit toggled, which calls this again with the
// same value, and that second call changes nothing.
void FieldMapView::SetMapColumns(bool on) {
    if (!p_.cbMapColumns)
        return;
    p_.cbMapColumns->setChecked(on);
    p_.grdFields->setVisible(on);
    p_.btnSelectAll->setVisible(on);
    p_.btnSelectNone->setVisible(on);
}

// An unticked map box passes every row. Otherwise at least one row must be ticked, each ticked row
// needs a field unless AllowEmptyField is set, and no two ticked rows may share a field.
bool FieldMapView::Check() {
    if (p_.cbMapColumns && !p_.cbMapColumns->isChecked())
        return true;
    QList<int> ticked;
    for (int row = 0; row < RowCount(); ++row)
        if (Include(row))
            ticked << row;
    if (ticked.isEmpty()) {
        UiServices::Current().ShowMessage(QStringLiteral("please select table fields."));
        p_.grdFields->setFocus();
        return false;
    }
    if (!AllowEmptyField) {
        for (int row : ticked) {
            if (GetTableField(row).isEmpty()) {
                UiServices::Current().ShowMessage(QStringLiteral("please config field #") + QString::number(row + 1));
                SelectRow(row);
                return false;
            }
        }
    }
    // Example: rows at index 1 and 4 both mapped to the same field report "field #5 should not
    // same as field #2" and select row 4.
    for (int i : ticked) {
        for (int j : ticked) {
            if (j <= i || GetTableField(i) != GetTableField(j))
                continue;
            UiServices::Current().ShowMessage(QStringLiteral("field #") + QString::number(j + 1) +
                                              QStringLiteral(" should not same as field #") + QString::number(i + 1) +
                                              QStringLiteral(" please change it."));
            SelectRow(j);
            return false;
        }
    }
    return true;
}

// ---- the table field column

TableFieldMapView::TableFieldMapView(FieldMapUIPackage& package) : FieldMapView(package) {
    // A field picked in the grid calls OnFieldChosen with the row and the new name; nothing
    // happens while no handler is set.
    connect(model_, &FieldMapModel::fieldChosen, this, [this](int row) {
        if (OnFieldChosen)
            GuardUi([this, row] { OnFieldChosen(row, GetTableField(row)); });
    });
}

// Empty for -1 or an index outside Fields.
QString TableFieldMapView::GetTableField(int row) const { return model_->Fields.value(model_->At(row).Field); }

// The name is kept as an index looked up in the current choices. AutoMap reads the field back to
// see whether a name was found.
void TableFieldMapView::SetTableField(int row, const QString& name) {
    model_->At(row).Field = name.isEmpty() ? -1 : IndexOfText(model_->Fields, name);
    model_->Changed(row, ColFieldName);
}

void TableFieldMapView::SetFieldChoices(const QStringList& names) {
    // The rows keep the names they had, where the new list has them.
    QStringList chosen;
    // The names are read before Fields is replaced, because the stored indexes point into the old
    // list.
    for (int row = 0; row < RowCount(); ++row)
        chosen << GetTableField(row);
    model_->Fields = names;
    for (int row = 0; row < RowCount(); ++row)
        model_->At(row).Field = chosen[row].isEmpty() ? -1 : IndexOfText(names, chosen[row]);
    model_->ChangedAll();
}

// ---- controllers

void FieldMapController::SaveToOptions() {
    // Rewrites the source's selected columns and the destination's fields from the ticked rows in
    // row order, so selected entry i and destination field i belong together; LoadFromOptions
    // reads them back by that pairing.
    FieldMapView* view = MapView();
    if (!view || !source_ || !dest_)
        return;
    // A source that could not be read (its file gone) shows no rows; its saved map stays as it is
    // until the file is back.
    if (view->RowCount() == 0 && source_->AllColumnNames.isEmpty())
        return;
    // The map flag is saved even when it is off; the previous selection and fields are then left
    // as they were.
    source_->MapColumns = view->MapColumnsChecked();
    if (!source_->MapColumns)
        return;
    source_->ClearColumnSelection();
    dest_->ClearFields();
    // Only the table controller knows field types; for any other controller every format is kept.
    auto* table = dynamic_cast<TableFieldMapController*>(this);
    for (int row = 0; row < view->RowCount(); ++row) {
        if (!view->Include(row))
            continue;
        source_->SelectedColumnIndexes << row;
        source_->SelectedColumnNames << view->FileColumn(row);
        const QString field = view->GetTableField(row);
        QString format = view->Format(row);
        // A format is kept only for a field that takes one.
        if (table && !table->MatchFormatTakes(field))
            format.clear();
        dest_->AddField(DestItemInfo(field, format, view->NullIf(row), view->GetItemFlag(row)));
    }
}

void FieldMapController::LoadFromOptions() {
    // The order matters: the map box is set first, and the rows and field choices are filled
    // before the saved values go in, because SetTableField looks names up in the current choices.
    FieldMapView* view = MapView();
    if (!view || !source_ || !dest_)
        return;
    view->SetMapColumns(source_->MapColumns);
    // With the box present and off, the grid is not filled at all.
    if (view->Package().cbMapColumns && !source_->MapColumns)
        return;
    FillRows();
    FillFieldChoices();
    if (source_->AllColumnNames.isEmpty())
        return;

    // Saved entry i (a source column name, or its number in older files) goes with destination
    // item i. An entry whose column is gone is dropped together with its item, so the items that
    // stay keep their own columns.
    const QStringList names = source_->SelectedColumnNames;
    const QList<int> numbers = source_->SelectedColumnIndexes;
    // saved is the longer of the two lists, so files with only numbers still load.
    const int saved = int(qMax(names.size(), numbers.size()));
    QHash<int, int> itemOfColumn; // current column index -> saved item
    QList<int> columns;
    for (int i = 0; i < saved; ++i) {
        int column = -1;
        // A saved name takes precedence over a number, and a number counts only when it is a valid
        // column index.
        if (i < names.size() && !names[i].isEmpty())
            column = source_->IndexOfColumn(names[i]);
        else if (i < numbers.size() && numbers[i] >= 0 && numbers[i] < source_->AllColumnNames.size())
            column = numbers[i];
        // A column listed twice keeps its first item. Example: names [b, a, b] with a = 0 and b =
        // 1 give itemOfColumn {1→0, 0→1}; entry 2 is dropped and columns becomes [1, 0].
        if (column < 0 || itemOfColumn.contains(column))
            continue;
        itemOfColumn.insert(column, i);
        columns << column;
    }
    // The selection is rewritten to the columns that still exist, with their names taken from the
    // current column list.
    source_->SelectedColumnIndexes = columns;
    source_->SelectedColumnNames.clear();
    for (int column : columns)
        source_->SelectedColumnNames << source_->AllColumnNames.value(column);

    const QStringList& fields = dest_->DestFieldNames;
    for (int row = 0; row < view->RowCount(); ++row) {
        // Rows match source columns by index, as FillRows made them. With saved entries, a row
        // whose column was not saved is unticked and left without a field.
        if (saved > 0 && !itemOfColumn.contains(row)) {
            view->SetInclude(row, false);
            view->SetTableField(row, QString());
            continue;
        }
        view->SetInclude(row, true);
        // Without saved columns, the items go with the rows in order.
        const int item = saved > 0 ? itemOfColumn.value(row) : row;
        // An item past the destination's field names leaves the row ticked with no field.
        if (item < 0 || item >= fields.size()) {
            view->SetTableField(row, QString());
            continue;
        }
        const QString& field = fields[item];
        view->SetTableField(row, field);
        // Format, NULLIF and flag are looked up by field name, not by item position.
        view->SetFormat(row, dest_->FieldFormats.Value(field));
        view->SetNullIf(row, dest_->FieldNullIfs.Value(field));
        view->SetItemFlag(row, dest_->MarkedFields.contains(field));
    }
}

TableFieldMapController::TableFieldMapController() = default;
TableFieldMapController::~TableFieldMapController() = default;

// The chosen-field handler replaces the row's format with one matched for that field and row. The
// table's database type is set before matcher() builds the format choices.
void TableFieldMapController::CreateView() {
    auto& package = CastPackage<FieldMapUIPackage>(Package(), QStringLiteral("TFieldMapUIPackage"));
    auto view = std::make_unique<TableFieldMapView>(package);
    view->OnFieldChosen = [this](int row, const QString& field) { TableView()->SetFormat(row, MatchFormat(field, row)); };
    SetView(std::move(view));
    table_.SetDBType(QStringLiteral("Postgres"));
    TableView()->SetFormatChoices(matcher().FormatChoices());
}

// tableDest_ is null for a destination that is not a table; CheckOptions then passes and readTable
// reads nothing.
void TableFieldMapController::SetDestOptions(DestOptions* dest) {
    FieldMapController::SetDestOptions(dest);
    tableDest_ = dynamic_cast<TableDestOptions*>(dest);
}

// Builds a matcher on each call over the table's date parser and a field-type lookup; a field
// missing from FieldTypes is ftUnknown.
TableDateFormatMatcher TableFieldMapController::matcher() const {
    return TableDateFormatMatcher(table_.DateParser.get(), [this](const QString& field) {
        const auto it = table_.FieldTypes.constFind(field);
        return it == table_.FieldTypes.constEnd() ? FieldType::ftUnknown : it.value();
    });
}

// An empty field never takes a format.
bool TableFieldMapController::MatchFormatTakes(const QString& field) const {
    return !field.isEmpty() && matcher().IsDateField(field);
}

QString TableFieldMapController::MatchFormat(const QString& field, int row) const {
    if (!source_ || field.isEmpty())
        return {};
    // The format is matched from the source's sample rows for the column of the given row.
    return matcher().Match(field, row, source_->SampleRows);
}

// Clearing first means that every early return (no table, no factory, no connection) leaves the
// page with no fields to offer.
void TableFieldMapController::readTable() {
    table_.Clear();
    if (!tableDest_ || tableDest_->GetTableName().isEmpty())
        return;
    DBObjectFactory* factory = PublishedDestDBObjectFactory();
    // Only an already connected logon is used; nothing connects here.
    if (!factory || !factory->GetLogon() || !factory->GetLogon()->IsConnected())
        return;
    // The factory is handed over only when it differs from the one already set.
    if (table_.Factory() != factory)
        table_.SetFactory(factory);
    table_.SchemaName = Trim(tableDest_->SchemaOptions.Schema);
    table_.TableName = tableDest_->GetTableName();
    try {
        // The table is one the catalogue listed: its name is quoted as it stands.
        DBDictionary* dictionary = factory->GetDictionary();
        table_.FieldDBTypes = dictionary->GetDBFieldTypes(table_.SchemaName, table_.TableName);
        // The where 1=0 clause returns no rows, only the result's columns, from which names and
        // types are read.
        table_.FetchFieldNamesAndTypes(QStringLiteral("select * from ") +
                                       DBDictionary::GetCatalogQualifiedName(table_.SchemaName, table_.TableName) +
                                       QStringLiteral(" where 1=0"));
    } catch (const Error& e) {
        // A table that cannot be read offers no fields; the page's check says what is missing.
        Log::Global().Debug(QStringLiteral("TTableFieldMapController.FillFieldChoices, ") + e.message());
        table_.TableFieldNames.clear();
        table_.FieldTypes.clear();
    }
}

// One row per source column, ticked, with no field and NULLIF "NULL". The format is left as the
// reset row has it, and the rows are edited directly and signalled once.
void TableFieldMapController::FillRows() {
    TableFieldMapView* view = TableView();
    const QStringList columns = source_ ? source_->AllColumnNames : QStringList();
    view->SetRowCount(int(columns.size()));
    FieldMapModel& model = view->Model();
    for (int row = 0; row < columns.size(); ++row) {
        FieldMapModel::Row& r = model.At(row);
        r.Include = true;
        r.File = columns[row];
        r.Field = -1;
        r.NullIf = QStringLiteral("NULL");
    }
    model.ChangedAll();
}

void TableFieldMapController::FillFieldChoices() {
    readTable();
    TableView()->SetFieldChoices(table_.TableFieldNames);
}

void TableFieldMapController::AutoMap() {
    TableFieldMapView* view = TableView();
    const QStringList& fields = table_.TableFieldNames;
    const int rows = view->RowCount();
    if (fields.isEmpty() || rows == 0 || !source_ || source_->AllColumnNames.size() < rows)
        return;
    for (int row = 0; row < rows; ++row) {
        // The row is cleared first, so a failed lookup leaves no field, format or NULLIF from
        // before.
        view->SetTableField(row, QString());
        view->SetFormat(row, QString());
        view->SetNullIf(row, QString());
        QString name = Trim(source_->AllColumnNames[row]);
        view->SetTableField(row, name);
        view->SetNullIf(row, QStringLiteral("NULL"));
        if (view->GetTableField(row).isEmpty()) {
            for (QChar c : {QChar(u'.'), QChar(u':'), QChar(u'\\'), QChar(u'/')})
                name.replace(c, u'_');
            view->SetTableField(row, name);
            view->SetNullIf(row, QStringLiteral("NULL"));
        }
        if (view->GetTableField(row).isEmpty() && fields.size() == rows)
            view->SetTableField(row, fields[row]);
        const QString field = view->GetTableField(row);
        // A format is matched only for a row that got a field.
        if (!field.isEmpty())
            view->SetFormat(row, MatchFormat(field, row));
    }
}

// A new source keeps the field choices and only rebuilds and remaps the rows.
void TableFieldMapController::SourceChanged() {
    FillRows();
    AutoMap();
}

// A new destination rereads the table's fields before the rows are remapped.
void TableFieldMapController::DestChanged() {
    FillRows();
    FillFieldChoices();
    AutoMap();
}

// With an update key set, some ticked row must map to a field of exactly that name; otherwise the
// message names the key.
bool TableFieldMapController::CheckOptions() {
    if (!tableDest_)
        return true;
    const QString key = tableDest_->TableOptions.UpdateKey;
    if (key.isEmpty())
        return true;
    TableFieldMapView* view = TableView();
    for (int row = 0; row < view->RowCount(); ++row)
        if (view->Include(row) && view->GetTableField(row) == key)
            return true;
    UiServices::Current().ShowMessage(QStringLiteral("Please check Update Key: ") + key);
    return false;
}

} // namespace lorvane
