#include "support/test_env.h"

#include "application/application.h"

namespace lorvane::test {

TestEnvironment& AppEnv() {
    return EnvStartedBy(&InitProcess);
}

} // namespace lorvane::test
