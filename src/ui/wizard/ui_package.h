#pragma once

#include "app/class_registry.h"

#include <QWidget>
#include <memory>

namespace lorvane {

class ConvertTypeOptions;

// Finds the controls of one area of a page by their component names, so that views never depend
// on a concrete page class. A package never owns the controls it found.
class UIPackage : public RttiObject {
public:
    virtual void BindControls(QWidget* form) {}
};

// The package of an area that has no controls (and the base of the concrete packages).
class PartUIPackage : public UIPackage {
    LORVANE_RTTI_CLASS(TPartUIPackage)
};

// The form's control of that component name (compared without regard to case), or nullptr.
QObject* FindComponent(QWidget* form, const QString& name);
// The same, raising "Can not find '<name>' in '<form name>'" when there is none.
QObject* FindRequiredComponent(QWidget* form, const QString& name);

// Typed lookups; a control of another kind counts as missing.
template <class T> T* FindRequired(QWidget* form, const QString& name) {
    T* control = qobject_cast<T*>(FindRequiredComponent(form, name));
    if (!control)
        throw Error(QStringLiteral("Can not find '") + name + QStringLiteral("' in '") + form->objectName() + u'\'');
    return control;
}
template <class T> T* FindOptional(QWidget* form, const QString& name) {
    return qobject_cast<T*>(FindComponent(form, name));
}

// "Cast Error: TPartUIPackage to <expected>, Real type: <actual>".
[[noreturn]] void RaisePackageCastError(const QString& expected, const RttiObject* actual);

// A controller's package of the class it expects.
template <class P> P& CastPackage(UIPackage* package, const QString& expected) {
    if (auto* p = dynamic_cast<P*>(package))
        return *p;
    RaisePackageCastError(expected, package);
}

// The item map's package: this product's item map has no controls.
class NullItemMapUIPackage final : public PartUIPackage {
    LORVANE_RTTI_CLASS(TNullItemMapUIPackage)
};

// The source area of a folder import: the folder choice and, for file types, the first file's page.
class NItemSourceSetUIPackage final : public PartUIPackage {
    LORVANE_RTTI_CLASS(TNItemSourceSetUIPackage)
public:
    NItemSourceSetUIPackage(std::unique_ptr<UIPackage> choice, std::unique_ptr<UIPackage> source)
        : choice_(std::move(choice)), source_(std::move(source)) {}
    void BindControls(QWidget* form) override;
    UIPackage* ChoicePackage() const { return choice_.get(); }
    // Null when the item type needs no first-file page.
    UIPackage* SourcePackage() const { return source_.get(); }

private:
    std::unique_ptr<UIPackage> choice_;
    std::unique_ptr<UIPackage> source_;
};

// The packages of a whole session, one per area; the wizards bind each to its own page.
class ConvertUIPackage final : public PartUIPackage {
    LORVANE_RTTI_CLASS(TConvertUIPackage)
public:
    struct Areas {
        std::unique_ptr<UIPackage> Source, Dest, ItemMap, FieldMap, Preview, RowsSelect, Execute, Misc;
    };
    ConvertUIPackage(const ConvertTypeOptions& options, Areas areas);
    // Binds all eight to one form.
    void BindControls(QWidget* form) override;

    const ConvertTypeOptions& ConvertType() const { return options_; }
    UIPackage* Source() const { return areas_.Source.get(); }
    UIPackage* Dest() const { return areas_.Dest.get(); }
    UIPackage* ItemMap() const { return areas_.ItemMap.get(); }
    UIPackage* FieldMap() const { return areas_.FieldMap.get(); }
    UIPackage* Preview() const { return areas_.Preview.get(); }
    UIPackage* RowsSelect() const { return areas_.RowsSelect.get(); }
    UIPackage* Execute() const { return areas_.Execute.get(); }
    UIPackage* Misc() const { return areas_.Misc.get(); }

private:
    const ConvertTypeOptions& options_;
    Areas areas_;
};

} // namespace lorvane
