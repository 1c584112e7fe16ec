#include "source/file_source_options.h"

#include "app/log.h"
#include "app/run_hooks.h"
#include "platform/error.h"
#include "platform/file_util.h"
#include "platform/ini_file.h"
#include "platform/relative_path.h"
#include "platform/strings.h"
#include "source/url_download.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace lorvane {

namespace {
// Keeps a window answering while a session's source downloads.
class PumpingTransfer final : public UrlTransferEvents {
public:
    explicit PumpingTransfer(bool windowMode) : windowMode_(windowMode) {}

private:
    void PieceReceived(qint64) override { pump(); }
    bool ShouldStop() override {
        pump();
        return false;
    }
    void pump() {
        if (windowMode_)
            QCoreApplication::processEvents();
    }
    bool windowMode_;
};
} // namespace

void FileSourceOptions::SaveToIni(MyIniFile& ini, const QString& section) {
    SourceOptions::SaveToIni(ini, section);
    ini.WriteString(section, QStringLiteral("SourceFile"), SourceFile);
    ini.WriteString(section, QStringLiteral("SourceUrl"), SourceUrl);
}

void FileSourceOptions::LoadFromIni(MyIniFile& ini, const QString& section) {
    SourceOptions::LoadFromIni(ini, section);
    QString file = ini.ReadString(section, QStringLiteral("SourceFile"));
    if (file.isEmpty())
        file = ini.ReadString(section, QStringLiteral("DataFile"));
    SourceUrl = ini.ReadString(section, QStringLiteral("SourceUrl"));
    // A downloaded source is written where the file says; a file already there is looked for
    // beside the session file too.
    SetSourceFile(SourceUrl.isEmpty() ? ResolveRelativePath(file, ini.FileName()) : file);
    if (!SourceUrl.isEmpty() && (!RunHooks::Current().WindowMode || !IsRegularFile(SourceFile)))
        DownloadSource();
}

void FileSourceOptions::DownloadSource() {
    Logger& log = Log::GetLogger(QStringLiteral("cmdline"));
    log.Info(QStringLiteral("Start download"));
    log.Info(QStringLiteral("From ") + MaskUrlPassword(SourceUrl)); // the session file keeps the full URL
    log.Info(QStringLiteral("To ") + SourceFile);
    try {
        const RunHooks& hooks = RunHooks::Current();
        if (hooks.Download) {
            hooks.Download(SourceUrl, SourceFile);
        } else {
            PumpingTransfer events(hooks.WindowMode);
            FetchUrlToFile(SourceUrl, SourceFile, &events);
        }
    } catch (const Error& e) {
        throw Error(QStringLiteral("Download exception: ") + e.message());
    }
    log.Info(QStringLiteral("End download"));
}

bool FileSourceOptions::Equals(const DataConvertModel& other) const {
    const auto* o = dynamic_cast<const FileSourceOptions*>(&other);
    if (!o)
        return false;
    if (SetType == QStringLiteral("SetType1To1")) {
        // A file of a folder set is whatever the scan gives; a single source must match.
        if (!SourceUrl.isEmpty() ? SourceUrl != o->SourceUrl : SourceFile != o->SourceFile)
            return false;
    }
    return SourceOptions::Equals(other);
}

void FileSourceOptions::RefreshTableStruct() {
    SelectAllColumns();
    TableStruct().SetFields(SelectedColumnNames);
    TableStruct().ReadSourceSampleForFieldTypes(SampleRows);
}

void FileSourceOptions::ConfigFileReader(FileReader& reader) const {
    reader.AddFileNameColumn = AddFileNameColumn;
    reader.FileNameWithoutExt = FileNameWithoutExt;
}

QString FileSourceOptions::GetSourceName() const { return SourceUrl.isEmpty() ? SourceFile : SourceUrl; }

QString FileSourceOptions::GetSourceFileName() const { return QFileInfo(SourceFile).fileName(); }

void FileSourceOptions::SetSourceFile(const QString& fileName) {
    SourceFile = fileName;
    ItemName = QFileInfo(fileName).completeBaseName();
}

void FileSourceOptions::SetProperty(const QString& key, const QString& value) {
    if (SameText(key, QStringLiteral("url")))
        SourceUrl = value;
}

QString FileSourceOptions::GetProperty(const QString& key, const QString& current) const {
    if (SameText(key, QStringLiteral("url")))
        return SourceUrl;
    if (SameText(key, QStringLiteral("datafile")))
        return SourceFile;
    return current;
}

} // namespace lorvane
