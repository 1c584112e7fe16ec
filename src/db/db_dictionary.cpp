#include "db/db_dictionary.h"

#include "app/log.h"
#include "db/db_helper.h"
#include "db/pg/connection.h"
#include "platform/error.h"
#include "platform/strings.h"

namespace lorvane {

DBDictionary::DBDictionary() = default;
DBDictionary::~DBDictionary() = default;

void DBDictionary::Bind(pg::Connection* connection) {
    connection_ = connection;
    helper_ = RttiUtil::CreateAs<DBHelper>(DBClassName(connection->ProviderName, QStringLiteral("DBHelper")),
                                           QStringLiteral("TDBHelper"));
}

pg::Connection& DBDictionary::connection() const {
    if (!connection_)
        throw Error(QStringLiteral("TDBDictionary: no connection"));
    return *connection_;
}

const DBHelper& DBDictionary::Helper() const {
    if (!helper_)
        throw Error(QStringLiteral("TDBDictionary: no connection"));
    return *helper_;
}

QString DBDictionary::GetConnectionTitle() const {
    return pg::ConnectionTitle(connection().Settings());
}

QStringList DBDictionary::GetUniqueKeyColumns(const QString& schema, const QString& table) {
    TableInfo scratch(schema, table);
    LoadIndexes(schema, table, scratch);
    QStringList columns;
    for (const auto& kind : scratch.IndexKinds) {
        if (kind.Value != TableInfo::IndexKindText(true))
            continue;
        const QString list = scratch.IndexColumns.Value(kind.Name);
        // An index on an expression has no column to offer.
        if (!list.isEmpty() && !list.contains(u',') && !columns.contains(list))
            columns.append(list);
    }
    return columns;
}

QString DBDictionary::GetDropTableSql(const QString& schema, const QString& table) const {
    return QStringLiteral("drop table ") + GetQualifiedName(schema, table);
}

QString DBDictionary::GetQualifiedName(const QString& schema, const QString& table) const {
    return Helper().GetQualifiedName(schema, table);
}

QString DBDictionary::QuoteCatalogName(const QString& name) {
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString DBDictionary::GetCatalogQualifiedName(const QString& schema, const QString& table) {
    const QString quoted = QuoteCatalogName(table);
    return schema.trimmed().isEmpty() ? quoted : QuoteCatalogName(schema) + u'.' + quoted;
}

QString DBDictionary::GetSelectAllSql(const QString& schema, const QString& table) const {
    return QStringLiteral("select * from ") + GetQualifiedName(schema, table);
}

QString DBDictionary::GetCountSql(const QString& schema, const QString& table) const {
    return QStringLiteral("select count(1) from ") + GetQualifiedName(schema, table);
}

QStringList DBDictionary::GetFieldNames(const QString& schema, const QString& table) {
    QStringList names;
    QString sql;
    try {
        sql = GetSelectAllSql(schema, table) + QStringLiteral(" where 1=0");
        names = connection().Exec(sql).ColumnNames();
    } catch (const Error&) {
        // The names found so far (none) stand for a table that cannot be read.
    }
    Log::Global().Info(QStringLiteral("TDBDictionary.GetFieldNames: ") + sql);
    return names;
}

QStringList DBDictionary::GetDatabases() {
    return connection().QueryColumn(
        QStringLiteral("SELECT datname FROM pg_database WHERE datistemplate = false ORDER BY datname"));
}

bool DBDictionary::CanCountRecords(const QString& sql) const { return Helper().CanCountRecords(connection_, sql); }

bool DBDictionary::SupportsSchemas() const {
    const QString provider = connection().ProviderName;
    return !(SameText(provider, QStringLiteral("access")) || SameText(provider, QStringLiteral("sqlite")) ||
             SameText(provider, QStringLiteral("dbf")));
}

QString DBDictionary::GetDatabaseName() const { return connection().Settings().Database; }

} // namespace lorvane
