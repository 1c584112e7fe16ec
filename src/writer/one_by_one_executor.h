#pragma once

#include "writer/statement_template.h"
#include "db/pg/pg_error.h"
#include "writer/write_executor.h"

#include <optional>
#include <vector>

typedef unsigned int Oid;

#include <QString>
#include <memory>

namespace lorvane {

class CopyChunk;

// One statement per row (INSERT, UPDATE or upsert) with parameters, prepared once per run. Rows
// are sent in groups of up to the commit interval in one round trip and one transaction; a group
// in which a row fails stores nothing and is sent again row by row, each row its own transaction,
// so every failure is reported with its row number and the table ends as if sent one by one.
// When the connection is lost instead, nothing is sent again (see DBWriteExecutor).
//
// Update and upsert with chunk streams on go in bulk where every value expression is a plain
// marker: a chunk of rows (whole groups) is copied into a temporary staging table by one COPY
// stream and applied by one UPDATE ... FROM (and for upsert one INSERT ... SELECT of the keys not
// present) in one transaction. A chunk that repeats a key, or whose COPY or statements fail, is
// sent as the groups above instead, so the table and the reports are those of rows alone.
class OneByOneExecutor final : public DBWriteExecutor {
public:
    OneByOneExecutor();
    ~OneByOneExecutor() override;

    void SetQuery(pg::Connection* connection) override;
    void Init() override;
    void SetValue(int rowIndex, int fieldIndex, const QString& value) override;

    const QString& Statement() const { return statement_; }
    // Each row goes to the server as it is written and its failure is raised at once (the
    // statement + CR LF + the server's message), so an error limit stops before the next row.
    // Set before Init.
    void SetRowAtATime(bool on) { rowAtATime_ = on; }
    bool HoldsPendingRows() const override { return !rowAtATime_; }
    void Write(int rowIndex) override;
    // Bulk chunks for update and upsert (see above); set before Init.
    void SetStreamChunks(bool on) { streamChunks_ = on; }
    bool Bulk() const { return Streams(); }

protected:
    void sendRows(const std::vector<PendingRow>& rows) override;
    QString className() const override { return QStringLiteral("TOneByOneExecutor"); }
    bool chunkApply(pg::Connection& connection) override;
    void resendChunk(const PendingRow* first, const PendingRow* end) override;
    QString chunkTrace() const override;

private:
    QString literalStatement(const PendingRow& row) const;
    // One row as a transaction of its own (a savepoint inside a block already open).
    std::optional<pg::PgError> execRow(const PendingRow& row);
    // Sends the rows [first, last) as one group (then row by row when it fails); failed rows are
    // added to the failures, a lost connection makes failed rows of everything up to end, and a
    // stop request between two slices of the row-by-row retry leaves the rest up to end unsent.
    void sendGroup(const PendingRow* first, const PendingRow* last, const PendingRow* end);
    void initBulk();

    bool streamChunks_ = false;
    QString duplicateKeySql_;
    QStringList applySql_;

    QString providerName_;
    bool unicode_ = false;
    QString statement_;
    StatementTemplate template_;
    QString positionalSql_;
    std::vector<Oid> paramTypes_;
    bool rowAtATime_ = false;
};

} // namespace lorvane
