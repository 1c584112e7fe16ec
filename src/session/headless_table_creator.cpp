/*
 * Creates a session's missing target table, and only for a table destination that does not save to
 * SQL. The schema is the session's trimmed one or the dictionary's default. The table is the
 * session's name or one cleaned from the source item's name. Nothing is created when the
 * dictionary already lists the table. Otherwise column types come from the source sample; names
 * come from the session's field names or from cleaned source names. A session without field names
 * gets the new columns as its field list.
 */
#include "session/headless_table_creator.h"

#include "app/log.h"
#include "db/db_dictionary.h"
#include "db/db_object_factory.h"
#include "db/table_info.h"
#include "platform/error.h"
#include "platform/strings.h"
#include "session/convert_session.h"
#include "session/table_dest_options.h"
#include "table/column_type_map.h"
#include "table/table_create_helper.h"
#include "table/table_creator.h"
#include "table/table_struct.h"

namespace lorvane {

QString CreateMissingTargetTable(ConvertSession& session, DBObjectFactory& factory, Logger& log) {
    auto* dest = dynamic_cast<TableDestOptions*>(&session.DestSet().Dest());
    // Any other destination, or one that writes SQL instead of running it, returns empty and
    // creates nothing.
    if (!dest || dest->TableOptions.SaveToSql)
        return {};
    SourceOptions& source = session.SourceSet().Source();
    std::unique_ptr<TableCreator> creator = DBObjectFactory::CreateTableCreator<TableCreator>(factory.GetDBType());
    creator->SetSqlExecutor(factory.GetSqlExecutor());

    QString schema = Trim(dest->SchemaOptions.Schema);
    if (schema.isEmpty())
        schema = factory.GetDictionary()->GetDefaultSchema();
    QString table = dest->GetTableName();
    if (table.isEmpty()) {
        table = creator->CleanTableName(source.ItemName);
        // The cleaned name is stored in the options, so the later load targets the table created
        // here.
        dest->TableOptions.Table = table;
    }
    if (factory.GetDictionary()->GetTables(schema).contains(table)) {
        log.Info(QStringLiteral("Target table ") + schema + u'.' + table + QStringLiteral(" exists; it is not created."));
        return {};
    }

    // The written columns: the selection, else every column, in the order the writer takes them.
    QList<int> columns = source.SelectedColumnIndexes;
    if (columns.isEmpty())
        for (int i = 0; i < source.AllColumnNames.size(); ++i)
            columns << i;
    // Only reached when the source lists no column names at all.
    if (columns.isEmpty())
        throw Error(QStringLiteral("Cannot create table ") + schema + u'.' + table +
                    QStringLiteral(": the source has no columns."));
    QStringList sourceNames;
    for (int i : columns)
        sourceNames << source.AllColumnNames.value(i);
    TableStruct typed;
    typed.SetFields(sourceNames);
    // The sample is cut down to the written columns, so each column is typed from its own values
    // only.
    typed.ReadSourceSampleForFieldTypes(ProjectSampleRows(source.SampleRows, columns));
    TableCreateHelper helper;
    helper.TableName = table;
    helper.ProposeColumns(typed.FieldTypeNames(), factory.GetDBType());

    const bool namedBySession = !dest->DestFieldNames.isEmpty();
    TableInfo info(schema, table);
    for (qsizetype i = 0; i < sourceNames.size(); ++i) {
        // For example, 5 source columns and 3 session names make a 3-column table; the last two
        // source columns get no column.
        if (namedBySession && i >= dest->DestFieldNames.size())
            break; // more source columns than the session writes
        const QString name = namedBySession ? dest->DestFieldNames[i] : creator->CleanFieldName(sourceNames[i]);
        if (Trim(name).isEmpty())
            throw Error(QStringLiteral("Cannot create table ") + schema + u'.' + table +
                        QStringLiteral(": field %1 has no name.").arg(i + 1));
        info.FieldNames << name;
        // The session's own column type wins over the one guessed from the sample.
        const QString proposed = helper.Proposals.Value(sourceNames[i]);
        QString type = Trim(dest->FieldDBTypes.Value(name));
        if (!type.isEmpty() && !IsSafeColumnTypeText(type)) {
            log.Info(QStringLiteral("The type \"") + type + QStringLiteral("\" of field ") + name +
                     QStringLiteral(" is not a plain column type; the column is created as ") + proposed + u'.');
            // An unusable session type is dropped, and the guessed type from the sample is used
            // for that column instead.
            type.clear();
        }
        info.FieldTypes.SetValue(name, type.isEmpty() ? proposed : type);
    }
    creator->SetTableInfo(&info);
    creator->CreateTable();
    if (!namedBySession) {
        // The writer writes the columns the table was made with, in source order.
        QStringList items;
        // The names are taken from the creator after the table is made, in the same order as its
        // columns.
        for (const QString& name : creator->UniqueColumnNames())
            items << name + QStringLiteral("***");
        dest->ParseDestFields(JoinList(items));
    }
    // The returned text is the statements the creator ran; it is also written to the log.
    const QString sql = creator->GetSqlText();
    log.Info(QStringLiteral("Created table ") + schema + u'.' + table + QStringLiteral(":\r\n") + sql);
    return sql;
}

} // namespace lorvane
