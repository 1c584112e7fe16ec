/*
 * Tests XmlReader by writing small XML files to disk and opening them with a record path
 * (DataItem), a Sublevel depth and an optional RecordOn sub-record path. Each test then compares
 * column names, row counts, RepeatedTags and cell values, or the error text thrown. Other tests
 * cover bad files, cursor movement, the column that holds the file's name, and the shared
 * XmlDocCache: reuse, its 21-document limit, its byte budget and documents still in use. The rest
 * cover the helpers FindRecordTags, RootNameOfFile and ProbeDataItem, and logging of file facts.
 * init runs before every test and restores the cache budget that cacheByteBudget lowers.
 */
#include "support/test_env.h"

#include "support/reader_test_util.h"

#include "app/app_settings.h"
#include "app/log.h"
#include "platform/error.h"
#include "source/xml_document_cache.h"
#include "source/xml_reader.h"

#include <QFile>
#include <QDateTime>
#include <QFileInfo>

using namespace lorvane;

namespace {

// Counts unnamed files so each call gets a new path (f1.xml, f2.xml, ...), and no test overwrites
// another's file; the cache tests rely on distinct paths being distinct cache entries. It is never
// reset, so names stay unique across the whole run.
int fileCounter = 0;

QString writeFile(const QByteArray& bytes, const QString& name = {}) {
    // A static local, so the directory is created on the first call only and every later file
    // shares it.
    static const QString dir = test::Env().MakeDir(QStringLiteral("xml_reader"));
    // With no name the file is named from the counter; for example, the third unnamed call writes
    // f3.xml in that directory. A given name, such as "empty.xml", is used as is. Callers use the
    // returned string as the file's path.
    return test::WriteBytes(dir + u'/' + (name.isEmpty() ? QStringLiteral("f%1.xml").arg(++fileCounter) : name), bytes);
}

QList<QStringList> readAll(DataReader& reader) { return test::ReadAllRows(reader); }
QStringList columnsOf(const DataReader& reader) { return test::ColumnNamesOf(reader); }

// "a,b,c;d,e,f": rows separated by ";", cells by ",".
QList<QStringList> rowsOf(const QString& text) {
    QList<QStringList> rows;
    if (text.isEmpty())
        return rows;
    for (const QString& row : text.split(u';'))
        rows << row.split(u',');
    return rows;
}

// Keeps the reader behind a unique_ptr so that an Opened can be moved out of openXml while the
// reader itself stays at one address.
struct Opened {
    std::unique_ptr<XmlReader> reader = std::make_unique<XmlReader>();
};

// Sets every property before Open, which reads them. A Sublevel of 1 and an empty RecordOn are the
// defaults that most rows use.
Opened openXml(const QByteArray& xml, const QString& dataItem, int sublevel = 1, const QString& recordOn = {}) {
    Opened o;
    o.reader->SetFileName(writeFile(xml));
    o.reader->DataItem = dataItem;
    o.reader->Sublevel = sublevel;
    o.reader->RecordOn = recordOn;
    o.reader->Open();
    return o;
}

// The tests compare the result with the exact message text that the reader is expected to raise.
QString errorOf(const std::function<void()>& f) { return test::ErrorOf(f); }

// Builds a root <r> holding a children named a, then b children named b, then one <c>, so there
// are a+b+1 children in all. For example, manyChildren(300,199) gives exactly 500.
QByteArray manyChildren(int a, int b) {
    QByteArray xml = "<r>";
    for (int i = 0; i < a; ++i)
        xml += "<a>a" + QByteArray::number(i) + "</a>";
    for (int i = 0; i < b; ++i)
        xml += "<b>b" + QByteArray::number(i) + "</b>";
    xml += "<c>last</c></r>";
    return xml;
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the named rows that
// its same-named test fetches.
class XmlReaderTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DebugHelper::Init(); }
    // 2^30 bytes, restored before each test because cacheByteBudget lowers the budget to 1 and
    // later cache tests would otherwise evict everything.
    void init() { PlatformSettings::DocumentCacheBytes = qint64(1) << 30; }

    // ---- which cell of which row a piece of XML becomes

    void rowsAndColumns_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("dataItem");
        QTest::addColumn<int>("sublevel");
        QTest::addColumn<QString>("recordOn");
        QTest::addColumn<QString>("columns"); // joined with "|"
        QTest::addColumn<QString>("rows");    // "a,b;c,d"
        QTest::addColumn<int>("total");
        // Each data row gives the file, the three reader settings and the expected column names,
        // rows, row total and repeated tags.
        QTest::addColumn<QString>("repeated"); // RepeatedTags joined with "|"

