#pragma once

#include "app/class_registry.h"
#include "ui/wizard/data_convert_view.h"

#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace lorvane {

class ConvertSession;
class DataConvertModel;
class DestOptions;
class SourceOptions;
class SourceSetOptions;
class UIPackage;

// Base of the wizard's controllers: owns one view, is bound to one options object, copies the
// options into the view (load) and the view back into the options (save), checks, and may have
// sub-controllers. Also the controller of an area whose page is not built (it does nothing).
class DataConvertController : public RttiObject {
    LORVANE_RTTI_CLASS(TDataConvertController)
public:
    using ChangeHandler = std::function<void(QObject* sender)>;

    DataConvertController() = default;
    ~DataConvertController() override;
    DataConvertController(const DataConvertController&) = delete;
    DataConvertController& operator=(const DataConvertController&) = delete;

    // Remembers the package, creates the view, wires its change signal, binds the sub-controllers.
    void InitUI(UIPackage* package);
    // The view changed: save into the options, then tell the parent.
    void ViewChanged(QObject* sender);
    // Refreshes the options and calls OnChange; nothing at all when OnChange is unset.
    void NotifyChange(QObject* sender);
    // Options into the view, then the sub-controllers; failures become "Can not load session".
    void LoadSessionOptions();
    // The sub-controllers first, then this view into the options; failures become "Can not save session".
    void SaveSessionOptions();
    // The view's check, CheckOptions, then each sub-controller's; stops at the first refusal.
    bool Check();
    void SaveAndNotify();

    virtual void SaveToOptions() {}
    virtual void LoadFromOptions() {}
    virtual void CreateView() {}
    // Binds each sub-controller to its part of this controller's package; a controller with
    // sub-controllers must supply it.
    virtual void InitUIForSubControllers();
    virtual bool CheckOptions() { return true; }
    virtual void SetOptions(DataConvertModel* options) { options_ = options; }
    // What the options derive from their choices is read again: the source's columns and sample,
    // the folder's files.
    virtual void RefreshOptions();

    // Calls between the areas of one session (the view configuration wires them).
    // The run's controller works on the whole session.
    virtual void SetSession(ConvertSession* session) {}
    virtual void SetSourceSetOptions(SourceSetOptions* sourceSet) {}
    // The destination's controller: the source whose columns it offers.
    virtual void SetSourceOptions(SourceOptions* source) {}
    // The field map's and the preview's controllers: the single source and destination.
    virtual void SetSourceAndDestOptions(SourceOptions* source, DestOptions* dest) {}
    virtual void SourceChanged() {}
    virtual void DestChanged() {}
    virtual void FieldMapChanged() {}
    virtual void ViewTarget() {}
    virtual void RunEnded() {}

    ChangeHandler OnChange;

    UIPackage* Package() const { return package_; }
    DataConvertModel* Options() const { return options_; }
    DataConvertView* View() const { return view_.get(); }
    const std::vector<DataConvertController*>& SubControllers() const { return subControllers_; }

protected:
    void SetView(std::unique_ptr<DataConvertView> view) { view_ = std::move(view); }
    void AddSubController(DataConvertController* controller) { subControllers_.push_back(controller); }

private:
    UIPackage* package_ = nullptr;
    DataConvertModel* options_ = nullptr;
    std::unique_ptr<DataConvertView> view_;
    std::vector<DataConvertController*> subControllers_; // owned by the concrete controller
};

// Base of the controllers of one source item.
class SourceController : public DataConvertController {
public:
    // "SetType1To1" or "SetTypeNTo1".
    virtual void SetSetType(const QString& setType) { setType_ = setType; }
    // Loads a file chosen elsewhere (the downloaded file, the folder's first file) into the page.
    virtual void SetDataFile(const QString& fileName) {}
    QString SetType() const { return setType_; }

private:
    QString setType_ = QStringLiteral("SetType1To1");
};

// The source side of a one-file session: one source controller.
class OneItemSourceSetController final : public DataConvertController {
    LORVANE_RTTI_CLASS(T1ItemSourceSetController)
public:
    explicit OneItemSourceSetController(std::unique_ptr<SourceController> source);
    void SetOptions(DataConvertModel* options) override;
    void InitUIForSubControllers() override;
    SourceController& Source() const { return *source_; }

private:
    std::unique_ptr<SourceController> source_;
};

// The source side of a folder session: the folder choice, then (for file types) the first file's
// source controller, which loads each new first file of the folder.
class NItemSourceSetController final : public DataConvertController {
    LORVANE_RTTI_CLASS(TNItemSourceSetController)
public:
    NItemSourceSetController(std::unique_ptr<DataConvertController> choice, std::unique_ptr<SourceController> source);
    void SetOptions(DataConvertModel* options) override;
    void InitUIForSubControllers() override;
    DataConvertController& Choice() const { return *choice_; }
    SourceController* Source() const { return source_.get(); }

private:
    void firstFileChanged();

    std::unique_ptr<DataConvertController> choice_;
    std::unique_ptr<SourceController> source_;
};

// The destination side of 1-to-1 and N-to-1 sessions: one destination controller (none until the
// destination page is built).
class OneItemDestSetController final : public DataConvertController {
    LORVANE_RTTI_CLASS(T1ItemDestSetController)
public:
    explicit OneItemDestSetController(std::unique_ptr<DataConvertController> dest);
    void SetOptions(DataConvertModel* options) override;
    void InitUIForSubControllers() override;
    void SetSourceSetOptions(SourceSetOptions* sourceSet) override;
    void SourceChanged() override;
    void ViewTarget() override;
    DataConvertController* Dest() const { return dest_.get(); }

private:
    std::unique_ptr<DataConvertController> dest_;
};

// This product's item map: nothing to show or keep.
class NullItemMapController final : public DataConvertController {
    LORVANE_RTTI_CLASS(TNullItemMapController)
};

} // namespace lorvane
