#pragma once

#include <QStringList>

namespace lorvane {

class SqlCreator;
namespace pg {
class Connection;
}

// Where COPY would put a run's rows: into the table itself (Append, Replace), or into a staging
// table whose rows statements then apply to the table (Update, Upsert).
enum class CopyRoute { Direct, Staged };

// The one rule whether a run's rows may go by COPY rather than by statements: the run allows it,
// every field's value goes as a plain value (SqlCreator::RowsGoByCopy: no expression but a date
// function whose dates are read on the client), and straight into a table only where COPY does
// what an INSERT would: a plain or partitioned table without rules, no identity ALWAYS or
// generated column among the fields.
bool RowsMayGoByCopy(const SqlCreator& creator, pg::Connection& connection, const QStringList& fields,
                     bool copyAllowed, CopyRoute route);

} // namespace lorvane
