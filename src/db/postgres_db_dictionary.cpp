#include "db/postgres_db_dictionary.h"

#include "app/log.h"
#include "db/pg/connection.h"
#include "db/postgres_db_helper.h"
#include "platform/strings.h"

namespace lorvane {

namespace {

bool isTrue(const QString& pgBool) { return pgBool == QLatin1String("t"); }

// Relations of the given kinds in one schema, by name.
QStringList relationsOfKinds(pg::Connection& conn, const QString& schema, const char* kinds) {
    return conn.QueryColumn(QStringLiteral("select c.relname from pg_catalog.pg_class c "
                                           "join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
                                           "where n.nspname = $1 and c.relkind = any($2::\"char\"[]) "
                                           "order by c.relname"),
                            {PostgresDBDictionary::RestrictionName(schema), QLatin1String(kinds)});
}

} // namespace

QString PostgresDBDictionary::NormalizeName(const QString& name) const {
    return name == name.toLower() ? name : Helper().QuoteName(name);
}

QString PostgresDBDictionary::RestrictionName(const QString& name) {
    if (!PostgresDBHelper::IsQuotedIdentifier(name))
        return name;
    return name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

QString PostgresDBDictionary::RenderColumnType(const QString& dataType, const QString& maxLength,
                                               const QString& precision, const QString& scale, bool loose) {
    const QString type = dataType.toLower();
    const bool decimal = loose ? (type.contains(QLatin1String("decimal")) || type.contains(QLatin1String("numeric")))
                               : (type == QLatin1String("decimal") || type == QLatin1String("numeric"));
    // A column declared without precision or length has none to show.
    if (decimal && !precision.isEmpty())
        return type + u'(' + precision + (scale.isEmpty() ? QString() : u',' + scale) + u')';
    if ((type == QLatin1String("char") || type == QLatin1String("varchar") ||
         type == QLatin1String("character varying")) && !maxLength.isEmpty())
        return type + u'(' + maxLength + u')';
    return type;
}

QStringList PostgresDBDictionary::GetSchemas() {
    return connection().QueryColumn(
        QStringLiteral("select SCHEMA_NAME from INFORMATION_SCHEMA.SCHEMATA order by SCHEMA_NAME"));
}

QString PostgresDBDictionary::GetDefaultSchema() {
    QString result = QStringLiteral("public");
    try {
        const pg::Result r = connection().Exec(QStringLiteral("select current_schema()"));
        if (r.Rows() > 0)
            result = Trim(r.Value(0, 0));
    } catch (const Error&) {
        // The usual default stands in when the server cannot say.
    }
    return result;
}

QStringList PostgresDBDictionary::GetTables(const QString& schema) {
    // Partitioned tables are tables to the user; their partitions are listed as well.
    return relationsOfKinds(connection(), schema, "{r,p}");
}

QStringList PostgresDBDictionary::GetViews(const QString& schema) {
    return relationsOfKinds(connection(), schema, "{v}");
}

NameValueList PostgresDBDictionary::GetDBFieldTypes(const QString& schema, const QString& table) {
    const pg::Result r = connection().Exec(
        QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE,CHARACTER_MAXIMUM_LENGTH,NUMERIC_PRECISION, NUMERIC_SCALE "
                       "FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA=$1 and TABLE_NAME =$2 "
                       "ORDER BY ORDINAL_POSITION"),
        {schema, table});
    NameValueList types;
    for (int row = 0; row < r.Rows(); ++row)
        types.SetValue(r.Value(row, 0), RenderColumnType(r.Value(row, 1), r.Value(row, 2), r.Value(row, 3),
                                                         r.Value(row, 4)));
    return types;
}

std::unique_ptr<TableInfo> PostgresDBDictionary::GetTableInfo(const QString& schema, const QString& table) {
    Log::Global().Info(QStringLiteral("TPostgresDBDictionary.GetTableInfo: ") + schema + u'.' + table);
    auto info = std::make_unique<TableInfo>(schema, table);
    pg::Connection& conn = connection();
    const pg::Result columns = conn.Exec(
        QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, COLUMN_DEFAULT, IS_NULLABLE, CHARACTER_MAXIMUM_LENGTH, "
                       "NUMERIC_PRECISION, NUMERIC_SCALE FROM INFORMATION_SCHEMA.COLUMNS "
                       "WHERE TABLE_SCHEMA=$1 and TABLE_NAME =$2 ORDER BY ORDINAL_POSITION"),
        {schema, table});
    for (int row = 0; row < columns.Rows(); ++row) {
        const QString name = columns.Value(row, 0);
        info->FieldNames.append(name);
        info->FieldTypes.SetValue(name, RenderColumnType(columns.Value(row, 1), columns.Value(row, 4),
                                                         columns.Value(row, 5), columns.Value(row, 6), true));
        info->SetNotNull(name, columns.Value(row, 3) == QLatin1String("NO"));
        info->DefaultValues.SetValue(name, columns.Value(row, 2));
    }
    // Columns of each index in index order, so that a recreated index keeps its column order.
    const pg::Result indexes = conn.Exec(
        QStringLiteral("select i.relname as index_name, a.attname as column_name,  ix.indisunique, ix.indisprimary  "
                       "from pg_class t, pg_class i, pg_index ix, pg_attribute a, pg_namespace n  "
                       "where t.oid = ix.indrelid and i.oid = ix.indexrelid and a.attrelid = t.oid  "
                       "and a.attnum = ANY(ix.indkey) and n.oid=t.relnamespace and t.relkind in ('r', 'p')  "
                       "and t.relname=$1 and n.nspname=$2 "
                       "order by i.relname, array_position(ix.indkey::int2[], a.attnum)"),
        {table, schema});
    for (int row = 0; row < indexes.Rows(); ++row) {
        const QString column = indexes.Value(row, 1);
        if (isTrue(indexes.Value(row, 3))) {
            info->SetPrimaryKey(column, true);
            continue;
        }
        const QString index = indexes.Value(row, 0);
        info->AddIndexColumn(index, column);
        info->IndexKinds.SetValue(index, TableInfo::IndexKindText(isTrue(indexes.Value(row, 2))));
    }
    return info;
}

