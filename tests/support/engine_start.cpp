#include "support/test_env.h"

#include "session/engine_start.h"

namespace lorvane::test {

// The engine's start-up without the windows, as engine tests run.
void StartEngine() { InitEngine(); }

} // namespace lorvane::test
