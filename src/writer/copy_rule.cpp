/*
 * Decides whether a run's rows may go by COPY. RowsMayGoByCopy checks the run's permission and the
 * creator's rule on values first. It then accepts a staged route outright and asks the catalog
 * about a direct one, treating any catalog error as a no.
 */
#include "writer/copy_rule.h"

#include "app/log.h"
#include "db/pg/connection.h"
#include "platform/error.h"
#include "platform/strings.h"
#include "writer/sql_creator.h"

namespace lorvane {

namespace {

// COPY feeds the column input functions directly, as an INSERT of the literal values would, but
// skips rules, writes identity columns INSERT refuses and cannot load views.
bool tableTakesCopy(const SqlCreator& creator, pg::Connection& conn, const QStringList& fields) {
    try {
        const QString table = creator.GetQualifiedTableName();
        // to_regclass gives null for a name it cannot resolve, so no row matches and the table is
        // declined.
        const pg::Result rel = conn.Exec(QStringLiteral("select c.relkind::text, c.relhasrules from pg_catalog.pg_class c "
                                                        "where c.oid = pg_catalog.to_regclass($1)"),
                                         pg::Params{table});
        if (rel.Rows() != 1)
            return false;
        const QString kind = rel.Value(0, 0);
        // Only relkind r (ordinary table) or p (partitioned table), and relhasrules must read f.
        if ((kind != u"r" && kind != u"p") || rel.Value(0, 1) != u"f")
            return false;
        // Identity ALWAYS or generated columns decline COPY only when one of them is among the
        // fields written.
        const QStringList special = conn.QueryColumn(
            QStringLiteral("select attname::text from pg_catalog.pg_attribute where attrelid = "
                           "pg_catalog.to_regclass($1) and attnum > 0 and not attisdropped and "
                           "(attidentity = 'a' or attgenerated <> '')"),
            pg::Params{table});
        for (const QString& name : special)
            if (IndexOfText(fields, name) >= 0)
                return false;
        return true;
    } catch (const Error& e) {
        Log::Global().Debug(QStringLiteral("TBatchOperateExecutor.Init no copy: ") + e.message());
        return false;
    }
}

} // namespace

bool RowsMayGoByCopy(const SqlCreator& creator, pg::Connection& connection, const QStringList& fields,
                     bool copyAllowed, CopyRoute route) {
    if (!copyAllowed || !creator.RowsGoByCopy())
        return false;
    // A staged route skips the catalog checks: COPY fills the staging table, and statements then
    // carry the rows on to the table.
    return route == CopyRoute::Staged || tableTakesCopy(creator, connection, fields);
}

} // namespace lorvane
