#pragma once

#include <QString>
#include <QStringList>

namespace lorvane {

class DBLogon;
class Logger;

// Logons the way PostgreSQL's own tools do them, for command-line runs.
//
// A connection string ("dburl": a postgresql:// URI or key=value text) is read by libpq itself
// (PQconninfoParse), never pasted into another text; what it leaves out, and a logon without any
// parameter, comes from libpq's defaults: the service file (PGSERVICE, ~/.pg_service.conf),
// PGHOST, PGPORT, PGUSER, PGDATABASE, PGPASSWORD and the password file (~/.pgpass, PGPASSFILE).
// Options the connection layer has no field for (sslmode, options, …) reach libpq through their
// PG* variables for the time of the connect.

// Logs on with libpq's defaults alone. Raises Error with libpq's message when it fails.
bool LogonWithLibpqDefaults(DBLogon& logon, Logger& log);
// Logs on with a connection string; the log shows it with its password masked. Raises Error
// "Can not via cmd login database <db>. <message>" when it fails.
bool LogonByConnInfo(DBLogon& logon, const QString& connInfo, Logger& log);

// Overwrites the password the logon was made with (the option's and the connection settings').
void WipeLogonPassword(DBLogon& logon);

} // namespace lorvane
