/*
 * Saves, loads and compares the XML source settings and applies them to an XmlReader before
 * reading. LoadFromIni goes through SetDataItem, which clears the session's columns when the path
 * changes, and only then fills SessionColumns, so those columns survive loading. ConfigDataReader
 * copies the settings onto the reader. For an N-to-N set it checks that the file has the stored
 * path before using it, and otherwise falls back to the file's root and the first name
 * FindRecordTags gives. ItemNameOfPath derives the item name from a path.
 */
#include "source/xml_source_options.h"

#include "platform/error.h"
#include "platform/ini_file.h"
#include "platform/strings.h"
#include "source/xml_reader.h"

namespace lorvane {

void XmlSourceOptions::SaveToIni(MyIniFile& ini, const QString& section) {
    FileSourceOptions::SaveToIni(ini, section);
    ini.WriteString(section, QStringLiteral("DataItem"), DataItem);
    ini.WriteInteger(section, QStringLiteral("Sublevel"), Sublevel);
    ini.WriteString(section, QStringLiteral("RecordOn"), RecordOn);
    // An absent key loads as false, so writing it only when on loses nothing.
    if (AllGroups)
        ini.WriteBool(section, QStringLiteral("AllGroups"), true);
}

void XmlSourceOptions::LoadFromIni(MyIniFile& ini, const QString& section) {
    FileSourceOptions::LoadFromIni(ini, section);
    QString path = ini.ReadString(section, QStringLiteral("DataItem"));
    // Example: an older RecordTag "order" becomes "|order", which ItemNameOfPath returns as it
    // stands because it has no brackets.
    if (path.isEmpty()) {
        const QString tag = ini.ReadString(section, QStringLiteral("RecordTag"));
        if (!tag.isEmpty())
            path = u'|' + tag;
    }
    SetDataItem(path);
    Sublevel = ini.ReadInteger(section, QStringLiteral("Sublevel"), 1);
    RecordOn = ini.ReadString(section, QStringLiteral("RecordOn"));
    AllGroups = ini.ReadBool(section, QStringLiteral("AllGroups"), false);
    SessionColumns = SelectedColumnNames;
}

bool XmlSourceOptions::Equals(const DataConvertModel& other) const {
    // Any other options type compares unequal.
    const auto* o = dynamic_cast<const XmlSourceOptions*>(&other);
    return o && DataItem == o->DataItem && Sublevel == o->Sublevel && RecordOn == o->RecordOn &&
           AllGroups == o->AllGroups && FileSourceOptions::Equals(other);
}

std::unique_ptr<DataReader> XmlSourceOptions::CreateDataReader() { return std::make_unique<XmlReader>(); }

void XmlSourceOptions::ConfigDataReader() {
    auto* reader = dynamic_cast<XmlReader*>(&Reader());
    if (!reader)
        throw Error(QStringLiteral("Cast Error: TObject to TXmlReader, Real type: ") + Reader().ClassName());
    ConfigFileReader(*reader);
    reader->SetFileName(SourceFile);
    reader->Sublevel = Sublevel;
    reader->RecordOn = RecordOn;
    reader->AllGroups = AllGroups;
    reader->ScanAll = ScanAll;
    // A run reads the session's columns wherever they are; the wizard shows the file as it is
    // (its field map drops a column the file no longer has).
    reader->WantedColumns = PreparingRun() ? SessionColumns : QStringList();
    if (SetType == QStringLiteral("SetTypeNToN")) {
        // Each file of such a set may have its own shape: fall back to the root and its first child.
        reader->RecordOn.clear();
        if (reader->ProbeDataItem(DataItem)) {
            reader->DataItem = DataItem;
        } else {
            // Example: root "orders" with first candidate "order" gives "<orders>|<order>"; when
            // the stored path already is "<orders>", the root alone is used. DataItem is set to
            // the root first so that FindRecordTags searches under it.
            QString path = u'<' + XmlReader::RootNameOfFile(SourceFile) + u'>';
            if (path != DataItem) {
                reader->DataItem = path;
                const QStringList candidates = reader->FindRecordTags();
                if (!candidates.isEmpty())
                    path += QStringLiteral("|<") + candidates.first() + u'>';
            }
            reader->DataItem = path;
        }
        reader->RecordOn = RecordOn;
    } else {
        reader->DataItem = DataItem;
    }
    if (!reader->DataItem.isEmpty())
        ItemName = ItemNameOfPath(reader->DataItem);
}

// Example: "price" not found tries "price^1"; "price^2" not found tries "price".
int XmlSourceOptions::IndexOfColumn(const QString& name) const {
    int index = SourceOptions::IndexOfColumn(name);
    if (index >= 0)
        return index;
    const qsizetype caret = name.indexOf(u'^');
    if (caret < 0)
        return SourceOptions::IndexOfColumn(name + QStringLiteral("^1"));
    return SourceOptions::IndexOfColumn(name.left(caret));
}

void XmlSourceOptions::SetDataItem(const QString& path) {
    if (path != DataItem)
        SessionColumns.clear();
    DataItem = path;
    if (!path.isEmpty())
        ItemName = ItemNameOfPath(path);
}

QString XmlSourceOptions::ItemNameOfPath(const QString& path) {
    if (!path.contains(u'<') || !path.contains(u'>'))
        return path; // the older form "|order" names no element in brackets
    QString name = path;
    // Example: "<orders>|<list>|<order>" drops its last part to "<orders>|<list>", keeps "<list>"
    // and returns "list"; "<orders>|<order>" keeps "<orders>".
    if (name.contains(u'|')) {
        name = name.left(name.lastIndexOf(u'|'));
        if (name.contains(u'|'))
            name = name.mid(name.lastIndexOf(u'|') + 1);
    }
    const qsizetype open = name.indexOf(u'<');
    const qsizetype close = name.indexOf(u'>', open + 1);
    if (open >= 0 && close > open)
        name = name.mid(open + 1, close - open - 1);
    return name;
}

} // namespace lorvane
