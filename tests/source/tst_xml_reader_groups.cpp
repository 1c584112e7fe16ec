/*
 * Checks how the XML reader handles grouped record paths, sub-records chosen by Record On, column
 * discovery, and the notes it leaves on what rows omit. A data table gives each case a file, the
 * reader settings, and the expected columns or Open error, rows, left-out notes, missing wanted
 * columns and incomplete row numbers. cases() writes each file and reads it both as a whole tree
 * and one record at a time, checking both readings against the same row. Further slots check a
 * record with 100000 attributes and three installed system XML files against counts found by a
 * separate QXmlStreamReader pass.
 */
#include "support/reader_test_util.h"
#include "support/test_env.h"
#include "support/test_util.h"
#include "support/xml_stream_check.h"

#include "app/run_hooks.h"
#include "source/xml_reader.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <optional>

using namespace lorvane;
using namespace lorvane::test;

// Nested files read whole: every group of the record path, columns from any record, what the rows
// leave out, and the records a file cut short holds in part. Each case runs on the whole tree and
// record by record, which must agree.
namespace {

// Flattens rows for comparison: cells are joined by "|" and rows by " / ", so {{a,1},{b,2}} gives
// "a|1 / b|2", the form the rows column uses. No rows give an empty string.
QString show(const QList<QStringList>& rows) {
    QStringList lines;
    for (const QStringList& r : rows)
        lines << r.join(u'|');
    return lines.join(QStringLiteral(" / "));
}

// Joins row numbers with commas, as the incomplete column writes them: {3} gives "3", and no rows
// give "".
QString numbers(const QList<int>& l) {
    QStringList t;
    for (int n : l)
        t << QString::number(n);
    return t.join(u',');
}

// "5,110", as the messages write counts.
QString grouped(qint64 n) {
    // Inserts a comma every three digits, counting from the right. Working right to left leaves
    // the positions still to visit unmoved: 1234567 gets commas at 4 then 1, giving "1,234,567";
    // 5110 gets one at 1; numbers under 1000 stay as they are.
    QString digits = QString::number(n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return digits;
}

// Concatenates one(i) for i from 1 to n, so generated elements are numbered from 1; n of 0 gives
// an empty array.
QByteArray repeat(int n, const std::function<QByteArray(int)>& one) {
    QByteArray out;
    for (int i = 1; i <= n; ++i)
        out += one(i);
    return out;
}

} // namespace

// Runs every case under a stream threshold of zero bytes and writes each case to its own file in
// one test folder.
class XmlReaderGroupsTest : public QObject {
    Q_OBJECT

    QString dir_;
    std::optional<RunHooksScope> streamFrom_; // this thread's, for the whole test
    // Counts the files the cases write (g1.xml, g2.xml, and so on), so each row reads a file of
    // its own.
    int files_ = 0;

private slots:
    void initTestCase() {
        Env();
        // With a threshold of 0 bytes, any file can be read a record at a time, however small.
        streamFrom_.emplace(RunHooks::Current().WithStreamFromBytes(0));
        dir_ = Env().MakeDir(QStringLiteral("xml_groups"));
    }

    void cases_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("sublevel");
        QTest::addColumn<QString>("recordOn");
        QTest::addColumn<bool>("allGroups");
        QTest::addColumn<bool>("scanAll");
        QTest::addColumn<QStringList>("wanted");
        QTest::addColumn<QString>("columns"); // or the error of Open
        QTest::addColumn<QString>("rows");
        // leftOut holds the reader's notes on what the rows leave out, in the order it gives them.
        // missing lists wanted columns the file lacks. incomplete holds the numbers of rows that
        // come from a record the file cuts short.
        QTest::addColumn<QStringList>("leftOut");
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("incomplete");

