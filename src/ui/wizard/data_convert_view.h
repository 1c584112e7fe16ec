#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

namespace lorvane {

// Base of the wizard's views: wraps the named controls of one area of a page, turns their events
// into one change notification and checks the user's input.
//
// A view registers the control events that code also fires while it fills the controls ("edtDataFile.
// OnChange"); while the events are suspended exactly those handlers stay quiet, everything else (a
// tree's expansion, the enabling of dependent boxes) runs as usual.
class DataConvertView : public QObject {
    Q_OBJECT
public:
    using ChangeHandler = std::function<void(QObject* sender)>;

    explicit DataConvertView(QObject* parent = nullptr) : QObject(parent) {}
    ~DataConvertView() override = default;

    // True when the view's input is acceptable; on refusal the view has shown the message and
    // focused the control.
    virtual bool Check() { return true; }

    // Key control name + "." + event name.
    void RegisterEvent(const QString& controlName, const QString& eventName);
    QStringList RegisteredEvents() const { return registered_; }
    void SuspendEvents() { ++suspended_; }
    void ResumeEvents() {
        if (suspended_ > 0)
            --suspended_;
    }
    bool IsSuspended() const { return suspended_ > 0; }
    // Whether the handler of a key may run now.
    bool EventOpen(const QString& key) const { return suspended_ == 0 || !registered_.contains(key); }

    void DoChange(QObject* sender) {
        if (OnChange)
            OnChange(sender);
    }

    ChangeHandler OnChange;

private:
    QStringList registered_;
    int suspended_ = 0;
};

// Suspends a view's registered events for one scope.
class SuspendedEvents final {
public:
    explicit SuspendedEvents(DataConvertView* view) : view_(view) {
        if (view_)
            view_->SuspendEvents();
    }
    ~SuspendedEvents() {
        if (view_)
            view_->ResumeEvents();
    }
    SuspendedEvents(const SuspendedEvents&) = delete;
    SuspendedEvents& operator=(const SuspendedEvents&) = delete;

private:
    DataConvertView* view_;
};

} // namespace lorvane
