#pragma once

#include <QTableView>

namespace lorvane {

class QueryModel;

// The grid of the SQL window (TPanDBGrid): record numbers in the row titles, and a copy
// selection made by clicking a column title (the column), a row title (the record), a cell
// or the top-left corner (everything).
class SqlGrid final : public QTableView {
    Q_OBJECT
public:
    enum class SelectMode { None, Column, Row, Cell, All };

    explicit SqlGrid(QWidget* parent = nullptr);
    void SetQueryModel(QueryModel* model);
    QueryModel* Model() const { return model_; }

    SelectMode Mode() const { return mode_; }
    int SelectedColumn() const { return column_; }
    // The copy text of the selection (lines end in "\n", values are tab-separated); empty
    // without a selection or records.
    QString CopyText() const;
    // Commits an open cell editor.
    void PostEdit();
    void CancelEdit();

    void SelectColumnMode(int column);
    void SelectRowMode(int row);
    void SelectCellMode(const QModelIndex& index);
    void SelectAllMode();

signals:
    // A click on a long text or binary cell: the window shows it in its viewer.
    void cellViewRequested(const QModelIndex& index);

private:
    void fitIndicator();

    QueryModel* model_ = nullptr;
    SelectMode mode_ = SelectMode::None;
    int column_ = -1;
};

} // namespace lorvane