        const QByteArray orders =
            "<orders><order id=\"1\"><no>A</no><qty>2</qty></order><order id=\"2\"><no>B</no></order></orders>";
        // Attributes of the record come first as columns (id), then its child elements (no, qty).
        // The second order has no qty, so its last cell is empty.
        QTest::newRow("records with attributes") << orders << "<orders>|<order>" << 1 << "" << "id|no|qty"
                                                 << "1,A,2;2,B," << 2 << "";
        // A path that names only the root makes the root the single record: no columns and one
        // row, with the repeated <order> child reported in RepeatedTags.
        QTest::newRow("root alone is the record") << orders << "<orders>" << 1 << "" << "" << "" << 1 << "|order";
        QTest::newRow("empty path: the root") << orders << "" << 1 << "" << "" << "" << 1 << "|order";

        const QByteArray nested = "<r><p><name>x</name><addr><city>c</city></addr></p></r>";
        // At Sublevel 1 only leaf children become columns, so the group <addr> adds nothing. At
        // Sublevel 2 its leaf becomes the column addr/city.
        QTest::newRow("sublevel 1 skips groups") << nested << "<r>|<p>" << 1 << "" << "name" << "x" << 1 << "";
        QTest::newRow("sublevel 2 flattens groups") << nested << "<r>|<p>" << 2 << "" << "name|addr/city" << "x,c" << 1 << "";

        const QByteArray tags = "<r><p><id>1</id><tags><tag>a</tag><tag>b</tag></tags></p></r>";
        // Without RecordOn the two <tag> elements share one cell and the later value b is kept,
        // while tags/tag is reported as repeated.
        QTest::newRow("below the record the last wins") << tags << "<r>|<p>" << 2 << "" << "id|tags/tag" << "1,b" << 1
                                                        << "|tags/tag";
        // With RecordOn each <tag> becomes its own row. The record's tags/tag cell still holds b,
        // and the new column tags/tag/tag holds each sub-record's own value: a, then b.
        QTest::newRow("record on") << tags << "<r>|<p>" << 2 << "tags/tag" << "id|tags/tag|tags/tag/tag"
                                   << "1,b,a;1,b,b" << 2 << "|tags/tag";
        // A dotted RecordOn selects the same elements, and the extra column keeps the dotted
        // spelling as written.
        QTest::newRow("record on, dotted") << tags << "<r>|<p>" << 2 << "tags.tag" << "id|tags/tag|tags.tag/tag"
                                           << "1,b,a;1,b,b" << 2 << "|tags/tag";

        // The last child is named tag. The expected data shows the walk ending at the first child
        // with that name, so <id> after it is never reached and only tag = a appears.
        QTest::newRow("record walk stops at the last name")
            << QByteArray("<r><p><tag>a</tag><id>1</id><tag>b</tag></p></r>") << "<r>|<p>" << 1 << "" << "tag" << "a"
            << 1 << "|tag";
        // ID and id are one column, spelled as first seen, and the later value 2 wins.
        QTest::newRow("names ignore case, columns merge")
            << QByteArray("<R><P><ID>1</ID><id>2</id></P></R>") << "<r>|<p>" << 1 << "" << "ID" << "2" << 1 << "";
        // The first path segment stands for the root whatever it says.
        QTest::newRow("first segment never compared")
            << QByteArray("<r><p><v>1</v></p></r>") << "<anything>|<p>" << 1 << "" << "v" << "1" << 1 << "";
        // The older form "|p" has an empty first segment and a bare record name, and it finds the
        // records directly under the root.
        QTest::newRow("older form names records under the root")
            << QByteArray("<r><p><v>1</v></p><p><v>2</v></p></r>") << "|p" << 1 << "" << "v" << "1;2" << 2 << "";
        // A leaf record with an attribute gives that attribute as its column, and the record's
        // text is not a column.
        QTest::newRow("leaf record with attribute") << QByteArray("<r><p id=\"7\">text</p></r>") << "<r>|<p>" << 1 << ""
                                                    << "id" << "7" << 1 << "";
        // A leaf record without attributes gives one column named after the record, holding its
        // text.
        QTest::newRow("leaf record") << QByteArray("<r><p>text</p></r>") << "<r>|<p>" << 1 << "" << "p" << "text" << 1
                                     << "";
        // Only the text of the leaf child v becomes a cell, and its attribute u does not.
        QTest::newRow("attributes of leaf children are not columns")
            << QByteArray("<r><p><v u=\"1\">t</v></p></r>") << "<r>|<p>" << 1 << "" << "v" << "t" << 1 << "";
        // The whitespace-only <x> counts as an empty value and clears the earlier "a", so the g/x
        // cell is empty while x is still reported as repeated.
        QTest::newRow("an empty value removes the earlier one")
            << QByteArray("<r><p><v>1</v><g><x>a</x><x> </x></g></p></r>") << "<r>|<p>" << 2 << "" << "v|g/x" << "1,"
            << 1 << "|g/x";
        // Columns found in a later record are added after the earlier ones. The later <A> fills
        // column a, which keeps its first spelling.
        QTest::newRow("columns of later records join, first spelling kept")
            << QByteArray("<r><p><a>1</a></p><p><A>2</A><b>3</b></p></r>") << "<r>|<p>" << 1 << "" << "a|b" << "1,;2,3"
            << 2 << "";
        // Only orders reached through <list> are records; the <order> directly under <o> (n=9) is
        // skipped.
        QTest::newRow("three levels of path")
            << QByteArray("<o><list><order><n>1</n></order><order><n>2</n></order></list><order><n>9</n></order></o>")
            << "<o>|<list>|<order>" << 1 << "" << "n" << "1;2" << 2 << "";

