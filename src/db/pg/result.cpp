#include "db/pg/result.h"

#include "platform/error.h"
#include "platform/strings.h"

#include <libpq-fe.h>

namespace lorvane::pg {

void Result::Clear::operator()(PGresult* r) const noexcept { PQclear(r); }

Result::Result(PGresult* res, ClientCodec codec) : res_(res), codec_(std::move(codec)) {}

int Result::Rows() const { return res_ ? PQntuples(res_.get()) : 0; }
int Result::Columns() const { return res_ ? PQnfields(res_.get()) : 0; }

QString Result::ColumnName(int col) const { return codec_.Decode(PQfname(res_.get(), col)); }

QStringList Result::ColumnNames() const {
    QStringList names;
    for (int c = 0; c < Columns(); ++c)
        names << ColumnName(c);
    return names;
}

int Result::ColumnIndex(const QString& name) const {
    const int n = Columns();
    for (int c = 0; c < n; ++c)
        if (ColumnName(c) == name)
            return c;
    for (int c = 0; c < n; ++c)
        if (SameText(ColumnName(c), name))
            return c;
    return -1;
}

Oid Result::ColumnType(int col) const { return PQftype(res_.get(), col); }
int Result::ColumnTypeModifier(int col) const { return PQfmod(res_.get(), col); }
Oid Result::ColumnTable(int col) const { return PQftable(res_.get(), col); }
int Result::ColumnTableColumn(int col) const { return PQftablecol(res_.get(), col); }
bool Result::HasRows() const { return res_ && PQresultStatus(res_.get()) == PGRES_TUPLES_OK; }

QByteArray Result::Bytes(int row, int col) const {
    size_t length = 0;
    unsigned char* bytes =
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(res_.get(), row, col)), &length);
    if (!bytes)
        return {};
    QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(length));
    PQfreemem(bytes);
    return out;
}

bool Result::IsNull(int row, int col) const { return PQgetisnull(res_.get(), row, col) != 0; }

QString Result::Value(int row, int col) const {
    PGresult* r = res_.get();
    if (PQgetisnull(r, row, col))
        return {};
    return codec_.Decode(PQgetvalue(r, row, col), PQgetlength(r, row, col));
}

QString Result::Value(int row, const QString& columnName) const {
    const int col = ColumnIndex(columnName);
    if (col < 0)
        throw Error(QStringLiteral("Field '%1' not found").arg(columnName));
    return Value(row, col);
}

QByteArray Result::RawValue(int row, int col) const {
    PGresult* r = res_.get();
    return QByteArray(PQgetvalue(r, row, col), PQgetlength(r, row, col));
}

qint64 Result::AffectedRows() const {
    if (!res_)
        return 0;
    return QByteArray(PQcmdTuples(res_.get())).toLongLong();
}

QString Result::CommandTag() const { return res_ ? codec_.Decode(PQcmdStatus(res_.get())) : QString(); }

QStringList Result::ColumnValues(int col) const {
    QStringList values;
    const int n = Rows();
    values.reserve(n);
    for (int r = 0; r < n; ++r)
        values << Value(r, col);
    return values;
}

} // namespace lorvane::pg
