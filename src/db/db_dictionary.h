#pragma once

#include "app/class_registry.h"
#include "db/name_value_list.h"
#include "db/table_info.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace lorvane {

class DBHelper;
namespace pg {
class Connection;
}

// Answers the catalogue questions of one connection (databases, schemas, tables, views, columns,
// indexes, keys) and builds the fixed statements made from a table name. Created by name for the
// connection's provider ("UPostgresDBDictionary.TPostgresDBDictionary") and bound to it.
class DBDictionary : public RttiObject {
    LORVANE_RTTI_CLASS(TDBDictionary)
public:
    DBDictionary();
    ~DBDictionary() override;
    DBDictionary(const DBDictionary&) = delete;
    DBDictionary& operator=(const DBDictionary&) = delete;

    // Adds index kinds and index columns to the record; nothing here.
    virtual void LoadIndexes(const QString& schema, const QString& table, TableInfo& info) {}
    virtual void LoadExtraInfo(const QString& schema, const QString& table, TableInfo& info) {}
    virtual QString NormalizeName(const QString& name) const { return name; }
    // user@server:port:database of the bound connection.
    virtual QString GetConnectionTitle() const;
    virtual QStringList GetSchemas() = 0;
    // Never raises; "public" when the server cannot say.
    virtual QString GetDefaultSchema() { return QStringLiteral("public"); }
    virtual QStringList GetTables(const QString& schema) = 0;
    virtual QStringList GetViews(const QString& schema) = 0;
    // Column name = rendered column type, in column order.
    virtual NameValueList GetDBFieldTypes(const QString& schema, const QString& table) = 0;
    // A new record, owned by the caller.
    virtual std::unique_ptr<TableInfo> GetTableInfo(const QString& schema, const QString& table) = 0;
    // The columns that alone form a unique index, in the order the indexes were met.
    virtual QStringList GetUniqueKeyColumns(const QString& schema, const QString& table);
    virtual QString GetDropTableSql(const QString& schema, const QString& table) const;

    // Stores the connection and creates the dialect helper for its provider.
    void Bind(pg::Connection* connection);
    pg::Connection* Connection() const { return connection_; }
    const DBHelper& Helper() const;

    QString GetQualifiedName(const QString& schema, const QString& table) const;
    // A name as the catalogue lists it, always quoted with inner quotes doubled: a listed name
    // that looks quoted already is still a name, never SQL.
    static QString QuoteCatalogName(const QString& name);
    // The catalogue's schema (when not blank) and table, each quoted by QuoteCatalogName.
    static QString GetCatalogQualifiedName(const QString& schema, const QString& table);
    QString GetSelectAllSql(const QString& schema, const QString& table) const;
    QString GetCountSql(const QString& schema, const QString& table) const;
    // The columns of a "where 1=0" probe; never raises (an empty or partial list instead).
    QStringList GetFieldNames(const QString& schema, const QString& table);
    QStringList GetDatabases();
    bool CanCountRecords(const QString& sql) const;
    bool SupportsSchemas() const;
    QString GetDatabaseName() const;

    // Set and read by the database tree; nothing here uses them.
    QString CurrentSchema;
    QString CurrentTable;

protected:
    pg::Connection& connection() const;

    pg::Connection* connection_ = nullptr;
    std::unique_ptr<DBHelper> helper_;
};

} // namespace lorvane
