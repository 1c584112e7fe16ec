#include "ui/sql/query_model.h"

#include "db/row_editor.h"
#include "platform/error.h"

namespace lorvane {

namespace {
constexpr Oid kBytea = 17, kText = 25, kVarchar = 1043, kBpchar = 1042, kName = 19, kJson = 114, kJsonb = 3802,
              kXml = 142, kChar = 18;
} // namespace

QueryModel::QueryModel(pg::Result result, QObject* parent) : QAbstractTableModel(parent), result_(std::move(result)) {
    if (result_.HasRows()) {
        rows_ = result_.Rows();
        cols_ = result_.Columns();
    }
    types_.resize(size_t(cols_));
    for (int c = 0; c < cols_; ++c)
        types_[size_t(c)] = result_.ColumnType(c);
}

QueryModel::~QueryModel() = default;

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
    return QString::fromLatin1(result_.Bytes(row, col).toHex().toUpper());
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

bool QueryModel::IsColumnEditable(int col) const { return editor_ && editor_->IsColumnEditable(col); }

Qt::ItemFlags QueryModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && IsColumnEditable(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool QueryModel::EnableEditing(pg::Connection* connection, const QString& sql) {
    editor_.reset();
    if (!connection || cols_ == 0)
        return false;
    editor_ = RowEditor::ForResult(*connection, result_, sql);
    return editor_ != nullptr;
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
    std::vector<QString> keyValues;
    for (const int kc : editor_->KeyColumns()) {
        const std::optional<QString> keyValue = currentValue(row, kc);
        if (!keyValue)
            return false;
        keyValues.push_back(*keyValue);
    }
    try {
        editor_->Update(col, stored, keyValues);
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
