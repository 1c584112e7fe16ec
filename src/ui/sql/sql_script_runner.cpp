/*
 * Runs a script through SqlExecutor after removing its DEFINE lines. A callback after each
 * statement keeps a row-returning result as the result set, or adds the statement's positive
 * affected-row count to the total and reports progress. An SqlExecuteError ends the run, and its
 * server message is kept in ErrorText().
 */
#include "ui/sql/sql_script_runner.h"

#include "app/log.h"
#include "db/pg/connection.h"
#include "db/sql_executor.h"
#include "ui/sql/sql_substitution.h"

namespace lorvane {

bool SqlScriptRunner::Run(const QString& script) {
    total_ = 0;
    error_.clear();
    resultSet_.reset();
    resultStatement_.clear();
    if (!connection_)
        throw Error(QStringLiteral("TSqlForm: no connection"));
    SqlExecutor executor(connection_);
    executor.AfterStatement = [this](const QString& statement, pg::Result& result) {
        if (result.HasRows()) {
            resultSet_ = std::move(result);
            resultStatement_ = statement;
            return;
        }
        const qint64 affected = result.AffectedRows();
        if (affected <= 0)
            return;
        total_ += affected;
        // Only exact multiples trigger a report: a total that jumps from 999 to 1002 in one
        // statement never reports.
        if (total_ % kProgressStep == 0 && OnProgress)
            OnProgress(total_);
    };
    try {
        executor.Execute(RemoveDefineLines(script));
    } catch (const SqlExecuteError& e) {
        error_ = e.DatabaseMessage();
        Log::Global().Error(e.message());
        return false;
    }
    return true;
}

} // namespace lorvane
