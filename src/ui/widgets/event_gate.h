#pragma once

namespace lorvane {

// Silences a view's own change handlers while code fills its controls. Handlers start with
// `if (!gate_.IsOpen()) return;`; fillers hold an EventGate::Hold for their scope. Unlike
// blockSignals it leaves Qt's own reactions (layout, accessibility) alone.
class EventGate final {
public:
    bool IsOpen() const { return held_ == 0; }

    class Hold final {
    public:
        explicit Hold(EventGate& gate) : gate_(gate) { ++gate_.held_; }
        ~Hold() { --gate_.held_; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        EventGate& gate_;
    };

private:
    int held_ = 0;
};

} // namespace lorvane
