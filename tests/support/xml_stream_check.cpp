/*
 * Reads one XML file twice with the same settings, once as a whole tree and once streaming,
 * gathers what each gave into an XmlReadOutcome and compares the two field by field.
 * InstallXmlStreamCheckFromEnv hooks this comparison onto readers' Open through an observer. A
 * thread-local flag keeps the comparison's own Opens from triggering it again.
 */
#include "support/xml_stream_check.h"

#include "platform/error.h"
#include "support/reader_test_util.h"

#include <QtGlobal>

namespace lorvane::test {

namespace {

// Copies the reading settings but not ForceStream, which each caller sets; warnings logging is
// turned off on the copy whatever `like` has.
void configure(XmlReader& r, const XmlReader& like) {
    r.FileName = like.FileName;
    r.DataItem = like.DataItem;
    r.Sublevel = like.Sublevel;
    r.RecordOn = like.RecordOn;
    r.AddFileNameColumn = like.AddFileNameColumn;
    r.FileNameWithoutExt = like.FileNameWithoutExt;
    r.AllGroups = like.AllGroups;
    r.ScanAll = like.ScanAll;
    r.WantedColumns = like.WantedColumns;
    r.LogWarnings = false;
}

// Cells are joined by | and rows by " / ", so [[a,b],[c]] shows as a|b / c in a difference line.
QString show(const QList<QStringList>& rows) {
    QStringList lines;
    for (const QStringList& r : rows)
        lines << r.join(u'|');
    return lines.join(QStringLiteral(" / "));
}

thread_local bool checking = false;

} // namespace

// Any exception, from the first reader or from from3, ends reading and is kept as error, while the
// fields filled before it stay in the outcome.
XmlReadOutcome ReadXmlOutcome(const XmlReader& like, bool stream) {
    XmlReadOutcome o;
    XmlReader r;
    configure(r, like);
    r.ForceStream = stream;
    try {
        r.Open();
        o.columns = ColumnNamesOf(r);
        o.repeatedTags = r.RepeatedTags;
        // Same walk as ReadAllRows, except that a row's number is noted whenever the reader
        // reports that row incomplete.
        if (!r.RowCountUnknown() && r.TotalRows() > 0)
            r.GotoIndex(1);
        while (r.HasNext() && (r.RowCountUnknown() || r.RowNo() <= r.TotalRows())) {
            QStringList row;
            for (int i = 0; i < r.ColumnCount(); ++i)
                row << r.FilteredValue(i);
            if (r.RowIncomplete())
                o.incompleteRows << r.RowNo();
            o.rows << row;
            r.Next();
        }
        // Totals and messages are taken only after every row was read, and before Close.
        o.totalRows = r.TotalRows();
        o.truncated = r.Truncated();
        o.warnings = r.Warnings();
        o.leftOut = r.LeftOut();
        o.missingColumns = r.MissingColumns();
        r.Close();
        // A second, fresh reader jumps straight to row 3 after Open, so positioning is compared
        // too; it stops on HasNext alone.
        XmlReader from3;
        configure(from3, like);
        from3.ForceStream = stream;
        from3.Open();
        from3.GotoIndex(3);
        while (from3.HasNext()) {
            QStringList row;
            for (int i = 0; i < from3.ColumnCount(); ++i)
                row << from3.FilteredValue(i);
            o.rowsFrom3 << row;
            from3.Next();
        }
    } catch (const std::exception& e) {
        o.error = ErrorText(e);
    }
    return o;
}

QStringList CompareXmlStream(const XmlReader& like) {
    const XmlReadOutcome tree = ReadXmlOutcome(like, false);
    const XmlReadOutcome stream = ReadXmlOutcome(like, true);
    QStringList diffs;
    auto diff = [&](const char* what, const QString& a, const QString& b) {
        if (a != b)
            diffs << QString::fromLatin1(what) + QStringLiteral(": tree [") + a + QStringLiteral("] stream [") + b + u']';
    };
    // Each difference becomes one line such as "total: tree [4] stream [3]"; booleans compare as 0
    // or 1.
    diff("error", tree.error, stream.error);
    diff("columns", tree.columns.join(u','), stream.columns.join(u','));
    diff("repeated tags", tree.repeatedTags.join(u','), stream.repeatedTags.join(u','));
    diff("rows", show(tree.rows), show(stream.rows));
    diff("total", QString::number(tree.totalRows), QString::number(stream.totalRows));
    diff("truncated", QString::number(tree.truncated), QString::number(stream.truncated));
    diff("warnings", tree.warnings.join(u'\n'), stream.warnings.join(u'\n'));
    diff("rows from 3", show(tree.rowsFrom3), show(stream.rowsFrom3));
    diff("left out", tree.leftOut.join(u'\n'), stream.leftOut.join(u'\n'));
    diff("missing columns", tree.missingColumns.join(u','), stream.missingColumns.join(u','));
    auto numbers = [](const QList<int>& l) {
        QStringList t;
        for (int n : l)
            t << QString::number(n);
        return t.join(u',');
    };
    diff("incomplete rows", numbers(tree.incompleteRows), numbers(stream.incompleteRows));
    // The header naming file, record path, sublevel and RecordOn is added only when something
    // differs, so an empty list means equal.
    if (!diffs.isEmpty())
        diffs.prepend(QStringLiteral("file ") + like.FileName + QStringLiteral(" path ") + like.DataItem +
                      QStringLiteral(" sublevel ") + QString::number(like.Sublevel) + QStringLiteral(" record on ") +
                      like.RecordOn);
    return diffs;
}

void InstallXmlStreamCheckFromEnv() {
    if (qgetenv("LORVANE_XML_STREAM_CHECK") != "1")
        return;
    // Readers without a file name are skipped. The comparison runs with checking set because
    // ReadXmlOutcome opens readers of its own, which would call this observer again.
    XmlReader::SetOpenObserver([](const XmlReader& reader, const QString&) {
        if (checking || reader.FileName.isEmpty())
            return;
        checking = true;
        const QStringList diffs = CompareXmlStream(reader);
        checking = false;
        if (!diffs.isEmpty())
            qFatal("XML stream differs from the tree:\n%s", qPrintable(diffs.join(u'\n')));
    });
}

} // namespace lorvane::test
