#include "db/pg/connection.h"
#include "db/pg/result.h"
#include "platform/file_util.h"
#include "support/e2e_support.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

using namespace lorvane;

// An import whose rows go as one COPY stream per chunk ends exactly as one whose rows go as
// batches of their own: the same table, the same bad file, the same rejected rows and counts,
// wherever the rejected records sit in the chunks.
class CopyStreamTest : public QObject {
    Q_OBJECT
    QString dir_;
    std::unique_ptr<pg::Connection> db_;

    struct Outcome {
        int exitCode = 0;
        QString table;    // every row, in id order
        QByteArray bad;   // the bad file's bytes
        QStringList rows; // each rejected record's number and reason, in order
        QList<int> records; // the numbers alone
        QString total;    // "Total Convert Records: N"
        int statements = 0; // the statements that stored rows
    };

    // Imports xml into a new table stream.t (the same name every time: messages name it), with
    // chunks of chunkRows rows (0: batches alone); name names the files.
    // loadType 1 ("Replace") finds rows 90001 to 90010 in the table, 2 ("Update") every id up
    // to 5000, 3 ("Upsert") every other id up to 3000.
    Outcome import(const QString& name, const QByteArray& xml, int chunkRows, int loadType = 0) {
        db_->Exec(QStringLiteral("drop table if exists stream.t"));
        db_->Exec(QStringLiteral("create table stream.t (id int primary key, qty int not null check (qty >= 0), "
                                 "price numeric(6,2), day date, name varchar(12))"));
        // (An update of a key not present fails on a value too long for its column only while
        // the server plans the statement for the values, its first executions: every key is
        // present, so that no row depends on how often the statement ran.)
        if (loadType >= 2)
            db_->Exec(QStringLiteral("insert into stream.t select g, 5, 5, null, 'old' from generate_series(1, %1, %2) g")
                          .arg(loadType == 2 ? 5000 : 3000)
                          .arg(loadType == 2 ? 1 : 2));
        // Counts the statements that stored rows (a failed one leaves no count).
        db_->Exec(QStringLiteral("truncate stream.statements"));
        db_->Exec(QStringLiteral("create trigger counted after insert or update on stream.t for each statement "
                                 "execute function stream.count_statement()"));
        if (loadType == 1)
            db_->Exec(QStringLiteral("insert into stream.t select g, 1, 1, null, 'old' "
                                     "from generate_series(90001, 90010) g"));
        const QString source = test::WriteTestFile(dir_, name + QStringLiteral(".xml"), xml);
        const QString session = test::WriteTestFile(
            dir_, name + QStringLiteral(".xif"),
            "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceFile=" + source.toUtf8() +
                "\nDataItem=<rows>|<r>\nSublevel=1\nDestSchema=stream\nDestTable=t\nUpdateKey=id"
                "\nLoadType=" + QByteArray::number(loadType) +
                "\nDestFields=id***|qty***|price***|day***|name***\nErrorsToAllow=0\n");
        qputenv("LORVANE_COPY_CHUNK_ROWS", QByteArray::number(chunkRows));
        Outcome out;
        QString log;
        out.exitCode = test::RunLorvane(QStringList{QStringLiteral("session=") + session} + test::LogonParams(),
                                        dir_ + u'/' + name + QStringLiteral(".log"), &log);
        qunsetenv("LORVANE_COPY_CHUNK_ROWS");
        out.table = db_->QueryValue(QStringLiteral("select count(*) || ' ' || coalesce(md5(string_agg(t::text, "
                                                   "E'\\n' order by id)), '') from stream.t t"));
        const QString badFile = dir_ + u'/' + name + QStringLiteral("_bad.txt");
        out.bad = QFile::exists(badFile) ? ReadWholeFile(badFile) : QByteArray();
        static const QRegularExpression at(QStringLiteral("Write Data Error, at:  Row (\\d+)\\r?\\n[^\\r\\n]*"));
        for (auto it = at.globalMatch(log); it.hasNext();) {
            const auto m = it.next();
            out.rows << m.captured(0);
            out.records << m.captured(1).toInt();
        }
        out.statements = db_->QueryValue(QStringLiteral("select count(*) from stream.statements")).toInt();
        static const QRegularExpression total(QStringLiteral("Total Convert Records: \\d+"));
        out.total = total.match(log).captured(0);
        if (out.total.isEmpty())
            qWarning().noquote() << log.right(3000);
        return out;
    }

