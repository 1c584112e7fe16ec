#pragma once

#include "writer/write_executor.h"

#include <QString>
#include <functional>
#include <memory>

namespace lorvane {

class CopyChunk;

// How a batch reaches the server: one atomic statement either way.
enum class BatchTransportKind { Copy, Insert };

// Sends rows in batches of up to a size computed from the fields, each batch as one statement:
// COPY FROM STDIN where the table takes it and every value expression is a plain marker, otherwise
// one multi-row INSERT with the same value expressions as the literal statements. A failed batch
// changes nothing, so every row of it is sent again as a literal INSERT of its own, and only the
// rows that fail then are lost and reported; when the connection is lost instead, nothing is sent
// again (see DBWriteExecutor).
//
// With COPY and chunk streams on, rows go as one COPY stream per chunk (see DBWriteExecutor); a
// chunk that fails goes again as the batches above.
class BatchOperateExecutor final : public DBWriteExecutor {
public:
    BatchOperateExecutor();
    ~BatchOperateExecutor() override;

    void Init() override;

    // Rows per batch for a field weight (2 per date field, 5 per large object, 1 otherwise).
    static int BatchSizeForWeight(int weight);
    BatchTransportKind Transport() const { return transport_; }
    const QString& ParamInsertSql() const { return paramInsertSql_; }

    // Tests and benchmarks watch the batches sent: transport and row count.
    // A stream's rows are reported in the batches it would be sent again in.
    static void SetBatchObserver(std::function<void(BatchTransportKind, int)> observer);
    // COPY streams of chunks (off by default; Init reads it). Off, every batch is a COPY of its
    // own.
    void SetStreamChunks(bool on) { streamChunks_ = on; }

protected:
    void sendRows(const std::vector<PendingRow>& rows) override;
    QString className() const override { return QStringLiteral("TBatchOperateExecutor"); }
    void resendChunk(const PendingRow* first, const PendingRow* end) override;
    void chunkBatch(int rows) override;
    QString chunkTrace() const override;

private:
    void sendCopy(const PendingRow* first, const PendingRow* last);
    void sendInsert(const std::vector<PendingRow>& rows);
    // Sends each row of [first, last) as a literal INSERT; failed rows are added to the failures.
    // A lost connection makes failed rows of everything up to end; a stop request, checked before
    // each row, leaves the rows from that one up to end unsent (WriteStopped).
    void retryEach(const PendingRow* first, const PendingRow* last, const PendingRow* end);
    QString insertSql(int rowCount) const;

    void reportBatch(int rows);

    bool streamChunks_ = false;

    QString paramInsertSql_;
    QString literalPrefix_;
    BatchTransportKind transport_ = BatchTransportKind::Insert;
    QString copySql_;
    int rowsPerStatement_ = 0;
};

} // namespace lorvane
