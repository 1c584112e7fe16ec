#include "db/row_editor.h"

#include "db/pg/connection.h"
#include "db/pg/params.h"
#include "db/pg/result.h"
#include "platform/error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace lorvane {

namespace {

constexpr Oid kBytea = 17;

// Plan nodes that pass rows of the scan below them through unchanged, one for one.
const QSet<QString>& passThroughNodes() {
    static const QSet<QString> nodes{QStringLiteral("Seq Scan"),         QStringLiteral("Index Scan"),
                                     QStringLiteral("Index Only Scan"),  QStringLiteral("Bitmap Heap Scan"),
                                     QStringLiteral("Bitmap Index Scan"), QStringLiteral("Tid Scan"),
                                     QStringLiteral("Tid Range Scan"),   QStringLiteral("Sort"),
                                     QStringLiteral("Incremental Sort"), QStringLiteral("Limit"),
                                     QStringLiteral("Gather"),           QStringLiteral("Gather Merge"),
                                     QStringLiteral("BitmapAnd"),        QStringLiteral("BitmapOr"),
                                     QStringLiteral("LockRows"),         QStringLiteral("Sample Scan")};
    return nodes;
}

// Counts the relations the plan reads; false when a node may join, fold, repeat or invent rows.
bool singleTablePlan(const QJsonObject& node, int& relations) {
    if (!passThroughNodes().contains(node.value(QStringLiteral("Node Type")).toString()))
        return false;
    if (node.contains(QStringLiteral("Relation Name")))
        ++relations;
    const QJsonArray children = node.value(QStringLiteral("Plans")).toArray();
    for (const QJsonValue& child : children)
        if (!singleTablePlan(child.toObject(), relations))
            return false;
    return true;
}

bool readsOneTable(pg::Connection& connection, const QString& sql) {
    // One statement by the extended protocol: a second statement in the text is refused, not run.
    const QString plan = connection.QueryValue(QStringLiteral("explain (format json) ") + sql);
    const QJsonArray top = QJsonDocument::fromJson(plan.toUtf8()).array();
    if (top.size() != 1)
        return false;
    int relations = 0;
    return singleTablePlan(top.at(0).toObject().value(QStringLiteral("Plan")).toObject(), relations) && relations == 1;
}

} // namespace

std::unique_ptr<RowEditor> RowEditor::ForResult(pg::Connection& connection, const pg::Result& result,
                                                const QString& sql) {
    const int cols = result.HasRows() ? result.Columns() : 0;
    Oid table = 0;
    for (int c = 0; c < cols; ++c) {
        const Oid t = result.ColumnTable(c);
        if (t == 0)
            continue;
        if (table != 0 && t != table)
            return nullptr;
        table = t;
    }
    if (table == 0)
        return nullptr;
    const pg::Result key = connection.Exec(
        QStringLiteral("select a.attnum, n.nspname, c.relname from pg_index i "
                       "join pg_class c on c.oid = i.indrelid join pg_namespace n on n.oid = c.relnamespace "
                       "join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any(i.indkey) "
                       "where i.indrelid = $1 and i.indisprimary and c.relkind in ('r', 'p')"),
        pg::Params{QString::number(table)});
    if (key.Rows() == 0)
        return nullptr;
    std::unique_ptr<RowEditor> editor(new RowEditor(connection));
    for (int r = 0; r < key.Rows(); ++r) {
        const int attnum = key.Value(r, 0).toInt();
        int found = -1;
        for (int c = 0; c < cols && found < 0; ++c)
            if (result.ColumnTable(c) == table && result.ColumnTableColumn(c) == attnum)
                found = c;
        if (found < 0)
            return nullptr; // the key is not in the result
        editor->keyColumns_.push_back(found);
    }
    try {
        if (!readsOneTable(connection, sql))
            return nullptr;
    } catch (const Error&) {
        return nullptr;
    }
    editor->table_ = connection.EscapeIdentifier(key.Value(0, 1)) + u'.' + connection.EscapeIdentifier(key.Value(0, 2));
    for (int c = 0; c < cols; ++c) {
        editor->columnNames_.push_back(result.ColumnName(c));
        editor->editable_.push_back(result.ColumnTable(c) == table && result.ColumnType(c) != kBytea);
    }
    return editor;
}

void RowEditor::Update(int col, const std::optional<QString>& value, const std::vector<QString>& keyValues) {
    if (!IsColumnEditable(col) || keyValues.size() != keyColumns_.size())
        throw Error(QStringLiteral("This column cannot be edited."));
    QString sql = QStringLiteral("update ") + table_ + QStringLiteral(" set ") +
                  connection_.EscapeIdentifier(columnNames_[size_t(col)]) + QStringLiteral(" = $1 where ");
    pg::Params params;
    if (value)
        params.Add(*value);
    else
        params.AddNull();
    for (size_t k = 0; k < keyColumns_.size(); ++k) {
        if (k > 0)
            sql += QStringLiteral(" and ");
        sql += connection_.EscapeIdentifier(columnNames_[size_t(keyColumns_[k])]) + QStringLiteral(" = $") +
               QString::number(k + 2);
        params.Add(keyValues[k]);
    }
    const pg::Result done = connection_.Exec(sql, params);
    if (done.AffectedRows() != 1)
        throw Error(QStringLiteral("The row was not found: nothing was updated."));
}

} // namespace lorvane
