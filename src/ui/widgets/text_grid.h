#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>
#include <vector>

namespace lorvane {

// The cells of a text grid: column count by row count texts, row 0 being the header row.
// Texts survive a change of the counts (cells that stay inside keep their text).
class TextGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int columnCount(const QModelIndex& parent = {}) const override;
    int rowCount(const QModelIndex& parent = {}) const override; // data rows (header excluded)
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int ColCount() const { return cols_; }
    int RowCount() const { return rows_; } // the header row included
    void SetSize(int cols, int rows);
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    void SetRow(int row, const QStringList& texts);
    // Drops every text and sets the size.
    void Reset(int cols, int rows);
    // Replaces every text at once (rows[0] is the header row), with one signal for all.
    void SetCells(int cols, std::vector<QStringList> rows);

private:
    int cols_ = 0, rows_ = 1;
    std::vector<QStringList> cells_; // by row
};

// A read-only grid addressed like a string grid: Cell(col, row), the header in row 0.
class TextGrid final : public QTableView {
    Q_OBJECT
public:
    explicit TextGrid(QWidget* parent = nullptr);
    TextGridModel& Model() { return *model_; }
    int ColCount() const { return model_->ColCount(); }
    int RowCount() const { return model_->RowCount(); }
    void SetSize(int cols, int rows) { model_->SetSize(cols, rows); }
    QString Cell(int col, int row) const { return model_->Cell(col, row); }
    void SetCell(int col, int row, const QString& text) { model_->SetCell(col, row, text); }
    void SetColWidth(int col, int width) { setColumnWidth(col, width); }

private:
    TextGridModel* model_;
};

} // namespace lorvane
