#pragma once

// The create-table dialog as the program opens it over a logon: a table creator of its own, the
// logon's SQL executor and catalogue, a schema chosen.

#include "db/db_object_factory.h"
#include "table/table_creator.h"
#include "ui/table/create_table_dlg.h"

#include <memory>

namespace lorvane::test {

struct CreateTableDialog {
    // Made before the dialog and gone after it: the dialog uses it to the end.
    std::unique_ptr<TableCreator> creator =
        DBObjectFactory::CreateTableCreator<TableCreator>(QStringLiteral("Postgres"));
    CreateTableDlg dlg;

    CreateTableDialog(DBObjectFactory& factory, const QString& schema) {
        dlg.SetCreator(creator.get());
        dlg.SetSqlExecutor(factory.GetSqlExecutor());
        dlg.SetSchemas(*factory.GetDictionary(), schema);
    }
};

} // namespace lorvane::test
