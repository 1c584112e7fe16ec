#pragma once

#include "app/field_type.h"
#include "db/name_value_list.h"
#include "source/source_options.h"
#include "values/date_format_parser.h"
#include "table/column_tests.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace lorvane {

// The fields of a table a conversion reads from or writes to, their types, and for a target the
// column type texts, the field map's date formats and NULLIF texts, the load type and update key.
// A source structure types its fields from the sample rows.
class TableStruct : public SourceTableStruct {
public:
    TableStruct();
    ~TableStruct() override;
    TableStruct(const TableStruct&) = delete;
    TableStruct& operator=(const TableStruct&) = delete;

    QString DBType;              // "Postgres" for a target; empty for a source
    NameValueList DateFormats;   // field = format name, database format or "auto detect"
    NameValueList NullIfs;       // field = NULLIF text
    QStringList NumericFields;   // filled by ReadSourceSampleForToFile
    QStringList TableFieldNames; // the table's columns as the catalogue reports them
    NameValueList FieldDBTypes;  // column = rendered column type
    QHash<QString, FieldType> FieldTypes; // exact names; see FieldTypeOf
    // FieldNames (inherited): the fields in order; for a target the written ones.
    std::unique_ptr<DateFormatParser> DateParser;
    QString SchemaName;
    QString TableName;
    QString LoadType = QStringLiteral("Replace");
    QString UpdateKey;

    // Empties names, lists and types; LoadType back to "Replace". DBType and the parser stay.
    void Clear() override;
    // A new name (exact comparison) replaces the parser: the database's parser, or a plain one.
    void SetDBType(const QString& dbType);
    void SetFields(const QStringList& names) override;

    // Raises "Item not found" for a name that is not a key (exact comparison).
    FieldType FieldTypeOf(const QString& name) const;
    // Field name = type name ("Amount=ftFloat") for each field in order; a name repeated in
    // another case rewrites the earlier entry in its place.
    NameValueList FieldTypeNames() const;
    bool IsDateField(const QString& name) const;
    bool HasAutoDetectFormats() const;

    // Resolves the "auto detect" date formats from the sample; other formats stay.
    void ReadSourceSample(const SampleRows& rows);
    // Date formats (database terms) and numeric fields of every field, for SQL script output.
    void ReadSourceSampleForToFile(const SampleRows& rows);
    // Gives every field a type detected from its sample column (the column at its position).
    void ReadSourceSampleForFieldTypes(const SampleRows& rows) override;
    // Gives every field the type that fits each of its values, the rows given one at a time by
    // nextRow (false after the last), so a whole source is typed in constant memory. The tests
    // are those of the sample, over every value.
    void FitFieldTypes(const std::function<bool(QStringList& row)>& nextRow);

private:
    int sampleColumnOf(const QString& name, const SampleRows& rows, const char* operation) const;
    bool usableDateFormat(const SampleRows& rows, int column, QString* format);
};

// The sample rows cut down to the given source columns, in that order (a column a row does not
// have becomes an empty value), so that sample column i is the i-th written field.
SampleRows ProjectSampleRows(const SampleRows& rows, const QList<int>& columns);

} // namespace lorvane
