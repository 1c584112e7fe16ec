/*
 * A QTableView over a QueryModel that records how the user last selected: column header, row
 * header, cell, or corner button. It keeps that mode in mode_ and the chosen column in column_.
 * CopyText uses this mode to decide what goes to the clipboard. SetQueryModel swaps models, resets
 * the mode and resizes the record-number column and the data columns. A click on a memo or blob
 * cell emits cellViewRequested, and PostEdit and CancelEdit close an open cell editor.
 */
#include "ui/sql/sql_grid.h"

#include "ui/sql/query_model.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>

namespace lorvane {

SqlGrid::SqlGrid(QWidget* parent) : QTableView(parent) {
    setObjectName(QStringLiteral("SqlGrid"));
    setAccessibleName(QStringLiteral("Result Grid"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                    QAbstractItemView::DoubleClicked);
    setWordWrap(false);
    // Uniform rows: a million of them cost no more than a screenful.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font's line height plus 6 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalHeader()->setResizeContentsPrecision(100);
    horizontalHeader()->setSectionsClickable(true);
    verticalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &SqlGrid::SelectColumnMode);
    connect(verticalHeader(), &QHeaderView::sectionClicked, this, &SqlGrid::SelectRowMode);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        SelectCellMode(index);
        if (model_ && (model_->IsMemoColumn(index.column()) || model_->IsBlobColumn(index.column())))
            emit cellViewRequested(index);
    });
    // The first button child is taken as the corner button, so clicking it copies everything.
    if (auto* corner = findChild<QAbstractButton*>())
        connect(corner, &QAbstractButton::clicked, this, &SqlGrid::SelectAllMode);
}

void SqlGrid::SetQueryModel(QueryModel* model) {
    QAbstractItemModel* old = QTableView::model();
    setModel(model);
    // The old model is deleted only when this grid owns it. deleteLater lets events still
    // referring to it finish first.
    if (old && old != model && old->parent() == this)
        old->deleteLater();
    model_ = model;
    mode_ = SelectMode::None;
    column_ = -1;
    // fitIndicator reads model_, so it must follow the assignment above.
    fitIndicator();
    // Titles and the first rows decide the widths; none wider than 200.
    resizeColumnsToContents();
    for (int c = 0; c < horizontalHeader()->count(); ++c)
        if (columnWidth(c) > 200)
            setColumnWidth(c, 200);
}

void SqlGrid::fitIndicator() {
    // As wide as the widest record number: font size x digits + 11, at least 30.
    const int rows = model_ ? model_->rowCount() : 0;
    const int digits = int(QString::number(qMax(rows, 1)).size());
    const int size = font().pointSize() > 0 ? font().pointSize() : fontMetrics().averageCharWidth();
    verticalHeader()->setFixedWidth(qMax(30, size * digits + 11));
}

void SqlGrid::SelectColumnMode(int column) {
    mode_ = SelectMode::Column;
    column_ = column;
    // The current row is kept and the index moved to the clicked column before selecting. Setting
    // the current index changes the selection, so selectColumn must come last.
    if (model_ && model_->rowCount() > 0)
        setCurrentIndex(model_->index(qMax(0, currentIndex().row()), column));
    selectColumn(column);
}

void SqlGrid::SelectRowMode(int row) {
    mode_ = SelectMode::Row;
    // A row outside the model leaves the current index where it was.
    if (model_ && row < model_->rowCount())
        setCurrentIndex(model_->index(row, qMax(0, currentIndex().column())));
    selectRow(row);
}

void SqlGrid::SelectCellMode(const QModelIndex& index) {
    if (!index.isValid())
        return;
    mode_ = SelectMode::Cell;
    column_ = index.column();
    setCurrentIndex(index);
}

void SqlGrid::SelectAllMode() {
    mode_ = SelectMode::All;
    // selectAll does nothing in single-selection mode, so the mode is switched only for the call.
    setSelectionMode(QAbstractItemView::MultiSelection);
    selectAll();
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// Cells are joined by tabs and lines end with newlines. Column mode gives the title, then one cell
// per line. Row and cell modes use the current row, or row 0 when none is current. All gives a
// title line and then every row; for a 2x2 grid that is "a\tb\n1\t2\n3\t4\n".
QString SqlGrid::CopyText() const {
    if (!model_ || model_->rowCount() == 0)
        return {};
    const int rows = model_->rowCount(), cols = model_->columnCount();
    const int current = currentIndex().isValid() ? currentIndex().row() : 0;
    auto rowText = [&](int r) {
        QString line;
        for (int c = 0; c < cols; ++c) {
            if (c > 0)
                line += u'\t';
            line += model_->CellText(r, c);
        }
        return line;
    };
    QString out;
    switch (mode_) {
    case SelectMode::None:
        return {};
    case SelectMode::Column:
        if (column_ < 0 || column_ >= cols)
            return {};
        out = model_->ColumnTitle(column_) + u'\n';
        for (int r = 0; r < rows; ++r)
            out += model_->CellText(r, column_) + u'\n';
        return out;
    case SelectMode::Row:
        return rowText(current);
    case SelectMode::Cell:
        return currentIndex().isValid() ? model_->CellText(current, currentIndex().column()) : QString();
    case SelectMode::All:
        for (int c = 0; c < cols; ++c) {
            if (c > 0)
                out += u'\t';
            out += model_->ColumnTitle(c);
        }
        out += u'\n';
        for (int r = 0; r < rows; ++r)
            out += rowText(r) + u'\n';
        return out;
    }
    return {};
}

void SqlGrid::PostEdit() {
    if (state() != QAbstractItemView::EditingState)
        return;
    // The focused widget inside the grid is taken as the open editor. commitData writes its value
    // through the model's setData before the editor closes.
    if (QWidget* editor = QApplication::focusWidget(); editor && isAncestorOf(editor)) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void SqlGrid::CancelEdit() {
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget* editor = QApplication::focusWidget(); editor && isAncestorOf(editor))
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

} // namespace lorvane
