#include "table/table_struct.h"

#include "app/class_registry.h"
#include "app/log.h"
#include "platform/error.h"
#include "platform/strings.h"

namespace lorvane {

TableStruct::TableStruct() : DateParser(std::make_unique<DateFormatParser>()) {}

TableStruct::~TableStruct() = default;

void TableStruct::Clear() {
    SchemaName.clear();
    TableName.clear();
    UpdateKey.clear();
    LoadType = QStringLiteral("Replace");
    DateFormats.Clear();
    NullIfs.Clear();
    NumericFields.clear();
    TableFieldNames.clear();
    FieldDBTypes.Clear();
    FieldTypes.clear();
    FieldNames.clear();
}

void TableStruct::SetDBType(const QString& dbType) {
    if (dbType == DBType)
        return;
    DBType = dbType;
    DateParser.reset();
    if (dbType.isEmpty())
        DateParser = std::make_unique<DateFormatParser>();
    else
        DateParser = RttiUtil::CreateAs<DateFormatParser>(DBClassName(dbType, QStringLiteral("DateFormatParser")),
                                                          QStringLiteral("TDateFormatParser"));
}

void TableStruct::SetFields(const QStringList& names) { FieldNames = names; }

FieldType TableStruct::FieldTypeOf(const QString& name) const {
    const auto it = FieldTypes.constFind(name);
    if (it == FieldTypes.constEnd())
        throw Error(QStringLiteral("Item not found"));
    return it.value();
}

NameValueList TableStruct::FieldTypeNames() const {
    NameValueList result;
    for (const QString& name : FieldNames)
        result.SetValue(name, FieldTypeName(FieldTypeOf(name)));
    return result;
}

bool TableStruct::IsDateField(const QString& name) const { return IsDateTimeFieldType(FieldTypeOf(name)); }

bool TableStruct::HasAutoDetectFormats() const {
    for (const auto& entry : DateFormats)
        if (entry.Value.toLower() == kAutoDetectFormat)
            return true;
    return false;
}

namespace {
int sampleColumnCount(const SampleRows& rows) { return rows.isEmpty() ? 0 : int(rows.first().size()); }

// A field whose sample column lies beyond the sample's last column.
void checkSampleColumn(const char* operation, const QString& name, int position, int columnCount) {
    if (position > columnCount - 1)
        throw Error(QStringLiteral("TTableStruct.") + QLatin1String(operation) + QStringLiteral(", FieldName: ") +
                    name + QStringLiteral(" FieldIndex: ") + QString::number(position) + QStringLiteral(" > ") +
                    QStringLiteral(" Source Column Count: ") + QString::number(columnCount) +
                    QStringLiteral(" - 1"));
}
} // namespace

int TableStruct::sampleColumnOf(const QString& name, const SampleRows& rows, const char* operation) const {
    const int position = IndexOfText(FieldNames, name);
    checkSampleColumn(operation, name, position, sampleColumnCount(rows));
    return position;
}

bool TableStruct::usableDateFormat(const SampleRows& rows, int column, QString* format) {
    const QString detected = DateParser->DetectColumnFormat(rows, column);
    if (!IsUsableDateFormat(detected))
        return false;
    *format = DateParser->ToDBFormat(detected);
    return true;
}

void TableStruct::ReadSourceSample(const SampleRows& rows) {
    if (DateFormats.IsEmpty() || rows.isEmpty())
        return;
    for (int i = 0; i < DateFormats.Count(); ++i) {
        if (DateFormats.ValueFromIndex(i).toLower() != kAutoDetectFormat)
            continue;
        const QString& name = DateFormats.Name(i);
        const int column = sampleColumnOf(name, rows, "ReadSourceSample");
        if (column < 0) {
            // Not a written field: there is no sample column to look at.
            Log::Global().Debug(QStringLiteral("TTableStruct.ReadSourceSample, no field for date format: ") + name);
            continue;
        }
        DateFormats.SetValueFromIndex(i, DateParser->DetectColumnDBFormat(rows, column));
    }
}

void TableStruct::ReadSourceSampleForToFile(const SampleRows& rows) {
    if (rows.isEmpty())
        return;
    DateFormats.Clear();
    NumericFields.clear();
    for (const QString& name : FieldNames) {
        const int column = sampleColumnOf(name, rows, "ReadSourceSampleForToFile");
        QString format;
        if (usableDateFormat(rows, column, &format))
            DateFormats.SetValue(name, format);
        else if (IsPlainNumberColumn(rows, column))
            NumericFields.append(name);
    }
}

void TableStruct::ReadSourceSampleForFieldTypes(const SampleRows& rows) {
    FieldTypes.clear();
    for (const QString& name : FieldNames)
        FieldTypes.insert(name, FieldType::ftString);
    if (rows.isEmpty())
        return;
    const int columnCount = sampleColumnCount(rows);
    for (int i = 0; i < FieldNames.size(); ++i) {
        const QString& name = FieldNames[i];
        checkSampleColumn("ReadSourceSampleForFieldTypes", name, i, columnCount);
        QString format;
        FieldType type = FieldType::ftString;
        if (IsLongTextColumn(rows, i))
            type = FieldType::ftMemo;
        else if (usableDateFormat(rows, i, &format))
            type = format.contains(QLatin1String("ff")) ? FieldType::ftTimeStamp : FieldType::ftDateTime;
        else if (HasLeadingZeroValue(rows, i))
            type = FieldType::ftString; // a code such as "008" is text: a number would lose its zeros
        else if (IsWholeNumberColumn(rows, i))
            type = FieldType::ftInteger;
        else if (IsLocaleNumberColumn(rows, i))
            type = FieldType::ftFloat;
        FieldTypes.insert(name, type);
    }
}

void TableStruct::FitFieldTypes(const std::function<bool(QStringList& row)>& nextRow) {
    struct Fit {
        bool tested = false, longText = false, whole = true, number = true, date = true;
        QString dateFormat; // the detected name every value so far shares
    };
    std::vector<Fit> fits(size_t(FieldNames.size()));
    const LocaleSettings& locale = LocaleSettings::Current();
    QStringList row;
    SampleRows one{QStringList{QString()}};
    while (nextRow(row)) {
        for (size_t i = 0; i < fits.size() && qsizetype(i) < row.size(); ++i) {
            Fit& f = fits[i];
            const QString& v = row[qsizetype(i)];
            if (v.size() >= 256)
                f.longText = true;
            if (v.isEmpty() || (v.size() == 3 && v.compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0))
                continue;
            f.tested = true;
            const bool leadingZero = IsLeadingZeroText(v);
            if (f.whole && (leadingZero || !IsInt32Text(v)))
                f.whole = false;
            if (f.number && (leadingZero || !(IsFloatText(v, locale.decimalSeparator) || IsInt64Text(v))))
                f.number = false;
            if (f.date) {
                one[0][0] = v;
                const QString detected = DateParser->DetectColumnFormat(one, 0);
                if (!IsUsableDateFormat(detected) || (!f.dateFormat.isEmpty() && detected != f.dateFormat))
                    f.date = false;
                else
                    f.dateFormat = detected;
            }
        }
    }
    FieldTypes.clear();
    for (qsizetype i = 0; i < FieldNames.size(); ++i) {
        const Fit& f = fits[size_t(i)];
        FieldType type = FieldType::ftString;
        if (f.longText)
            type = FieldType::ftMemo;
        else if (f.tested && f.date)
            type = DateParser->ToDBFormat(f.dateFormat).contains(QLatin1String("ff")) ? FieldType::ftTimeStamp
                                                                                     : FieldType::ftDateTime;
        else if (f.tested && f.whole)
            type = FieldType::ftInteger;
        else if (f.tested && f.number)
            type = FieldType::ftFloat;
        if (!FieldTypes.contains(FieldNames[i]))
            FieldTypes.insert(FieldNames[i], type);
    }
}

SampleRows ProjectSampleRows(const SampleRows& rows, const QList<int>& columns) {
    SampleRows projected;
    projected.reserve(rows.size());
    for (const QStringList& row : rows) {
        QStringList values;
        values.reserve(columns.size());
        for (int c : columns)
            values.append(c >= 0 && c < row.size() ? row[c] : QString());
        projected.append(values);
    }
    return projected;
}

} // namespace lorvane
