#include "application/application.h"
#include "db/postgres_db_logon_option.h"
#include "platform/error.h"

#include <QCoreApplication>
#include <memory>

int main(int argc, char** argv) {
    using namespace lorvane;
    InitProcess();
    try {
        Lorvane& app = Lorvane::GetInstance(argc, argv);
        // Read by now: the password leaves the process list.
        PostgresDBLogonOption::HidePasswordArguments(argc, argv);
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
