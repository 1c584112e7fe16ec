#include "ui/sql/sql_script_runner.h"

#include "app/log.h"
#include "db/pg/connection.h"
#include "db/sql_executor.h"
#include "ui/sql/sql_substitution.h"

#include <libpq-fe.h>

namespace lorvane {

bool SqlScriptRunner::Run(const QString& script) {
    total_ = 0;
    error_.clear();
    resultSet_.reset();
    if (!connection_)
        throw Error(QStringLiteral("TSqlForm: no connection"));
    for (const QString& statement : SplitSqlStatements(RemoveDefineLines(script))) {
        try {
            pg::Result result = connection_->Exec(statement);
            if (PQresultStatus(result.Handle()) == PGRES_TUPLES_OK) {
                resultSet_ = std::move(result);
                continue;
            }
            const qint64 affected = result.AffectedRows();
            if (affected <= 0)
                continue;
            total_ += affected;
            if (total_ % kProgressStep == 0 && OnProgress)
                OnProgress(total_);
        } catch (const Error& e) {
            error_ = e.message();
            Log::Global().Error(statement + QStringLiteral("\r\n") + error_);
            // A fresh session: no aborted transaction or half-set state is left for the next run.
            try {
                connection_->Connect();
            } catch (const Error& reconnect) {
                Log::Global().Error(reconnect.message());
            }
            return false;
        }
    }
    return true;
}

} // namespace lorvane
