#pragma once

#include "source/file_reader.h"
#include "source/source_options.h"

namespace lorvane {

// Source options of a file that may have been downloaded from a URL.
class FileSourceOptions : public SourceOptions {
public:
    // The inherited keys, then "SourceFile" (older "DataFile") and "SourceUrl". A URL source is
    // downloaded again on load when running without the window or when the file is missing, by
    // the thread's downloader (RunHooks) or else directly.
    void SaveToIni(MyIniFile& ini, const QString& section) override;
    void LoadFromIni(MyIniFile& ini, const QString& section) override;
    bool Equals(const DataConvertModel& other) const override;

    void RefreshTableStruct() override;
    QString GetSourceName() const override;
    QString GetSourceFileName() const override;
    void SetSourceFile(const QString& fileName) override;
    void SetProperty(const QString& key, const QString& value) override;
    QString GetProperty(const QString& key, const QString& current = {}) const override;

    QString SourceFile;
    QString SourceUrl;
    // Handed to the reader: an extra "FileName" column, optionally without the extension.
    bool AddFileNameColumn = false;
    bool FileNameWithoutExt = false;

protected:
    void DownloadSource();
    // The file part of configuring a reader: the "FileName" column flags.
    void ConfigFileReader(FileReader& reader) const;
};

} // namespace lorvane
