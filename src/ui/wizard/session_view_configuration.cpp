#include "ui/wizard/session_view_configuration.h"

#include "app/log.h"
#include "session/convert_session.h"
#include "ui/wizard/data_convert_controller.h"
#include "ui/wizard/ui_package.h"
#include "ui/wizard/wizard_object_factory.h"

namespace lorvane {

void ConvertSessionFormMapper::LoadAll() {
    for (DataConvertController* c : controllers_)
        c->LoadSessionOptions();
}

void ConvertSessionFormMapper::SaveAll() {
    for (DataConvertController* c : controllers_)
        c->SaveSessionOptions();
}

bool ConvertSessionFormMapper::CheckAll() {
    for (DataConvertController* c : controllers_)
        if (!c->Check())
            return false;
    return true;
}

void ConvertSessionSaveLoadAgent::LoadFromFile(const QString& fileName) {
    // Once its options are read, a session reads a sample of its source. When that fails (the file
    // or the folder's files are gone, the record path no longer fits) the pages still open with
    // the saved choices and say what is missing, so the user can point at the file again. The
    // miscellaneous options are read last: their error limit shows whether every option was read.
    constexpr int kUnread = -1;
    session_.Misc().ErrorsToAllow = kUnread;
    try {
        session_.Load(fileName);
    } catch (const Error& e) {
        if (session_.Misc().ErrorsToAllow == kUnread)
            throw;
        Log::Global().Debug(QStringLiteral("ConvertSessionSaveLoadAgent.LoadFromFile, ") + e.message());
        const auto& models = session_.Models();
        for (size_t i = 2; i < models.size(); ++i) {
            try {
                models[i]->AfterLoad();
            } catch (const Error& later) {
                Log::Global().Debug(QStringLiteral("ConvertSessionSaveLoadAgent.LoadFromFile, ") + later.message());
            }
        }
    }
    mapper_.LoadAll();
}

void ConvertSessionSaveLoadAgent::SaveToFile(const QString& fileName) {
    mapper_.SaveAll();
    session_.Save(fileName);
}

bool ConvertSessionSaveLoadAgent::IsChanged() {
    mapper_.SaveAll();
    return !session_.IsBlank() && session_.IsModified();
}

ConvertSessionViewConfiguration::ConvertSessionViewConfiguration(ConvertSession& session, ConvertUIPackage& package,
                                                                 const WizardObjectFactory& factory)
    : session_(session), package_(package) {
    const ConvertTypeOptions& type = session.ConvertType();
    // 1. The controllers, in their fixed order.
    controllers_.push_back(factory.NewSourceSetController(type));
    controllers_.push_back(factory.NewDestSetController(type));
    controllers_.push_back(factory.NewItemMapController(type));
    controllers_.push_back(factory.NewFieldMapController(type));
    controllers_.push_back(factory.NewPreviewController(type));
    controllers_.push_back(factory.NewRowsSelectController(type));
    controllers_.push_back(factory.NewExcuteController(type));
    controllers_.push_back(factory.NewMiscController(type));
    SourceSet().OnChange = [this](QObject*) { sourceSetChanged(); };
    DestSet().OnChange = [this](QObject*) { destSetChanged(); };
    FieldMap().OnChange = [this](QObject*) { fieldMapChanged(); };
    // 2. The same order for loading, saving and checking.
    for (const auto& c : controllers_)
        mapper_.Add(c.get());
    // 3. Each controller's options.
    agent_ = std::make_unique<ConvertSessionSaveLoadAgent>(session_, mapper_);
    SourceOptions* source = &session.SourceSet().Source();
    DestOptions* dest = &session.DestSet().Dest();
    SourceSet().SetOptions(&session.SourceSet());
    DestSet().SetOptions(&session.DestSet());
    DestSet().SetSourceSetOptions(&session.SourceSet());
    ItemMap().SetOptions(&session.ItemMap());
    FieldMap().SetSourceAndDestOptions(source, dest);
    Preview().SetSourceAndDestOptions(source, dest);
    RowsSelect().SetOptions(&session.RowsSelect());
    Execute().SetSession(&session);
    Misc().SetOptions(&session.Misc());
    // 4. Each controller's controls (the packages are bound to their pages by now).
    SourceSet().InitUI(package.Source());
    DestSet().InitUI(package.Dest());
    ItemMap().InitUI(package.ItemMap());
    FieldMap().InitUI(package.FieldMap());
    Preview().InitUI(package.Preview());
    RowsSelect().InitUI(package.RowsSelect());
    Execute().InitUI(package.Execute());
    Misc().InitUI(package.Misc());
}

ConvertSessionViewConfiguration::~ConvertSessionViewConfiguration() = default;

void ConvertSessionViewConfiguration::sourceSetChanged() {
    DestSet().SourceChanged();
    ItemMap().SourceChanged();
    FieldMap().SourceChanged();
    Preview().SourceChanged();
}

void ConvertSessionViewConfiguration::destSetChanged() {
    ItemMap().DestChanged();
    FieldMap().DestChanged();
}

void ConvertSessionViewConfiguration::fieldMapChanged() { Preview().FieldMapChanged(); }

void ConvertSessionViewConfiguration::ViewTarget() { DestSet().ViewTarget(); }

} // namespace lorvane
