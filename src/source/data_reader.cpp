#include "source/data_reader.h"

#include "app/log.h"

namespace lorvane {

QString DataReader::Describe() const {
    return QStringLiteral("DataReader class ") + ClassName() + QStringLiteral("\r\n") + QStringLiteral(" Desc: ") +
           SourceDescription();
}

bool SourceIncomplete(const DataReader& reader, bool stopped) {
    if (stopped)
        return reader.RowCountUnknown() ? false : reader.Truncated();
    return reader.Truncated() || !reader.MissingColumns().isEmpty();
}

QStringList SourceEndNotes(const DataReader& reader, bool stopped) {
    QStringList notes = reader.Warnings();
    if (stopped)
        return notes;
    QStringList fresh;
    for (const QString& name : reader.MissingColumns())
        fresh << QStringLiteral("Column \"") + name +
                     QStringLiteral("\" is in no record of the source: it was loaded as empty text in every row");
    fresh << reader.LeftOut();
    for (const QString& line : fresh) {
        Log::Global().Log(LevelWarn, line);
        Log::GetLogger(QStringLiteral("cmdline")).Log(LevelWarn, line);
    }
    return notes + fresh;
}

QString FilterDataReader::Describe() const {
    return QStringLiteral("FilterDataReader class ") + ClassName() + QStringLiteral("\r\n") + u' ' +
           Inner->Describe();
}

int PartColumnDataReader::innerIndex(int index) const {
    if (index < 0 || index >= ColumnMap.size())
        return -1;
    const int inner = ColumnMap[index];
    return inner >= 0 && inner < Inner->ColumnCount() ? inner : -1;
}

QString PartColumnDataReader::ColumnName(int index) const {
    const int i = innerIndex(index);
    return i < 0 ? QString() : Inner->ColumnName(i);
}

QString PartColumnDataReader::Value(int index) const {
    const int i = innerIndex(index);
    return i < 0 ? QString() : Inner->Value(i);
}

QString PartColumnDataReader::FilteredValue(int index) const {
    const int i = innerIndex(index);
    return i < 0 ? QString() : Inner->FilteredValue(i);
}

bool PartColumnDataReader::FilteredValueUtf8(int index, Utf8Text* out) const {
    const int i = innerIndex(index);
    if (i >= 0)
        return Inner->FilteredValueUtf8(i, out);
    *out = {};
    return true;
}

DataReader* PartColumnDataReaderAdapter::GetReader(DataReader* inner, const QList<int>& columnMap) {
    reader_ = std::make_unique<PartColumnDataReader>(inner, columnMap);
    return reader_.get();
}

} // namespace lorvane
