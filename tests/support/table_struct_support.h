#pragma once

// Target structures built the way the catalogue fills them, for tests of what is written to a table.

#include "table/table_struct.h"

#include <QList>
#include <QStringList>

namespace lorvane::test {

// The Postgres table public.t with these fields, each of its type (text where none is given),
// and the load type.
inline void FillPostgresTarget(TableStruct& ts, const QStringList& fields, const QList<FieldType>& types,
                               const QString& loadType) {
    ts.SetDBType(QStringLiteral("Postgres"));
    ts.SchemaName = QStringLiteral("public");
    ts.TableName = QStringLiteral("t");
    ts.FieldNames = fields;
    for (int i = 0; i < fields.size(); ++i)
        ts.FieldTypes.insert(fields[i], types.value(i, FieldType::ftString));
    ts.LoadType = loadType;
}

} // namespace lorvane::test