    // Where two bad files part, less 120 bytes (or 0).
    static qsizetype firstDifference(const QByteArray& a, const QByteArray& b) {
        qsizetype at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        return std::max<qsizetype>(0, at - 120);
    }

    // count records; rows in bad are rejected by the server for one reason or another, rows in
    // again repeat the id of the row before them.
    static QByteArray records(int count, const QSet<int>& bad, const QSet<int>& again = {}) {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
        for (int i = 1; i <= count; ++i) {
            QByteArray qty = "1", price = "1.50", day = "2024-01-31";
            // Texts COPY escapes: a row read back from the stream must be the row that was sent.
            QByteArray name = i % 3 == 0 ? "a\\b\tc" : i % 3 == 1 ? "h\xc3\xa9 'x'" : "l1&#10;l2";
            if (bad.contains(i)) {
                switch (i % 4) {
                case 0:
                    qty = "-1"; // check violation
                    break;
                case 1:
                    price = "123456.5"; // numeric overflow
                    break;
                case 2:
                    name = "far \\ too\tlong a name"; // over-long text
                    break;
                default:
                    qty = ""; // null where the column takes none
                }
            }
            xml += "<r><id>" + QByteArray::number(again.contains(i) ? i - 1 : i) + "</id><qty>" + qty + "</qty><price>" + price + "</price><day>" +
                   day + "</day><name>" + name + "</name></r>\n";
        }
        return xml + "</rows>\n";
    }

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        dir_ = test::Env().MakeDir(QStringLiteral("copy_stream"));
        db_ = test::OpenTestDatabase();
        db_->Exec(QStringLiteral("drop schema if exists stream cascade"));
        db_->Exec(QStringLiteral("create schema stream"));
        db_->Exec(QStringLiteral("create table stream.statements (at timestamptz)"));
        db_->Exec(QStringLiteral("create function stream.count_statement() returns trigger language plpgsql as "
                                 "$$ begin insert into stream.statements values (now()); return null; end $$"));
    }

    // Chunks of 2000 rows go again as two batches of 1000; the rejected records sit in the
    // first, a middle and the last chunk, in the first and the later batch of a chunk, and at a
    // chunk's first and last row.
    void sameOutcomeAsBatches_data() {
        QTest::addColumn<int>("loadType");
        QTest::addColumn<QList<int>>("bad");
        QTest::addColumn<QList<int>>("again");
        QTest::addColumn<int>("count");
        QList<int> chunk;
        for (int i = 2001; i <= 4000; ++i)
            chunk << i;
        for (int loadType : {0, 2, 3}) {
            const QByteArray type = QByteArray::number(loadType);
            QTest::newRow(type + ": none") << loadType << QList<int>{} << QList<int>{} << 5000;
            QTest::newRow(type + ": first, middle and last chunk")
                << loadType << QList<int>{1, 2, 999, 1500, 2000, 2001, 3001, 4001, 4998, 4999, 5000} << QList<int>{}
                << 5000;
            QTest::newRow(type + ": every row of a chunk") << loadType << chunk << QList<int>{} << 5000;
            QTest::newRow(type + ": one short chunk") << loadType << QList<int>{3, 4} << QList<int>{} << 7;
        }
        // A repeated key in a chunk: the later row's values, and a failing earlier row still
        // reported (the row path tries each).
        QTest::newRow("3: repeated key") << 3 << QList<int>{1501} << QList<int>{1502, 3000, 4002} << 5000;
        QTest::newRow("2: repeated key") << 2 << QList<int>{1501} << QList<int>{1502, 3000, 4002} << 5000;
    }
    void sameOutcomeAsBatches() {
        QFETCH(int, loadType);
        QFETCH(QList<int>, bad);
        QFETCH(QList<int>, again);
        QFETCH(int, count);
        const QSet<int> badSet(bad.begin(), bad.end());
        const QByteArray xml = records(count, badSet, QSet<int>(again.begin(), again.end()));
        const Outcome batches = import(QStringLiteral("batches"), xml, 0, loadType);
        const Outcome stream = import(QStringLiteral("stream"), xml, 2000, loadType);
        QCOMPARE(batches.exitCode, bad.isEmpty() ? 0 : 2);
        QCOMPARE(batches.total, QStringLiteral("Total Convert Records: %1").arg(count - bad.size()));
        // Every reject is named by its record, whichever batch or chunk it was sent in.
        QCOMPARE(batches.records, bad);
        // The bad file holds the rejected records as the source gave them.
        const QList<QByteArray> lines = batches.bad.isEmpty() ? QList<QByteArray>{"", ""} : batches.bad.split('\n');
        QCOMPARE(lines.size() - 2, bad.size()); // the header, and nothing after the last line end
        for (qsizetype i = 1; i + 1 < lines.size(); ++i)
            QVERIFY2(lines[i].startsWith('"') && lines[i].endsWith("\"\r"), lines[i].constData());
        if (loadType == 0) {
            QVERIFY(batches.table.startsWith(QString::number(count - bad.size()) + u' '));
            if (bad.isEmpty()) {
                // One statement a batch of 1000 rows, one a chunk of 2000.
                QCOMPARE(batches.statements, (count + 999) / 1000);
                QCOMPARE(stream.statements, (count + 1999) / 2000);
            }
        } else if (bad.isEmpty() && again.isEmpty()) {
            // An UPDATE (and an INSERT) a chunk, against a statement a row.
            QVERIFY2(stream.statements <= 2 * ((count + 1999) / 2000), qPrintable(QString::number(stream.statements)));
            QVERIFY(batches.statements >= count / 2);
        }
        QCOMPARE(stream.exitCode, batches.exitCode);
        QCOMPARE(stream.total, batches.total);
        QCOMPARE(stream.table, batches.table);
        const qsizetype at = firstDifference(stream.bad, batches.bad); // shown with what is around it
        QCOMPARE(stream.bad.mid(at, 240), batches.bad.mid(at, 240));
        QCOMPARE(stream.bad, batches.bad);
        QCOMPARE(stream.rows, batches.rows);
    }

    // Values the chunk stream takes as the parsed bytes (plain texts, numbers already in numeric
    // input's form) next to near ones that go through the value rules (padded, quoted, line ends,
    // null words, numbers to be rewritten): the table, the bad file (records rejected with such
    // values) and the messages are those of the batches.
    void sameValuesAsBatches() {
        const QList<QByteArray> names = {"plain",      "  pad  ",  "a\\b",        "t&#9;ab",     "\xd0\x96 \xc3\xbc \xf0\x9f\x98\x80",
                                         "null",       "(null)",   "NULL",        "l1&#10;l2",   "cr&#13;x",
                                         "q'x",        "&lt;&amp;&gt;", "",        "\"dq\" \xc3\xa9", "<![CDATA[c\\d]]>",
                                         "x&#x10FFFF;", " \t "};
        // (Only the server rejects records here: a value the client refuses goes to the bad file at
        // once, ahead of the rejects of its batch or chunk, and the two ways' batches differ.)
        const QList<QByteArray> qtys = {"7", "007", "+5", "0", "-0", " 12 ", "3.0", "2.5", "-1", "", "12.0", "0.4"};
        const QList<QByteArray> prices = {"1.50", "1.", ".5", "-0.0", "12", "0012.5", "1.005", "9999.99", "10000", "-3"};
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
        const int count = 3000;
        for (int i = 1; i <= count; ++i) {
            // The first record gives each number column its style as the plain one.
            const QByteArray qty = i == 1 ? "1" : qtys[i % qtys.size()];
            const QByteArray price = i == 1 ? "1.25" : prices[(i / 3) % prices.size()];
            xml += "<r><id>" + QByteArray::number(i) + "</id><qty>" + qty + "</qty><price>" + price +
                   "</price><day>2024-01-31</day><name>" + names[(i / 7) % names.size()] + "</name></r>\n";
        }
        xml += "</rows>\n";
        const Outcome batches = import(QStringLiteral("values_batches"), xml, 0);
        const Outcome stream = import(QStringLiteral("values_stream"), xml, 2000);
        QCOMPARE(batches.exitCode, 2);
        QVERIFY(!batches.records.isEmpty());
        QVERIFY(batches.bad.contains("\"\"\"dq\"\" \xc3\xa9\""));
        QCOMPARE(stream.exitCode, batches.exitCode);
        QCOMPARE(stream.total, batches.total);
        QCOMPARE(stream.table, batches.table);
        QCOMPARE(stream.bad.mid(firstDifference(stream.bad, batches.bad), 240),
                 batches.bad.mid(firstDifference(stream.bad, batches.bad), 240));
        QCOMPARE(stream.bad, batches.bad);
        QCOMPARE(stream.rows, batches.rows);
        // The stored texts are the source's, as the text path reads them.
        QCOMPARE(db_->QueryValue(QStringLiteral("select string_agg(distinct name, '|' order by name) from stream.t "
                                                "where name in ('pad', 'a\\b', E't\\tab', 'null')")),
                 QStringLiteral("a\\b|pad|t\tab"));
    }

    // "Replace" empties the table once, before the first chunk's rows, whatever the chunks do.
    void replaceEmptiesOnceBeforeTheFirstChunk() {
        const QByteArray xml = records(3000, {1, 2500});
        const Outcome stream = import(QStringLiteral("replace_stream"), xml, 1000, 1);
        QCOMPARE(stream.exitCode, 2);
        QVERIFY2(stream.table.startsWith(QStringLiteral("2998 ")), qPrintable(stream.table));
        QCOMPARE(db_->QueryValue(QStringLiteral("select count(*) from stream.t where id > 5000")),
                 QStringLiteral("0"));
    }

    // The bad file cannot take the rejected rows of a chunk that failed in two batches: the run
    // fails, and the rejects of both batches are counted as lost, none as stored.
    void rejectsOfEveryBatchCountWhenTheBadFileFails() {
        const QString mount = dir_ + QStringLiteral("/full");
        QDir().mkpath(mount);
        QProcess m;
        m.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=1m"), QStringLiteral("tmpfs"), mount});
        if (!m.waitForFinished() || m.exitCode() != 0)
            QSKIP("a small file system cannot be mounted here");
        struct Unmount {
            QString path;
            ~Unmount() { QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), path}); }
        } unmount{mount};
        QSet<int> bad;
        for (int i = 3; i <= 2000; i += 3)
            bad << i;
        const QString source = test::WriteTestFile(mount, QStringLiteral("full.xml"), records(2000, bad));
        QFile filler(mount + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        db_->Exec(QStringLiteral("drop table if exists stream.t"));
        db_->Exec(QStringLiteral("create table stream.t (id int primary key, qty int not null check (qty >= 0), "
                                 "price numeric(6,2), day date, name varchar(12))"));
        const QString session = test::WriteTestFile(
            dir_, QStringLiteral("full.xif"),
            "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceFile=" + source.toUtf8() +
                "\nDataItem=<rows>|<r>\nSublevel=1\nDestSchema=stream\nDestTable=t\nLoadType=0"
                "\nDestFields=id***|qty***|price***|day***|name***\nErrorsToAllow=0\n");
        qputenv("LORVANE_COPY_CHUNK_ROWS", "2000");
        QString log;
        const int exitCode = test::RunLorvane(QStringList{QStringLiteral("session=") + session} + test::LogonParams(),
                                              dir_ + QStringLiteral("/full.log"), &log);
        qunsetenv("LORVANE_COPY_CHUNK_ROWS");
        QCOMPARE(exitCode, 1);
        QVERIFY2(log.contains(QStringLiteral("%1 rejected records could not be saved to the bad file ").arg(bad.size())),
                 qPrintable(log.right(3000)));
        QCOMPARE(db_->QueryValue(QStringLiteral("select count(*) from stream.t")), QString::number(2000 - bad.size()));
    }
};

LORVANE_TEST_MAIN(CopyStreamTest)
#include "tst_copy_stream.moc"
