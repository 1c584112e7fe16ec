#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace lorvane {

namespace pg {
class Connection;
class Result;
} // namespace pg

// Writes a query's edited cells back to its table, one parameterised UPDATE per cell keyed on the
// table's primary key. Only for results that provably hold single rows of one table: the plan
// reads one table and nothing else (no join, aggregate, set operation or function), and the
// result carries every column of the primary key. Anything else stays read-only.
class RowEditor {
public:
    // An editor for the rows sql returned, or none when they may not be edited. sql is one
    // SELECT statement; it is explained, never run again.
    static std::unique_ptr<RowEditor> ForResult(pg::Connection& connection, const pg::Result& result,
                                                const QString& sql);

    // A column of the table, not bytea.
    bool IsColumnEditable(int col) const { return col >= 0 && size_t(col) < editable_.size() && editable_[size_t(col)]; }
    // The result's columns that hold the primary key, in key order.
    const std::vector<int>& KeyColumns() const { return keyColumns_; }

    // Sets the column to value (nullopt: NULL) in the row whose key columns hold keyValues (in
    // KeyColumns() order). Raises Error with the server's message, or when no row matched.
    void Update(int col, const std::optional<QString>& value, const std::vector<QString>& keyValues);

private:
    RowEditor(pg::Connection& connection) : connection_(connection) {}

    pg::Connection& connection_;
    QString table_;
    std::vector<QString> columnNames_;
    std::vector<int> keyColumns_;
    std::vector<bool> editable_;
};

} // namespace lorvane
