#pragma once

#include "writer/statement_template.h"
#include "writer/write_executor.h"

#include <QString>

namespace lorvane {

// One statement per row (INSERT, UPDATE or upsert) with parameters, prepared once per run. Rows
// are sent in groups of up to the commit interval in one round trip and one transaction; a group
// in which a row fails stores nothing and is sent again row by row, each row its own transaction,
// so every failure is reported with its row number and the table ends as if sent one by one.
// When the connection is lost instead, nothing is sent again (see DBWriteExecutor).
class OneByOneExecutor final : public DBWriteExecutor {
public:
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

protected:
    void sendRows(const std::vector<PendingRow>& rows) override;
    QString className() const override { return QStringLiteral("TOneByOneExecutor"); }

private:
    QString literalStatement(const PendingRow& row) const;

    QString providerName_;
    bool unicode_ = false;
    QString statement_;
    StatementTemplate template_;
    bool rowAtATime_ = false;
};

} // namespace lorvane
