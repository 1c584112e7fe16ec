#include "db/pg/connection.h"
#include "db/pg/result.h"
#include "support/e2e_support.h"
#include "platform/file_util.h"
#include "support/test_env.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

using namespace lorvane;

// inspect= on real-shaped files (nested groups, attributes, Record On): the record paths, the
// columns, a template that imports with no edits, and tables created by the run.
class CmdLineInspectTest : public QObject {
    Q_OBJECT
    QString dir_;
    QString orders_;
    // A fresh connection for each use: a parallel test cuts every connection named "Lorvane".
    static std::unique_ptr<pg::Connection> db() { return test::OpenTestDatabase(); }

    struct Run {
        int status = -1;
        QString out, err;
    };

    Run run(const QStringList& args) {
        Run r;
        QProcess p;
        p.setWorkingDirectory(dir_);
        p.start(test::LorvaneBinary(), args);
        if (!p.waitForFinished(60000))
            return r;
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QStringList rows(const QString& sql) {
        const pg::Result r = db()->Exec(sql);
        QStringList out;
        for (int i = 0; i < r.Rows(); ++i) {
            QStringList cells;
            for (int c = 0; c < r.Columns(); ++c)
                cells << (r.IsNull(i, c) ? QStringLiteral("NULL") : r.Value(i, c));
            out << cells.join(u'|');
        }
        return out;
    }

    static QString line(const QString& text, const QString& start) {
        for (const QString& l : text.split(u'\n'))
            if (l.simplified().startsWith(start))
                return l.simplified();
        return {};
    }

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        dir_ = test::Env().MakeDir(QStringLiteral("cli inspect"));
        test::WriteTestFile(dir_, QStringLiteral("empty.xml"), QByteArray());
        // Orders grouped by region (a nested group), attributes on the order, a customer
        // element two levels deep and repeated lines (a Record On candidate).
        orders_ = test::WriteTestFile(
            dir_, QStringLiteral("orders.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<orders>\n"
            " <region name=\"north\">\n"
            "  <order id=\"1\" status=\"new\"><customer><name>Ann</name><city>Oslo</city></customer>"
            "<placed>2021-03-04</placed><total>12.50</total>"
            "<lines><line sku=\"a1\"><qty>2</qty></line><line sku=\"a2\"><qty>1</qty></line></lines></order>\n"
            "  <order id=\"2\" status=\"paid\"><customer><name>Bo \xC3\xA5</name><city>Bergen</city></customer>"
            "<placed>2021-03-05</placed><total>7</total>"
            "<lines><line sku=\"b1\"><qty>5</qty></line></lines></order>\n"
            " </region>\n"
            " <region name=\"south\">\n"
            "  <order id=\"3\" status=\"new\"><customer><name>Cy</name><city>Rome</city></customer>"
            "<placed>2021-04-01</placed><total>3.25</total>"
            "<lines><line sku=\"c1\"><qty>1</qty></line><line sku=\"c2\"><qty>4</qty></line></lines></order>\n"
            " </region>\n"
            "</orders>\n");
    }

    void listsTheRepeatingPathsWithWhatAnImportReads() {
        const Run r = run({QStringLiteral("inspect=") + orders_});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.startsWith(QStringLiteral("orders.xml: root element <orders>\n")), qPrintable(r.out));
        QCOMPARE(line(r.out, QStringLiteral("2 2 <orders>|<region>")), QStringLiteral("2 2 <orders>|<region>"));
        // Three orders in the file: the first region's without every group, all three with it.
        QCOMPARE(line(r.out, QStringLiteral("2 3 <orders>|<region>|<order>")),
                 QStringLiteral("2 3 <orders>|<region>|<order> only those under the first <region> are read without "
                                "AllGroups=1; record= and template= read every group"));
        QVERIFY2(r.out.contains(QStringLiteral("<orders>|<region>|<order>|<lines>|<line>")), qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("Next: Lorvane inspect=") + orders_ + QStringLiteral(" record='<orders>|<region>'")));
    }

    void listsColumnsFirstValuesAndTypes() {
        const Run r = run({QStringLiteral("inspect=") + orders_, QStringLiteral("record=<orders>|<region>|<order>"),
                           QStringLiteral("sublevel=2")});
        QCOMPARE(r.status, 0);
        // Every region's orders, each with its region's name.
        QVERIFY2(r.out.startsWith(QStringLiteral("record='<orders>|<region>|<order>' sublevel=2 in orders.xml: 3 rows, "
                                                 "7 columns (every group: AllGroups=1)")),
                 qPrintable(r.out));
        QCOMPARE(line(r.out, QStringLiteral("1 region/name")),
                 QStringLiteral("1 region/name ftString region_name varchar(255) north | north | south"));
        QCOMPARE(line(r.out, QStringLiteral("2 id")), QStringLiteral("2 id ftInteger id integer 1 | 2 | 3"));
        QCOMPARE(line(r.out, QStringLiteral("3 status")), QStringLiteral("3 status ftString status varchar(255) new | paid | new"));
        QCOMPARE(line(r.out, QStringLiteral("4 customer/name")),
                 QStringLiteral("4 customer/name ftString customer_name varchar(255) Ann | Bo å | Cy"));
        QCOMPARE(line(r.out, QStringLiteral("6 placed")),
                 QStringLiteral("6 placed ftDateTime placed timestamp 2021-03-04 | 2021-03-05 | 2021-04-01"));
        QCOMPARE(line(r.out, QStringLiteral("7 total")), QStringLiteral("7 total ftFloat total numeric 12.50 | 7 | 3.25"));
        QCOMPARE(line(r.out, QStringLiteral("Left out:")),
                 QStringLiteral("Left out: 3 records carry <lines/line>, which no column reads (Sublevel=3 reads it)"));
        // Record On: one row per line of each order.
        const Run on = run({QStringLiteral("inspect=") + orders_, QStringLiteral("record=<orders>|<region>|<order>"),
                            QStringLiteral("sublevel=2"), QStringLiteral("recordon=lines/line")});
        QCOMPARE(on.status, 0);
        QVERIFY2(on.out.contains(QStringLiteral("recordon=lines/line in orders.xml: 5 rows, ")), qPrintable(on.out));
    }

    // A first value is shown by its start, line ends as blanks, cut after 23 characters: also a
    // long one that starts with blanks and line ends, or holds a long run of blanks.
    void showsTheStartOfLongValues() {
        const QByteArray longText = "  \r\n  line one\r\nline two " + QByteArray(300, 'x');
        const QByteArray blanks = "a" + QByteArray(300, ' ') + "b";
        const QString file = test::WriteTestFile(dir_, QStringLiteral("long_values.xml"),
                                                 "<rows><r><id>1</id><v>" + longText + "</v></r><r><id>2</id><v>a\r\nb</v></r>"
                                                 "<r><id>3</id><v>" + blanks + "</v></r></rows>");
        const Run r = run({QStringLiteral("inspect=") + file, QStringLiteral("record=<rows>|<r>")});
        QCOMPARE(r.status, 0);
        const QString v = line(r.out, QStringLiteral("2 v "));
        QVERIFY2(v.endsWith(QStringLiteral(" line one line two xxxxx… | a b | a …")), qPrintable(r.out));
    }

    void refusesWhatItCannotInspect_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing file") << QStringList{"inspect=/nonexistent.xml"} << "error: inspect=/nonexistent.xml: no such file.";
        QTest::newRow("bad sublevel") << QStringList{"inspect=orders.xml", "record=<orders>|<region>", "sublevel=0"}
                                      << "error: sublevel=0 is not a level (1 or more).";
        QTest::newRow("template without record") << QStringList{"inspect=orders.xml", "template=x.xif"}
                                                 << "error: template= needs record= (see the record paths below).";
        QTest::newRow("empty file") << QStringList{"inspect=empty.xml"} << "error: The file is empty: empty.xml";
        QTest::newRow("record path without brackets")
            << QStringList{"inspect=orders.xml", "record=order"}
            << "error: Record path \"order\" is no path of elements: write the elements in angle brackets from the root "
               "down, joined with \"|\", such as \"<orders>|<order>\".";
        QTest::newRow("Record On with brackets")
            << QStringList{"inspect=orders.xml", "record=<orders>|<region>|<order>", "recordon=<lines>|<line>"}
            << "error: Record On \"<lines>|<line>\" is no path below the record: write element names without angle "
               "brackets, joined with \"/\", such as \"lines/line\".";
        QTest::newRow("template extension") << QStringList{"inspect=orders.xml", "record=<orders>|<region>|<order>", "template=x.ini"}
                                            << "error: template=x.ini: a session file ends in .xif (one file) or .xin (a folder).";
    }
    void refusesWhatItCannotInspect() {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        const Run r = run(args);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(error), qPrintable(r.err));
    }

    // The template imports the file with no edits: the table is created from the columns and
    // holds every record.
    void templateImportsWithNoEdits() {
        db()->Exec(QStringLiteral("drop table if exists public.\"order\""));
        const QString session = dir_ + QStringLiteral("/orders.xif");
        QFile::remove(session);
        const Run written = run({QStringLiteral("inspect=orders.xml"), QStringLiteral("record=<orders>|<region>|<order>"),
                                 QStringLiteral("sublevel=2"), QStringLiteral("template=orders.xif")});
        QCOMPARE(written.status, 0);
        QVERIFY2(written.out.contains(QStringLiteral("Wrote orders.xif: table public.order (created on the first run when missing), 7 columns")),
                 qPrintable(written.out));
        const QString text = QString::fromUtf8(ReadWholeFile(session));
        QVERIFY(text.contains(QStringLiteral("DestTable=order\n")));
        QVERIFY(text.contains(QStringLiteral("AllGroups=1\n")));
        QVERIFY(text.contains(QStringLiteral("DestFields=region_name*varchar(255)**|id*integer**|status*varchar(255)**|"
                                             "customer_name*varchar(255)**|customer_city*varchar(255)**|"
                                             "placed*timestamp*auto detect*|total*numeric**\n")));
        // Written again over itself: refused.
        QCOMPARE(run({QStringLiteral("inspect=orders.xml"), QStringLiteral("record=<orders>|<region>|<order>"),
                      QStringLiteral("template=orders.xif")})
                     .status,
                 1);
        const QString log = dir_ + QStringLiteral("/orders.log");
        const Run imported = run(QStringList{QStringLiteral("session=orders.xif"), QStringLiteral("logfile=") + log} +
                                 test::LogonParams());
        QVERIFY2(imported.status == 0, qPrintable(imported.err));
        QCOMPARE(rows(QStringLiteral("select region_name, id, status, customer_name, customer_city, placed, total from "
                                     "public.\"order\" order by id")),
                 (QStringList{QStringLiteral("north|1|new|Ann|Oslo|2021-03-04 00:00:00|12.50"),
                              QStringLiteral("north|2|paid|Bo å|Bergen|2021-03-05 00:00:00|7"),
                              QStringLiteral("south|3|new|Cy|Rome|2021-04-01 00:00:00|3.25")}));
        const QString logText = QString::fromUtf8(ReadWholeFile(log));
        QVERIFY2(logText.contains(QStringLiteral("[info]\tCreated table public.order:\r\ncreate table \"public\".\"order\" (")),
                 qPrintable(logText));
        // A second run finds the table and appends.
        QCOMPARE(run(QStringList{QStringLiteral("session=orders.xif")} + test::LogonParams()).status, 0);
        QCOMPARE(db()->QueryValue(QStringLiteral("select count(*) from public.\"order\"")), QStringLiteral("6"));
    }

    void folderTemplateReadsEveryFile() {
        const QString folder = test::Env().MakeDir(QStringLiteral("cli inspect folder"));
        test::WriteTestFile(folder, QStringLiteral("a.xml"), "<items><item><sku>a</sku><n>1</n></item><item><sku>b</sku><n>2</n></item></items>");
        test::WriteTestFile(folder, QStringLiteral("b.xml"), "<items><item><sku>c</sku><n>3</n></item></items>");
        db()->Exec(QStringLiteral("drop table if exists public.item"));
        const QString session = dir_ + QStringLiteral("/items.xin");
        QFile::remove(session);
        const Run written = run({QStringLiteral("inspect=") + folder + QStringLiteral("/a.xml"),
                                 QStringLiteral("record=<items>|<item>"), QStringLiteral("template=items.xin")});
        QCOMPARE(written.status, 0);
        const Run imported = run(QStringList{QStringLiteral("session=items.xin")} + test::LogonParams());
        QVERIFY2(imported.status == 0, qPrintable(imported.err));
        QCOMPARE(rows(QStringLiteral("select sku, n from public.item order by sku")),
                 (QStringList{QStringLiteral("a|1"), QStringLiteral("b|2"), QStringLiteral("c|3")}));
    }

    // create_table=1 on an existing session: the table takes the session's column names and the
    // types detected from the file.
    void createTableParameterCreatesAndLoads() {
        db()->Exec(QStringLiteral("create schema if not exists cli"));
        db()->Exec(QStringLiteral("drop table if exists cli.made"));
        const QString session = test::WriteTestFile(
            dir_, QStringLiteral("made.xif"),
            "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceFile=" + orders_.toUtf8() +
                "\nDataItem=<orders>|<region>|<order>\nSublevel=2\nRecordOn=lines/line\nDestSchema=cli\nDestTable=made\n"
                "LoadType=0\n");
        // Without the parameter the missing table fails the item.
        QCOMPARE(run(QStringList{QStringLiteral("session=") + session} + test::LogonParams()).status, 1);
        const Run r = run(QStringList{QStringLiteral("session=") + session, QStringLiteral("create_table=1")} +
                          test::LogonParams());
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(db()->QueryValue(QStringLiteral("select count(*) from cli.made")), QStringLiteral("3"));
        QCOMPARE(db()->QueryColumn(QStringLiteral("select column_name || ' ' || data_type from information_schema.columns "
                                                 "where table_schema = 'cli' and table_name = 'made' order by ordinal_position"))
                     .mid(0, 3),
                 (QStringList{QStringLiteral("id integer"), QStringLiteral("status character varying"),
                              QStringLiteral("customer_name character varying")}));
    }

    // Paths are counted per parent: children that each group has once do not repeat, whatever
    // the other groups hold; a child repeated in one group does.
    void siblingGroupsRepeatPerParent() {
        const QString file = test::WriteTestFile(dir_, QStringLiteral("siblings.xml"),
                                                 "<r><g><x/><y/></g><g><x/><y/><z/><z/></g></r>");
        const Run r = run({QStringLiteral("inspect=") + file});
        QCOMPARE(r.status, 0);
        QStringList paths;
        for (const QString& l : r.out.split(u'\n'))
            if (l.contains(QStringLiteral("<r>|")) && !l.startsWith(QStringLiteral("Next")))
                paths << l.simplified().section(u' ', 0, 2);
        QCOMPARE(paths, (QStringList{QStringLiteral("2 2 <r>|<g>"), QStringLiteral("0 2 <r>|<g>|<z>")}));
    }

    // Codes with leading zeros stay text in a template typed from the whole file.
    void templateKeepsLeadingZeros() {
        const QString session = dir_ + QStringLiteral("/currencies.xif");
        QFile::remove(session);
        const Run r = run({QStringLiteral("inspect=/usr/share/xml/iso-codes/iso_4217.xml"),
                           QStringLiteral("record=<iso_4217_entries>|<iso_4217_entry>"),
                           QStringLiteral("template=") + session});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        const QString text = QString::fromUtf8(ReadWholeFile(session));
        QVERIFY2(text.contains(QStringLiteral("numeric_code*varchar(255)**")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("AllGroups")), qPrintable(text));
    }

    // A nested file read whole: the template reads every country's every subdivision type, with the
    // country code and subset type beside each entry, and a column (parent) that no early record has.
    void nestedFileReadWhole() {
        const QString file = QStringLiteral("/usr/share/xml/iso-codes/iso_3166-2.xml");
        QVERIFY2(QFile::exists(file), "the iso-codes package is not installed");
        int entries = 0, withParent = 0;
        {
            // The file has a bare "&" in two names, which a strict reader refuses.
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QXmlStreamReader x(f.readAll().replace("& ", "&amp; "));
            while (!x.atEnd())
                if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("iso_3166_2_entry")) {
                    ++entries;
                    withParent += x.attributes().hasAttribute(QLatin1String("parent")) ? 1 : 0;
                }
        }
        db()->Exec(QStringLiteral("drop table if exists public.iso_3166_2_entry"));
        const QString session = dir_ + QStringLiteral("/subdivisions.xif");
        QFile::remove(session);
        const QString record =
            QStringLiteral("record=<iso_3166_2_entries>|<iso_3166_country>|<iso_3166_subset>|<iso_3166_2_entry>");
        const Run listed = run({QStringLiteral("inspect=") + file});
        QVERIFY2(listed.out.contains(QStringLiteral("<iso_3166_2_entries>|<iso_3166_country>|<iso_3166_subset>|<iso_3166_2_entry>")),
                 qPrintable(listed.out));
        const Run written = run({QStringLiteral("inspect=") + file, record, QStringLiteral("template=") + session});
        QVERIFY2(written.status == 0, qPrintable(written.err));
        QVERIFY2(written.out.contains(QStringLiteral(": %1,%2 rows, ").arg(entries / 1000).arg(entries % 1000, 3, 10, QChar(u'0'))), qPrintable(written.out));
        const QString text = QString::fromUtf8(ReadWholeFile(session));
        QVERIFY2(text.contains(QStringLiteral("DestFields=iso_3166_country_code*varchar(255)**|iso_3166_subset_type*")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("|parent*")), qPrintable(text));
        const Run imported = run(QStringList{QStringLiteral("session=") + session} + test::LogonParams());
        QVERIFY2(imported.status == 0, qPrintable(imported.err));
        QCOMPARE(db()->QueryValue(QStringLiteral("select count(*) from public.iso_3166_2_entry")), QString::number(entries));
        QCOMPARE(db()->QueryValue(QStringLiteral("select count(parent) from public.iso_3166_2_entry where parent <> ''")),
                 QString::number(withParent));
        QCOMPARE(db()->QueryValue(QStringLiteral("select iso_3166_country_code || ' ' || iso_3166_subset_type from "
                                                 "public.iso_3166_2_entry where code = 'GB-LND'")),
                 QStringLiteral("GB City corporation"));
    }

    // A session column the file does not have, and a file cut inside its last record: the run tells
    // both on stderr and ends "Partly" (exit 2); the half record goes to the bad file.
    void runTellsWhatTheSourceLacks() {
        db()->Exec(QStringLiteral("drop table if exists public.lacks"));
        const QString xml = test::WriteTestFile(dir_, QStringLiteral("lacks.xml"),
                                                "<items><item><sku>a</sku><n>1</n></item><item><sku>b</sku><n>2</n></item>"
                                                "<item><sku>c</sku>");
        const QString session = test::WriteTestFile(
            dir_, QStringLiteral("lacks.xif"),
            "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceFile=" + xml.toUtf8() +
                "\nDataItem=<items>|<item>\nSublevel=1\nColumns=1|2|3\nSelectedColumnNames=sku|n|price\n"
                "DestSchema=public\nDestTable=lacks\nLoadType=0\nCreateTable=1\n"
                "DestFields=sku*varchar(255)**|n*varchar(255)**|price*varchar(255)**\n");
        const Run r = run(QStringList{QStringLiteral("session=") + session} + test::LogonParams());
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(QStringLiteral("warning: Column \"price\" is in no record of the source")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("is cut short")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QRegularExpression(QStringLiteral("lacks\\.xml .* Partly "))), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("Success")), qPrintable(r.err));
        QCOMPARE(rows(QStringLiteral("select sku, n from public.lacks order by sku")),
                 (QStringList{QStringLiteral("a|1"), QStringLiteral("b|2")}));
        const QByteArray bad = ReadWholeFile(dir_ + QStringLiteral("/lacks_bad.txt"));
        QVERIFY2(bad.contains("\"c\""), bad.constData());
    }
};

LORVANE_TEST_MAIN(CmdLineInspectTest)
#include "tst_cmdline_inspect.moc"
