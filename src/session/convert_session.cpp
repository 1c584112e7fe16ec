#include "session/convert_session.h"

#include "app/app_settings.h"
#include "app/log.h"
#include "platform/error.h"
#include "platform/file_util.h"
#include "platform/ini_file.h"
#include "platform/settings_store.h"
#include "session/table_dest_options.h"
#include "source/file_source_options.h"

#include <QFileInfo>

namespace lorvane {

ConvertSession::ConvertSession(ConvertSessionObjectFactory& factory, std::unique_ptr<ConvertTypeOptions> convertType,
                               SessionFileSetting setting)
    : factory_(factory), setting_(std::move(setting)), convertType_(std::move(convertType)) {
    sourceSet_ = factory_.NewSourceSetOptions(*convertType_);
    destSet_ = factory_.NewDestSetOptions(*convertType_);
    itemMap_ = factory_.NewItemMapOptions(*convertType_);
    rowsSelect_ = std::make_unique<ConvertRowsSelectOptions>();
    misc_ = std::make_unique<ConvertMiscOptions>();
    itemMap_->SetSourceSet(sourceSet_.get());
    itemMap_->SetDestSet(destSet_.get());
    models_ = {convertType_.get(), sourceSet_.get(), destSet_.get(), itemMap_.get(), rowsSelect_.get(), misc_.get()};
}

ConvertSession::~ConvertSession() = default;

QString ConvertSession::SectionName() const {
    return setting_.SectionName.isEmpty() ? QStringLiteral("Convert") : setting_.SectionName;
}

QString ConvertSession::RecentListKey() const { return kAppRegistryKey + u'\\' + setting_.RecentListKey; }

void ConvertSession::ConfigOne(int index) {
    itemMap_->ConfigItem(index);
    Logger& log = Log::Global();
    for (DataConvertModel* model : models_)
        log.Debug(model->Describe());
    item_.IsMultiItem = ItemCount() > 1;
    item_.ConvertType = convertType_.get();
    item_.Source = &sourceSet_->Source();
    item_.Dest = &destSet_->Dest();
    item_.RowsSelect = rowsSelect_.get();
    item_.Misc = misc_.get();
    if (dynamic_cast<FileSourceOptions*>(item_.Source) && IsSourceName(misc_->LogFile))
        throw Error(QStringLiteral("Log File can not set to Source Data File."));
}

bool ConvertSession::IsSourceName(const QString& name) const {
    if (name.isEmpty())
        return false;
    const auto* file = dynamic_cast<const FileSourceOptions*>(&sourceSet_->Source());
    if (!file)
        return false;
    if (name == file->GetSourceName())
        return true;
    // Another spelling of the same file ("./a.xml", a link) would let log lines into the source.
    const QFileInfo log(name), source(file->SourceFile);
    return !file->SourceFile.isEmpty() && log.exists() && source.exists() &&
           log.canonicalFilePath() == source.canonicalFilePath();
}

QString ConvertSession::CheckLogFileChoice(const QString& fileName) const {
    if (fileName.isEmpty())
        return {};
    if (IsSourceName(fileName))
        return QStringLiteral("Log File can not set to Source Data File.");
    return ConvertMiscOptions::CheckCanCreateLogFile(fileName);
}

bool ConvertSession::Equals(const ConvertSession& other) const {
    if (models_.size() != other.models_.size())
        return false;
    for (size_t i = 0; i < models_.size(); ++i)
        if (!models_[i]->Equals(*other.models_[i]))
            return false;
    return true;
}

void ConvertSession::SaveToFile(const QString& fileName) {
    MyIniFile ini(fileName);
    const QString section = SectionName();
    // One rewrite for the whole session; a failing model leaves the file as it was.
    ini.BeginUpdate();
    for (DataConvertModel* model : models_)
        model->SaveToIni(ini, section);
    ini.EndUpdate();
}

void ConvertSession::Save(const QString& fileName) {
    if (IsRegularFile(fileName))
        CopyFileReplacing(fileName, fileName + QStringLiteral(".bak"));
    SaveToFile(fileName);
    FileName = fileName;
    rememberRecent(fileName);
}

void ConvertSession::Load(const QString& fileName) {
    FileName = fileName;
    rememberRecent(fileName);
    LoadFromFile(fileName);
}

void ConvertSession::rememberRecent(const QString& fileName) const {
    // The list is a convenience: an unwritable settings store must not stop an import. Absolute
    // paths, so an entry still names the file from another folder (cron, the window).
    try {
        RecentList(SettingsStore::Default(), RecentListKey()).Add(QFileInfo(fileName).absoluteFilePath());
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("Cannot update the recent sessions list: ") + ErrorText(e);
        Log::Global().Log(LevelWarn, text);
        Log::GetLogger(QStringLiteral("cmdline")).Log(LevelWarn, text);
    }
}

void ConvertSession::LoadFromFile(const QString& fileName) {
    const ConvertTypeOptions created = *convertType_;
    MyIniFile ini(fileName);
    const QString section = SectionName();
    for (DataConvertModel* model : models_)
        model->LoadFromIni(ini, section);
    // A file without the convert type keys keeps the type its extension gave.
    if (convertType_->ConvertType.isEmpty())
        convertType_->ConvertType = created.ConvertType;
    if (convertType_->SourceType.isEmpty())
        convertType_->SourceType = created.SourceType;
    if (convertType_->DestType.isEmpty())
        convertType_->DestType = created.DestType;
    for (DataConvertModel* model : models_)
        model->AfterLoad();
}

bool ConvertSession::IsBlank() const {
    return FileName.isEmpty() && (destSet_->GetSetDescription().isEmpty() || ItemCount() == 0);
}

std::unique_ptr<ConvertSession> ConvertSession::Clone() const { return factory_.CreateSession(convertType_->Clone()); }

QString ConvertSession::GetDescription() const {
    return QStringLiteral("From : ") + sourceSet_->GetSetDescription() + QStringLiteral("\r\nTo : ") +
           destSet_->GetSetDescription();
}

bool ConvertSession::IsModified() const {
    if (FileName.isEmpty())
        return true;
    try {
        auto saved = Clone();
        saved->Load(FileName);
        return !saved->Equals(*this);
    } catch (const Error&) {
        return true; // a file that no longer loads differs from what is in memory
    }
}

QString ConvertSession::GetFileNameOrDescription() const {
    return FileName.isEmpty() ? GetDescription() : FileName;
}

QString ConvertSession::GetSourceFileName() const { return sourceSet_->Source().GetSourceFileName(); }

QString ConvertSession::GetDestName() const {
    if (const auto* table = dynamic_cast<const TableDestOptions*>(&destSet_->Dest()))
        return table->GetTableName();
    return destSet_->GetSetDescription();
}

} // namespace lorvane