        // Containers, records and sub-records are elements, never attributes or text.
        QTest::newRow("attribute named like the record")
            << QByteArray("<catalog item=\"x\"><item><n>1</n></item><item><n>2</n></item></catalog>")
            << "<catalog>|<item>" << 1 << "" << "n" << "1;2" << 2 << "";
        // The attribute list on <a> does not satisfy the path segment <list>; the element <list>
        // does.
        QTest::newRow("attribute named like the container")
            << QByteArray("<a list=\"z\"><list><rec><v>1</v></rec></list></a>") << "<a>|<list>|<rec>" << 1 << "" << "v"
            << "1" << 1 << "";
        // The attribute t="no" is not a sub-record. The two <t> elements are, giving two rows.
        QTest::newRow("attribute named like the sub-record")
            << QByteArray("<r><p t=\"no\"><id>1</id><t>a</t><t>b</t></p></r>") << "<r>|<p>" << 1 << "t"
            << "t|id|t/t" << "a,1,a;a,1,b" << 2 << "";
        // The segment <CharData> matches the element of that name, not the text node "text" beside
        // it.
        QTest::newRow("text is not an element")
            << QByteArray("<r><CharData>x</CharData>text<p><v>1</v></p></r>") << "<r>|<CharData>" << 1 << "" << "CharData"
            << "x" << 1 << "";

        // Every sub-record of every record is a row.
        QTest::newRow("later record with more sub-records")
            << QByteArray("<r><p><id>1</id><t>a</t></p><p><id>2</id><t>b</t><t>c</t><t>d</t></p></r>") << "<r>|<p>" << 1
            << "t" << "id|t|t/t" << "1,a,a;2,b,b;2,b,c;2,b,d" << 4 << "";
        // Record 2 has no <t> and still gives one row, with empty t and t/t cells, so the total is
        // 3.
        QTest::newRow("record without sub-records gives one row")
            << QByteArray("<r><p><id>1</id><t>a</t></p><p><id>2</id></p><p><id>3</id><t>c</t></p></r>") << "<r>|<p>" << 1
            << "t" << "id|t|t/t" << "1,a,a;2,,;3,c,c" << 3 << "";
        // The sub-record columns come from the first record that has one, never from a record without.
        QTest::newRow("first record without sub-records")
            << QByteArray("<r><p><id>1</id></p><p><id>2</id><t>x</t></p></r>") << "<r>|<p>" << 1 << "t" << "id|t|t/t"
            << "1,,;2,x,x" << 2 << "";
        // The second record lacks the group g entirely and gives one row with an empty sub-record
        // cell. The first record has no id, so its id cell is empty.
        QTest::newRow("later record without the group")
            << QByteArray("<r><p><g><t>a</t></g></p><p><id>2</id></p></r>") << "<r>|<p>" << 1 << "g/t" << "id|g/t/t"
            << ",a;2," << 2 << "";

        // The second <l> has no <b>, and its cell stays empty rather than taking 1 from the first
        // <l>.
        QTest::newRow("sub-record cell missing: empty, not another sub-record's")
            << QByteArray("<r><p><id>1</id><ls><l><a>x</a><b>1</b></l><l><a>y</a></l><l><a>z</a><b>3</b></l></ls></p></r>")
            << "<r>|<p>" << 3 << "ls/l" << "id|ls/l/a|ls/l/b" << "1,x,1;1,y,;1,z,3" << 3 << "|ls/l";

