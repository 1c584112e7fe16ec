#pragma once

#include "db/pg/connection.h"

namespace lorvane::pg {

// What is sent in the scope takes effect together or not at all. Inside a transaction block
// already open, a savepoint keeps a failure to what was sent after it (a failed statement would
// otherwise abort the whole block). Outside one, Always opens a transaction of its own, while
// IfInTransaction does nothing (every statement is then its own transaction anyway).
// Commit keeps what was sent; leaving the scope without it (or Rollback) undoes it and leaves an
// enclosing block usable again. A lost connection is not touched.
class TransactionScope {
public:
    enum Mode { IfInTransaction, Always };
    TransactionScope(Connection& connection, Mode mode);
    ~TransactionScope();
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;

    void Commit();
    void Rollback() noexcept;

private:
    enum class Kind { None, Savepoint, Transaction };
    Connection& connection_;
    Kind kind_ = Kind::None;
};

} // namespace lorvane::pg
