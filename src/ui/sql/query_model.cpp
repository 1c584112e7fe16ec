#include "ui/sql/query_model.h"

#include "db/pg/connection.h"
#include "db/pg/params.h"
#include "platform/error.h"

#include <libpq-fe.h>

namespace lorvane {

namespace {
constexpr Oid kBytea = 17, kText = 25, kVarchar = 1043, kBpchar = 1042, kName = 19, kJson = 114, kJsonb = 3802,
              kXml = 142, kChar = 18;
} // namespace

QueryModel::QueryModel(pg::Result result, QObject* parent) : QAbstractTableModel(parent), result_(std::move(result)) {
    if (result_ && PQresultStatus(result_.Handle()) == PGRES_TUPLES_OK) {
        rows_ = result_.Rows();
        cols_ = result_.Columns();
    }
    types_.resize(size_t(cols_));
    for (int c = 0; c < cols_; ++c)
        types_[size_t(c)] = result_.ColumnType(c);
    editable_.assign(size_t(cols_), false);
}

int QueryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int QueryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_; }

QString QueryModel::ColumnTitle(int col) const { return result_.ColumnName(col); }
Oid QueryModel::ColumnType(int col) const { return types_[size_t(col)]; }
bool QueryModel::IsMemoColumn(int col) const {
    const Oid t = ColumnType(col);
    return t == kText || t == kJson || t == kJsonb || t == kXml;
}
bool QueryModel::IsBlobColumn(int col) const { return ColumnType(col) == kBytea; }

QString QueryModel::rawText(int row, int col) const {
    if (types_[size_t(col)] != kBytea)
        return result_.Value(row, col);
    // Two upper-case hex digits per byte, whatever bytea_output the server uses.
    size_t length = 0;
    unsigned char* bytes =
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(result_.Handle(), row, col)), &length);
    if (!bytes)
        return {};
    const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(length)).toHex().toUpper());
    PQfreemem(bytes);
    return hex;
}

std::optional<QString> QueryModel::currentValue(int row, int col) const {
    if (!edits_.isEmpty()) {
        const auto it = edits_.constFind(key(row, col));
        if (it != edits_.constEnd())
            return *it;
    }
    if (result_.IsNull(row, col))
        return std::nullopt;
    return rawText(row, col);
}

bool QueryModel::IsNull(int row, int col) const { return !currentValue(row, col).has_value(); }

QString QueryModel::CellText(int row, int col) const { return currentValue(row, col).value_or(QString()); }

QVariant QueryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return CellText(index.row(), index.column());
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return QString::number(section + 1); // the record number
    return section < cols_ ? ColumnTitle(section) : QVariant();
}

bool QueryModel::IsColumnEditable(int col) const { return connection_ && editable_[size_t(col)]; }

Qt::ItemFlags QueryModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && IsColumnEditable(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool QueryModel::EnableEditing(pg::Connection* connection) {
    connection_ = nullptr;
    keyColumns_.clear();
    if (!connection || cols_ == 0)
        return false;
    PGresult* res = result_.Handle();
    Oid table = 0;
    for (int c = 0; c < cols_; ++c) {
        const Oid t = PQftable(res, c);
        if (t == 0)
            continue;
        if (table != 0 && t != table)
            return false; // rows of a join
        table = t;
    }
    if (table == 0)
        return false;
    const pg::Result key = connection->Exec(
        QStringLiteral("select a.attnum, n.nspname, c.relname from pg_index i "
                       "join pg_class c on c.oid = i.indrelid join pg_namespace n on n.oid = c.relnamespace "
                       "join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any(i.indkey) "
                       "where i.indrelid = $1 and i.indisprimary"),
        pg::Params{QString::number(table)});
    if (key.Rows() == 0)
        return false;
    std::vector<int> keyColumns;
    for (int r = 0; r < key.Rows(); ++r) {
        const int attnum = key.Value(r, 0).toInt();
        int found = -1;
        for (int c = 0; c < cols_ && found < 0; ++c)
            if (PQftable(res, c) == table && PQftablecol(res, c) == attnum)
                found = c;
        if (found < 0)
            return false; // the key is not in the result
        keyColumns.push_back(found);
    }
    table_ = connection->EscapeIdentifier(key.Value(0, 1)) + u'.' + connection->EscapeIdentifier(key.Value(0, 2));
    keyColumns_ = std::move(keyColumns);
    for (int c = 0; c < cols_; ++c)
        editable_[size_t(c)] = PQftable(res, c) == table && types_[size_t(c)] != kBytea;
    connection_ = connection;
    return true;
}

bool QueryModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !IsColumnEditable(index.column()))
        return false;
    const int row = index.row(), col = index.column();
    const QString text = value.toString();
    const Oid type = types_[size_t(col)];
    const bool textType = type == kText || type == kVarchar || type == kBpchar || type == kName || type == kChar;
    // An emptied cell of a number, date and the like is NULL; text keeps the empty text.
    const std::optional<QString> stored = text.isEmpty() && !textType ? std::nullopt : std::optional<QString>(text);
    if (stored == currentValue(row, col))
        return true;
    const QString column = connection_->EscapeIdentifier(result_.ColumnName(col));
    QString sql = QStringLiteral("update ") + table_ + QStringLiteral(" set ") + column + QStringLiteral(" = $1 where ");
    pg::Params params;
    if (stored)
        params.Add(*stored);
    else
        params.AddNull();
    for (size_t k = 0; k < keyColumns_.size(); ++k) {
        const int kc = keyColumns_[k];
        if (k > 0)
            sql += QStringLiteral(" and ");
        sql += connection_->EscapeIdentifier(result_.ColumnName(kc)) + QStringLiteral(" = $") +
               QString::number(k + 2);
        const std::optional<QString> keyValue = currentValue(row, kc);
        if (!keyValue)
            return false;
        params.Add(*keyValue);
    }
    try {
        const pg::Result done = connection_->Exec(sql, params);
        if (done.AffectedRows() != 1)
            throw Error(QStringLiteral("The row was not found: nothing was updated."));
    } catch (const Error& e) {
        if (OnUpdateError)
            OnUpdateError(e.message());
        return false;
    }
    edits_.insert(key(row, col), stored);
    emit dataChanged(index, index);
    return true;
}

} // namespace lorvane
