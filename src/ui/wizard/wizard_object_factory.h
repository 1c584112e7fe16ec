#pragma once

#include <memory>

class QString;

namespace lorvane {

class ConvertSessionObjectFactory;
class ConvertTypeOptions;
class ConvertUIPackage;
class DataConvertController;
class UIPackage;

// The window side of the session object factory: the UI packages and controllers of a conversion
// type, created by name from the classes registered for its source and destination types. A part
// whose page is not built into this program yet gets the empty package and a controller that does
// nothing; it takes part as soon as its classes are registered.
class WizardObjectFactory {
public:
    explicit WizardObjectFactory(const ConvertSessionObjectFactory& sessionFactory);

    std::unique_ptr<ConvertUIPackage> NewConvertUIPackage(const ConvertTypeOptions& options) const;
    std::unique_ptr<UIPackage> NewSourceAreaUIPackage(const ConvertTypeOptions& options) const;
    std::unique_ptr<UIPackage> NewDestAreaUIPackage(const ConvertTypeOptions& options) const;
    std::unique_ptr<UIPackage> NewItemMapUIPackage(const ConvertTypeOptions& options) const;
    std::unique_ptr<UIPackage> NewExecuteUIPackage(const ConvertTypeOptions& options) const;

    std::unique_ptr<DataConvertController> NewSourceSetController(const ConvertTypeOptions& options) const;
    std::unique_ptr<DataConvertController> NewDestSetController(const ConvertTypeOptions& options) const;
    std::unique_ptr<DataConvertController> NewItemMapController(const ConvertTypeOptions& options) const;
    std::unique_ptr<DataConvertController> NewFieldMapController(const ConvertTypeOptions& options) const;
    std::unique_ptr<DataConvertController> NewPreviewController(const ConvertTypeOptions& options) const;
    std::unique_ptr<DataConvertController> NewRowsSelectController(const ConvertTypeOptions& options) const;
    std::unique_ptr<DataConvertController> NewExcuteController(const ConvertTypeOptions& options) const;
    std::unique_ptr<DataConvertController> NewMiscController(const ConvertTypeOptions& options) const;

    // The factory's first-file rule: file item types get a first-file page.
    static bool NeedsFirstFilePage(const QString& itemType);

private:
    const ConvertSessionObjectFactory& sessions_;
};

// Registers the wizard's packages and controllers for creation by name; idempotent.
void RegisterWizardClasses();

} // namespace lorvane
