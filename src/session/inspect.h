#pragma once

#include <QString>
#include <QStringList>

namespace lorvane {

class CmdParams;
class Terminal;

// "inspect=FILE.xml": what a user needs to write a session, read with the reader and the type
// detection that imports use, so what it shows is what an import reads.
//  - alone: the element paths that repeat (record path candidates) with the records the reader
//    reads for each;
//  - with record= (sublevel=, recordon=): the columns the reader discovers, their first values,
//    the detected field types and the columns a new table would get;
//  - with template=OUT.xif (or OUT.xin with folder=): a ready session with "DestFields" filled
//    and "DestTable" named after the record element, creating its table when missing.
// Writes the findings to stdout; returns the exit status.
int RunInspect(const CmdParams& params, Terminal& terminal);

struct RepeatedPath {
    QString recordPath;  // "<catalog>|<book>"
    qint64 inFile = 0;   // elements with this path in the whole document
    qint64 read = 0;     // records the reader reads with this record path
    qint64 readAllGroups = 0; // the same with AllGroups (every group of the path)
    QString parentPath;  // the nearest repeating path above, or empty
};
// The element paths that repeat under one parent somewhere, in document order (of each path's
// first element), read in one pass in constant memory; rootName gets the root element's name.
QList<RepeatedPath> FindRepeatedPaths(const QString& xmlFile, QString* rootName = nullptr);

} // namespace lorvane
