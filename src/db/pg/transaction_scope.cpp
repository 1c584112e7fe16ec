#include "db/pg/transaction_scope.h"

namespace lorvane::pg {

namespace {
const QString kSavepoint = QStringLiteral("lorvane_send");
}

TransactionScope::TransactionScope(Connection& connection, Mode mode) : connection_(connection) {
    if (connection_.InTransaction()) {
        connection_.Exec(QStringLiteral("savepoint ") + kSavepoint);
        kind_ = Kind::Savepoint;
    } else if (mode == Always) {
        connection_.Exec(QStringLiteral("begin"));
        kind_ = Kind::Transaction;
    }
}

TransactionScope::~TransactionScope() { Rollback(); }

void TransactionScope::Commit() {
    const Kind kind = kind_;
    kind_ = Kind::None;
    if (kind == Kind::Savepoint)
        connection_.Exec(QStringLiteral("release savepoint ") + kSavepoint);
    else if (kind == Kind::Transaction)
        connection_.Exec(QStringLiteral("commit"));
}

void TransactionScope::Rollback() noexcept {
    const Kind kind = kind_;
    kind_ = Kind::None;
    if (kind == Kind::None || !connection_.IsConnected())
        return;
    try {
        if (kind == Kind::Savepoint)
            connection_.Exec(QStringLiteral("rollback to savepoint ") + kSavepoint +
                             QStringLiteral("; release savepoint ") + kSavepoint);
        else
            connection_.Exec(QStringLiteral("rollback"));
    } catch (...) {
    }
}

} // namespace lorvane::pg
