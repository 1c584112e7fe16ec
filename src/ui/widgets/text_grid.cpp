/*
 * A table model over rows of strings in which stored row 0 is the header. rowCount hides that row
 * and data shifts view rows down by one, while headerData serves row 0 as column titles and
 * numbers the rows from 1. A stored row may be shorter than the column count: missing cells read
 * as empty, and SetCell pads the row when writing. TextGrid shows the model in a read-only table
 * view that selects whole rows.
 */
#include "ui/widgets/text_grid.h"

#include <QHeaderView>

namespace lorvane {

int TextGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_; }
// The header row is excluded, so at the minimum of one stored row the view shows no data rows.
int TextGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : std::max(rows_ - 1, 0); }

QVariant TextGridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    // View row 0 is stored row 1, because stored row 0 is the header.
    return Cell(index.column(), index.row() + 1);
}

QVariant TextGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return Cell(section, 0);
    // The vertical header numbers data rows from 1.
    return section + 1;
}

void TextGridModel::SetSize(int cols, int rows) {
    cols = std::max(cols, 0);
    // At least one row, so the header row always exists.
    rows = std::max(rows, 1);
    if (cols == cols_ && rows == rows_)
        return;
    beginResetModel();
    cols_ = cols;
    rows_ = rows;
    // Rows past the new count are dropped with their texts, new rows start empty, and longer rows
    // are cut down to cols.
    cells_.resize(std::size_t(rows));
    for (QStringList& row : cells_)
        while (row.size() > cols)
            row.removeLast();
    endResetModel();
}

void TextGridModel::Reset(int cols, int rows) {
    beginResetModel();
    cells_.clear();
    cols_ = std::max(cols, 0);
    rows_ = std::max(rows, 1);
    cells_.resize(std::size_t(rows_));
    endResetModel();
}

void TextGridModel::SetCells(int cols, std::vector<QStringList> rows) {
    beginResetModel();
    cols_ = std::max(cols, 0);
    // An empty vector still yields one empty header row.
    rows_ = std::max(int(rows.size()), 1);
    cells_ = std::move(rows);
    cells_.resize(std::size_t(rows_));
    endResetModel();
}

QString TextGridModel::Cell(int col, int row) const {
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_)
        return {};
    const QStringList& r = cells_[std::size_t(row)];
    return col < r.size() ? r[col] : QString();
}

void TextGridModel::SetCell(int col, int row, const QString& text) {
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_)
        return;
    QStringList& r = cells_[std::size_t(row)];
    // Pads the stored row until index col exists; for example, a row of 2 texts written at col 4
    // gains three empty strings before the text.
    while (r.size() <= col)
        r << QString();
    r[col] = text;
    // A header write notifies the horizontal header, and a data write maps to view row row - 1.
    if (row == 0)
        emit headerDataChanged(Qt::Horizontal, col, col);
    else
        emit dataChanged(index(row - 1, col), index(row - 1, col));
}

void TextGridModel::SetRow(int row, const QStringList& texts) {
    // Texts beyond cols_ are ignored, and SetCell rejects a row out of range.
    for (int c = 0; c < texts.size() && c < cols_; ++c)
        SetCell(c, row, texts[c]);
}

TextGrid::TextGrid(QWidget* parent) : QTableView(parent), model_(new TextGridModel(this)) {
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Each row is the font height plus 6 px.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
}

} // namespace lorvane
