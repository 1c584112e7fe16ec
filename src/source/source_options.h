#pragma once

#include "source/data_convert_model.h"
#include "source/data_reader.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

namespace lorvane {

// The source's table structure as the source options use it: the selected columns as fields,
// typed from the sample rows. The typed structure of the table layer plugs in through
// SourceOptions::SetTableStructFactory; until then the fields are kept without types.
class SourceTableStruct {
public:
    virtual ~SourceTableStruct() = default;
    virtual void Clear() { FieldNames.clear(); }
    virtual void SetFields(const QStringList& names) { FieldNames = names; }
    virtual void ReadSourceSampleForFieldTypes(const SampleRows& rows) {}
    QStringList FieldNames;
};

// Base of all source options: the column selection, the sample and the data reader.
class SourceOptions : public DataConvertModel {
public:
    static constexpr int kSampleRowCount = 10;
    using TableStructFactory = std::function<std::unique_ptr<SourceTableStruct>()>;

    SourceOptions();
    ~SourceOptions() override;

    // Keys "Columns" (1-based in the file), "SelectedColumnNames", "MapColumns".
    void SaveToIni(MyIniFile& ini, const QString& section) override;
    void LoadFromIni(MyIniFile& ini, const QString& section) override;
    bool Equals(const DataConvertModel& other) const override;
    // The sample is read once the session is loaded.
    void AfterLoad() override { ReadSample(); }
    QString Describe() const override;

    virtual void ReadSample();
    virtual std::unique_ptr<SourceTableStruct> CreateTableStruct();
    // The reader itself when all columns are selected in order, else a column filter over it.
    virtual DataReader* GetDataReader();
    virtual std::unique_ptr<DataReader> CreateDataReader() = 0;
    virtual void ConfigDataReader() = 0;
    virtual void PrepareReader() { ConfigDataReader(); }
    virtual void ApplySelectedColumns();
    virtual QStringList GetSelectedColumnNames() const;
    // Clears the selection when an index lies outside the columns.
    virtual void CheckSelectedColumns();
    virtual bool CompareByNames() const { return true; }
    virtual void BeforePrepare() {}
    virtual int IndexOfColumn(const QString& name) const;
    virtual void RefreshTableStruct() { ApplySelectedColumns(); }
    virtual QString GetSourceName() const = 0;
    virtual QString GetSourceFileName() const = 0;
    virtual void SetSourceFile(const QString& fileName) = 0;
    virtual void SetProperty(const QString& key, const QString& value) = 0;
    virtual QString GetProperty(const QString& key, const QString& current = {}) const = 0;

    // Before a conversion: sample, check and complete the selection, configure the reader.
    void PrepareConvert();
    // Once the run's writer has read the sample: a run needs no sample values after that, and a
    // large one would be held for the whole run. A window keeps them for its pages.
    void EndRunSample();
    // While PrepareConvert runs: the reader is set up for a run (not for a page that shows the file).
    bool PreparingRun() const { return preparingRun_; }
    bool AllColumnsSelectedInOrder() const;
    void SelectAllColumns();
    void ClearColumnSelection();

    // The reader, created on first use.
    DataReader& Reader();
    // The source structure, created on first use.
    SourceTableStruct& TableStruct();

    // How new source structures are made (the table layer installs its typed structure).
    static void SetTableStructFactory(TableStructFactory factory);

    QString SetType = QStringLiteral("SetType1To1");
    bool MapColumns = false;
    QList<int> SelectedColumnIndexes; // 0-based
    QStringList SelectedColumnNames;
    QStringList AllColumnNames;
    QList<QStringList> SampleRows; // at most kSampleRowCount rows
    QString ItemName; // short name of the source (file name, record element)
    // Off while loading an older folder session whose file has no column keys.
    bool LoadColumnKeys = true;

protected:
    bool preparingRun_ = false;
    std::unique_ptr<DataReader> dataReader_;
    std::unique_ptr<SourceTableStruct> tableStruct_;
    PartColumnDataReaderAdapter columnAdapter_;
};

} // namespace lorvane
