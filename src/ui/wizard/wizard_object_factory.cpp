/*
 * Creates the UI packages and controllers of a conversion type by registered class name. The class
 * names come from the session factory for the source and destination types. Only 1-to-1 and N-to-1
 * types are known; most methods raise on any other, while the preview, rows-select and misc
 * controllers accept every type. Parts whose classes are not registered fall back to an empty
 * PartUIPackage or a base DataConvertController. The constructor calls RegisterWizardClasses
 * first, so creation by name works for any factory.
 */
#include "ui/wizard/wizard_object_factory.h"

#include "session/convert_type_options.h"
#include "session/session_object_factory.h"
#include "ui/wizard/data_convert_controller.h"
#include "ui/wizard/execute_ui.h"
#include "ui/wizard/field_map_ui.h"
#include "ui/wizard/folder_choice_ui.h"
#include "ui/wizard/summary_ui.h"
#include "ui/wizard/table_dest_ui.h"
#include "ui/wizard/ui_package.h"
#include "ui/wizard/wizard_pages.h"
#include "ui/wizard/xml_source_ui.h"

#include <mutex>

namespace lorvane {

namespace {

// For example, operation "NewDestAreaUIPackage" yields
// "TConvertSessionObjectFactory.NewDestAreaUIPackage Error ConvertTypeOptions: " followed by
// Describe().
[[noreturn]] void unknownType(const char* operation, const ConvertTypeOptions& options) {
    throw Error(QStringLiteral("TConvertSessionObjectFactory.") + QLatin1String(operation) +
                QStringLiteral(" Error ConvertTypeOptions: ") + options.Describe());
}

// name is the class name without "T".
std::unique_ptr<UIPackage> newPackage(const QString& name) {
    // Has no fallback: the class must be registered, unlike with packageIfBuilt.
    return RttiUtil::CreateAs<UIPackage>(RttiUtil::QualifiedName(name), QStringLiteral("TUIPackage"));
}

std::unique_ptr<DataConvertController> newController(const QString& name) {
    return RttiUtil::CreateAs<DataConvertController>(RttiUtil::QualifiedName(name),
                                                     QStringLiteral("TDataConvertController"));
}

// Classes of later steps: created when registered, else the empty package / the idle controller.
std::unique_ptr<UIPackage> packageIfBuilt(const QString& name) {
    // Registration is checked first, to choose between the real class and the fallback.
    if (RttiUtil::IsRegistered(RttiUtil::QualifiedName(name)))
        return newPackage(name);
    return std::make_unique<PartUIPackage>();
}

std::unique_ptr<DataConvertController> controllerIfBuilt(const QString& name) {
    if (RttiUtil::IsRegistered(RttiUtil::QualifiedName(name)))
        return newController(name);
    return std::make_unique<DataConvertController>();
}

bool isKnown(const ConvertTypeOptions& options) {
    // The two shapes every factory method accepts; anything else reaches unknownType.
    return options.Is1To1() || options.IsNTo1();
}

} // namespace

WizardObjectFactory::WizardObjectFactory(const ConvertSessionObjectFactory& sessionFactory) : sessions_(sessionFactory) {
    // call_once inside makes repeated construction harmless.
    RegisterWizardClasses();
}

bool WizardObjectFactory::NeedsFirstFilePage(const QString& itemType) {
    return ConvertSessionObjectFactory::IsFileType(itemType);
}

std::unique_ptr<ConvertUIPackage> WizardObjectFactory::NewConvertUIPackage(const ConvertTypeOptions& options) const {
    ConvertUIPackage::Areas areas;
    areas.Source = NewSourceAreaUIPackage(options);
    areas.Dest = NewDestAreaUIPackage(options);
    areas.ItemMap = NewItemMapUIPackage(options);
    // TableSet and MongoCollectionSet destinations get an empty field-map package; every other
    // type gets FieldMapUIPackage once it is registered.
    const bool fieldMap = options.DestType != QStringLiteral("TableSet") && options.DestType != QStringLiteral("MongoCollectionSet");
    areas.FieldMap = fieldMap ? packageIfBuilt(QStringLiteral("FieldMapUIPackage")) : std::make_unique<PartUIPackage>();
    // Only a Table destination gets a grid preview package.
    areas.Preview = options.DestType == QStringLiteral("Table") ? packageIfBuilt(QStringLiteral("GridPreviewUIPackage"))
                                                               : std::make_unique<PartUIPackage>();
    areas.RowsSelect = packageIfBuilt(QStringLiteral("ConvertRowsSelectUIPackage"));
    areas.Execute = NewExecuteUIPackage(options);
    areas.Misc = packageIfBuilt(QStringLiteral("ConvertMiscUIPackage"));
    // ConvertUIPackage keeps options by reference, so options must outlive the returned package.
    return std::make_unique<ConvertUIPackage>(options, std::move(areas));
}

std::unique_ptr<UIPackage> WizardObjectFactory::NewSourceAreaUIPackage(const ConvertTypeOptions& options) const {
    if (options.Is1To1())
        return newPackage(sessions_.GetSourceTypeClass(options.SourceType, QStringLiteral("SourceUIPackage")));
    if (options.IsNTo1()) {
        // The item type is the base type of the set's source type; file item types also get a
        // first-file page.
        const QString item = ConvertTypeOptions::BaseType(options.SourceType);
        auto choice = newPackage(sessions_.GetSourceTypeClass(item, QStringLiteral("SourceSetChoiceUIPackage")));
        std::unique_ptr<UIPackage> source;
        if (NeedsFirstFilePage(item)) {
            source = newPackage(sessions_.GetSourceTypeClass(item, QStringLiteral("SourceUIPackage")));
            // Marks the first-file page as part of an N-to-1 set; a package of another class is
            // left unmarked.
            if (auto* s = dynamic_cast<SourceUIPackage*>(source.get()))
                s->SetType = QStringLiteral("SetTypeNTo1");
        }
        return std::make_unique<NItemSourceSetUIPackage>(std::move(choice), std::move(source));
    }
    // unknownType never returns, so no return statement follows.
    unknownType("NewSourceAreaUIPackage", options);
}

std::unique_ptr<UIPackage> WizardObjectFactory::NewDestAreaUIPackage(const ConvertTypeOptions& options) const {
    if (!isKnown(options))
        unknownType("NewDestAreaUIPackage", options);
    // The type is checked first, but an unregistered destination class falls back to the empty
    // package.
    return packageIfBuilt(sessions_.GetDestTypeClass(options.DestType, QStringLiteral("DestUIPackage")));
}

std::unique_ptr<UIPackage> WizardObjectFactory::NewItemMapUIPackage(const ConvertTypeOptions& options) const {
    if (!isKnown(options))
        unknownType("NewItemMapUIPackage", options);
    // Every known type gets the control-less item map package.
    return std::make_unique<NullItemMapUIPackage>();
}

std::unique_ptr<UIPackage> WizardObjectFactory::NewExecuteUIPackage(const ConvertTypeOptions& options) const {
    if (options.Is1To1())
        return packageIfBuilt(QStringLiteral("ConvertExecuteUIPackage"));
    if (options.IsNTo1())
        return packageIfBuilt(QStringLiteral("NItemConvertExecuteUIPackage"));
    unknownType("NewExecuteUIPackage", options);
}

std::unique_ptr<DataConvertController> WizardObjectFactory::NewSourceSetController(const ConvertTypeOptions& options) const {
    // Creates the type's source controller by name, typed as SourceController.
    auto sourceController = [this](const QString& type) {
        return RttiUtil::CreateAs<SourceController>(
            RttiUtil::QualifiedName(sessions_.GetSourceTypeClass(type, QStringLiteral("SourceController"))),
            QStringLiteral("TSourceController"));
    };
    if (options.Is1To1())
        return std::make_unique<OneItemSourceSetController>(sourceController(options.SourceType));
    if (options.IsNTo1()) {
        const QString item = ConvertTypeOptions::BaseType(options.SourceType);
        auto choice = newController(sessions_.GetSourceTypeClass(item, QStringLiteral("SourceSetChoiceController")));
        std::unique_ptr<SourceController> source;
        // Uses the same NeedsFirstFilePage rule as the package, so page and controller come as a
        // pair; source stays null for non-file items.
        if (NeedsFirstFilePage(item))
            source = sourceController(item);
        return std::make_unique<NItemSourceSetController>(std::move(choice), std::move(source));
    }
    unknownType("NewSourceSetController", options);
}

std::unique_ptr<DataConvertController> WizardObjectFactory::NewDestSetController(const ConvertTypeOptions& options) const {
    if (!isKnown(options))
        unknownType("NewDestSetController", options);
    const QString name = sessions_.GetDestTypeClass(options.DestType, QStringLiteral("DestController"));
    std::unique_ptr<DataConvertController> dest;
    // When unregistered, dest stays null and OneItemDestSetController receives null, not the idle
    // controller.
    if (RttiUtil::IsRegistered(RttiUtil::QualifiedName(name)))
        dest = newController(name);
    return std::make_unique<OneItemDestSetController>(std::move(dest));
}

std::unique_ptr<DataConvertController> WizardObjectFactory::NewItemMapController(const ConvertTypeOptions& options) const {
    if (!isKnown(options))
        unknownType("NewItemMapController", options);
    return std::make_unique<NullItemMapController>();
}

std::unique_ptr<DataConvertController> WizardObjectFactory::NewFieldMapController(const ConvertTypeOptions& options) const {
    // Only Table has a field-map controller; any other destination type, TableSet included,
    // raises.
    if (options.DestType == QStringLiteral("Table"))
        return controllerIfBuilt(QStringLiteral("TableFieldMapController"));
    unknownType("NewFieldMapController", options);
}

std::unique_ptr<DataConvertController> WizardObjectFactory::NewPreviewController(const ConvertTypeOptions& options) const {
    if (options.DestType == QStringLiteral("Table"))
        return controllerIfBuilt(QStringLiteral("GridPreviewController"));
    // Other destination types get the idle controller without an error.
    return std::make_unique<DataConvertController>();
}

// The options are unused; every type gets the same controller.
std::unique_ptr<DataConvertController> WizardObjectFactory::NewRowsSelectController(const ConvertTypeOptions&) const {
    return controllerIfBuilt(QStringLiteral("ConvertRowsSelectController"));
}

std::unique_ptr<DataConvertController> WizardObjectFactory::NewExcuteController(const ConvertTypeOptions& options) const {
    if (options.Is1To1())
        return controllerIfBuilt(QStringLiteral("ConvertSessionExecuteController"));
    if (options.IsNTo1())
        return controllerIfBuilt(QStringLiteral("NItemConvertSessionExecuteController"));
    unknownType("NewExcuteController", options);
}

std::unique_ptr<DataConvertController> WizardObjectFactory::NewMiscController(const ConvertTypeOptions&) const {
    return controllerIfBuilt(QStringLiteral("ConvertMiscController"));
}

void RegisterWizardClasses() {
    static std::once_flag once;
    // call_once runs the body once, even when several threads call at the same time.
    std::call_once(once, [] {
        RttiUtil::RegisterRttiClass<XmlSourceUIPackage>(RttiUtil::QualifiedName(QStringLiteral("XmlSourceUIPackage")));
        RttiUtil::RegisterRttiClass<XmlSourceController>(RttiUtil::QualifiedName(QStringLiteral("XmlSourceController")));
        RttiUtil::RegisterRttiClass<FolderChoiceUIPackage>(RttiUtil::QualifiedName(QStringLiteral("FolderChoiceUIPackage")));
        RttiUtil::RegisterRttiClass<FolderChoiceController>(
            RttiUtil::QualifiedName(QStringLiteral("FolderChoiceController")));
        RttiUtil::RegisterRttiClass<TableDestUIPackage>(RttiUtil::QualifiedName(QStringLiteral("TableDestUIPackage")));
        RttiUtil::RegisterRttiClass<TableDestController>(RttiUtil::QualifiedName(QStringLiteral("TableDestController")));
        RttiUtil::RegisterRttiClass<FieldMapUIPackage>(RttiUtil::QualifiedName(QStringLiteral("FieldMapUIPackage")));
        RttiUtil::RegisterRttiClass<TableFieldMapController>(
            RttiUtil::QualifiedName(QStringLiteral("TableFieldMapController")));
        // The summary, execute and page classes register through their own functions inside the
        // same once-only block.
        RegisterSummaryClasses();
        RegisterExecuteClasses();
        RegisterWizardPages();
    });
}

} // namespace lorvane