        // From 500 children on: one child per run; a final run is not walked.
        QTest::newRow("500 children, runs") << manyChildren(300, 300) << "<r>" << 1 << "" << "a|b" << "a0,b0" << 1 << "|a";
        // 300+198+1 = 499 children is below the threshold, so every child is walked: c appears,
        // and the last values a299 and b197 win.
        QTest::newRow("499 children, all walked") << manyChildren(300, 198) << "<r>" << 1 << "" << "a|b|c"
                                                  << "a299,b197,last" << 1 << "";
        // The boundary itself: exactly 500 children already count as many.
        QTest::newRow("exactly 500 children, runs") << manyChildren(300, 199) << "<r>" << 1 << "" << "a|b" << "a0,b0"
                                                    << 1 << "|a";
        // At 500 or more children one child per run of equal names is walked and the final run
        // (<c>) is not. That leaves columns a|b holding the first values a0 and b0, with a
        // reported as repeated.
        QTest::newRow("501 children, runs") << manyChildren(300, 200) << "<r>" << 1 << "" << "a|b" << "a0,b0" << 1 << "|a";
    }

    void rowsAndColumns() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, dataItem);
        QFETCH(int, sublevel);
        QFETCH(QString, recordOn);
        QFETCH(QString, columns);
        QFETCH(QString, rows);
        QFETCH(int, total);
        QFETCH(QString, repeated);

        Opened o = openXml(xml, dataItem, sublevel, recordOn);
        XmlReader& r = *o.reader;
        QCOMPARE(columnsOf(r).join(u'|'), columns);
        QCOMPARE(r.TotalRows(), total);
        QCOMPARE(r.RepeatedTags.join(u'|'), repeated);
        QList<QStringList> expected = rowsOf(rows);
        // When no columns are expected, each row reads as an empty list, so the expected rows are
        // `total` empty lists rather than the none that rowsOf("") gives.
        if (columns.isEmpty())
            expected = QList<QStringList>(total, QStringList());
        QCOMPARE(readAll(r), expected);
        // Reading every row leaves the cursor past the end.
        QVERIFY(!r.HasNext());
    }

    // RecordTagText is the last segment of the trimmed path. An empty path gives "<>", and the
    // older form "|p" gives "p".
    void recordTagText_data() {
        QTest::addColumn<QString>("dataItem");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "" << "<>";
        QTest::newRow("root") << "<r>" << "<r>";
        QTest::newRow("path") << " <r>|<p> " << "<p>";
        QTest::newRow("older form") << "|p" << "p";
    }
    void recordTagText() {
        QFETCH(QString, dataItem);
        QFETCH(QString, text);
        Opened o = openXml("<r><p><v>1</v></p></r>", dataItem);
        QCOMPARE(o.reader->RecordTagText, text);
    }

    // ---- failures

    void openFailures_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("dataItem");
        QTest::addColumn<QString>("recordOn");
        // The message holds %1 where it names the file; the test puts the written path there.
        QTest::addColumn<QString>("message"); // %1 is the file's path

        QTest::newRow("missing intermediate element")
            << QByteArray("<r><p><v>1</v></p></r>") << "<r>|<nope>|<p>" << ""
            << "Node \"<nope>\" not found in \"<r>|<nope>|<p>\"";
        // An attribute named nope does not count as the element the path needs.
        QTest::newRow("intermediate is only an attribute")
            << QByteArray("<r nope=\"1\"><p><v>1</v></p></r>") << "<r>|<nope>|<p>" << ""
            << "Node \"<nope>\" not found in \"<r>|<nope>|<p>\"";
        // A missing RecordOn group is reported with the RecordOn segment and the RecordOn text.
        QTest::newRow("missing sub-record group") << QByteArray("<r><p><v>1</v></p></r>") << "<r>|<p>" << "tags/tag"
                                                  << "Node \"tags\" not found in \"tags/tag\"";
        QTest::newRow("no element") << QByteArray("just some text\n") << "<r>|<p>" << ""
                                    << "File \"%1\" maybe not a valid XML file.";
        // A declaration and a comment with no element fail the same way as plain text.
        QTest::newRow("only a declaration") << QByteArray("<?xml version=\"1.0\"?>\n<!-- nothing -->\n") << "" << ""
                                            << "File \"%1\" maybe not a valid XML file.";
    }
    void openFailures() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, dataItem);
        QFETCH(QString, recordOn);
        QFETCH(QString, message);
        XmlReader r;
        const QString path = writeFile(xml);
        r.SetFileName(path);
        r.DataItem = dataItem;
        r.RecordOn = recordOn;
        // Cleared first so that the log check below sees only what this Open wrote.
        DebugHelper::ClearLog();
        // A failed Open leaves no rows and no next row.
        QCOMPARE(errorOf([&] { r.Open(); }), message.contains(QStringLiteral("%1")) ? message.arg(path) : message);
        QVERIFY(!r.HasNext());
        QCOMPARE(r.TotalRows(), 0);
        // A path error from DataItem alone is also logged with the method's prefix; RecordOn
        // errors are not checked in the log.
        if (message.startsWith(QStringLiteral("Node")) && recordOn.isEmpty())
            QVERIFY(DebugHelper::GetLogText().contains(QStringLiteral("XmlReader.LocateDataItemContainer: ") + message));
    }

    // SetFileName checks the file at once. A missing path and a directory both give "Can not find
    // file", and a zero-byte file gives "The file is empty".
    void fileFailures() {
        XmlReader r;
        const QString dir = test::Env().MakeDir(QStringLiteral("failures"));
        QCOMPARE(errorOf([&] { r.SetFileName(dir + QStringLiteral("/none.xml")); }),
                 QStringLiteral("Can not find file: ") + dir + QStringLiteral("/none.xml"));
        QCOMPARE(errorOf([&] { r.SetFileName(dir); }), QStringLiteral("Can not find file: ") + dir);
        const QString empty = writeFile(QByteArray(), QStringLiteral("empty.xml"));
        QCOMPARE(errorOf([&] { r.SetFileName(empty); }), QStringLiteral("The file is empty: ") + empty);
    }

    // A file cut in the middle of a record still yields its leading records.
    void truncatedFile() {
        QByteArray xml = "<r>";
        for (int i = 1; i <= 5; ++i)
            xml += "<p><id>" + QByteArray::number(i) + "</id><v>x" + QByteArray::number(i) + "</v></p>";
        // Cuts the text right after the last "<v>", so record 5 ends inside its <v>. All five
        // records are still counted, and record 5 keeps its id of 5.
        xml.truncate(xml.lastIndexOf("<v>") + 3);
        Opened o = openXml(xml, "<r>|<p>");
        QCOMPARE(o.reader->TotalRows(), 5);
        const QList<QStringList> rows = readAll(*o.reader);
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[3], (QStringList{"4", "x4"}));
        QCOMPARE(rows[4][0], QStringLiteral("5"));
    }

    // Any depth a session file asks for: the walk goes as deep as the document, and no deeper
    // than the call stack allows.
    void deepNesting() {
        // Puts `levels` nested <a> elements inside one record, with "x" at the bottom.
        auto nested = [](int levels) {
            return "<r><p>" + QByteArray("<a>").repeated(levels) + "x" + QByteArray("</a>").repeated(levels) + "</p></r>";
        };
        // 50 levels with Sublevel 100 give one column whose name is 50 segments of a joined by
        // "/", with the value x.
        Opened shallow = openXml(nested(50), "<r>|<p>", 100);
        QStringList path(50, QStringLiteral("a"));
        QCOMPARE(columnsOf(*shallow.reader), QStringList{path.join(u'/')});
        QCOMPARE(readAll(*shallow.reader), QList<QStringList>{{"x"}});

        // 200000 levels with a huge Sublevel still open: one row and no column at all is expected
        // for that depth.
        Opened deep = openXml(nested(200000), "<r>|<p>", 1000000000);
        QCOMPARE(deep.reader->TotalRows(), 1);
        QCOMPARE(deep.reader->ColumnCount(), 0);
    }

    // ---- cursor

    void cursor() {
        Opened o = openXml("<r><p><v>1</v></p><p><v>2</v></p><p><v>3</v></p></r>", "<r>|<p>");
        XmlReader& r = *o.reader;
        // RowNo counts from 1, and Open already stands on the first row.
        QCOMPARE(r.RowNo(), 1);
        QCOMPARE(r.Value(0), QStringLiteral("1"));
        QStringList seen;
        while (r.HasNext()) {
            seen << QString::number(r.RowNo()) + u'=' + r.Value(0);
            r.Next();
        }
        QCOMPARE(seen, (QStringList{"1=1", "2=2", "3=3"}));
        // Past the end RowNo is the total plus one (3+1 = 4), and Value gives an empty string.
        QCOMPARE(r.RowNo(), 4);
        QCOMPARE(r.Value(0), QString());
        // GotoIndex takes the 1-based row number and can move backwards.
        r.GotoIndex(2);
        QVERIFY(r.HasNext());
        QCOMPARE(r.RowNo(), 2);
        QCOMPARE(r.Value(0), QStringLiteral("2"));
        r.GotoIndex(1);
        QCOMPARE(r.Value(0), QStringLiteral("1"));
        // A number past the last row leaves the cursor past the end, RowNo 4.
        r.GotoIndex(9);
        QVERIFY(!r.HasNext());
        QCOMPARE(r.RowNo(), 4);
        // After Close the cursor has no row and Value is empty.
        r.Close();
        QVERIFY(!r.HasNext());
        QCOMPARE(r.Value(0), QString());
    }

    void gotoIndexWithRecordOn() {
        // The sub-record counts are 2, 0 and 3, and a record without sub-records still gives a
        // row: 2+1+3 = 6 rows.
        Opened o = openXml("<r><p><id>1</id><t>a</t><t>b</t></p><p><id>2</id></p><p><id>3</id><t>c</t><t>d</t><t>e</t></p></r>",
                           "<r>|<p>", 1, "t");
        XmlReader& r = *o.reader;
        QCOMPARE(r.TotalRows(), 6);
        const int t = int(r.ColumnNames.indexOf(QStringLiteral("t/t")));
        QVERIFY(t >= 0);
        const QStringList expected{"1a", "1b", "2", "3c", "3d", "3e"};
        // Walks from the last row down to the first, so each jump goes back across record
        // boundaries.
        for (int n = 6; n >= 1; --n) {
            r.GotoIndex(n);
            QCOMPARE(r.RowNo(), n);
            // Row 3 comes from record 2, which has no <t>; its t/t cell is empty and the pair
            // reads just "2".
            QCOMPARE(r.Value(0) + r.Value(t), expected[n - 1]);
        }
        // Two Next calls from row 4 reach row 6 (3e), and a third runs past the end.
        r.GotoIndex(4);
        r.Next();
        r.Next();
        QCOMPARE(r.Value(0) + r.Value(t), QStringLiteral("3e"));
        r.Next();
        QVERIFY(!r.HasNext());
    }

    void describeAndBadFile() {
        Opened o = openXml("<r><p><v>1</v></p></r>", "<r>|<p>");
        const QString path = o.reader->FileName;
        QCOMPARE(o.reader->Describe(), QStringLiteral("DataReader class TXmlReader\r\n Desc: From File: ") + path);
        // The last 4 characters (".xml") are replaced by "_bad.txt".
        QCOMPARE(o.reader->BadFileName(), path.left(path.size() - 4) + QStringLiteral("_bad.txt"));
        QCOMPARE(o.reader->RowDescription(), QStringLiteral(" Row 1"));
    }

    void fileNameColumn() {
        Opened o = openXml("<r><p><v>1</v><w>2</w><x>3</x></p></r>", "<r>|<p>");
        XmlReader& r = *o.reader;
        // Set after Open, and it takes effect without reopening: the extra column follows the
        // three data columns at index 3.
        r.AddFileNameColumn = true;
        QCOMPARE(r.ColumnCount(), 4);
        QCOMPARE(r.ColumnName(3), QStringLiteral("FileName"));
        // The value is the path after its last '/'.
        const QString name = r.FileName.mid(r.FileName.lastIndexOf(u'/') + 1);
        QCOMPARE(r.Value(3), name);
        // Drops the last 4 characters, the ".xml" of the name.
        r.FileNameWithoutExt = true;
        QCOMPARE(r.Value(3), name.left(name.size() - 4));
        QCOMPARE(r.Value(2), QStringLiteral("3"));
    }

    // ---- the document cache

    void cacheReusesAndReparses() {
        XmlDocCache& cache = XmlDocCache::Global();
        const QString path = writeFile("<r><p><v>old</v></p></r>");
        XmlReader r;
        r.SetFileName(path);
        r.DataItem = QStringLiteral("<r>|<p>");
        r.Open();
        // The count after the first parse; the Close and Open below must not add one, since the
        // file is unchanged.
        const int parses = cache.ParseCount();
        r.Close();
        r.Open();
        QCOMPARE(cache.ParseCount(), parses);
        QCOMPARE(r.Value(0), QStringLiteral("old"));

        // Rewritten within the same second, same size: seen by the nanosecond time. Written until
        // the file system's clock has moved on from the first version's time.
        const QDateTime first = QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
        // "old" and "new" are the same length, so only the modification time can show the change.
        // The loop rewrites the file until that time differs from the first one.
        do {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("<r><p><v>new</v></p></r>");
        } while (QFileInfo(path).fileTime(QFileDevice::FileModificationTime) == first);
        // A second reader on the changed path makes the cache parse again, exactly once.
        XmlReader other;
        other.SetFileName(path);
        other.DataItem = QStringLiteral("<r>|<p>");
        other.Open();
        QCOMPARE(cache.ParseCount(), parses + 1);
        QCOMPARE(other.Value(0), QStringLiteral("new"));
        // The first reader keeps the tree it opened.
        QCOMPARE(r.Value(0), QStringLiteral("old"));
    }

    void cacheHoldsAtMost21() {
        XmlDocCache& cache = XmlDocCache::Global();
        // Cleared so the counts below start from zero.
        cache.Clear();
        QStringList paths;
        for (int i = 0; i < 22; ++i)
            paths << writeFile("<r><v>" + QByteArray::number(i) + "</v></r>");
        for (const QString& p : paths)
            cache.GetDocument(p);
        // 22 documents into a limit of 21, so the first path is dropped.
        QCOMPARE(cache.Count(), 21);
        QVERIFY(!cache.Contains(paths[0]));
        const int parses = cache.ParseCount();
        // The newest document is served without parsing.
        cache.GetDocument(paths[21]);
        QCOMPARE(cache.ParseCount(), parses);
        // Asking for the dropped path parses it again, and this time path 1, now the earliest, is
        // dropped.
        cache.GetDocument(paths[0]);
        QCOMPARE(cache.ParseCount(), parses + 1);
        QVERIFY(!cache.Contains(paths[1]));
    }

    void cacheNeverDropsADocumentInUse() {
        XmlDocCache& cache = XmlDocCache::Global();
        cache.Clear();
        XmlReader r;
        r.SetFileName(writeFile("<r><p><v>kept</v></p><p><v>2</v></p></r>"));
        r.DataItem = QStringLiteral("<r>|<p>");
        // The open reader holds its document while 30 other documents pass through the cache.
        r.Open();
        for (int i = 0; i < 30; ++i)
            cache.GetDocument(writeFile("<r><v>" + QByteArray::number(i) + "</v></r>"));
        QVERIFY(cache.Contains(r.FileName));
        QVERIFY(cache.Count() <= 21);
        QCOMPARE(readAll(r), (QList<QStringList>{{"kept"}, {"2"}}));
        // Once the reader is closed its document no longer needs to be kept, and the limit still
        // holds.
        r.Close();
        cache.GetDocument(writeFile("<r/>"));
        QVERIFY(cache.Count() <= 21);
    }

    void cacheByteBudget() {
        XmlDocCache& cache = XmlDocCache::Global();
        cache.Clear();
        // A 1-byte budget puts every document over budget.
        PlatformSettings::DocumentCacheBytes = 1; // every document is over budget
        const QString a = writeFile("<r><v>a</v></r>");
        const QString b = writeFile("<r><v>b</v></r>");
        XmlDocumentPtr held = cache.GetDocument(a);
        cache.GetDocument(b);
        // a is in use, b is the newest: both stay.
        QVERIFY(cache.Contains(a));
        QVERIFY(cache.Contains(b));
        // Releasing the last outside pointer lets a go. Adding c then leaves only the newest, c.
        held.reset();
        cache.GetDocument(writeFile("<r><v>c</v></r>"));
        QCOMPARE(cache.Count(), 1);
        QVERIFY(!cache.Contains(a));
        // With the large budget back, five more files (each a new path) join c: 6 documents.
        PlatformSettings::DocumentCacheBytes = qint64(1) << 30;
        for (int i = 0; i < 5; ++i)
            cache.GetDocument(writeFile("<r/>"));
        QCOMPARE(cache.Count(), 6);
    }

    // ---- what the source page asks

    void findRecordTags_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("candidates");
        // The root has children head, list, tail, list; the last child's name is list.
        const QByteArray xml = "<o a=\"1\"><head><x/></head><list><order/><order/></list><tail/><list/></o>";
        // Child names are collected until the first child named like the last child, so tail is
        // never reached: head|list.
        QTest::newRow("root: stops after the last child's name") << xml << "<o>" << "head|list";
        QTest::newRow("path through the last segment") << xml << "<o>|<list>" << "order";
        // A leaf has no child names to offer.
        QTest::newRow("leaf") << xml << "<o>|<head>|<x>" << "";
        QTest::newRow("many children: one per run") << manyChildren(300, 300) << "<r>" << "a|b";
        QTest::newRow("499 children: each name") << manyChildren(300, 198) << "<r>" << "a|b|c";
        QTest::newRow("exactly 500 children: one per run") << manyChildren(300, 199) << "<r>" << "a|b";
        QTest::newRow("501 children: one per run") << manyChildren(300, 200) << "<r>" << "a|b";
    }
    void findRecordTags() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, path);
        QFETCH(QString, candidates);
        XmlReader r;
        r.SetFileName(writeFile(xml));
        r.DataItem = path;
        // FindRecordTags needs no Open. It both returns the names and stores them in
        // RecordTagCandidates.
        QCOMPARE(r.FindRecordTags().join(u'|'), candidates);
        QCOMPARE(r.RecordTagCandidates.join(u'|'), candidates);
        // A path segment with no matching element raises the same Node error as Open.
        r.DataItem = QStringLiteral("<o>|<nothing>");
        QCOMPARE(errorOf([&] { r.FindRecordTags(); }), QStringLiteral("Node \"<nothing>\" not found in \"<o>|<nothing>\""));
    }

    void rootNameOfFile_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QByteArray("<orders><o/></orders>") << "orders";
        // The name comes from the first start tag after the declaration, comments and a DOCTYPE
        // that holds an internal subset.
        QTest::newRow("declaration, comments, doctype with internal subset")
            << QByteArray("<?xml version=\"1.0\"?>\r\n<!-- one -->\n<!-- two -->\n<!DOCTYPE note [\n<!ELEMENT note "
                          "(#PCDATA)>\n]>\n<!-- three -->\n<note id=\"1\">x</note>")
            << "note";
        QTest::newRow("doctype without subset") << QByteArray("<!DOCTYPE html>\n<html lang=\"en\"></html>") << "html";
        QTest::newRow("start tag across lines") << QByteArray("<?xml version=\"1.0\"?>\r\n<rss\r\n  version=\"2.0\">\r\n</rss>")
                                                << "rss";
        QTest::newRow("tab after the name") << QByteArray("<feed\txmlns=\"x\"/>") << "feed";
        // An FF FE mark followed by the 15 UTF-16 code units of "<root>\r\n</root>" (6+2+7), which
        // is 30 bytes without the terminating zero.
        QTest::newRow("utf-16 with mark")
            << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(u"<root>\r\n</root>"), 30) << "root";
        // A file with no tag gives an empty name.
        QTest::newRow("blank file") << QByteArray("   \n\n") << "";
    }
    void rootNameOfFile() {
        QFETCH(QByteArray, text);
        QFETCH(QString, name);
        QCOMPARE(XmlReader::RootNameOfFile(writeFile(text)), name);
    }

    void probeDataItem() {
        XmlReader r;
        r.SetFileName(writeFile("<r><p><v>1</v></p></r>"));
        // True for a path that leads to records and false for "<r>" alone. Probing does not open
        // the reader, so it has no next row.
        QVERIFY(r.ProbeDataItem(QStringLiteral("<r>|<p>")));
        QVERIFY(!r.ProbeDataItem(QStringLiteral("<r>")));
        QVERIFY(!r.HasNext());
    }

    // The file facts go to the debug log once per path until the log is cleared.
    void logFileInfo() {
        DebugHelper::ClearLog();
        // The <r> line, 150 record lines and the </r> line make 152 lines.
        QByteArray xml = "<r>\n";
        for (int i = 0; i < 150; ++i)
            xml += "<p><v>" + QByteArray::number(i) + "</v></p>\n";
        xml += "</r>\n";
        XmlReader r;
        r.SetFileName(writeFile(xml));
        r.DataItem = QStringLiteral("<r>|<p>");
        r.Open();
        const QString log = DebugHelper::GetLogText();
        QVERIFY(log.contains(r.FileName));
        QVERIFY(log.contains(QStringLiteral("152 lines")));
        QVERIFY(log.contains(QStringLiteral(" KB")));
        // The log shows the head of the file up to record 78, then a "..." separator, then the
        // tail, which includes record 140. Middle records such as 100 are left out.
        QVERIFY(log.contains(QStringLiteral("<p><v>78</v></p>\r\n\r\n\r\n...\r\n\r\n\r\n")));
        QVERIFY(log.contains(QStringLiteral("<p><v>140</v></p>")));
        QVERIFY(!log.contains(QStringLiteral("<p><v>100</v></p>")));
        r.Close();
        r.Open();
        // Reopening the same path does not log the facts a second time.
        QCOMPARE(DebugHelper::GetLogText().count(QStringLiteral("152 lines")), 1);
        DebugHelper::ClearLog();
        // After the log is cleared, the next Open writes them again.
        r.Open();
        QVERIFY(DebugHelper::GetLogText().contains(QStringLiteral("152 lines")));
    }
};

LORVANE_TEST_MAIN(XmlReaderTest)
#include "tst_xml_reader.moc"
