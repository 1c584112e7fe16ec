#include "writer/sql_writer.h"

#include "platform/error.h"
#include "values/date_format_parser.h"
#include "table/table_struct.h"

namespace lorvane {

SqlWriter::SqlWriter() : creator_(std::make_unique<SqlCreator>()) {}

SqlWriter::~SqlWriter() = default;

void SqlWriter::SetTableStruct(TableStruct* structure) {
    struct_ = structure;
    creator_->SetTableStruct(structure);
    fieldNames_ = structure ? structure->FieldNames : QStringList();
}

void SqlWriter::InitBySourceTableStruct(TableStruct* sourceStructure) {
    FileWriter::InitBySourceTableStruct(sourceStructure);
    if (sourceStructure)
        creator_->SetNumericTypes(fieldTypeMap_);
}

void SqlWriter::ReadSourceSample(const SampleRows& sampleRows) {
    if (!struct_)
        return;
    // The sample decides the formats of the other fields; a chosen format is the user's word,
    // and a database run would use it too.
    NameValueList chosen;
    for (const auto& entry : struct_->DateFormats)
        if (!entry.Value.isEmpty() && entry.Value.toLower() != kAutoDetectFormat)
            chosen.SetValue(entry.Name, entry.Value);
    creator_->ReadSampleForFile(sampleRows);
    for (const auto& entry : chosen) {
        struct_->DateFormats.SetValue(entry.Name, entry.Value);
        struct_->NumericFields.removeIf([&](const QString& n) { return n.compare(entry.Name, Qt::CaseInsensitive) == 0; });
    }
}

void SqlWriter::BeforeWork() {
    if (!struct_)
        throw Error(QStringLiteral("TSqlWriter: no table structure"));
    if (GetFieldNames().isEmpty())
        throw Error(QStringLiteral("FieldNames is not init."));
    creator_->Prepare();
    rowTemplate_ = creator_->StatementTemplateFor(struct_->LoadType);
    rowTemplate_.AddText(QStringLiteral(";\r\n"));
    OpenFile();
    if (struct_->LoadType.toLower() == QLatin1String("replace"))
        WriteText(creator_->GetDeleteSql() + QStringLiteral(";\r\n"));
}

void SqlWriter::NewRecord() { current_ = creator_->NewRowStatement(&rowTemplate_); }

void SqlWriter::SetValue(int fieldIndex, const QString& value) { creator_->SubstituteValue(current_, fieldIndex, value); }

void SqlWriter::Write() { WriteText(current_.Text()); }

} // namespace lorvane
