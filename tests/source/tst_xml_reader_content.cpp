// What the XML reader makes of text held in CDATA sections, comments and processing instructions,
// of record paths that find no record, of files cut short and of bytes that cannot be decoded:
// every value lands in its own column, and nothing is lost or invented without a word.

#include "support/test_env.h"

#include "support/reader_test_util.h"

#include "app/app_settings.h"
#include "app/log.h"
#include "platform/error.h"
#include "source/part_row_data_reader.h"
#include "source/xml_document_cache.h"
#include "source/xml_reader.h"

using namespace lorvane;

namespace {

// Numbers every file writeFile makes, so each test row gets a fresh name; the increment comes
// before use, so the first file is c1.xml.
int fileCounter = 0;

QString writeFile(const QByteArray& bytes) {
    // The directory is made once, on the first call, and is reused by every later call in the run.
    static const QString dir = test::Env().MakeDir(QStringLiteral("xml_reader_content"));
    // Callers treat the string returned by test::WriteBytes as the path to hand to the reader.
    return test::WriteBytes(dir + QStringLiteral("/c%1.xml").arg(++fileCounter), bytes);
}

// Builds a reader that is not yet opened: callers set nothing else and call Open themselves. The
// defaults, sublevel 1 and an empty RecordOn, are the plain one-row-per-record case.
std::unique_ptr<XmlReader> readerFor(const QString& path, const QString& dataItem, int sublevel = 1,
                                     const QString& recordOn = {}) {
    // DataItem is a '|'-separated path whose last segment names the record element, for example
    // "<r>|<p>" for each p under the root r.
    auto r = std::make_unique<XmlReader>();
    r->SetFileName(path);
    r->DataItem = dataItem;
    r->Sublevel = sublevel;
    r->RecordOn = recordOn;
    return r;
}

// Each row as "column=value" pairs, so a value in the wrong column shows.
QStringList rowsByName(DataReader& reader) {
    // Column names are fetched once, before the rows are read, and row cell i is paired with
    // names[i].
    const QStringList names = test::ColumnNamesOf(reader);
    QStringList out;
    for (const QStringList& row : test::ReadAllRows(reader)) {
        QStringList cells;
        for (qsizetype i = 0; i < row.size(); ++i)
            cells << names[i] + u'=' + row[i];
        out << cells.join(QStringLiteral(" | "));
    }
    return out;
}

// Counts non-overlapping occurrences. It is used to prove that a warning appears in the log
// exactly once.
int countOf(const QString& text, const QString& part) { return int(text.count(part)); }

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name, which reads them with QFETCH.
class XmlReaderContentTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DebugHelper::Init(); }
    // Qt Test calls init before every test function, so each test starts with the document cache
    // limit at 1 << 30 bytes (1073741824).
    void init() { PlatformSettings::DocumentCacheBytes = qint64(1) << 30; }

    // ---- CDATA, comments and processing instructions are content, never child elements

    void feedWithCData_data() {
        // The same three rows are expected at every sublevel, so a sublevel deeper than the data's
        // nesting changes neither the columns nor the values.
        QTest::addColumn<int>("sublevel");
        QTest::newRow("sublevel 1") << 1;
        QTest::newRow("sublevel 2") << 2;
        QTest::newRow("sublevel 5") << 5;
    }
    void feedWithCData() {
        QFETCH(int, sublevel);
        auto r = readerFor(test::DataDir() + QStringLiteral("/xml/rss_cdata.xml"), QStringLiteral("<rss>|<channel>|<item>"),
                           sublevel);
        r->Open();
        // Only the four element names become columns, whatever else the items hold.
        QCOMPARE(test::ColumnNamesOf(*r), (QStringList{"title", "link", "description", "guid"}));
        QCOMPARE(r->TotalRows(), 3);
        // Markup inside a value is kept as text, for example the description "<p>First
        // <b>body</b></p>".
        QCOMPARE(rowsByName(*r),
                 (QStringList{
                     "title=Plain first title | link=https://example.org/1 | description=<p>First <b>body</b></p> | guid=1",
                     "title=Second & <title> | link=https://example.org/2 | description=Text, then a comment | guid=2",
                     "title=Third | link=https://example.org/3 | description=only CDATA | guid=3"}));
    }

    // Values in every mix of text, CDATA, comments and instructions; the record's own value and
    // deeper levels as well. No "CharData", "CData", "Comment" or instruction column ever appears.
    void mixedContent_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("sublevel");
        QTest::addColumn<QStringList>("rows");

        // Each row is one XML document, its sublevel, and the expected rows in document order.
        QTest::newRow("CDATA first, then text") << QByteArray("<r><p><a><![CDATA[x]]></a><b>2</b></p>"
                                                              "<p><a>y</a><b>3</b></p></r>")
                                                << 1 << QStringList{"a=x | b=2", "a=y | b=3"};
        QTest::newRow("text first, then CDATA") << QByteArray("<r><p><a>x</a><b>2</b></p>"
                                                              "<p><a><![CDATA[y]]></a><b>3</b></p></r>")
                                                << 1 << QStringList{"a=x | b=2", "a=y | b=3"};
        QTest::newRow("text, then comment and instruction")
            << QByteArray("<r><p><a>x<!--note--><?pi data?></a><b>2</b></p></r>") << 1 << QStringList{"a=x | b=2"};
        QTest::newRow("comment before the text")
            << QByteArray("<r><p><a><!--note-->x</a><b>2</b></p></r>") << 1 << QStringList{"a=x | b=2"};
        QTest::newRow("only a comment: an empty value")
            << QByteArray("<r><p><a><!--note--></a><b>2</b></p></r>") << 1 << QStringList{"a= | b=2"};
        // The whole value is trimmed, including the blanks inside the CDATA section: "  ", "
        // <b>1</b> & 2 " and "  " give "<b>1</b> & 2".
        QTest::newRow("CDATA with markup and blanks")
            << QByteArray("<r><p><a>  <![CDATA[ <b>1</b> & 2 ]]>  </a></p></r>") << 1 << QStringList{"a=<b>1</b> & 2"};
        // A record with no child elements becomes a single column named after the record element
        // itself, here p.
        QTest::newRow("record that is only CDATA")
            << QByteArray("<r><p><![CDATA[one]]></p><p>two</p></r>") << 1 << QStringList{"p=one", "p=two"};
        // At sublevel 2, leaves under a group are named by their path from the record, such as
        // g/a.
        QTest::newRow("sublevel 2: group holding CDATA leaves")
            << QByteArray("<r><p><g><a><![CDATA[x]]><!--c--></a><b>t<?pi?></b></g></p></r>") << 2
            << QStringList{"g/a=x | g/b=t"};
        // A group holding only text and a comment is a leaf with the name g, while h, which has a
        // child element, gives h/i.
        QTest::newRow("sublevel 2: group whose only child is text and a comment")
            << QByteArray("<r><p><g>text<!--c--></g><h><i>1</i></h></p></r>") << 2 << QStringList{"g=text | h/i=1"};
        // The comment and the instruction between and after a and b must not add columns or end
        // the record early.
        QTest::newRow("stop rule counts elements only")
            << QByteArray("<r><p><a>1</a><!--c--><b>2</b><?pi?></p></r>") << 1 << QStringList{"a=1 | b=2"};
    }
    void mixedContent() {
        QFETCH(QByteArray, xml);
        QFETCH(int, sublevel);
        QFETCH(QStringList, rows);
        auto r = readerFor(writeFile(xml), QStringLiteral("<r>|<p>"), sublevel);
        r->Open();
        QCOMPARE(rowsByName(*r), rows);
        // Every segment of every column name is checked, so a name such as g/CData fails as well
        // as a bare CData.
        for (const QString& name : test::ColumnNamesOf(*r)) {
            for (const char* kind : {"CharData", "CData", "Comment", "pi"})
                QVERIFY2(!name.split(u'/').contains(QLatin1String(kind)), qPrintable(name));
        }
    }

    // Sub-records whose values are CDATA, and a RecordOn path through them.
    void recordOnWithCData() {
        // At sublevel 2 with RecordOn tags/tag, the two tag elements give two rows, each repeating
        // id=1. tags/tag holds b in both rows, while tags/tag/tag carries a, then b.
        auto r = readerFor(writeFile("<r><p><id>1</id><tags><tag><![CDATA[a]]></tag><tag>b<!--x--></tag></tags></p></r>"),
                           QStringLiteral("<r>|<p>"), 2, QStringLiteral("tags/tag"));
        r->Open();
        QCOMPARE(r->TotalRows(), 2);
        QCOMPARE(rowsByName(*r), (QStringList{"id=1 | tags/tag=b | tags/tag/tag=a", "id=1 | tags/tag=b | tags/tag/tag=b"}));
    }

    // A record with more attributes than a 16-bit count holds: every one is a column.
    void recordWithManyAttributes() {
        // 70000 is above 65535, the largest unsigned 16-bit count.
        const int n = 70000;
        QByteArray xml = "<r><p";
        for (int i = 0; i < n; ++i)
            xml += " a" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + '"';
        xml += "><v><![CDATA[x]]></v></p></r>";
        auto r = readerFor(writeFile(xml), QStringLiteral("<r>|<p>"));
        r->Open();
        // Attributes come first, at indices 0 to 69999 in document order, and the child v follows
        // at index n, giving n + 1 columns.
        QCOMPARE(r->ColumnCount(), n + 1);
        QCOMPARE(r->ColumnName(n - 1), QStringLiteral("a69999"));
        // Value is read straight after Open, without stepping, on the file's only record.
        QCOMPARE(r->Value(n - 1), QStringLiteral("69999"));
        QCOMPARE(r->ColumnName(n), QStringLiteral("v"));
        QCOMPARE(r->Value(n), QStringLiteral("x"));
    }

    // ---- a record path whose record element is absent

    void missingRecordElement_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("dataItem");
        QTest::addColumn<QString>("message");

        // The expected message names the missing segment and the whole path, then lists the
        // container's child element names once each, in document order: the two p elements appear
        // as one "p", and the attribute a is not listed.
        QTest::newRow("typo in the record name")
            << QByteArray("<r a=\"x\"><n>5</n><p><q>1</q></p><p><q>2</q></p></r>") << "<r>|<missing>"
            << "Node \"<missing>\" not found in \"<r>|<missing>\". Child elements of \"r\": \"n\", \"p\"";
        QTest::newRow("deeper container")
            << QByteArray("<rss><channel><title>t</title><item/><item/></channel></rss>") << "<rss>|<channel>|<itme>"
            << "Node \"<itme>\" not found in \"<rss>|<channel>|<itme>\". Child elements of \"channel\": \"title\", \"item\"";
        // A segment without angle brackets, as in "|row", is still matched against the children of
        // the root r.
        QTest::newRow("older form") << QByteArray("<r><a/><b/></r>") << "|row"
                                    << "Node \"row\" not found in \"|row\". Child elements of \"r\": \"a\", \"b\"";
        // An attribute named p does not count as a record element.
        QTest::newRow("only an attribute has the name")
            << QByteArray("<r p=\"1\"><q/></r>") << "<r>|<p>" << "Node \"<p>\" not found in \"<r>|<p>\". Child elements of \"r\": \"q\"";
        // Fourteen children c0 to c13 are made. The message lists the first ten and ends with
        // "...".
        QByteArray many = "<r>";
        for (int i = 0; i < 14; ++i)
            many += "<c" + QByteArray::number(i) + "/>";
        many += "</r>";
        QTest::newRow("many names: the first ten")
            << many << "<r>|<x>"
            << "Node \"<x>\" not found in \"<r>|<x>\". Child elements of \"r\": \"c0\", \"c1\", \"c2\", \"c3\", \"c4\", "
               "\"c5\", \"c6\", \"c7\", \"c8\", \"c9\", ...";
    }
    void missingRecordElement() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, dataItem);
        QFETCH(QString, message);
        auto r = readerFor(writeFile(xml), dataItem);
        // The log is cleared first, so the check below sees only the lines written by this Open.
        DebugHelper::ClearLog();
        // Open must fail with exactly this message, and the same text must also be logged under
        // the LocateDataItemContainer prefix.
        QCOMPARE(test::ErrorOf([&] { r->Open(); }), message);
        QVERIFY(DebugHelper::GetLogText().contains(QStringLiteral("XmlReader.LocateDataItemContainer: ") + message));
        // After the failed Open the reader holds no rows and no columns.
        QVERIFY(!r->HasNext());
        QCOMPARE(r->TotalRows(), 0);
        QCOMPARE(r->ColumnCount(), 0);
        // A probe for a set of files takes it as "not this path", so the file falls back to its root.
        QVERIFY(!r->ProbeDataItem(dataItem));
    }

    // An export with no records at all gives no rows, and no error.
    void emptyContainer_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("dataItem");
        // None of these files contains an order element, so each must open without error and give
        // zero rows.
        QTest::newRow("empty element") << QByteArray("<orders/>") << "<orders>|<order>";
        QTest::newRow("blank content") << QByteArray("<orders>\n  \n</orders>") << "<orders>|<order>";
        QTest::newRow("attributes, a comment and text only")
            << QByteArray("<orders count=\"0\"><!-- none today -->none</orders>") << "<orders>|<order>";
        QTest::newRow("deeper, empty") << QByteArray("<e><orders></orders></e>") << "<e>|<orders>|<order>";
        QTest::newRow("with RecordOn") << QByteArray("<orders/>") << "<orders>|<order>";
    }
    void emptyContainer() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, dataItem);
        // Only the row whose data tag contains "RecordOn" gets the RecordOn path lines/line. Every
        // other row gets an empty RecordOn.
        auto r = readerFor(writeFile(xml), dataItem, 1,
                           QString::fromLatin1(QTest::currentDataTag()).contains(QStringLiteral("RecordOn"))
                               ? QStringLiteral("lines/line")
                               : QString());
        r->Open();
        QCOMPARE(r->TotalRows(), 0);
        QVERIFY(!r->HasNext());
        QCOMPARE(test::ReadAllRows(*r), QList<QStringList>());
        // Jumping to index 1 of an empty result leaves the reader with nothing to read.
        r->GotoIndex(1);
        QVERIFY(!r->HasNext());
    }

    // Without a record name the container itself is the one record, as before.
    void emptyRecordName_data() {
        QTest::addColumn<QString>("dataItem");
        // An empty path, a root-only path and a trailing '|' with an empty last segment all name
        // no record element.
        QTest::newRow("no path") << "";
        QTest::newRow("root only") << "<r>";
        QTest::newRow("empty last segment") << "<r>|";
    }
    void emptyRecordName() {
        QFETCH(QString, dataItem);
        // The root's attribute a and its child n both become columns of the single row.
        auto r = readerFor(writeFile("<r a=\"x\"><n>5</n></r>"), dataItem);
        r->Open();
        QCOMPARE(r->TotalRows(), 1);
        QCOMPARE(rowsByName(*r), QStringList{"a=x | n=5"});
    }

    // ---- a file cut short

    void truncatedFileIsReported_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<int>("rows");
        // The complete file holds two p records. Every other row cuts or extends this text.
        const QByteArray whole = "<r><p><v>1</v></p><p><v>2</v></p></r>";
        QTest::newRow("whole") << whole << false << 2;
        // A comment after the closed root is not a cut.
        QTest::newRow("whole, trailing blanks and comment") << whole + "\n<!-- end -->\n" << false << 2;
        // The cut leaves "<p><v>" with no value. That partial second record still counts, giving 2
        // rows.
        QTest::newRow("cut inside a value") << whole.left(whole.indexOf("2</v>")) << true << 2;
        QTest::newRow("cut inside a start tag") << QByteArray("<r><p><v>1</v></p><p><v a=\"1") << true << 2;
        // Cut inside "</" after the first record, so only that one record counts.
        QTest::newRow("cut inside an end tag") << QByteArray("<r><p><v>1</v></p></") << true << 1;
        QTest::newRow("root never closed") << QByteArray("<r><p><v>1</v></p><p><v>2</v></p>") << true << 2;
        QTest::newRow("cut inside a comment") << QByteArray("<r><p><v>1</v></p><!-- half") << true << 1;
        QTest::newRow("cut inside CDATA") << QByteArray("<r><p><v>1</v></p><p><v><![CDATA[ha") << true << 2;
        // Even with the root closed, the unfinished comment after it marks the file as truncated.
        QTest::newRow("cut after the root") << QByteArray("<r><p><v>1</v></p></r><!-- half") << true << 1;
    }
    void truncatedFileIsReported() {
        QFETCH(QByteArray, xml);
        QFETCH(bool, truncated);
        QFETCH(int, rows);
        const QString path = writeFile(xml);
        auto r = readerFor(path, QStringLiteral("<r>|<p>"));
        // The log is cleared before the first Open, so the count below covers every open of this
        // path.
        DebugHelper::ClearLog();
        r->Open();
        QCOMPARE(r->Truncated(), truncated);
        QCOMPARE(r->TotalRows(), rows);
        const QString log = DebugHelper::GetLogText();
        if (!truncated) {
            QCOMPARE(r->Warnings(), QStringList());
            QVERIFY(!log.contains(QStringLiteral("prematurely")));
            return;
        }
        QCOMPARE(r->Warnings().size(), 1);
        const QString warning = r->Warnings().first();
        // Only the prefix is compared. The position reported after "pos" is not checked.
        QVERIFY2(warning.startsWith(QStringLiteral("XML file \"") + path + QStringLiteral("\" is cut short: stream terminated prematurely at pos ")),
                 qPrintable(warning));
        QVERIFY(log.contains(QStringLiteral("[warn]\t") + warning));
        // Logged once per file, however often it is opened; every open still tells.
        r->Close();
        r->Open();
        auto other = readerFor(path, QStringLiteral("<r>|<p>"));
        other->Open();
        QVERIFY(other->Truncated());
        QCOMPARE(other->Warnings(), QStringList{warning});
        QCOMPARE(countOf(DebugHelper::GetLogText(), warning), 1);
        r->Close();
        // Close clears both the truncated flag and the warnings until the next Open.
        QVERIFY(!r->Truncated());
        QCOMPARE(r->Warnings(), QStringList());
    }

    // The record loop sees the reader through its column and row filters.
    void warningsThroughFilters() {
        // This file has one undecodable byte, \xFF in the first value, and it is cut inside the
        // third record's start tag. That gives one warning for each, two in all.
        auto r = readerFor(writeFile("<r><p><v>1\xFF</v></p><p><v>2</v></p><p><v"), QStringLiteral("<r>|<p>"));
        // The column and row filters wrap the reader, and Truncated and Warnings must come through
        // them as the inner reader reports them.
        PartColumnDataReader columns(r.get(), {0});
        PartRowDataReader rows(&columns, 2, 5);
        rows.Open();
        QVERIFY(rows.Truncated());
        QCOMPARE(rows.Warnings(), r->Warnings());
        QCOMPARE(rows.Warnings().size(), 2);
        rows.Close();
        // Closing through the outer filter clears the flag as well.
        QVERIFY(!rows.Truncated());
    }

    // The fixture of a half-written export: its complete records, its partial last one, and the word.
    void truncatedFixture() {
        const QString path = test::DataDir() + QStringLiteral("/xml/truncated.xml");
        auto r = readerFor(path, QStringLiteral("<list>|<rec>"));
        r->Open();
        QVERIFY(r->Truncated());
        // The three rows include the half-written last record.
        QCOMPARE(r->TotalRows(), 3);
    }

    // ---- bytes the file's encoding cannot decode

    void replacedCharactersAreLoggedOncePerFile_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("replaced");
        QTest::addColumn<QString>("value");
        // The expected value "Köln" shows these two bytes decode to one character, so nothing is
        // replaced and no warning is given.
        QTest::newRow("valid UTF-8") << QByteArray("<r><p><v>K\xC3\xB6ln</v></p></r>") << 0 << QStringLiteral("Köln");
        // \xFF cannot start a UTF-8 sequence, and \xC3 followed by '(' is incomplete. That makes
        // two replacements, and '(' is kept.
        QTest::newRow("stray bytes in UTF-8") << QByteArray("<r><p><v>a\xFF" "b\xC3(</v></p></r>") << 2
                                              << QStringLiteral("a\uFFFDb\uFFFD(");
        // With windows-1252 declared, the expected value keeps byte 0x81 as U+0081 and counts no
        // replacement.
        QTest::newRow("windows-1252 declared") << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?>"
                                                             "<r><p><v>K\xF6ln \x81</v></p></r>")
                                               << 0 << QStringLiteral("Köln \u0081");
        // The expected value decodes the first two bytes to one character and replaces only the
        // trailing \x80, so the count is 1.
        QTest::newRow("bad Shift_JIS byte") << QByteArray("<?xml version=\"1.0\" encoding=\"shift_jis\"?>"
                                                          "<r><p><v>\x93\xFA\x80</v></p></r>")
                                            << 1 << QStringLiteral("日\uFFFD");
    }
    void replacedCharactersAreLoggedOncePerFile() {
        QFETCH(QByteArray, xml);
        QFETCH(int, replaced);
        QFETCH(QString, value);
        const QString path = writeFile(xml);
        DebugHelper::ClearLog();
        auto r = readerFor(path, QStringLiteral("<r>|<p>"));
        r->Open();
        QCOMPARE(r->Value(0), value);
        // The message uses the singular for exactly one replaced character and the plural, with
        // the count, for any other number.
        const QString line = replaced == 1 ? QStringLiteral("XML file \"%1\": 1 character could not be decoded and was "
                                                             "replaced by U+FFFD")
                                                  .arg(path)
                                           : QStringLiteral("XML file \"%1\": %2 characters could not be decoded and were "
                                                            "replaced by U+FFFD")
                                                 .arg(path)
                                                 .arg(replaced);
        if (replaced == 0) {
            QCOMPARE(r->Warnings(), QStringList());
            QVERIFY(!DebugHelper::GetLogText().contains(QStringLiteral("could not be decoded")));
            return;
        }
        // The warning names the file and the total count, not each bad byte.
        QCOMPARE(r->Warnings(), QStringList{line});
        r->Close();
        r->Open();
        // The log was cleared before the first Open, so a count of 1 here proves the reopen logged
        // nothing new.
        QCOMPARE(countOf(DebugHelper::GetLogText(), QStringLiteral("[warn]\t") + line), 1);
        // Undecodable bytes alone do not mark a file as truncated.
        QVERIFY(!r->Truncated());
    }
};

LORVANE_TEST_MAIN(XmlReaderContentTest)
#include "tst_xml_reader_content.moc"
