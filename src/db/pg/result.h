#pragma once

#include "db/pg/client_codec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

typedef struct pg_result PGresult;
typedef unsigned int Oid;

namespace lorvane::pg {

// Owns one PGresult (cleared on destruction; it outlives the connection) and reads its cells as
// text in our encoding. Rows and columns count from 0.
class Result {
public:
    Result() = default;
    Result(PGresult* res, ClientCodec codec);
    Result(Result&&) noexcept = default;
    Result& operator=(Result&&) noexcept = default;

    explicit operator bool() const { return bool(res_); }
    PGresult* Handle() const { return res_.get(); }

    int Rows() const;
    int Columns() const;
    QString ColumnName(int col) const;
    QStringList ColumnNames() const;
    // Column position by name: exact match first, then without regard to case; -1 when absent.
    int ColumnIndex(const QString& name) const;
    Oid ColumnType(int col) const;
    int ColumnTypeModifier(int col) const;
    // Where a column comes from: the table's OID and the column's number in it (0 for both when
    // the column is no plain table column).
    Oid ColumnTable(int col) const;
    int ColumnTableColumn(int col) const;
    // The command returned rows (a SELECT, or a statement with RETURNING).
    bool HasRows() const;
    // A bytea cell's bytes, whatever bytea_output the server uses.
    QByteArray Bytes(int row, int col) const;

    bool IsNull(int row, int col) const;
    // The cell as text; a null cell gives the empty text.
    QString Value(int row, int col) const;
    QString Value(int row, const QString& columnName) const; // raises when the column is missing
    // The cell's bytes as the server sent them (client encoding, text format).
    QByteArray RawValue(int row, int col) const;

    // Rows a command touched (INSERT/UPDATE/DELETE/COPY ...), 0 when the command reports none.
    qint64 AffectedRows() const;
    // The command tag ("INSERT 0 3").
    QString CommandTag() const;
    // Every value of one column, in row order.
    QStringList ColumnValues(int col) const;

private:
    struct Clear {
        void operator()(PGresult* r) const noexcept;
    };
    std::unique_ptr<PGresult, Clear> res_;
    ClientCodec codec_;
};

} // namespace lorvane::pg
