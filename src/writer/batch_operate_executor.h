#pragma once

#include "writer/write_executor.h"

#include <QString>
#include <functional>

namespace lorvane {

// How a batch reaches the server: one atomic statement either way.
enum class BatchTransportKind { Copy, Insert };

// Sends rows in batches of up to a size computed from the fields, each batch as one statement:
// COPY FROM STDIN where the table takes it and every value expression is a plain marker, otherwise
// one multi-row INSERT with the same value expressions as the literal statements. A failed batch
// changes nothing, so every row of it is sent again as a literal INSERT of its own, and only the
// rows that fail then are lost and reported; when the connection is lost instead, nothing is sent
// again (see DBWriteExecutor).
class BatchOperateExecutor final : public DBWriteExecutor {
public:
    void Init() override;

    // Rows per batch for a field weight (2 per date field, 5 per large object, 1 otherwise).
    static int BatchSizeForWeight(int weight);
    BatchTransportKind Transport() const { return transport_; }
    const QString& ParamInsertSql() const { return paramInsertSql_; }

    // COPY may be turned off (then every batch is a multi-row INSERT); on by default. Takes
    // effect at Init.
    void SetCopyAllowed(bool allowed) { copyAllowed_ = allowed; }
    bool CopyAllowed() const { return copyAllowed_; }
    // Tests and benchmarks watch the batches sent: transport and row count.
    static void SetBatchObserver(std::function<void(BatchTransportKind, int)> observer);

protected:
    void sendRows(const std::vector<PendingRow>& rows) override;
    QString className() const override { return QStringLiteral("TBatchOperateExecutor"); }

private:
    bool tableTakesCopy() const;
    void sendCopy(const std::vector<PendingRow>& rows);
    void sendInsert(const std::vector<PendingRow>& rows);
    void retryEach(const std::vector<PendingRow>& rows);
    QString insertSql(int rowCount) const;

    bool copyAllowed_ = true;
    QString paramInsertSql_;
    QString literalPrefix_;
    BatchTransportKind transport_ = BatchTransportKind::Insert;
    QString copySql_;
    int rowsPerStatement_ = 0;
};

} // namespace lorvane
