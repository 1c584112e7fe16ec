/*
 * Writes one large export file with a nested order structure, then reads it at several depths and
 * with one row per order line, checking every value. orderOf derives each order from its number
 * alone, and writeExport turns the orders into the file. recordRow gives the row a record should
 * flatten to, so the expected side never reads the file. The file is written once in initTestCase,
 * and its path serves every slot.
 */
#include "support/test_env.h"
#include "support/test_util.h"

#include "source/xml_reader.h"

#include <QFile>

using namespace lorvane;

// A real-world-shaped export: a header, a region of 12,000 orders with attributes, nested groups,
// repeated lines and tags, optional elements, comments, non-ASCII text, an entity and CR LF line
// ends, and a footer. The expected rows come from the generator's data, not from the file.
namespace {

constexpr int kOrders = 12000;
// Five city names in UTF-8, picked by n % 5; several contain non-ASCII bytes.
const char* const kCities[] = {"K\xC3\xB6ln", "Z\xC3\xBCrich", "Oslo", "Krak\xC3\xB3w", "Lyon"};

struct Line {
    // sku and qty are written as attributes of <line>; price and note as its child elements.
    QString sku, qty, price, note; // note empty: the line has no <note>
};

// An empty discount means no <discount> element; empty tags mean no <tags> element.
struct Order {
    int n = 0;
    QString status, ref, name, street, city, zip, date, total, discount;
    QList<Line> lines;
    QStringList tags;
};

Order orderOf(int n) {
    Order o;
    o.n = n;
    // Every third order is closed, ref repeats every 500 orders, and every seventh order has
    // discount 5. For n = 14: open, C14, discount 5, three lines, tags t0 and t1.
    o.status = n % 3 ? QStringLiteral("open") : QStringLiteral("closed");
    o.ref = QStringLiteral("C%1").arg(n % 500);
    o.name = QStringLiteral("Name %1 & Co").arg(n);
    o.street = QStringLiteral("%1 Main St").arg(n);
    o.city = QString::fromUtf8(kCities[n % 5]);
    o.zip = QString::number(10000 + n);
    o.date = QStringLiteral("2024-%1-%2").arg(n % 12 + 1, 2, 10, QLatin1Char('0')).arg(n % 28 + 1, 2, 10, QLatin1Char('0'));
    o.total = QStringLiteral("%1.00").arg(n);
    if (n % 7 == 0)
        o.discount = QStringLiteral("5");
    // 1 + n % 4 lines, so one to four. A line has no note when (n + k) % 5 is 0, and the third
    // line's note spans a CR LF.
    for (int k = 0; k < 1 + n % 4; ++k) {
        Line l;
        l.sku = QStringLiteral("SKU-%1-%2").arg(n).arg(k);
        l.qty = QString::number(k + 1);
        l.price = QStringLiteral("%1.%2").arg(n % 100).arg(k * 10 + 5);
        if ((n + k) % 5 != 0)
            l.note = k == 2 ? QStringLiteral("note %1 %2\r\nline2").arg(n).arg(k) : QStringLiteral("note %1 %2").arg(n).arg(k);
        o.lines << l;
    }
    // n % 3 tags, zero to two.
    for (int t = 0; t < n % 3; ++t)
        o.tags << QStringLiteral("t%1").arg((n + t) % 7);
    return o;
}

// Only & is escaped; the generated text has no other character that needs escaping.
QByteArray escaped(const QString& s) { return s.toUtf8().replace("&", "&amp;"); }

QString writeExport() {
    // The header and footer sit beside <orders> under the root, so the record path must go through
    // <orders>.
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- nightly export -->\r\n"
                   "<export generated=\"2024-01-01\">\r\n"
                   "  <header><source>shop</source><count>12000</count></header>\r\n"
                   "  <orders region=\"eu\">\r\n";
    for (int n = 1; n <= kOrders; ++n) {
        const Order o = orderOf(n);
        x += "    <order id=\"" + QByteArray::number(n) + "\" status=\"" + o.status.toUtf8() + "\">\r\n";
        x += "      <customer ref=\"" + o.ref.toUtf8() + "\">\r\n        <name>" + escaped(o.name) + "</name>\r\n";
        x += "        <address><street>" + escaped(o.street) + "</street><city>" + escaped(o.city) + "</city><zip>" +
             o.zip.toUtf8() + "</zip></address>\r\n      </customer>\r\n";
        x += "      <date>" + o.date.toUtf8() + "</date>\r\n      <lines>\r\n";
        for (const Line& l : o.lines) {
            x += "        <line sku=\"" + l.sku.toUtf8() + "\" qty=\"" + l.qty.toUtf8() + "\"><price>" + l.price.toUtf8() +
                 "</price>";
            if (!l.note.isEmpty())
                x += "<note>" + escaped(l.note) + "</note>";
            x += "</line>\r\n";
        }
        x += "      </lines>\r\n";
        if (!o.tags.isEmpty()) {
            x += "      <tags>";
            for (const QString& t : o.tags)
                x += "<tag>" + t.toUtf8() + "</tag>";
            x += "</tags>\r\n";
        }
        // A comment goes in every hundredth order, between the tags and the total.
        if (n % 100 == 0)
            x += "      <!-- checked -->\r\n";
        x += "      <total>" + o.total.toUtf8() + "</total>\r\n";
        if (!o.discount.isEmpty())
            x += "      <discount>" + o.discount.toUtf8() + "</discount>\r\n";
        x += "    </order>\r\n";
    }
    x += "  </orders>\r\n  <footer>end</footer>\r\n</export>\r\n";
    // Returns the written file's path, which initTestCase keeps.
    return test::WriteBytes(test::Env().MakeDir(QStringLiteral("shapes")) + QStringLiteral("/export.xml"), x);
}

// Column names in the order the reader reports them: the record's attributes first, then
// descendants' attributes and leaves as paths below the record.
const QStringList kDeepColumns = {"id",
                                  "status",
                                  "customer/ref",
                                  "customer/name",
                                  "customer/address/street",
                                  "customer/address/city",
                                  "customer/address/zip",
                                  "date",
                                  "lines/line/sku",
                                  "lines/line/qty",
                                  "lines/line/price",
                                  "lines/line/note",
                                  "tags/tag",
                                  "total",
                                  "discount"};

// The record's own cells, before a line of it is chosen: below the record the last one wins, and
// a line without a note leaves the note of an earlier line.
QStringList recordRow(const Order& o) {
    QString note;
    for (const Line& l : o.lines)
        if (!l.note.isEmpty())
            note = l.note;
    // Every order has at least one line, since 1 + n % 4 is never 0.
    const Line& last = o.lines.last();
    // Indices 8 to 11 are the line columns that oneRowPerLine replaces.
    return {QString::number(o.n), o.status, o.ref, o.name, o.street, o.city, o.zip, o.date, last.sku, last.qty, last.price,
            note, o.tags.isEmpty() ? QString() : o.tags.last(), o.total, o.discount};
}

QStringList readRow(const XmlReader& r) {
    QStringList row;
    for (int i = 0; i < r.ColumnCount(); ++i)
        row << r.Value(i);
    return row;
}

} // namespace

class XmlReaderShapesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { path_ = writeExport(); }

    void recordsFlattenedThreeLevels() {
        XmlReader r;
        r.SetFileName(path_);
        r.DataItem = QStringLiteral("<export>|<orders>|<order>");
        // Sublevel 3 reaches customer/address/city, three levels below the order.
        r.Sublevel = 3;
        r.Open();
        QCOMPARE(r.ColumnNames, kDeepColumns);
        // lines/line and tags/tag are reported as elements that repeat within an order.
        QCOMPARE(r.RepeatedTags, (QStringList{"", "lines/line", "tags/tag"}));
        QCOMPARE(r.TotalRows(), kOrders);
        int n = 0;
        r.GotoIndex(1);
        // Walks forward from row 1 and stops after the last counted row.
        while (r.HasNext() && r.RowNo() <= r.TotalRows()) {
            ++n;
            QCOMPARE(readRow(r), recordRow(orderOf(n)));
            r.Next();
        }
        QCOMPARE(n, kOrders);
        // After the walk, jumping to row 7777 lands on that order; column 5 is its city.
        r.GotoIndex(7777);
        QCOMPARE(r.Value(0), QStringLiteral("7777"));
        QCOMPARE(r.Value(5), orderOf(7777).city);
    }

    void oneRowPerLine() {
        XmlReader r;
        r.SetFileName(path_);
        r.DataItem = QStringLiteral("<export>|<orders>|<order>");
        r.Sublevel = 3;
        r.RecordOn = QStringLiteral("lines/line");
        r.Open();
        QCOMPARE(r.ColumnNames, kDeepColumns);
        // Sums 1 + n % 4 over 12000 orders: each run of four orders gives 2+3+4+1 = 10 lines, so
        // 30000 in all.
        int expectedTotal = 0;
        for (int n = 1; n <= kOrders; ++n)
            expectedTotal += 1 + n % 4;
        QCOMPARE(r.TotalRows(), expectedTotal);

        int rows = 0;
        r.GotoIndex(1);
        for (int n = 1; n <= kOrders; ++n) {
            const Order o = orderOf(n);
            for (const Line& l : o.lines) {
                QVERIFY(r.HasNext());
                QStringList expected = recordRow(o);
                expected[8] = l.sku;
                expected[9] = l.qty;
                expected[10] = l.price;
                // A line without a note gives an empty note here, unlike the record row, which
                // keeps an earlier line's note.
                expected[11] = l.note;
                QCOMPARE(readRow(r), expected);
                r.Next();
                ++rows;
            }
        }
        // Every row has been consumed once the last order's last line is read.
        QVERIFY(!r.HasNext());
        QCOMPARE(rows, expectedTotal);
    }

    void shallowRecords() {
        XmlReader r;
        r.SetFileName(path_);
        r.DataItem = QStringLiteral("<export>|<orders>|<order>");
        r.Sublevel = 1;
        r.Open();
        // At Sublevel 1, only the order's attributes and its direct leaf children are columns;
        // customer, lines and tags hold further elements and drop out.
        QCOMPARE(r.ColumnNames, (QStringList{"id", "status", "date", "total", "discount"}));
        r.GotoIndex(14);
        // Order 14 is open and, being a multiple of 7, has discount 5.
        QCOMPARE(readRow(r), (QStringList{"14", "open", orderOf(14).date, "14.00", "5"}));
    }

    void elementTree() {
        XmlReader r;
        r.SetFileName(path_);
        QCOMPARE(XmlReader::RootNameOfFile(path_), QStringLiteral("export"));
        r.DataItem = QStringLiteral("<export>");
        // FindRecordTags lists each child element name under the path once, in file order, so
        // 12000 <order> give one entry.
        QCOMPARE(r.FindRecordTags(), (QStringList{"header", "orders", "footer"}));
        r.DataItem = QStringLiteral("<export>|<orders>");
        QCOMPARE(r.FindRecordTags(), (QStringList{"order"}));
    }

private:
    QString path_;
};

LORVANE_TEST_MAIN(XmlReaderShapesTest)
#include "tst_xml_reader_shapes.moc"
