#pragma once

#include <QString>

namespace lorvane {

class ConvertSessionObjectFactory;

// What a command-line run checks before loading a session file, so that a file that is not a
// session, or one that names a load the program cannot do, stops the run with a message naming
// the file and the key instead of running something else: an empty or binary file, one without
// the session's section, an unknown "ConvertType", a "LoadType" that is not 0 to 3.
// Empty when the file may be loaded.
QString CheckSessionFile(const QString& fileName, const ConvertSessionObjectFactory& sessions);

// True when the session file asks for a missing target table to be created ("CreateTable=1").
bool SessionWantsCreateTable(const QString& fileName, const ConvertSessionObjectFactory& sessions);

} // namespace lorvane
