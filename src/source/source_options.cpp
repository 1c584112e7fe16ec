#include "source/source_options.h"

#include "app/run_hooks.h"
#include "platform/ini_file.h"
#include "platform/strings.h"

namespace lorvane {

namespace {

SourceOptions::TableStructFactory& tableStructFactory() {
    static SourceOptions::TableStructFactory factory;
    return factory;
}

// Closes the reader however sampling ends.
struct ReaderCloser {
    DataReader& reader;
    ~ReaderCloser() {
        try {
            reader.Close();
        } catch (...) {
        }
    }
};

} // namespace

SourceOptions::SourceOptions() = default;
SourceOptions::~SourceOptions() = default;

void SourceOptions::SetTableStructFactory(TableStructFactory factory) { tableStructFactory() = std::move(factory); }

std::unique_ptr<SourceTableStruct> SourceOptions::CreateTableStruct() {
    if (tableStructFactory())
        return tableStructFactory()();
    return std::make_unique<SourceTableStruct>();
}

DataReader& SourceOptions::Reader() {
    if (!dataReader_)
        dataReader_ = CreateDataReader();
    return *dataReader_;
}

SourceTableStruct& SourceOptions::TableStruct() {
    if (!tableStruct_)
        tableStruct_ = CreateTableStruct();
    return *tableStruct_;
}

void SourceOptions::SaveToIni(MyIniFile& ini, const QString& section) {
    QStringList columns;
    for (int index : SelectedColumnIndexes)
        columns << QString::number(index + 1);
    ini.WriteString(section, QStringLiteral("Columns"), JoinList(columns));
    ini.WriteString(section, QStringLiteral("SelectedColumnNames"), JoinList(SelectedColumnNames));
    ini.WriteBool(section, QStringLiteral("MapColumns"), MapColumns);
}

void SourceOptions::LoadFromIni(MyIniFile& ini, const QString& section) {
    if (!LoadColumnKeys)
        return;
    QList<int> indexes;
    for (const QString& item : SplitList(ini.ReadString(section, QStringLiteral("Columns"))))
        indexes << StrToInt(item) - 1;
    SelectedColumnIndexes = indexes;
    SelectedColumnNames = SplitList(ini.ReadString(section, QStringLiteral("SelectedColumnNames")));
    MapColumns = ini.ReadBool(section, QStringLiteral("MapColumns"), false);
}

bool SourceOptions::Equals(const DataConvertModel& other) const {
    const auto* o = dynamic_cast<const SourceOptions*>(&other);
    return o && SelectedColumnIndexes == o->SelectedColumnIndexes && SelectedColumnNames == o->SelectedColumnNames &&
           MapColumns == o->MapColumns;
}

QString SourceOptions::Describe() const {
    return DataConvertModel::Describe() + QStringLiteral("\r\nSource:") + GetSourceName();
}

void SourceOptions::ReadSample() {
    AllColumnNames.clear();
    SampleRows.clear();
    TableStruct().Clear();
    PrepareReader();
    DataReader& reader = Reader();
    // A run's sample: the run reads the file once more, forward, and keeps nothing of it.
    if (preparingRun_)
        reader.SetOneForwardPass(true);
    reader.OpenFirst(kSampleRowCount);
    ReaderCloser closer{reader};
    const int total = reader.TotalRows();
    const int columns = reader.ColumnCount();
    for (int i = 0; i < columns; ++i)
        AllColumnNames << reader.ColumnName(i);
    // A reader that reads its source one at a time does not know the count: it has more rows.
    const int rows = reader.RowCountUnknown() ? kSampleRowCount : qMin(total, kSampleRowCount);
    for (int r = 0; r < rows; ++r) {
        if (r > 0)
            reader.Next();
        if (reader.RowCountUnknown() && !reader.HasNext())
            break;
        QStringList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << reader.Value(i);
        SampleRows << row;
    }
}

void SourceOptions::PrepareConvert() {
    preparingRun_ = true;
    struct Preparing {
        bool& flag;
        ~Preparing() { flag = false; }
    } preparing{preparingRun_};
    BeforePrepare();
    ReadSample();
    CheckSelectedColumns();
    if (SelectedColumnIndexes.isEmpty())
        SelectAllColumns();
    else if (SelectedColumnNames.isEmpty())
        SelectedColumnNames = GetSelectedColumnNames(); // older files carry numbers only
    ApplySelectedColumns();
    ConfigDataReader();
}

void SourceOptions::EndRunSample() {
    if (!RunHooks::Current().WindowMode)
        SampleRows = {};
}

void SourceOptions::SelectAllColumns() {
    SelectedColumnIndexes.clear();
    for (int i = 0; i < AllColumnNames.size(); ++i)
        SelectedColumnIndexes << i;
    SelectedColumnNames = AllColumnNames;
}

void SourceOptions::ClearColumnSelection() {
    SelectedColumnIndexes.clear();
    SelectedColumnNames.clear();
}

void SourceOptions::ApplySelectedColumns() {
    TableStruct().SetFields(SelectedColumnNames);
}

QStringList SourceOptions::GetSelectedColumnNames() const {
    QStringList names;
    for (int index : SelectedColumnIndexes)
        names << AllColumnNames.value(index); // an index outside the columns names nothing
    return names;
}

void SourceOptions::CheckSelectedColumns() {
    const int last = int(AllColumnNames.size()) - 1;
    for (int index : SelectedColumnIndexes) {
        if (index < 0 || index > last) {
            SelectedColumnIndexes.clear();
            return;
        }
    }
}

int SourceOptions::IndexOfColumn(const QString& name) const { return IndexOfText(AllColumnNames, name); }

bool SourceOptions::AllColumnsSelectedInOrder() const {
    if (CompareByNames() && !SelectedColumnNames.isEmpty())
        return Trim(SelectedColumnNames.join(QStringLiteral("\r\n"))) == Trim(AllColumnNames.join(QStringLiteral("\r\n")));
    return SelectedColumnIndexes.size() == AllColumnNames.size();
}

DataReader* SourceOptions::GetDataReader() {
    DataReader& reader = Reader();
    if (AllColumnsSelectedInOrder())
        return &reader;
    QList<int> map;
    if (!SelectedColumnNames.isEmpty()) {
        for (const QString& name : SelectedColumnNames)
            map << IndexOfColumn(name);
    } else {
        // Older files may carry column numbers without names.
        map = SelectedColumnIndexes;
    }
    return columnAdapter_.GetReader(&reader, map);
}

} // namespace lorvane
