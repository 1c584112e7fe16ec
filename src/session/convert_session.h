#pragma once

#include "session/convert_item.h"
#include "session/convert_misc_options.h"
#include "session/convert_rows_select_options.h"
#include "session/convert_type_options.h"
#include "session/dest_set_options.h"
#include "session/item_map_options.h"
#include "session/session_object_factory.h"
#include "session/source_set_options.h"

#include <memory>
#include <vector>

namespace lorvane {

// One import: six option models in a fixed order (convert type, source set, destination set,
// item map, rows selection, miscellaneous), kept in one section of a session file.
class ConvertSession {
public:
    // Takes over the convert type options; the sets and the item map come from the factory.
    ConvertSession(ConvertSessionObjectFactory& factory, std::unique_ptr<ConvertTypeOptions> convertType,
                   SessionFileSetting setting);
    ~ConvertSession();

    ConvertTypeOptions& ConvertType() const { return *convertType_; }
    SourceSetOptions& SourceSet() const { return *sourceSet_; }
    DestSetOptions& DestSet() const { return *destSet_; }
    ItemMapOptions& ItemMap() const { return *itemMap_; }
    ConvertRowsSelectOptions& RowsSelect() const { return *rowsSelect_; }
    ConvertMiscOptions& Misc() const { return *misc_; }
    const std::vector<DataConvertModel*>& Models() const { return models_; }
    ConvertItem& Item() { return item_; }

    int ItemCount() const { return itemMap_->ItemCount(); }
    // Configures item i and hands it to the convert item. Raises "Log File can not set to Source
    // Data File." when the log file is the source.
    void ConfigOne(int index);
    void AfterConvertOne(int index) { itemMap_->AfterItem(index); }
    bool Equals(const ConvertSession& other) const;

    // Copies an existing file to file + ".bak", writes the models, then remembers the file.
    void Save(const QString& fileName);
    // Remembers the file and loads the models from it.
    void Load(const QString& fileName);
    // Writes the models only: keys are updated in place, other lines stay.
    void SaveToFile(const QString& fileName);
    // Reads the models, then lets each finish loading (scan, sample, target structure).
    void LoadFromFile(const QString& fileName);

    bool IsBlank() const;
    std::unique_ptr<ConvertSession> Clone() const;
    QString GetDescription() const;
    bool IsModified() const;
    QString GetFileNameOrDescription() const;
    QString GetSourceFileName() const;
    QString GetDestName() const;

    // The log file field's check: empty when the file may be used. The source file is refused
    // before anything is written; an existing file is probed for append, never emptied.
    QString CheckLogFileChoice(const QString& fileName) const;
    // True when the name is the current source (same text, or the same existing file).
    bool IsSourceName(const QString& name) const;

    const SessionFileSetting& Setting() const { return setting_; }
    // The section the session reads and writes ("Convert" when the setting names none).
    QString SectionName() const;
    // "Software\Kestrova\Lorvane\" + the recent-list subkey.
    QString RecentListKey() const;

    QString FileName;

private:
    void rememberRecent(const QString& fileName) const;

    ConvertSessionObjectFactory& factory_;
    SessionFileSetting setting_;
    std::unique_ptr<ConvertTypeOptions> convertType_;
    std::unique_ptr<SourceSetOptions> sourceSet_;
    std::unique_ptr<DestSetOptions> destSet_;
    std::unique_ptr<ItemMapOptions> itemMap_;
    std::unique_ptr<ConvertRowsSelectOptions> rowsSelect_;
    std::unique_ptr<ConvertMiscOptions> misc_;
    std::vector<DataConvertModel*> models_;
    ConvertItem item_;
};

} // namespace lorvane
