#include "support/test_env.h"

#include "application/application.h"

namespace lorvane::test {

namespace {
// Tests of the application chain and of windows start as the program does, window classes
// included; this runs before main creates the environment.
[[maybe_unused]] const bool programStart = (SetDefaultProcessStart(&InitProcess), true);
} // namespace

} // namespace lorvane::test
