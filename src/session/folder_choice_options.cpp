/*
 * Keeps the settings of a folder session in an ini section, scans the folder for matching files
 * and hands them to a source one at a time. LoadFromIni reads the settings and then calls
 * AfterLoad, which rescans, so Files, FirstFile and RelativeFiles always follow the loaded folder
 * and filter. SelectItem turns a scan index into the full path the source loads.
 * ProcessSucceededItems may then move the files that loaded. RelativeName and AbsoluteName convert
 * between names below DataFolder and full paths, and IndexOfName depends on AbsoluteName giving
 * back the exact strings the scan produced.
 */
#include "session/folder_choice_options.h"

#include "app/log.h"
#include "platform/ini_file.h"
#include "platform/relative_path.h"
#include "platform/strings.h"
#include "session/session_executor.h"
#include "source/file_reader.h"
#include "source/file_source_options.h"

#include <QFileInfo>

namespace lorvane {

// For example, "csv" gives "*.csv", while "" or "all" gives "*.*".
QString FolderChoiceOptions::FilterFromExt(const QString& ext) {
    if (ext.isEmpty() || ext == QStringLiteral("all"))
        return QStringLiteral("*.*");
    return QStringLiteral("*.") + ext;
}

void FolderChoiceOptions::SaveToIni(MyIniFile& ini, const QString& section) {
    ini.WriteString(section, QStringLiteral("DataFolder"), DataFolder);
    ini.WriteBool(section, QStringLiteral("Recursive"), Recursive);
    ini.WriteString(section, QStringLiteral("Filter"), Filter);
    ini.WriteBool(section, QStringLiteral("MoveFiles"), MoveFiles);
    ini.WriteString(section, QStringLiteral("MoveToFolder"), MoveToFolder);
    // Written only when it asks for more than one connection: other files stay as they were.
    if (Jobs > 1)
        ini.WriteInteger(section, QStringLiteral("Jobs"), Jobs);
    else if (ini.ValueExists(section, QStringLiteral("Jobs")))
        ini.DeleteKey(section, QStringLiteral("Jobs"));
}

void FolderChoiceOptions::LoadFromIni(MyIniFile& ini, const QString& section) {
    // A stored folder may be relative, so it is resolved against the ini file's own name.
    DataFolder = ResolveRelativePath(ini.ReadString(section, QStringLiteral("DataFolder")), ini.FileName());
    Recursive = ini.ReadBool(section, QStringLiteral("Recursive"), false);
    Filter = ini.ReadString(section, QStringLiteral("Filter"));
    // Files without a "Filter" key fall back to the older "Ext" key.
    if (Filter.isEmpty())
        Filter = FilterFromExt(ini.ReadString(section, QStringLiteral("Ext")));
    MoveFiles = ini.ReadBool(section, QStringLiteral("MoveFiles"), false);
    MoveToFolder = ini.ReadString(section, QStringLiteral("MoveToFolder"));
    // An absent key leaves 1. A value ParseJobs rejects logs the problem it reports and falls back
    // to 1 through value_or, while a parsed value is used even when a problem was reported.
    Jobs = 1;
    const QString jobs = Trim(ini.ReadString(section, QStringLiteral("Jobs")));
    if (!jobs.isEmpty()) {
        QString problem;
        const std::optional<int> k = ParseJobs(jobs, &problem);
        if (!problem.isEmpty())
            Log::Global().Log(LevelWarn, QStringLiteral("Jobs") + problem + QStringLiteral(" (") + ini.FileName() + u')');
        Jobs = k.value_or(1);
    }
    // Loading therefore always scans the disk.
    AfterLoad();
}

// Only DataFolder, Filter, Recursive and Jobs are compared, so the move settings and file-name
// flags do not make two options differ. An other of a different class gives false.
bool FolderChoiceOptions::Equals(const DataConvertModel& other) const {
    const auto* o = dynamic_cast<const FolderChoiceOptions*>(&other);
    return o && DataFolder == o->DataFolder && Filter == o->Filter && Recursive == o->Recursive &&
           Jobs == o->Jobs;
}

void FolderChoiceOptions::AfterLoad() {
    Rescan();
}

QString FolderChoiceOptions::Describe() const {
    return DataConvertModel::Describe() + QStringLiteral("\r\nDataFolder: ") + DataFolder +
           QStringLiteral("\r\nFilter: ") + Filter + QStringLiteral("\r\nRecursive: ") +
           BoolToIniText(Recursive) + QStringLiteral("\r\nFiles: ") + QString::number(Files.size());
}

QString FolderChoiceOptions::GetSetDescription() const {
    if (DataFolder.isEmpty())
        return {};
    return DataFolder.endsWith(u'/') ? DataFolder + Filter : DataFolder + u'/' + Filter;
}

void FolderChoiceOptions::Rescan() {
    // Cleared first because ScanFiles returns early for an empty DataFolder without writing
    // firstFile.
    FirstFile.clear();
    Files = ScanFiles(&FirstFile);
    RelativeFiles.clear();
    for (const QString& path : Files)
        RelativeFiles << RelativeName(path);
}

QStringList FolderChoiceOptions::ScanFiles(QString* firstFile) {
    // Reset before the empty check, so an empty DataFolder leaves no earlier results in the
    // scanner.
    scanner_.Reset();
    if (DataFolder.isEmpty())
        return {};
    scanner_.SetFolder(DataFolder.endsWith(u'/') ? DataFolder : DataFolder + u'/');
    scanner_.SetFilter(Filter);
    scanner_.SetRecursive(Recursive);
    scanner_.Scan();
    *firstFile = scanner_.FirstFile;
    return scanner_.Files;
}

void FolderChoiceOptions::MoveProcessedFiles(const QStringList& paths) {
    // Without a target folder the files would land in the root folder: nothing moves.
    if (MoveToFolder.isEmpty())
        return;
    const QString folder = MoveToFolder.endsWith(u'/') ? MoveToFolder : MoveToFolder + u'/';
    for (const QString& path : paths) {
        // Only the file name is kept, so files found in subfolders all land directly in
        // MoveToFolder.
        const QString target = folder + QFileInfo(path).fileName();
        Log::Global().Debug(QStringLiteral("Move file ") + path + QStringLiteral(" to ") + target);
        MoveFileNoReplace(path, target);
    }
}

void FolderChoiceOptions::SelectItem(SourceOptions& source, int index) {
    // Only file sources take the file-name column settings.
    if (auto* file = dynamic_cast<FileSourceOptions*>(&source)) {
        file->AddFileNameColumn = AddFileNameColumn;
        file->FileNameWithoutExt = FileNameWithoutExt;
    }
    // An index outside Files gives an empty string, which AbsoluteName passes on unchanged.
    source.SetSourceFile(AbsoluteName(Files.value(index)));
}

void FolderChoiceOptions::ProcessSucceededItems(const QStringList& items) {
    if (MoveFiles)
        MoveProcessedFiles(items);
}

QString FolderChoiceOptions::RelativeName(const QString& path) const {
    if (DataFolder.isEmpty())
        return path;
    // For example, DataFolder "/d" and path "/d/s/y.xml" give "s/y.xml".
    const qsizetype at = path.indexOf(DataFolder);
    if (at < 0)
        return path;
    QString rest = path.mid(at + DataFolder.size());
    while (rest.startsWith(u'/'))
        rest.remove(0, 1);
    return rest;
}

QString FolderChoiceOptions::AbsoluteName(const QString& name) const {
    // A name that already contains DataFolder counts as a full path. Otherwise its leading slashes
    // are dropped, so "/s/y.xml" becomes "/d/s/y.xml".
    if (name.isEmpty() || (!DataFolder.isEmpty() && name.contains(DataFolder)))
        return name;
    QString rest = name;
    while (rest.startsWith(u'/'))
        rest.remove(0, 1);
    return DataFolder.endsWith(u'/') ? DataFolder + rest : DataFolder + u'/' + rest;
}

QString FolderChoiceOptions::ItemName(const QString& path) const {
    QString name = RelativeName(path);
    while (name.startsWith(u'/'))
        name.remove(0, 1);
    return PathWithoutExtension(name);
}

int FolderChoiceOptions::IndexOfName(const QString& name) const {
    // A match needs AbsoluteName to produce exactly the string stored in Files, so -1 comes back
    // otherwise.
    return int(Files.indexOf(AbsoluteName(name)));
}

} // namespace lorvane
