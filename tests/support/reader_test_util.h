#pragma once

// What the reader tests share: reading rows the way the record loop does (writing fixtures and
// catching messages come from the common test helpers).

#include "source/data_reader.h"
#include "support/test_util.h"

#include <QList>
#include <QStringList>

namespace lorvane::test {

// GotoIndex(1) when there are rows, then every column's FilteredValue and Next while HasNext and
// RowNo has not passed TotalRows (while HasNext alone when the count is not known yet).
inline QList<QStringList> ReadAllRows(DataReader& reader) {
    QList<QStringList> rows;
    if (!reader.RowCountUnknown() && reader.TotalRows() > 0)
        reader.GotoIndex(1);
    while (reader.HasNext() && (reader.RowCountUnknown() || reader.RowNo() <= reader.TotalRows())) {
        QStringList row;
        for (int i = 0; i < reader.ColumnCount(); ++i)
            row << reader.FilteredValue(i);
        rows << row;
        reader.Next();
    }
    return rows;
}

inline QStringList ColumnNamesOf(const DataReader& reader) {
    QStringList names;
    for (int i = 0; i < reader.ColumnCount(); ++i)
        names << reader.ColumnName(i);
    return names;
}

} // namespace lorvane::test
