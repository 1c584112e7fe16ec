/*
 * Checks that reading an XML file one record at a time gives the same outcome as reading the whole
 * tree, across file shapes, repaired markup, encodings and the shipped fixtures. same() compares
 * both readings and returns the stream's outcome. Other slots check what streaming holds and
 * reads: bounded stored nodes on a large file, dropped groups, a short run that reads little of
 * the file, no run tree left in the shared cache, failure when the file changes mid-read, and use
 * of an already cached tree. initTestCase sets a zero-byte stream threshold for the whole test.
 */
#include "support/reader_test_util.h"
#include "support/test_env.h"
#include "support/test_util.h"
#include "support/xml_stream_check.h"

#include "app/run_hooks.h"
#include "source/part_row_data_reader.h"
#include "source/text_encoding.h"
#include "source/xml_document_cache.h"
#include "source/xml_reader.h"
#include "source/xml_record_stream.h"
#include "source/xml_source_options.h"

#include <QDir>
#include <QStringDecoder>
#include <QStringEncoder>
#include <optional>

using namespace lorvane;
using namespace lorvane::test;

// Reading records one at a time must give exactly what the whole tree gives: the same columns,
// rows, counts, messages and errors, whatever the file's shape, repairs or encoding.
namespace {

// Concatenates one(i) for i from 1 to n.
QByteArray repeat(int n, const std::function<QByteArray(int)>& one) {
    QByteArray out;
    for (int i = 1; i <= n; ++i)
        out += one(i);
    return out;
}

// Each order has an id attribute, an entity and a character reference in <name>, a CR LF inside
// <note>, an <opt> only when i % 3 is not 0, and a city two levels down (C0 to C3 by i % 4).
// Orders end in CR LF.
QByteArray orders(int n) {
    return repeat(n, [](int i) {
        return QByteArray("<order id=\"") + QByteArray::number(i) + "\"><no>A-" + QByteArray::number(i) +
               "</no><name>N &amp; " + QByteArray::number(i) + "&#x41;</name><note>l1\r\nl2</note>" +
               (i % 3 ? QByteArray("<opt>o</opt>") : QByteArray()) + "<addr><city>C" + QByteArray::number(i % 4) +
               "</city></addr></order>\r\n";
    });
}

// Prepends an XML declaration that names UTF-8.
QByteArray declared(const QByteArray& body) { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body; }

} // namespace

class XmlReaderStreamTest : public QObject {
    Q_OBJECT

    QString dir_;
    std::optional<RunHooksScope> streamFrom_; // this thread's, for the whole test

    QString write(const QString& name, const QByteArray& bytes) { return WriteTestFile(dir_, name, bytes); }

    // The tree and the stream agree; returns the stream's outcome.
    XmlReadOutcome same(const QString& file, const QString& path, int sublevel = 1, const QString& recordOn = {}) {
        XmlReader like;
        like.FileName = file;
        like.DataItem = path;
        like.Sublevel = sublevel;
        like.RecordOn = recordOn;
        // CompareXmlStream returns one line per difference between the two readings; all of them
        // are printed, so a failure shows every one.
        const QStringList diffs = CompareXmlStream(like);
        if (!diffs.isEmpty())
            qWarning("%s", qPrintable(diffs.join(u'\n')));
        // On failure QVERIFY2 returns from the enclosing function, which must return void. The
        // lambda supplies one, so a failure is recorded and same() still returns an outcome.
        [&] { QVERIFY2(diffs.isEmpty(), qPrintable(diffs.join(u'\n'))); }();
        // Reads again by stream and keeps that outcome for the caller's checks.
        return ReadXmlOutcome(like, true);
    }

private slots:
    void initTestCase() {
        Env();
        streamFrom_.emplace(RunHooks::Current().WithStreamFromBytes(0)); // these files are small
        dir_ = Env().MakeDir(QStringLiteral("xml_stream"));
    }

    void shapes_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("sublevel");
        QTest::addColumn<QString>("recordOn");
        QTest::addColumn<int>("rows"); // -1: Open fails (the same way)

