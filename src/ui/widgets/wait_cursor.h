#pragma once

#include "app/ui_services.h"

namespace lorvane {

// The busy cursor for one scope, through the seam (so tests see it and it nests).
class WaitCursor final {
public:
    WaitCursor() { UiServices::Current().SetWaitCursor(true); }
    ~WaitCursor() { UiServices::Current().SetWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace lorvane
