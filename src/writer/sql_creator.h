#pragma once

#include "app/field_type.h"
#include "db/name_value_list.h"
#include "writer/statement_template.h"
#include "writer/value_conversion.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace lorvane {

class DBHelper;
class NumberFormatParser;
class TableStruct;
class ZoneTransitions;
using SampleRows = QList<QStringList>;

// A statement for one row being filled value by value (the literal form of a row statement).
class RowStatement {
public:
    RowStatement() = default;
    explicit RowStatement(const StatementTemplate* tmpl) : template_(tmpl) {}
    const StatementTemplate* Template() const { return template_; }
    // The statement with every substituted value in its slot and ":" + parameter name elsewhere.
    QString Text() const;

private:
    friend class SqlCreator;
    struct Slot {
        QString literal;
        bool set = false;
        bool whole = false;
    };
    const StatementTemplate* template_ = nullptr;
    const class SqlCreator* creator_ = nullptr;
    QList<Slot> slots_;
};

// Turns the target structure into statements and each source value into the literal for its
// column. Statements are templates (text pieces and value slots) rendered three ways: with
// ":" + parameter name markers, with "$n" markers for libpq, or with literals.
class SqlCreator {
public:
    SqlCreator();
    virtual ~SqlCreator();
    SqlCreator(const SqlCreator&) = delete;
    SqlCreator& operator=(const SqlCreator&) = delete;

    // Binds the structure (not owned) and creates the dialect helper of its database type.
    void SetTableStruct(TableStruct* structure);
    TableStruct* GetTableStruct() const { return struct_; }
    const DBHelper& Helper() const;

    // Before any statement of a new run: parameter names, field classes, number formats
    // forgotten, value expressions.
    void Prepare();

    QString GetQualifiedTableName() const;
    QString GetTruncateSql() const;
    QString GetDeleteSql() const;
    // Prepare, then the statement of the load type: UPDATE, upsert or INSERT.
    QString BuildStatement();
    // The INSERT with value expressions.
    QString BuildInsertSql() const;
    // Prepare, then the INSERT with ":" + field name markers.
    QString BuildParamInsertSql();

    // Templates of the prepared run. The load type's statement raises "Please check Update Key: "
    // + key when an UPDATE or upsert key is not one of the written fields.
    StatementTemplate StatementTemplateFor(const QString& loadType) const;
    // "insert into t (cols) \r\n  values": the literal retry prefix; and the row part
    // " (" + value expressions + ") ".
    QString InsertHead() const;
    const StatementTemplate& InsertRowTemplate() const { return insertRow_; }
    // Refuses an UPDATE or upsert whose key is not a written field.
    void CheckUpdateKey() const;

    // Update and upsert of a chunk of rows through a staging table: created in the chunk's
    // transaction and dropped with it, filled by COPY with each row's number after its fields,
    // checked for a key given twice, then applied: an UPDATE ... FROM it and, for upsert, an INSERT
    // of the rows whose key the table lacks (or is null), in row order.
    struct StagingStatements {
        QString create;
        QString copy;
        QString duplicateKeys; // answers "t" when the stage holds a key twice
        QStringList apply;
    };
    StagingStatements BuildStagingStatements(const QString& stageName, bool upsert) const;

    // Renders a template: markers ":" + parameter name.
    QString RenderNamed(const StatementTemplate& t) const;
    // Markers "$n": the field's position + 1 + offset (a field repeated shares its number).
    void RenderPositional(QString& out, const StatementTemplate& t, int offset) const;
    // Literals of a row's cells (one per written field).
    void RenderLiteral(QString& out, const StatementTemplate& t, const QList<Cell>& cells) const;
    // The literal of one cell and whether it replaces the whole value expression.
    QString Literal(int fieldIndex, const Cell& cell, bool* wholeExpression) const;

    // The one conversion of a value for every path (literal, batch, row): the field's conversion
    // made for this run by Prepare.
    Cell ConvertValue(int fieldIndex, const QString& value);
    // ConvertValue of a UTF-8 value when the cell is its bytes unchanged; false otherwise.
    bool ConvertValueUtf8(int fieldIndex, Utf8Text value, Cell* cell) {
        return conversions_.at(fieldIndex)->ConvertUtf8(value, cell);
    }
    const FieldConversion& Conversion(int fieldIndex) const { return *conversions_.at(fieldIndex); }

    // Puts the literal of the value into the field's slot of the statement.
    virtual void SubstituteValue(RowStatement& statement, int fieldIndex, const QString& value);
    RowStatement NewRowStatement(const StatementTemplate* tmpl) const;

    // The server session's time zone ("TimeZone"), before Prepare: dates read on the client are
    // declined on days its offset changes. Empty: none known.
    void SetServerTimeZone(const QString& zone);
    // Whether a field's values may go by COPY: a plain marker, or a date its function reads that
    // is read on the client as well. A binary large object never does.
    bool FieldGoesByCopy(int fieldIndex) const;
    // Every field's may (the values' part of the rule; the table's is CopyRoute's).
    bool RowsGoByCopy() const;
    // Per field: 1 when COPY sends the cell's copyText (a date read on the client).
    std::vector<char> ClientReadDateFields() const;

    FieldType GetFieldType(int fieldIndex) const;
    FieldClass GetFieldClass(int fieldIndex) const;
    QString GetParamName(int fieldIndex) const;
    const ValueExpression& GetValueExpression(int fieldIndex) const;
    bool HasLobFields() const { return !lobFields_.isEmpty(); }
    bool HasBinaryLobFields() const { return hasBinaryLobs_; }
    const QStringList& DateFields() const { return dateFields_; }
    const QStringList& NumericFields() const { return numericFields_; }
    const QStringList& FieldNames() const;
    int FieldCount() const { return int(FieldNames().size()); }

    // name = field type name ("ftFloat"): the names of numeric class become the numeric names
    // used when the structure knows no field types (script files).
    void SetNumericTypes(const NameValueList& typeMap);
    // Script files: the structure reads the sample, and the fields that got a date format are
    // the date fields.
    void ReadSampleForFile(const SampleRows& sampleRows);

private:
    void buildParamNames();
    void classifyFields();
    void buildValueExpressions();
    void buildInsertTemplates();
    void buildConversions();
    bool knowsFieldTypes() const;
    FieldType fieldTypeOf(const QString& name) const;

    TableStruct* struct_ = nullptr;
    std::unique_ptr<DBHelper> helper_;
    std::unique_ptr<NumberFormatParser> numberParser_;
    QStringList paramNames_;
    QStringList dateFields_;
    QStringList numericFields_;
    QStringList lobFields_;
    QStringList explicitNumeric_;
    bool hasBinaryLobs_ = false;
    std::vector<FieldType> fieldTypes_;
    std::vector<FieldClass> fieldClasses_;
    QList<ValueExpression> expressions_;
    std::vector<std::unique_ptr<FieldConversion>> conversions_;
    StatementTemplate insertRow_;
    QString insertHead_;
    std::unique_ptr<ZoneTransitions> zone_;
};

} // namespace lorvane
