#include "db/pg/connection.h"
#include "db/pg/result.h"
#include "support/e2e_support.h"
#include "platform/file_util.h"
#include "support/test_env.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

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
        QCOMPARE(line(r.out, QStringLiteral("2 <orders>|<region>")), QStringLiteral("2 <orders>|<region>"));
        // Three orders in the file, but a record path reads the first region's only.
        QCOMPARE(line(r.out, QStringLiteral("2 <orders>|<region>|<order>")),
                 QStringLiteral("2 <orders>|<region>|<order> of 3 in the file: only those under the first <region> are "
                                "read; each parent record once per element: record='<orders>|<region>' recordon=order"));
        QVERIFY2(r.out.contains(QStringLiteral("<orders>|<region>|<order>|<lines>|<line>")), qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("Next: Lorvane inspect=") + orders_ + QStringLiteral(" record='<orders>|<region>'")));
    }

    void listsColumnsFirstValuesAndTypes() {
        const Run r = run({QStringLiteral("inspect=") + orders_, QStringLiteral("record=<orders>|<region>|<order>"),
                           QStringLiteral("sublevel=2")});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.startsWith(QStringLiteral("record='<orders>|<region>|<order>' sublevel=2 in orders.xml: 2 rows, ")),
                 qPrintable(r.out));
        QCOMPARE(line(r.out, QStringLiteral("1 id")), QStringLiteral("1 id ftInteger id integer 1 | 2"));
        QCOMPARE(line(r.out, QStringLiteral("2 status")), QStringLiteral("2 status ftString status varchar(255) new | paid"));
        QCOMPARE(line(r.out, QStringLiteral("3 customer/name")),
                 QStringLiteral("3 customer/name ftString customer_name varchar(255) Ann | Bo å"));
        QCOMPARE(line(r.out, QStringLiteral("5 placed")),
                 QStringLiteral("5 placed ftDateTime placed timestamp 2021-03-04 | 2021-03-05"));
        QCOMPARE(line(r.out, QStringLiteral("6 total")), QStringLiteral("6 total ftFloat total numeric 12.50 | 7"));
        // Record On: one row per line of each order.
        const Run on = run({QStringLiteral("inspect=") + orders_, QStringLiteral("record=<orders>|<region>|<order>"),
                            QStringLiteral("sublevel=2"), QStringLiteral("recordon=lines/line")});
        QCOMPARE(on.status, 0);
        QVERIFY2(on.out.contains(QStringLiteral("recordon=lines/line in orders.xml: 3 rows, ")), qPrintable(on.out));
    }

    void refusesWhatItCannotInspect_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing file") << QStringList{"inspect=/nonexistent.xml"} << "error: inspect=/nonexistent.xml: no such file.";
        QTest::newRow("bad sublevel") << QStringList{"inspect=orders.xml", "record=<orders>|<region>", "sublevel=0"}
                                      << "error: sublevel=0 is not a level (1 or more).";
        QTest::newRow("template without record") << QStringList{"inspect=orders.xml", "template=x.xif"}
                                                 << "error: template= needs record= (see the record paths below).";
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
        QVERIFY2(written.out.contains(QStringLiteral("Wrote orders.xif: table public.order (created on the first run when missing), 6 columns")),
                 qPrintable(written.out));
        const QString text = QString::fromUtf8(ReadWholeFile(session));
        QVERIFY(text.contains(QStringLiteral("DestTable=order\n")));
        QVERIFY(text.contains(QStringLiteral("DestFields=id*integer**|status*varchar(255)**|customer_name*varchar(255)**|"
                                             "customer_city*varchar(255)**|placed*timestamp*auto detect*|total*numeric**\n")));
        // Written again over itself: refused.
        QCOMPARE(run({QStringLiteral("inspect=orders.xml"), QStringLiteral("record=<orders>|<region>|<order>"),
                      QStringLiteral("template=orders.xif")})
                     .status,
                 1);
        const QString log = dir_ + QStringLiteral("/orders.log");
        const Run imported = run(QStringList{QStringLiteral("session=orders.xif"), QStringLiteral("logfile=") + log} +
                                 test::LogonParams());
        QVERIFY2(imported.status == 0, qPrintable(imported.err));
        QCOMPARE(rows(QStringLiteral("select id, status, customer_name, customer_city, placed, total from public.\"order\" order by id")),
                 (QStringList{QStringLiteral("1|new|Ann|Oslo|2021-03-04 00:00:00|12.50"),
                              QStringLiteral("2|paid|Bo å|Bergen|2021-03-05 00:00:00|7")}));
        const QString logText = QString::fromUtf8(ReadWholeFile(log));
        QVERIFY2(logText.contains(QStringLiteral("[info]\tCreated table public.order:\r\ncreate table \"public\".\"order\" (")),
                 qPrintable(logText));
        // A second run finds the table and appends.
        QCOMPARE(run(QStringList{QStringLiteral("session=orders.xif")} + test::LogonParams()).status, 0);
        QCOMPARE(db()->QueryValue(QStringLiteral("select count(*) from public.\"order\"")), QStringLiteral("4"));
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
};

LORVANE_TEST_MAIN(CmdLineInspectTest)
#include "tst_cmdline_inspect.moc"
