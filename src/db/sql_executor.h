#pragma once

#include "platform/error.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace lorvane {

namespace pg {
class Connection;
class Result;
} // namespace pg

// Cuts a script into statements at ";" outside quoted text and comments: '...' ('' doubled),
// E'...' (backslash escapes), "..." identifiers, $tag$...$tag$ bodies, -- line comments and
// nested /* */ comments. Statements are trimmed; empty ones are dropped.
QStringList SplitSqlStatements(const QString& script);

// The failure of one statement of a script: the statement's text, a line break, and the
// database's message.
class SqlExecuteError : public Error {
public:
    SqlExecuteError(const QString& statement, const QString& databaseMessage, QString sqlState)
        : Error(statement + QStringLiteral("\r\n") + databaseMessage), statement_(statement),
          databaseMessage_(databaseMessage), sqlState_(std::move(sqlState)) {}
    const QString& Statement() const { return statement_; }
    const QString& DatabaseMessage() const { return databaseMessage_; }
    const QString& SqlState() const { return sqlState_; }

private:
    QString statement_, databaseMessage_, sqlState_;
};

// Runs SQL text of one or more statements on a connection, one statement at a time, so each
// statement commits on its own as the server runs it. The first failing statement stops the run
// with a SqlExecuteError; the statements before it stay done. After a failure the open
// transaction, if any, is rolled back and the session kept, so the next run starts clean.
class SqlExecutor {
public:
    SqlExecutor() = default;
    explicit SqlExecutor(pg::Connection* connection) : connection_(connection) {}
    virtual ~SqlExecutor() = default;

    void SetConnection(pg::Connection* connection) { connection_ = connection; }
    pg::Connection* Connection() const { return connection_; }

    // Logs the text at debug level, then runs its statements in order; true when all ran.
    virtual bool Execute(const QString& sqlText);

    // Called after each statement that ran (the SQL window counts affected rows with it and may
    // keep the result).
    std::function<void(const QString& statement, pg::Result& result)> AfterStatement;

private:
    pg::Connection* connection_ = nullptr;
    bool ok_ = false;
};

} // namespace lorvane
