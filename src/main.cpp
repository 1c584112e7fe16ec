#include "application/application.h"
#include "platform/error.h"
#include "platform/secret_args.h"
#include "session/cmd_help.h"

#include <QCoreApplication>
#include <memory>

int main(int argc, char** argv) {
    using namespace lorvane;
    // Done before main already; here for a start-up that skipped pre-initialisation.
    MaskPasswordArguments(argc, argv);
    if (const std::optional<int> status = RunInformationRequest(argc, argv))
        return *status;
    InitProcess();
    try {
        Lorvane& app = Lorvane::GetInstance(argc, argv);
        if (app.IsCmdLineMode()) {
            // Command-line mode needs no display: a core application only.
            QCoreApplication core(argc, argv);
            return app.Run();
        }
        return app.Run();
    } catch (const SilentAbort&) {
        return 1; // construction failed and has already been reported
    }
}
