/*
 * Implements the controller tree behind the wizard pages. Each controller moves data between one
 * view and one options object, and composite controllers pass options, UI packages and change
 * handlers to their sub-controllers. Changes travel upward: a view change saves into the options,
 * then NotifyChange refreshes derived data (a folder rescan or a source sample) and calls the
 * parent's OnChange. Loading fills a controller's own view first and then its sub-controllers.
 * Saving works the other way round, sub-controllers first.
 */
#include "ui/wizard/data_convert_controller.h"

#include "app/log.h"
#include "platform/error.h"
#include "platform/file_util.h"
#include "session/dest_set_options.h"
#include "session/folder_choice_options.h"
#include "session/source_set_options.h"
#include "source/file_source_options.h"
#include "ui/wizard/ui_package.h"

#include <QFileInfo>

namespace lorvane {

DataConvertController::~DataConvertController() = default;

void DataConvertController::InitUI(UIPackage* package) {
    package_ = package;
    CreateView();
    // The change handler is wired only when CreateView produced a view.
    if (view_)
        view_->OnChange = [this](QObject* sender) { ViewChanged(sender); };
    InitUIForSubControllers();
}

void DataConvertController::InitUIForSubControllers() {
    // The base version refuses controllers with sub-controllers, so every composite must override
    // this to bind them.
    if (!subControllers_.empty())
        throw Error(QStringLiteral("Should inherited InitUIForSubControllers for ") + ClassName());
}

void DataConvertController::ViewChanged(QObject* sender) {
    SaveToOptions();
    NotifyChange(sender);
}

void DataConvertController::NotifyChange(QObject* sender) {
    // Without an OnChange handler, the options are not refreshed either.
    if (!OnChange)
        return;
    RefreshOptions();
    OnChange(sender);
}

void DataConvertController::RefreshOptions() {
    // Folder options rescan and stop there, and a file source reads its sample. Any other options
    // are left as they are.
    if (auto* folder = dynamic_cast<FolderChoiceOptions*>(options_)) {
        folder->Rescan();
        return;
    }
    auto* source = dynamic_cast<FileSourceOptions*>(options_);
    if (!source)
        return;
    // The page has told the user about a missing or unreadable file already; the sample stays
    // empty until a file is usable.
    const QString file = source->SourceFile;
    // An empty name, a non-regular file or a zero-byte file returns before reading. A failed
    // sample read is only logged at debug level.
    if (file.isEmpty() || !IsRegularFile(file) || QFileInfo(file).size() == 0)
        return;
    try {
        source->ReadSample();
    } catch (const std::exception& e) {
        Log::Global().Debug(ClassName() + QStringLiteral(".RefreshOptions, ") + ErrorText(e));
    }
}

void DataConvertController::LoadSessionOptions() {
    try {
        {
            // The view's events are suspended while the options fill it. The sub-controllers load
            // after that scope ends, each through its own LoadSessionOptions.
            SuspendedEvents quiet(view_.get());
            LoadFromOptions();
        }
        for (DataConvertController* sub : subControllers_)
            sub->LoadSessionOptions();
    } catch (const std::exception& e) {
        // Any std::exception is logged with the class name and replaced by a generic error, so the
        // original message appears only in the log.
        Log::Global().Error(QStringLiteral("Class: ") + ClassName() + QStringLiteral(".LoadSessionOptions, ") + ErrorText(e));
        throw Error(QStringLiteral("Can not load session"));
    }
}

void DataConvertController::SaveSessionOptions() {
    try {
        for (DataConvertController* sub : subControllers_)
            sub->SaveSessionOptions();
        SaveToOptions();
    } catch (const std::exception& e) {
        Log::Global().Error(QStringLiteral("Class: ") + ClassName() + QStringLiteral(".SaveSessionOptions, ") + ErrorText(e));
        throw Error(QStringLiteral("Can not save session"));
    }
}

bool DataConvertController::Check() {
    // Without a view, only CheckOptions and the sub-controllers decide.
    if (view_ && !view_->Check())
        return false;
    if (!CheckOptions())
        return false;
    for (DataConvertController* sub : subControllers_)
        if (!sub->Check())
            return false;
    return true;
}

void DataConvertController::SaveAndNotify() {
    SaveSessionOptions();
    NotifyChange(nullptr);
}

// ---- the source side

OneItemSourceSetController::OneItemSourceSetController(std::unique_ptr<SourceController> source)
    : source_(std::move(source)) {
    AddSubController(source_.get());
    // A source change is treated as this controller's own view change: this controller saves, then
    // notifies upward.
    source_->OnChange = [this](QObject* sender) { ViewChanged(sender); };
}

void OneItemSourceSetController::SetOptions(DataConvertModel* options) {
    DataConvertController::SetOptions(options);
    if (auto* set = dynamic_cast<SourceSetOptions*>(options))
        source_->SetOptions(&set->Source());
}

void OneItemSourceSetController::InitUIForSubControllers() { source_->InitUI(Package()); }

NItemSourceSetController::NItemSourceSetController(std::unique_ptr<DataConvertController> choice,
                                                   std::unique_ptr<SourceController> source)
    : choice_(std::move(choice)), source_(std::move(source)) {
    AddSubController(choice_.get());
    choice_->OnChange = [this](QObject* sender) { ViewChanged(sender); };
    if (source_) {
        // The first-file source controller is told it belongs to an N-to-1 set.
        source_->SetSetType(QStringLiteral("SetTypeNTo1"));
        AddSubController(source_.get());
        source_->OnChange = [this](QObject* sender) { ViewChanged(sender); };
        // A new scan of the folder puts its first file into the first file's page.
        choice_->OnChange = [this](QObject*) { firstFileChanged(); };
    }
}

void NItemSourceSetController::firstFileChanged() {
    // dynamic_cast gives nullptr before options are set or for another options type.
    auto* set = dynamic_cast<NItemSourceSetOptions*>(Options());
    // A folder without files leaves the page as it was; the folder page says why it cannot go on.
    if (set && source_ && !set->Choice().FirstItem().isEmpty())
        source_->SetDataFile(set->Choice().FirstItem());
}

void NItemSourceSetController::SetOptions(DataConvertModel* options) {
    DataConvertController::SetOptions(options);
    // The sub-controllers get options only when this controller's options are an N-item source
    // set.
    if (auto* set = dynamic_cast<NItemSourceSetOptions*>(options)) {
        choice_->SetOptions(&set->Choice());
        if (source_)
            source_->SetOptions(&set->Source());
    }
}

void NItemSourceSetController::InitUIForSubControllers() {
    // The choice and the source controllers are each bound to their own package taken from the
    // set's package.
    auto& package = CastPackage<NItemSourceSetUIPackage>(Package(), QStringLiteral("TNItemSourceSetUIPackage"));
    choice_->InitUI(package.ChoicePackage());
    if (source_)
        source_->InitUI(package.SourcePackage());
}

// ---- the destination side

OneItemDestSetController::OneItemDestSetController(std::unique_ptr<DataConvertController> dest)
    : dest_(std::move(dest)) {
    // A null destination adds no sub-controller, and every forward below then does nothing.
    if (dest_) {
        AddSubController(dest_.get());
        dest_->OnChange = [this](QObject* sender) { ViewChanged(sender); };
    }
}

void OneItemDestSetController::SetOptions(DataConvertModel* options) {
    DataConvertController::SetOptions(options);
    if (auto* set = dynamic_cast<DestSetOptions*>(options); set && dest_)
        dest_->SetOptions(&set->Dest());
}

void OneItemDestSetController::InitUIForSubControllers() {
    if (dest_)
        dest_->InitUI(Package());
}

void OneItemDestSetController::SetSourceSetOptions(SourceSetOptions* sourceSet) {
    // The destination controller receives only the source set's single Source.
    if (dest_ && sourceSet)
        dest_->SetSourceOptions(&sourceSet->Source());
}

void OneItemDestSetController::SourceChanged() {
    if (dest_)
        dest_->SourceChanged();
}

void OneItemDestSetController::ViewTarget() {
    if (dest_)
        dest_->ViewTarget();
}

} // namespace lorvane
