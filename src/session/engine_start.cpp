#include "session/engine_start.h"

#include "app/app_settings.h"
#include "app/log.h"
#include "db/db_object_factory.h"
#include "db/postgres_db_helper.h"
#include "platform/error.h"
#include "platform/locale_settings.h"
#include "source/url_download.h"
#include "table/catalog_classes.h"
#include "table/postgres_table_creator.h"
#include "writer/postgres_writer.h"

namespace lorvane {

void InitEngine() {
    static bool done = false;
    if (done)
        return;
    done = true;
    Log::GetLogger(); // the registry and "Global" first
    DebugHelper::Init();
    LocaleSettings::SetCurrent(LocaleSettings::FromSystem());
    try {
        LoadAllSettings();
    } catch (const Error& e) {
        Log::Global().Error(e.message()); // defaults stay in force
    }
    // The database classes, then the conversion classes.
    RegisterLogonClasses();
    RegisterValueClasses();
    RegisterTableCreatorClasses();
    RegisterCatalogClasses();
    RegisterWriterClasses();
    DownloadSettings::Load();
}

} // namespace lorvane