        // There are two <g> groups. Group a has <s k=1> with <e> 1 and 2, and <s k=2> with <e> 3;
        // group b has <s k=3> with <e> 4. Reading every group gives all four <e>, each with its
        // groups' attributes as columns.
        const QByteArray nested = "<r><g t=\"a\"><s k=\"1\"><e id=\"1\"/><e id=\"2\"/></s><s k=\"2\"><e id=\"3\"/></s></g>"
                                  "<g t=\"b\"><s k=\"3\"><e id=\"4\"/></s></g></r>";
        QTest::newRow("every group, with the groups' attributes")
            << nested << "<r>|<g>|<s>|<e>" << 1 << "" << true << false << QStringList{} << "g/t,s/k,id"
            << "a|1|1 / a|1|2 / a|2|3 / b|3|4" << QStringList{} << "" << "";
        // Without AllGroups, only the first group of each level is read (<g t=a>, then <s k=1>),
        // giving <e> 1 and 2. <e> 3 and 4 lie under later <s> groups and are counted as 2 in the
        // note.
        QTest::newRow("first group only, the rest counted")
            << nested << "<r>|<g>|<s>|<e>" << 1 << "" << false << false << QStringList{} << "id" << "1 / 2"
            << QStringList{"2 <e> under later <s> groups were not read; AllGroups=1 reads them"} << "" << "";
        // The first <g> holds no <e>; with AllGroups the reader goes on to the second group and
        // finds the record there.
        QTest::newRow("a first group without the record")
            << QByteArray("<r><g><x/></g><g><e>1</e></g></r>") << "<r>|<g>|<e>" << 1 << "" << true << false
            << QStringList{} << "e" << "1" << QStringList{} << "" << "";

        // One <p> has two <a> groups: the first holds <t> x, the second <t> y and <t> z. Record On
        // a/t gives a row per <t>, each with the record's id, so every group yields three rows.
        const QByteArray sub = "<r><p><id>1</id><a><t>x</t></a><a><t>y</t><t>z</t></a></p></r>";
        QTest::newRow("Record On through every group")
            << sub << "<r>|<p>" << 1 << "a/t" << true << false << QStringList{} << "id,a/t/t" << "1|x / 1|y / 1|z"
            << QStringList{} << "" << "";
        // Only the first <a> is read, giving one row x; y and z are reported as 2 <t> in later
        // groups.
        QTest::newRow("Record On through the first group")
            << sub << "<r>|<p>" << 1 << "a/t" << false << false << QStringList{} << "id,a/t/t" << "1|x"
            << QStringList{"2 <t> under later <a> groups were not read; AllGroups=1 reads them"} << "" << "";
        // The first record has <tags> but no <tag>. The columns still include tags/tag/n, taken
        // from the second record, and the first record still gives one row with empty sub-record
        // cells.
        QTest::newRow("Record On columns from the first record that has one")
            << QByteArray("<r><p><id>1</id><tags><none/></tags></p><p><id>2</id><tags><tag><n>a</n></tag><tag><n>b</n></tag>"
                          "</tags></p></r>")
            << "<r>|<p>" << 2 << "tags/tag" << false << false << QStringList{} << "id,tags/none,tags/tag/n"
            << "1|| / 2||a / 2||b" << QStringList{} << "" << "";

        // The first record has two <c>, and the kept value is the last, b. The note counts 1
        // record because the second record has a single <c>.
        QTest::newRow("repeated children: the last kept")
            << QByteArray("<r><p><c>a</c><c>b</c><id>1</id></p><p><c>x</c><id>2</id></p></r>") << "<r>|<p>" << 1 << ""
            << false << false << QStringList{} << "c,id" << "b|1 / x|2"
            << QStringList{"1 records repeat <c>; the last is kept; Record On=c gives a row for each"} << "" << "";
        // The children are <tag>, <id>, <tag>. Reading stops at the first child named like the
        // last child, so only the first <tag> is read and its value a is kept. <id> comes after
        // that point, gets no column, and is reported.
        QTest::newRow("the record's walk stops at the last child's name")
            << QByteArray("<r><p><tag>a</tag><id>1</id><tag>b</tag></p></r>") << "<r>|<p>" << 1 << "" << false << false
            << QStringList{} << "tag" << "a"
            << QStringList{"1 records carry <id>, which no column reads",
                           "1 records repeat <tag> where their reading stops; one is kept; Record On=tag gives a row for each"}
            << "" << "";
        // At Sublevel 1, a leaf child's attributes and elements two levels down are not columns.
        // Each is reported, the deeper one with the Sublevel that would read it.
        QTest::newRow("leaf attributes and deeper elements")
            << QByteArray("<r><p><c lang=\"de\">a</c><addr><city>x</city></addr><id>1</id></p></r>") << "<r>|<p>" << 1
            << "" << false << false << QStringList{} << "c,id" << "a|1"
            << QStringList{"1 records carry <c/lang>, which no column reads",
                           "1 records carry <addr>, which no column reads (Sublevel=2 reads it)"}
            << "" << "";

