#pragma once

#include "db/pg/result.h"

#include <QString>
#include <functional>
#include <optional>

namespace lorvane {

namespace pg {
class Connection;
}

// Runs an SQL window's script statement by statement through the SQL executor (DEFINE lines left
// out), adding up the rows each statement affected. A statement that returns rows makes its
// result the script's result set (the last one wins). The first failing statement stops the
// script, by the executor's rule for failures.
class SqlScriptRunner {
public:
    explicit SqlScriptRunner(pg::Connection* connection) : connection_(connection) {}

    // True when every statement ran; else ErrorText() holds the server's message.
    bool Run(const QString& script);

    qint64 Total() const { return total_; }
    const QString& ErrorText() const { return error_; }
    // The last result set, taken out of the runner.
    std::optional<pg::Result> TakeResultSet() { return std::exchange(resultSet_, std::nullopt); }
    // The statement that returned the result set.
    const QString& ResultStatement() const { return resultStatement_; }

    // Called when the running total reaches a multiple of 1000.
    std::function<void(qint64 total)> OnProgress;
    static constexpr qint64 kProgressStep = 1000;

private:
    pg::Connection* connection_;
    qint64 total_ = 0;
    QString error_, resultStatement_;
    std::optional<pg::Result> resultSet_;
};

} // namespace lorvane
