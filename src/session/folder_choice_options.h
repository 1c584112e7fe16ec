#pragma once

#include "session/source_set_options.h"
#include "source/folder_scanner.h"

namespace lorvane {

// The folder of a folder session: which files to load, and where loaded files go.
class FolderChoiceOptions : public SourceSetChoiceOptions {
    LORVANE_RTTI_CLASS(TFolderChoiceOptions)
public:
    // "DataFolder", "Recursive", "Filter" (older "Ext"), "MoveFiles", "MoveToFolder"; loading
    // scans the folder.
    void SaveToIni(MyIniFile& ini, const QString& section) override;
    void LoadFromIni(MyIniFile& ini, const QString& section) override;
    bool Equals(const DataConvertModel& other) const override;
    void AfterLoad() override;
    QString Describe() const override;

    int ItemCount() const override { return int(Files.size()); }
    QString GetSetDescription() const override;
    void SelectItem(SourceOptions& source, int index) override;
    QString FirstItem() const override { return FirstFile; }
    void ProcessSucceededItems(const QStringList& items) override;

    // Runs the folder scan and rebuilds Files, FirstFile and RelativeFiles.
    void Rescan();
    // A path below DataFolder without the folder; other paths unchanged.
    QString RelativeName(const QString& path) const;
    // A name below DataFolder as a full path; full paths unchanged.
    QString AbsoluteName(const QString& name) const;
    // The relative name without its extension ("s/y" for DataFolder + "/s/y.xml").
    QString ItemName(const QString& path) const;
    // The position of a (relative or full) name among the scanned files, or -1.
    int IndexOfName(const QString& name) const;

    // "*." + ext; "*.*" for an empty ext or "all".
    static QString FilterFromExt(const QString& ext);

    QString DataFolder;
    QString Filter;
    bool Recursive = false;
    bool AddFileNameColumn = false; // not kept in session files
    bool FileNameWithoutExt = false;
    bool MoveFiles = false;
    QString MoveToFolder;
    // Files loaded at once, each over its own connection ("Jobs"; 1 when absent).
    int Jobs = 1;

    QStringList Files;         // full paths in scan order
    QString FirstFile;         // the first non-empty file found
    QStringList RelativeFiles; // Files relative to DataFolder

    FolderScanner& Scanner() { return scanner_; }

protected:
    // The folder scan: the files of DataFolder matching Filter (with subfolders when Recursive),
    // in scan order.
    virtual QStringList ScanFiles(QString* firstFile);
    // Moves each file to MoveToFolder under its own name; a file whose name is taken there stays.
    virtual void MoveProcessedFiles(const QStringList& paths);

private:
    FolderScanner scanner_;
};

} // namespace lorvane