        // Eleven empty <p> with ids 1 to 11; only the eleventh carries parent.
        const QByteArray late = "<r>" + repeat(11, [](int i) {
                                    return "<p id=\"" + QByteArray::number(i) + "\"" +
                                           (i == 11 ? QByteArray(" parent=\"P\"") : QByteArray()) + "/>";
                                }) + "</r>";
        // Without ScanAll, discovery does not reach record 11, so parent gets no column; the note
        // still reports the one record that carries it.
        QTest::newRow("a late attribute, first records only")
            << late << "<r>|<p>" << 1 << "" << false << false << QStringList{} << "id"
            << "1 / 2 / 3 / 4 / 5 / 6 / 7 / 8 / 9 / 10 / 11"
            << QStringList{"1 records carry <parent>, which no column reads"} << "" << "";
        // ScanAll looks at every record, so parent becomes a column, empty in rows 1 to 10.
        QTest::newRow("a late attribute, every record")
            << late << "<r>|<p>" << 1 << "" << false << true << QStringList{} << "id,parent"
            << "1| / 2| / 3| / 4| / 5| / 6| / 7| / 8| / 9| / 10| / 11|P" << QStringList{} << "" << "";
        // Wanted columns are matched regardless of case (PARENT reads parent) and are taken even
        // where discovery would not find them. gone is absent from the file, so it gives an empty
        // cell and is listed as missing.
        QTest::newRow("a late attribute a session names, and one the file lacks")
            << late << "<r>|<p>" << 1 << "" << false << false << QStringList{"id", "PARENT", "gone"} << "id,PARENT,gone"
            << "1|| / 2|| / 3|| / 4|| / 5|| / 6|| / 7|| / 8|| / 9|| / 10|| / 11|P|" << QStringList{} << "gone" << "";

        // Two whole records and no closing </r>; the next two rows add, or leave out, a partial
        // third record.
        const QByteArray whole = "<r><p><id>1</id><n>a</n></p><p><id>2</id><n>b</n></p>";
        // The third <p> ends after <id>3</id>. It still gives a row with n empty, and row 3 is
        // listed as incomplete.
        QTest::newRow("cut inside the last record")
            << whole + "<p><id>3</id>" << "<r>|<p>" << 1 << "" << false << false << QStringList{} << "id,n"
            << "1|a / 2|b / 3|" << QStringList{} << "" << "3";
        QTest::newRow("cut after a whole record")
            << whole << "<r>|<p>" << 1 << "" << false << false << QStringList{} << "id,n" << "1|a / 2|b"
            << QStringList{} << "" << "";

        // A record path must be element names in angle brackets. Open fails with this message in
        // both readings, and cases() then skips the remaining checks.
        QTest::newRow("a bare element name as record path")
            << whole + "</r>" << "p" << 1 << "" << false << false << QStringList{}
            << "Record path \"p\" is no path of elements: write the elements in angle brackets from the root down, "
               "joined with \"|\", such as \"<r>|<p>\"."
            << "" << QStringList{} << "" << "";
        QTest::newRow("Record On written as a record path")
            << whole + "</r>" << "<r>|<p>" << 1 << "<n>|<x>" << false << false << QStringList{}
            << "Record On \"<n>|<x>\" is no path below the record: write element names without angle brackets, "
               "joined with \"/\", such as \"n/x\"."
            << "" << QStringList{} << "" << "";
    }

