#pragma once

#include "source/file_source_options.h"

namespace lorvane {

// Source options of one XML file: the record element path, how deep nested elements become
// columns, and the optional repeated sub-element that multiplies each record into rows.
class XmlSourceOptions : public FileSourceOptions {
    LORVANE_RTTI_CLASS(TXmlSourceOptions)
public:
    // The inherited keys, then "DataItem" (older "RecordTag"), "Sublevel" and "RecordOn", and
    // "AllGroups" when on (a file without it reads the first group only).
    void SaveToIni(MyIniFile& ini, const QString& section) override;
    void LoadFromIni(MyIniFile& ini, const QString& section) override;
    bool Equals(const DataConvertModel& other) const override;

    std::unique_ptr<DataReader> CreateDataReader() override;
    void ConfigDataReader() override;
    // Also finds "name^1" for a plain name, and the text before "^" for a marked one.
    int IndexOfColumn(const QString& name) const override;

    // Sets the record path; a non-empty path also names the item after it.
    void SetDataItem(const QString& path);
    // "<orders>|<list>|<order>" gives "list"; "<orders>|<order>" and "<orders>" give "orders".
    static QString ItemNameOfPath(const QString& path);

    QString DataItem;
    int Sublevel = 1;
    QString RecordOn;
    bool AllGroups = false;
    // The wizard's "Scan the whole file": columns from every record, not the first ten (not saved:
    // the session names its columns, and a run reads those wherever they are).
    bool ScanAll = false;
    // The columns a loaded session reads by name: a run's reader finds them in any record, and
    // says which the file lacks. Cleared when the record path changes.
    QStringList SessionColumns;
};

} // namespace lorvane
