#pragma once

namespace lorvane {

// The engine's part of process start-up, in its fixed order: the logger registry and "Global",
// the debug log, the locale, the settings, then the database and conversion classes. Runs once;
// window mode adds its own classes after it.
void InitEngine();

} // namespace lorvane