    void cases() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, path);
        QFETCH(int, sublevel);
        QFETCH(QString, recordOn);
        QFETCH(bool, allGroups);
        QFETCH(bool, scanAll);
        QFETCH(QStringList, wanted);
        const QString file = WriteTestFile(dir_, QStringLiteral("g%1.xml").arg(++files_), xml);
        // like holds the settings that both readings in the loop use.
        XmlReader like;
        like.FileName = file;
        like.DataItem = path;
        like.Sublevel = sublevel;
        like.RecordOn = recordOn;
        like.AllGroups = allGroups;
        like.ScanAll = scanAll;
        like.WantedColumns = wanted;
        // Both readings are checked against the same expected values, which is what makes tree and
        // stream agree.
        for (const bool stream : {false, true}) {
            const XmlReadOutcome o = ReadXmlOutcome(like, stream);
            const QString way = stream ? QStringLiteral("stream") : QStringLiteral("tree");
            QFETCH(QString, columns);
            // An Open that fails shows its message where the columns would be.
            const QString got = o.error.isEmpty() ? o.columns.join(u',') : o.error;
            QVERIFY2(got == columns, qPrintable(way + u' ' + got));
            // After an Open error, the rows, notes and counts are not compared.
            if (!o.error.isEmpty())
                continue;
            QFETCH(QString, rows);
            QFETCH(QStringList, leftOut);
            QFETCH(QString, missing);
            QFETCH(QString, incomplete);
            // Each failure message names the reading and shows what was got, in the same form as
            // the expected column.
            QVERIFY2(show(o.rows) == rows, qPrintable(way + u' ' + show(o.rows)));
            QVERIFY2(o.leftOut == leftOut, qPrintable(way + u' ' + o.leftOut.join(u'\n')));
            QVERIFY2(o.missingColumns.join(u',') == missing, qPrintable(way + u' ' + o.missingColumns.join(u',')));
            QVERIFY2(numbers(o.incompleteRows) == incomplete, qPrintable(way + u' ' + numbers(o.incompleteRows)));
        }
    }

    // A record with a great many attributes: discovery and values stay linear in their number.
    void manyAttributes() {
        // One <p> carries 100000 attributes, a0="0" to a99999="99999"; the second <p> has only
        // a99999="x".
        QByteArray attrs;
        for (int i = 0; i < 100000; ++i)
            attrs += " a" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"";
        const QString file = WriteTestFile(dir_, QStringLiteral("attrs.xml"), "<r><p" + attrs + "/><p a99999=\"x\"/></r>");
        XmlReader r;
        r.SetFileName(file);
        r.DataItem = QStringLiteral("<r>|<p>");
        r.Open();
        // Each attribute of the first record becomes a column.
        QCOMPARE(r.ColumnCount(), 100000);
        QCOMPARE(r.Value(99999), QStringLiteral("99999"));
        r.Next();
        QCOMPARE(r.Value(99999), QStringLiteral("x"));
        // The second record lacks a0, so its cell is empty rather than carried over from the first
        // record.
        QCOMPARE(r.Value(0), QString());
        r.Close();
    }

    // The ISO 3166-2 subdivisions: grouped by country, then by subdivision type. Every group gives
    // every entry with its country's code and its subset's type, as an independent reading finds them.
    void isoSubdivisionsEveryGroup() {
        const QString file = QStringLiteral("/usr/share/xml/iso-codes/iso_3166-2.xml");
        // The test fails with this message when the installed file is absent.
        QVERIFY2(QFile::exists(file), "the iso-codes package is not installed");
        QStringList expected;
        {
            // The file has a bare "&" in two names, which a strict reader refuses.
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QXmlStreamReader x(f.readAll().replace("& ", "&amp; "));
            // The last country and subset seen stay current for the entries that follow them, as
            // the reader takes group attributes from the enclosing groups.
            QString country, type;
            while (!x.atEnd()) {
                if (x.readNext() != QXmlStreamReader::StartElement)
                    continue;
                if (x.name() == QLatin1String("iso_3166_country"))
                    country = x.attributes().value(QLatin1String("code")).toString();
                else if (x.name() == QLatin1String("iso_3166_subset"))
                    type = x.attributes().value(QLatin1String("type")).toString();
                else if (x.name() == QLatin1String("iso_3166_2_entry"))
                    expected << country + u'|' + type + u'|' + x.attributes().value(QLatin1String("code")).toString();
            }
            QVERIFY2(!x.hasError(), qPrintable(x.errorString()));
        }
        // The count is fixed in the test, so a file of a different size fails here before any
        // reading is compared.
        QCOMPARE(expected.size(), 5117);
        for (const bool stream : {false, true}) {
            XmlReader r;
            r.SetFileName(file);
            // Four levels: root, country, subdivision type, entry. AllGroups walks every country
            // and every type.
            r.DataItem = QStringLiteral("<iso_3166_2_entries>|<iso_3166_country>|<iso_3166_subset>|<iso_3166_2_entry>");
            r.AllGroups = true;
            r.ForceStream = stream;
            r.LogWarnings = false;
            r.Open();
            const QStringList names = ColumnNamesOf(r);
            // Group attributes are named by their element and attribute; the entry's own attribute
            // is named by itself alone.
            const int country = int(names.indexOf(QStringLiteral("iso_3166_country/code")));
            const int type = int(names.indexOf(QStringLiteral("iso_3166_subset/type")));
            const int code = int(names.indexOf(QStringLiteral("code")));
            QVERIFY2(country >= 0 && type >= 0 && code >= 0, qPrintable(names.join(u',')));
            QStringList got;
            for (const QStringList& row : ReadAllRows(r))
                got << row[country] + u'|' + row[type] + u'|' + row[code];
            // Both readings must give the same entries, in file order.
            QVERIFY2(got == expected, stream ? "stream" : "tree");
            r.Close();
        }
        // Without the key: the first group of each level, and a count of the others.
        XmlReader first;
        first.SetFileName(file);
        first.DataItem = QStringLiteral("<iso_3166_2_entries>|<iso_3166_country>|<iso_3166_subset>|<iso_3166_2_entry>");
        first.LogWarnings = false;
        first.Open();
        const qint64 firstRows = ReadAllRows(first).size();
        // Rows from the first groups plus the records counted in later groups make up all 5117.
        QCOMPARE(firstRows + first.LaterGroupRecords(), qint64(5117));
        // The note writes the unread count with thousands separators, as grouped() does.
        QVERIFY2(first.LeftOut().contains(QStringLiteral("%1 <iso_3166_2_entry> under later <iso_3166_subset> groups were "
                                                        "not read; AllGroups=1 reads them")
                                             .arg(grouped(5117 - firstRows))),
                 qPrintable(first.LeftOut().join(u'\n')));
    }

    // The shared MIME database: each type carries its comment in many languages. A record's own
    // children are read up to the first one named like its last child; the types with more than
    // one comment there keep the last, as many as an independent reading counts.
    void mimeCommentsRepeat() {
        const QString file = QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml");
        QVERIFY2(QFile::exists(file), "the shared-mime-info package is not installed");
        // Counts the records whose read children include more than one <comment>, by the reader's
        // stopping rule.
        int repeating = 0;
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QXmlStreamReader x(&f);
            // depth is 1 on the root, 2 on a record and 3 on a record's own child; deeper elements
            // are not listed.
            int depth = 0;
            QStringList children;
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement()) {
                    ++depth;
                    if (depth == 2)
                        children.clear();
                    else if (depth == 3)
                        children << x.name().toString();
                } else if (x.isEndElement()) {
                    // At a record's end, its children are kept up to the first one named like its
                    // last child. With comment, comment, glob the last is glob at index 2, so all
                    // three are read and the record counts. With comment, comment, glob, comment
                    // the first comment is at 0, so one is read and it does not count.
                    if (depth == 2 && !children.isEmpty()) {
                        const QStringList read = children.mid(0, children.indexOf(children.last()) + 1);
                        if (read.count(QStringLiteral("comment")) > 1)
                            ++repeating;
                    }
                    // Decrementing after the check makes a record's end tag be seen at depth 2.
                    --depth;
                }
            }
            QVERIFY(!x.hasError());
        }
        // Requires enough repeating records for the comparison to mean something.
        QVERIFY(repeating > 100);
        XmlReader r;
        r.SetFileName(file);
        r.DataItem = QStringLiteral("<mime-info>|<mime-type>");
        r.LogWarnings = false;
        r.Open();
        ReadAllRows(r);
        // The note's count must equal the independent count, written with separators.
        QVERIFY2(r.LeftOut().contains(QStringLiteral("%1 records repeat <comment>; the last is kept; Record On=comment gives "
                                                     "a row for each")
                                          .arg(grouped(repeating))),
                 qPrintable(r.LeftOut().join(u'\n')));
        r.Close();
    }

    // The XKB rules: variants grouped in a list per layout; every group gives all of them.
    void xkbVariantsEveryGroup() {
        const QString file = QStringLiteral("/usr/share/X11/xkb/rules/base.xml");
        QVERIFY2(QFile::exists(file), "the xkb-data package is not installed");
        int variants = 0;
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QXmlStreamReader x(&f);
            QStringList stack;
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement()) {
                    stack << x.name().toString();
                    // Counts <variant> only at this exact path from the root, the elements the
                    // record path names.
                    if (stack == QStringList{"xkbConfigRegistry", "layoutList", "layout", "variantList", "variant"})
                        ++variants;
                } else if (x.isEndElement()) {
                    stack.removeLast();
                }
            }
        }
        QVERIFY(variants > 100);
        XmlReader r;
        r.SetFileName(file);
        r.DataItem = QStringLiteral("<xkbConfigRegistry>|<layoutList>|<layout>|<variantList>|<variant>");
        // AllGroups reads the variants of every layout, not just the first layout's.
        r.AllGroups = true;
        r.Sublevel = 2;
        r.LogWarnings = false;
        r.Open();
        // One row per <variant> across all layouts.
        QCOMPARE(int(ReadAllRows(r).size()), variants);
        r.Close();
    }
};

LORVANE_TEST_MAIN(XmlReaderGroupsTest)
#include "tst_xml_reader_groups.moc"