        // 25 orders with CR LF line ends, used by several rows.
        const QByteArray many = declared("<orders>\r\n" + orders(25) + "</orders>\r\n");
        QTest::newRow("25 records") << many << "<orders>|<order>" << 1 << "" << 25;
        QTest::newRow("25 records, two levels") << many << "<orders>|<order>" << 2 << "" << 25;
        // Element names in the path are matched regardless of case.
        QTest::newRow("names without regard to case") << many << "<ORDERS>|<Order>" << 2 << "" << 25;
        // Cutting 40 bytes into record 15 leaves it partial; it still counts as a row, giving 15.
        QTest::newRow("cut short in record 15")
            << many.left(many.indexOf("<order id=\"15\"") + 40) << "<orders>|<order>" << 2 << "" << 15;
        // Nine bytes into record 18 end inside its start tag, so that record gives no row and 17
        // remain.
        QTest::newRow("cut short inside a tag")
            << many.left(many.indexOf("<order id=\"18\"") + 9) << "<orders>|<order>" << 2 << "" << 17;
        // Comments, processing instructions, <meta> elements with deeper content, and text between
        // records are skipped; only the 14 <rec> are records.
        QTest::newRow("other nodes between records")
            << declared("<r><list>" + repeat(14, [](int i) {
                   return "<!-- c --><?pi x?><meta k=\"" + QByteArray::number(i) + "\"><deep><x>1</x></deep></meta>text" +
                          "<rec a=\"" + QByteArray::number(i) + "\"><v>" + QByteArray::number(i) + "</v></rec>";
               }) + "</list></r>")
            << "<r>|<list>|<rec>" << 3 << "" << 14;
        // Only the <list> directly under the root, and only its first occurrence, is the
        // container. The <list> under <head>, the second <list> and the <rec> outside give no
        // rows.
        QTest::newRow("the first container of its name only")
            << declared("<r><head><list><rec><v>no</v></rec></list></head><list>" +
                        repeat(12, [](int i) { return "<rec><v>" + QByteArray::number(i) + "</v></rec>"; }) +
                        "</list><list><rec><v>second</v></rec></list><rec><v>outside</v></rec></r><r2/>")
            << "<r>|<list>|<rec>" << 1 << "" << 12;
        // A mismatched end tag, unquoted and valueless attributes, and an unknown markup
        // declaration inside records must be handled alike by both readings; 12 rows are expected.
        QTest::newRow("repaired markup inside records")
            << declared("<d>" + repeat(13, [](int i) {
                   return "<rec><a>" + QByteArray::number(i) + "</b><c x=1 y>v</c>" +
                          (i == 12 ? QByteArray("<!WHAT>") : QByteArray()) + "<e/></rec>";
               }) + "</d>")
            << "<d>|<rec>" << 2 << "" << 12;
        // Orders with i % 4 of 0 have no lines; the others have i % 3 + 1. Over i = 1 to 12 that
        // is 18 lines, plus one row for each of the three orders without a line: 21.
        QTest::newRow("sub-records")
            << declared("<o>" + repeat(12, [](int i) {
                   QByteArray lines = i % 4 ? repeat(i % 3 + 1, [](int k) { return "<line n=\"" + QByteArray::number(k) + "\"><q>" + QByteArray::number(k) + "</q></line>"; }) : QByteArray();
                   return "<order><id>" + QByteArray::number(i) + "</id><lines>" + lines + "</lines></order>";
               }) + "</o>")
            << "<o>|<order>" << 3 << "lines/line" << 21;
        // Each record has 600 children cycling through c0, c1 and c2, 200 of each name.
        QTest::newRow("600 children")
            << declared("<t>" + repeat(11, [](int i) {
                   return "<rec>" + repeat(600, [i](int k) { return "<c" + QByteArray::number(k % 3) + ">" + QByteArray::number(i * k) + "</c" + QByteArray::number(k % 3) + ">"; }) + "</rec>";
               }) + "</t>")
            << "<t>|<rec>" << 1 << "" << 11;
        QTest::newRow("invalid UTF-8 replaced")
            << declared("<l>" + repeat(12, [](int i) { return "<r><v>x\xFF" + QByteArray::number(i) + "</v></r>"; }) + "</l>")
            << "<l>|<r>" << 1 << "" << 12;
        // There is no <rec> under <l>, so Open fails.
        QTest::newRow("no record of that name")
            << declared("<l>" + repeat(12, [](int i) { return "<n" + QByteArray::number(i) + "/>"; }) + "</l>")
            << "<l>|<rec>" << 1 << "" << -1;
        // A container with no element children opens with no rows and no error.
        QTest::newRow("no child elements") << declared("<l><!-- none -->text</l>") << "<l>|<rec>" << 1 << "" << 0;
        QTest::newRow("container missing") << many << "<orders>|<list>|<order>" << 1 << "" << -1;
        QTest::newRow("sub-record path missing") << many << "<orders>|<order>" << 1 << "addr/street/x" << -1;
        QTest::newRow("not XML") << QByteArray("just some text, no markup at all") << "<a>|<b>" << 1 << "" << -1;
        QTest::newRow("declaration only") << declared("") << "<a>|<b>" << 1 << "" << -1;
        // A path of the root alone makes the root the single record.
        QTest::newRow("the root is the record") << many << "<orders>" << 1 << "" << 1;
    }
    void shapes() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, path);
        QFETCH(int, sublevel);
        QFETCH(QString, recordOn);
        QFETCH(int, rows);
        // Every row rewrites the same file name.
        const QString file = write(QStringLiteral("shape.xml"), xml);
        const XmlReadOutcome o = same(file, path, sublevel, recordOn);
        // same() has already checked that both readings gave the same error.
        if (rows < 0) {
            QVERIFY(!o.error.isEmpty());
            return;
        }
        QCOMPARE(o.error, QString());
        QCOMPARE(o.rows.size(), rows);
    }

    // The UTF-8 form of each value a run hands the writer is the value itself, for the record's
    // own columns as for a sub-record's, read from the tree or one record at a time.
    void utf8Values_data() {
        QTest::addColumn<bool>("stream");
        QTest::newRow("tree") << false;
        QTest::newRow("one record at a time") << true;
    }
    void utf8Values() {
        QFETCH(bool, stream);
        // Orders 3 and 6 have no <line> and the others have one, so six rows result, each carrying
        // its order's id.
        const QString file = write(QStringLiteral("utf8.xml"), declared("<o>" + repeat(6, [](int i) {
            const QByteArray lines = i % 3 ? "<line n=\"" + QByteArray::number(i) + "\"><q>q" + QByteArray::number(i) + "</q></line>" : QByteArray();
            return "<order><id>" + QByteArray::number(i) + "</id><who>\xC3\xA9" + QByteArray::number(i) + "</who><lines>" + lines + "</lines></order>";
        }) + "</o>"));
        XmlReader r;
        r.SetFileName(file);
        r.DataItem = QStringLiteral("<o>|<order>");
        r.Sublevel = 3;
        r.RecordOn = QStringLiteral("lines/line");
        // With one forward pass, the threshold set next decides whether the reader streams, as
        // Streaming() confirms.
        r.SetOneForwardPass(true);
        // A threshold of 0 streams; a threshold of 2^30 bytes keeps this small file as a tree.
        const RunHooksScope hooks(RunHooks::Current().WithStreamFromBytes(stream ? 0 : qint64(1) << 30));
        r.Open();
        QCOMPARE(r.Streaming(), stream);
        int rows = 0;
        int ids = 0;
        for (; r.HasNext(); r.Next()) {
            ++rows;
            for (int c = 0; c < r.ColumnCount(); ++c) {
                Utf8Text utf8;
                // RawValueUtf8 must succeed for every column and decode to the RawValue string.
                QVERIFY(r.RawValueUtf8(c, &utf8));
                QCOMPARE(utf8.ToString(), r.RawValue(c));
                // Only the id column ends in id, so it is counted once per row.
                if (r.ColumnName(c).endsWith(QStringLiteral("id")) && !r.RawValue(c).isEmpty())
                    ++ids;
            }
        }
        r.Close();
        QVERIFY(rows >= 6);
        QCOMPARE(ids, rows);
    }

    // Beyond the records kept for discovery, a run's reader holds one record at a time.
    void memoryStaysFlat() {
        const QString file = write(QStringLiteral("big.xml"), declared("<orders>" + orders(20000) + "</orders>"));
        XmlReader r;
        r.FileName = file;
        r.DataItem = QStringLiteral("<orders>|<order>");
        r.Sublevel = 2;
        r.SetOneForwardPass(true);
        r.Open();
        // With one forward pass, the count is unknown at Open, and TotalRows gives -1 until the
        // end is reached.
        QVERIFY(r.Streaming());
        QVERIFY(r.RowCountUnknown());
        QCOMPARE(r.TotalRows(), -1);
        size_t most = 0;
        int rows = 0;
        while (r.HasNext()) {
            ++rows;
            // At row 19999, 19999 % 4 is 3, so the last column, addr/city, reads C3.
            if (rows == 19999)
                QCOMPARE(r.Value(r.ColumnCount() - 1), QStringLiteral("C3"));
            // Tracks the most nodes the stream's document holds at any row; this must stay under
            // 400 while the file has 20000 orders.
            most = std::max(most, r.Container().Document()->StoredNodeCount());
            r.Next();
        }
        QCOMPARE(rows, 20000);
        // After the last record, the count is known.
        QCOMPARE(r.TotalRows(), 20000);
        QVERIFY2(most < 400, qPrintable(QString::number(most)));
        r.Close();
    }

    // Groups read through are forgotten, with AllGroups as without it; the records kept for
    // discovery stay whole.
    void groupsAreForgotten() {
        // 5000 groups, each with two <i> around an <o>; the first <i> of group g holds a followed
        // by g.
        const QByteArray groups = repeat(5000, [](int g) {
            return "<g n=\"" + QByteArray::number(g) + "\"><i>a" + QByteArray::number(g) + "</i><o>x</o><i>b</i></g>\n";
        });
        const QString file = write(QStringLiteral("groups.xml"), declared("<r>" + groups + "</r>"));
        for (const bool all : {true, false}) {
            XmlRecordStream s(file);
            s.AllGroups = all;
            s.Start({QStringLiteral("r"), QStringLiteral("g"), QStringLiteral("i")});
            std::vector<XmlNode> kept;
            int records = 0;
            size_t most = 0;
            // The argument is true for the first three records, which are kept and checked after
            // the loop, when later groups have been read through.
            while (const XmlNode record = s.Next(records < 3)) {
                if (records < 3)
                    kept.push_back(record);
                ++records;
                most = std::max(most, s.Document()->StoredNodeCount());
            }
            // With AllGroups, both <i> of every group come through, 10000 in all. Without it only
            // the first group's two come through, and the other 9998 are counted.
            QCOMPARE(records, all ? 10000 : 2);
            QCOMPARE(s.LaterGroupRecords(), all ? qint64(0) : qint64(9998));
            QVERIFY2(most < 200, qPrintable(QString::number(most)));
            QCOMPARE(kept.front().Value(), QStringLiteral("a1"));
            // The third record kept is group 2's first <i>, a2; without AllGroups only two records
            // come through, so the last kept is b.
            QCOMPARE(kept.back().Value(), all ? QStringLiteral("a2") : QStringLiteral("b"));
            // The reported container stays the first group, n = 1, in both settings.
            QCOMPARE(s.Container().AttributeValue(QStringLiteral("n")), QStringLiteral("1"));
        }
    }

    // A run of the first rows reads no further than them, whatever the file's size: a file cut
    // short after them loads them as they are, and most of it is not read.
    void theFirstRowsOnly_data() {
        QTest::addColumn<qint64>("streamFrom");
        QTest::newRow("large file") << qint64(0);
        QTest::newRow("small file") << (qint64(1) << 30);
    }
    void theFirstRowsOnly() {
        QFETCH(qint64, streamFrom);
        // 40000 orders, followed by an order cut inside <no>.
        const QString file = write(QStringLiteral("cut.xml"), declared("<orders>" + orders(40000) + "<order id=\"x\"><no>cu"));
        // The large-file row streams by size. The small-file row would build a tree, yet a run of
        // the first rows still streams, as Streaming() shows below.
        const RunHooksScope sized(RunHooks::Current().WithStreamFromBytes(streamFrom));
        for (const int skip : {0, 3}) {
            XmlReader r;
            r.FileName = file;
            r.DataItem = QStringLiteral("<orders>|<order>");
            r.SetOneForwardPass(true);
            // A window of five rows starting at row skip + 1: rows 1 to 5, then rows 4 to 8.
            PartRowDataReader window(&r, skip + 1, 5);
            window.Open();
            // When the count is unknown, the window is placed on its first row by hand.
            if (r.RowCountUnknown())
                window.GotoIndex(1);
            QStringList nos;
            // TotalRows is negative while unknown, and then only HasNext bounds the loop.
            while (window.HasNext() && (window.TotalRows() < 0 || window.RowNo() <= window.TotalRows())) {
                // Column 1 is <no>: A- followed by the order number.
                nos << window.Value(1);
                window.Next();
            }
            QCOMPARE(nos.size(), 5);
            QCOMPARE(nos.first(), QStringLiteral("A-") + QString::number(skip + 1));
            QCOMPARE(nos.last(), QStringLiteral("A-") + QString::number(skip + 5));
            QVERIFY(r.Streaming());
            QVERIFY(!window.Truncated());
            // Less than a tenth of the file is read for five rows out of 40000.
            QVERIFY2(r.ReadFraction() < 0.1, qPrintable(QString::number(r.ReadFraction())));
            window.Close();
        }
        // Read whole, the same file is cut short.
        XmlReader whole;
        whole.FileName = file;
        whole.DataItem = QStringLiteral("<orders>|<order>");
        whole.SetOneForwardPass(true);
        whole.Open();
        // Reading to the end reaches the cut order, so the whole run reports truncation where the
        // windowed run did not.
        QVERIFY(whole.Truncated());
        whole.Close();
    }

    // A run keeps no tree in the shared cache (a folder's trees would add up there), neither for
    // its sample nor for its rows; it reads the file once for both, and the cached trees that no
    // reader holds make room for it.
    void aRunCachesNoTree() {
        // A threshold of 2^30 bytes makes these files tree-sized; the scope is reset before the
        // cache is inspected.
        std::optional<RunHooksScope> small(std::in_place,
                                           RunHooks::Current().WithStreamFromBytes(qint64(1) << 30));
        const QString file = write(QStringLiteral("run tree.xml"), declared("<orders>" + orders(30) + "</orders>"));
        const QString held = write(QStringLiteral("held.xml"), declared("<orders>" + orders(3) + "</orders>"));
        const QString loose = write(QStringLiteral("loose.xml"), declared("<orders>" + orders(3) + "</orders>"));
        // page keeps held's tree in the cache while open, whereas loose's tree is put in the cache
        // with no reader holding it.
        XmlReader page;
        page.FileName = held;
        page.DataItem = QStringLiteral("<orders>|<order>");
        page.Open();
        XmlDocCache::Global().GetDocument(loose);
        XmlSourceOptions options;
        options.SetSourceFile(file);
        options.SetDataItem(QStringLiteral("<orders>|<order>"));
        // The parse count is taken before the run, and the run must leave it unchanged.
        const int parses = XmlDocCache::Global().ParseCount();
        options.PrepareConvert();
        // The reader comes from the options prepared for a run and reads in one forward pass.
        DataReader& reader = options.Reader();
        reader.SetOneForwardPass(true);
        reader.Open();
        QCOMPARE(reader.TotalRows(), 30);
        reader.Close();
        small.reset();
        // The run's file is not cached, held's tree stays while page holds it, and loose's unheld
        // tree has been dropped.
        QVERIFY(!XmlDocCache::Global().Contains(file));
        QCOMPARE(XmlDocCache::Global().ParseCount(), parses);
        QVERIFY(XmlDocCache::Global().Contains(held));
        QVERIFY(!XmlDocCache::Global().Contains(loose));
        page.Close();
    }

    // A file that changes while it is read fails the read, and the cursor stands past the end
    // rather than on a record that is gone.
    void aFileChangedWhileReadFails() {
        const QString file = write(QStringLiteral("changing.xml"), declared("<orders>" + orders(30) + "</orders>"));
        XmlReader r;
        r.FileName = file;
        r.DataItem = QStringLiteral("<orders>|<order>");
        r.SetOneForwardPass(true);
        r.Open();
        QVERIFY(r.Streaming());
        QFile f(file);
        QVERIFY(f.open(QIODevice::Append));
        // Appending after Open changes the file under the stream.
        f.write("\n<!-- more -->\n");
        f.close();
        QString error;
        // Starts at 1 because the first record is current after Open; each Next that lands on a
        // record adds one.
        int rows = 1;
        try {
            while (r.HasNext()) {
                r.Next();
                rows += r.HasNext();
            }
        } catch (const std::exception& e) {
            // ErrorText gives the exception's message, which must name the file.
            error = ErrorText(e);
        }
        QVERIFY2(error.contains(file), qPrintable(error));
        // After the failure the reader is past the end: no next record and an empty value.
        QVERIFY(!r.HasNext());
        QCOMPARE(r.Value(0), QString());
        // The read stopped at or before the 30 records the file held.
        QVERIFY(rows <= 30);
        r.Close();
    }

    // The file is opened once per pass; a cached tree is used as it is.
    void aCachedTreeIsUsed() {
        const QString file = write(QStringLiteral("cached.xml"), declared("<orders>" + orders(30) + "</orders>"));
        XmlReader tree;
        tree.FileName = file;
        tree.DataItem = QStringLiteral("<orders>|<order>");
        // Without one forward pass, the reader builds the tree despite the zero threshold, leaving
        // a tree the run can use.
        tree.Open();
        QVERIFY(!tree.Streaming());
        tree.Close();
        XmlReader run;
        run.FileName = file;
        run.DataItem = tree.DataItem;
        run.SetOneForwardPass(true);
        run.Open();
        // The run reads from that cached tree instead of streaming, so the row count is known at
        // once.
        QVERIFY(!run.Streaming());
        QCOMPARE(run.TotalRows(), 30);
        run.Close();
    }

    void encodings_data() {
        QTest::addColumn<QString>("encoding");
        QTest::newRow("windows-1251") << "windows-1251";
        QTest::newRow("UTF-16LE") << "UTF-16LE";
        QTest::newRow("UTF-16BE") << "UTF-16BE";
    }
    void encodings() {
        QFETCH(QString, encoding);
        // 40 records, each holding the same non-ASCII text followed by the record number, under a
        // declaration that names the encoding.
        const QString body = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<l>").arg(encoding) +
                             QString::fromUtf8(repeat(40, [](int i) {
                                 return "<r><v>\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 " + QByteArray::number(i) + "</v></r>\r\n";
                             })) +
                             QStringLiteral("</l>");
        // QStringEncoder writes no byte order mark by default, so one is prepended for UTF-16 in
        // the byte order the name gives.
        QStringEncoder enc(qPrintable(encoding));
        QByteArray bytes = enc.encode(body);
        if (encoding.startsWith(QStringLiteral("UTF-16")))
            bytes.prepend(encoding.endsWith(QStringLiteral("LE")) ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF"));
        const QString file = write(QStringLiteral("enc.xml"), bytes);
        const XmlReadOutcome o = same(file, QStringLiteral("<l>|<r>"));
        QCOMPARE(o.rows.size(), 40);
        // The last record's value is the same text followed by 40, decoded back from the file's
        // encoding.
        QCOMPARE(o.rows.last().first(), QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 40"));
    }

    // The shipped fixtures, every record path their roots offer.
    void fixtures() {
        const QDir data(DataDir() + QStringLiteral("/xml"));
        int compared = 0;
        for (const QString& name : data.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
            const QString file = data.filePath(name);
            const QString root = XmlReader::RootNameOfFile(file);
            // Each fixture is compared at its root and at each child path FindRecordTags offers.
            QStringList paths{u'<' + root + u'>'};
            XmlReader probe;
            probe.FileName = file;
            probe.DataItem = paths.first();
            // Where FindRecordTags throws, only the root path is compared.
            try {
                for (const QString& c : probe.FindRecordTags())
                    paths << u'<' + root + QStringLiteral(">|<") + c + u'>';
            } catch (const std::exception&) {
            }
            for (const QString& path : paths)
                for (int sublevel : {1, 3}) {
                    same(file, path, sublevel);
                    ++compared;
                }
        }
        // Each path is compared at two Sublevels, so 16 comparisons means at least 8 paths.
        QVERIFY(compared >= 16);
    }
};

QTEST_GUILESS_MAIN(XmlReaderStreamTest)
#include "tst_xml_reader_stream.moc"
