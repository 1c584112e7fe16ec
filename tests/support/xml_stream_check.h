#pragma once

// Reading an XML file record by record must give what the whole tree gives. The check reads a
// file both ways with the same settings and tells every difference.

#include "source/xml_reader.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace lorvane::test {

// What a reader gave for a file: the error of Open, or its columns, rows and messages.
struct XmlReadOutcome {
    QString error;
    QStringList columns;
    QStringList repeatedTags;
    QList<QStringList> rows;
    int totalRows = 0;
    bool truncated = false;
    QStringList warnings;
    QList<QStringList> rowsFrom3; // GotoIndex(3) right after Open, then to the end
    QStringList leftOut;          // after every row was read
    QStringList missingColumns;
    QList<int> incompleteRows;    // rows whose record the file cut short
};

// Opens a new reader configured like `like` (file, record path, sublevel, RecordOn, file-name
// column, groups, whole-file columns, wanted columns), tree or stream, and reads everything.
XmlReadOutcome ReadXmlOutcome(const XmlReader& like, bool stream);
// The differences between the tree's and the stream's outcome, one line each; empty when equal.
QStringList CompareXmlStream(const XmlReader& like);

// With LORVANE_XML_STREAM_CHECK=1: every Open of an XML reader on the whole tree is followed by
// the comparison, and a difference ends the test process with the differences.
void InstallXmlStreamCheckFromEnv();

} // namespace lorvane::test
