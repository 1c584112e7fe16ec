#pragma once

#include "db/pg/result.h"

#include <QAbstractTableModel>
#include <QHash>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lorvane {

namespace pg {
class Connection;
}
class RowEditor;

// The rows of a query as the grid shows them: a model over the libpq result itself (cells are
// decoded when drawn, never copied), record numbers as row titles, bytea as upper-case hex.
// Cells can be edited only where the row editor finds the rows to be single rows of one table
// with its primary key.
class QueryModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryModel(pg::Result result, QObject* parent = nullptr);
    ~QueryModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The cell as the grid shows it (null: empty) and the column's title.
    QString CellText(int row, int col) const;
    bool IsNull(int row, int col) const;
    QString ColumnTitle(int col) const;
    Oid ColumnType(int col) const;
    // Long text columns (text, json, jsonb, xml) and binary ones (bytea).
    bool IsMemoColumn(int col) const;
    bool IsBlobColumn(int col) const;

    // Makes the cells of the result's table (bytea excepted) editable when the rows sql returned
    // are provably single rows of one table with its primary key. False, and read-only, otherwise.
    bool EnableEditing(pg::Connection* connection, const QString& sql);
    bool IsEditable() const { return editor_ != nullptr; }
    bool IsColumnEditable(int col) const;
    // The failing update's server message; the edit is then dropped.
    std::function<void(const QString&)> OnUpdateError;

    const pg::Result& Result() const { return result_; }

private:
    QString rawText(int row, int col) const;
    std::optional<QString> currentValue(int row, int col) const;
    static quint64 key(int row, int col) { return (quint64(quint32(row)) << 32) | quint32(col); }

    pg::Result result_;
    int rows_ = 0, cols_ = 0;
    std::vector<Oid> types_;
    // Edited cells: the value now stored (nullopt: NULL).
    QHash<quint64, std::optional<QString>> edits_;
    std::unique_ptr<RowEditor> editor_;
};

} // namespace lorvane
