#pragma once

#include <QString>

namespace lorvane {

class ConvertSession;
class DBObjectFactory;
class Logger;

// Creates a session's missing target table without the dialog ("CreateTable=1", create_table=1):
// one column per written source column, typed from the source's sample as the create-table
// proposal types them, through the database's table creator. A session without "DestFields"
// gets the new columns as its field list; one with it names the columns. Returns the statements
// run, or empty when the table exists. Failures raise the database's message.
QString CreateMissingTargetTable(ConvertSession& session, DBObjectFactory& factory, Logger& log);

} // namespace lorvane