void PostgresDBDictionary::LoadIndexes(const QString& schema, const QString& table, TableInfo& info) {
    pg::Connection& conn = connection();
    const pg::Params names{RestrictionName(NormalizeName(schema)), RestrictionName(NormalizeName(table))};
    const pg::Result kinds = conn.Exec(QStringLiteral("select i.relname, ix.indisunique from pg_catalog.pg_index ix "
                                                      "join pg_catalog.pg_class i on i.oid = ix.indexrelid "
                                                      "join pg_catalog.pg_class t on t.oid = ix.indrelid "
                                                      "join pg_catalog.pg_namespace n on n.oid = t.relnamespace "
                                                      "where n.nspname = $1 and t.relname = $2 "
                                                      "order by i.relname"),
                                       names);
    for (int row = 0; row < kinds.Rows(); ++row)
        info.IndexKinds.SetValue(kinds.Value(row, 0), TableInfo::IndexKindText(isTrue(kinds.Value(row, 1))));
    const pg::Result columns =
        conn.Exec(QStringLiteral("select i.relname, a.attname from pg_catalog.pg_index ix "
                                 "join pg_catalog.pg_class i on i.oid = ix.indexrelid "
                                 "join pg_catalog.pg_class t on t.oid = ix.indrelid "
                                 "join pg_catalog.pg_namespace n on n.oid = t.relnamespace "
                                 "join pg_catalog.pg_attribute a on a.attrelid = t.oid and a.attnum = any(ix.indkey) "
                                 "where n.nspname = $1 and t.relname = $2 "
                                 "order by i.relname, array_position(ix.indkey::int2[], a.attnum)"),
                  {RestrictionName(schema), RestrictionName(table)});
    for (int row = 0; row < columns.Rows(); ++row)
        info.AddIndexColumn(columns.Value(row, 0), columns.Value(row, 1));
}

} // namespace lorvane
