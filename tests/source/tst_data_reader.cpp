#include "support/test_env.h"

#include "support/reader_test_util.h"

#include "app/log.h"
#include "app/run_hooks.h"
#include "platform/error.h"
#include "platform/ini_file.h"
#include "platform/locale_settings.h"
#include "session/convert_session.h"
#include "session/session_object_factory.h"
#include "source/file_reader.h"
#include "source/fixed_rows_reader.h"
#include "source/part_row_data_reader.h"
#include "source/xml_reader.h"
#include "source/xml_source_options.h"

#include <QDir>
#include <QFile>

using namespace lorvane;

namespace {

QString scratch() {
    static const QString dir = test::Env().MakeDir(QStringLiteral("data_reader"));
    return dir;
}

QString writeFile(const QString& name, const QByteArray& bytes) { return test::WriteBytes(scratch() + u'/' + name, bytes); }

QList<QStringList> readAll(DataReader& reader) { return test::ReadAllRows(reader); }

FixedRowsReader sixRows() {
    QList<QStringList> rows;
    for (int i = 1; i <= 6; ++i)
        rows << QStringList{QString::number(i), QStringLiteral("v%1").arg(i)};
    return FixedRowsReader({"n", "v"}, rows);
}

QString errorOf(const std::function<void()>& f) { return test::ErrorOf(f); }

const QByteArray kOrders = "<?xml version=\"1.0\"?>\n"
                           "<shop><info>x</info><orders>\n"
                           "<order id=\"1\"><no>A</no><items><item><sku>s1</sku></item><item><sku>s2</sku></item></items></order>\n"
                           "<order id=\"2\"><no>B</no></order>\n"
                           "<order id=\"3\"><no>C</no><items><item><sku>s3</sku></item></items></order>\n"
                           "</orders></shop>\n";

} // namespace

class DataReaderTest : public QObject {
    Q_OBJECT
private slots:
    // ---- row window

    void rowWindow_data() {
        QTest::addColumn<int>("startRow");
        QTest::addColumn<int>("maxRows");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("delivered"); // inner row numbers
        QTest::newRow("middle") << 3 << 5 << 4 << "3,4,5,6";
        QTest::newRow("nothing to load") << 3 << 0 << 0 << "";
        QTest::newRow("all") << 1 << 10 << 6 << "1,2,3,4,5,6";
        QTest::newRow("cut") << 2 << 2 << 2 << "2,3";
        QTest::newRow("last") << 6 << 1 << 1 << "6";
        QTest::newRow("past the end") << 7 << 3 << 0 << "";
    }
    void rowWindow() {
        QFETCH(int, startRow);
        QFETCH(int, maxRows);
        QFETCH(int, total);
        QFETCH(QString, delivered);
        FixedRowsReader inner = sixRows();
        PartRowDataReader window(&inner, startRow, maxRows);
        window.Open();
        QCOMPARE(window.TotalRows(), total);
        QStringList got;
        for (const QStringList& row : readAll(window))
            got << row[0];
        QCOMPARE(got.join(u','), delivered);
        if (total > 0) {
            window.GotoIndex(1);
            QCOMPARE(window.RowNo(), 1);
            QCOMPARE(window.Value(1), QStringLiteral("v%1").arg(startRow));
        }
    }

    // A window over the XML reader: rows 2 and 3 of four, with the sub-records counted as rows.
    void rowWindowOverXml() {
        XmlReader reader;
        reader.SetFileName(writeFile(QStringLiteral("window.xml"), kOrders));
        reader.DataItem = QStringLiteral("<shop>|<orders>|<order>");
        reader.RecordOn = QStringLiteral("items/item");
        reader.Sublevel = 1;
        PartRowDataReader window(&reader, 2, 2);
        window.Open();
        QCOMPARE(reader.TotalRows(), 4);
        QCOMPARE(window.TotalRows(), 2);
        const int sku = int(reader.ColumnNames.indexOf(QStringLiteral("items/item/sku")));
        QList<QStringList> rows = readAll(window);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0][0] + rows[0][sku], QStringLiteral("1s2"));
        QCOMPARE(rows[1][0] + rows[1][sku], QStringLiteral("2"));
    }

    // ---- column filter

    void columnMap() {
        FixedRowsReader inner({"a", "b", "c"}, {{"1", "2", "3"}});
        PartColumnDataReader filter(&inner, {2, -1, 0});
        filter.Open();
        QCOMPARE(filter.ColumnCount(), 3);
        QCOMPARE((QStringList{filter.ColumnName(0), filter.ColumnName(1), filter.ColumnName(2)}),
                 (QStringList{"c", "", "a"}));
        QCOMPARE(readAll(filter), (QList<QStringList>{{"3", "", "1"}}));
        QCOMPARE(filter.Describe(), QStringLiteral("FilterDataReader class TPartColumnDataReader\r\n DataReader class "
                                                   "TFixedRowsReader\r\n Desc: Fixed Rows"));
    }

    // ---- file layer

    void badFileName_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("bad");
        QTest::newRow("xml") << "/in/orders.xml" << "/in/orders_bad.txt";
        QTest::newRow("upper-case TXT") << "/x/data.TXT" << "/x/data_bad.txt";
        QTest::newRow("txt") << "/x/data.txt" << "/x/data_bad.csv";
        QTest::newRow("xls") << "/x/a.xls" << "/x/a_bad.csv";
        QTest::newRow("xlsx") << "/x/a.xlsx" << "/x/a_bad.csv";
        QTest::newRow("no extension, dotted folder") << "/d.x/noext" << "/d.x/noext_bad.txt";
        QTest::newRow("dot file") << "/d/.x.xml" << "/d/.x_bad.txt";
    }
    void badFileName() {
        QFETCH(QString, file);
        QFETCH(QString, bad);
        XmlReader reader;
        reader.FileName = file;
        QCOMPARE(reader.BadFileName(), bad);
    }

    void fileNameColumn_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("withoutExt");
        QTest::addColumn<QString>("value");
        QTest::newRow("name") << "/d/a.b.xml" << false << "a.b.xml";
        QTest::newRow("without extension") << "/d/a.b.xml" << true << "a.b";
        QTest::newRow("dotted folder") << "/d.e/f" << true << "f";
    }
    void fileNameColumn() {
        QFETCH(QString, file);
        QFETCH(bool, withoutExt);
        QFETCH(QString, value);
        XmlReader reader;
        reader.FileName = file;
        reader.ColumnNames = QStringList{"a", "b", "c"};
        reader.AddFileNameColumn = true;
        reader.FileNameWithoutExt = withoutExt;
        QCOMPARE(reader.ColumnCount(), 4);
        QCOMPARE(reader.ColumnName(3), QStringLiteral("FileName"));
        QCOMPARE(reader.Value(3), value);
    }

    void fileSizeText_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << QChar(u'.') << "0 Bytes";
        QTest::newRow("1023") << qint64(1023) << QChar(u'.') << "1023 Bytes";
        QTest::newRow("1024") << qint64(1024) << QChar(u'.') << "1.000 KB";
        QTest::newRow("1536") << qint64(1536) << QChar(u'.') << "1.500 KB";
        QTest::newRow("3 MiB") << qint64(3) * 1048576 << QChar(u'.') << "3.000 MB";
        QTest::newRow("1 GiB") << (qint64(1) << 30) << QChar(u'.') << "   1.000 GB";
        QTest::newRow("comma locale") << qint64(1536) << QChar(u',') << "1,500 KB";
    }
    void fileSizeText() {
        QFETCH(qint64, bytes);
        QFETCH(QChar, separator);
        QFETCH(QString, text);
        const LocaleSettings saved = LocaleSettings::Current();
        LocaleSettings l = LocaleSettings::C();
        l.decimalSeparator = separator;
        LocaleSettings::SetCurrent(l);
        QCOMPARE(FileSizeText(bytes), text);
        LocaleSettings::SetCurrent(saved);
    }

    // Lines are counted when the file facts are logged, once per file version; a run, which reads
    // the file once, does not count them (a second read of the whole file).
    void lineCountCache() {
        const QString path = writeFile(QStringLiteral("lines.txt"), "a\nb\nc");
        DebugHelper::ClearLog();
        XmlReader reader;
        const int runs = FileLineCountCache::CountRuns();
        reader.SetFileName(path);
        QCOMPARE(FileLineCountCache::CountRuns(), runs);
        reader.LogFileInfo();
        QCOMPARE(reader.LineCount, qint64(3));
        QVERIFY(DebugHelper::GetLogText().contains(QStringLiteral("3 lines")));
        DebugHelper::ClearLog();
        reader.SetFileName(path);
        reader.LogFileInfo();
        QCOMPARE(FileLineCountCache::CountRuns(), runs + 1);
        // Another size is another version of the file.
        writeFile(QStringLiteral("lines.txt"), "a\nb\nc\nd\n");
        DebugHelper::ClearLog();
        reader.SetFileName(path);
        reader.LogFileInfo();
        QCOMPARE(reader.LineCount, qint64(4));
        QCOMPARE(FileLineCountCache::CountRuns(), runs + 2);

        const QString many = writeFile(QStringLiteral("long.xml"), QByteArray("<r>\n") + QByteArray("<p/>\n").repeated(150) + "</r>\n");
        DebugHelper::ClearLog();
        XmlReader run;
        run.SetOneForwardPass(true);
        run.SetFileName(many);
        run.LogFileInfo();
        QCOMPARE(FileLineCountCache::CountRuns(), runs + 2);
        const QString facts = DebugHelper::GetLogText();
        QVERIFY2(!facts.contains(QStringLiteral(" lines")), qPrintable(facts));
        // Nor is its start and end read for the preview: the path and the size only.
        QVERIFY2(!facts.contains(QStringLiteral("<p/>")), qPrintable(facts));
        QVERIFY2(facts.contains(QStringLiteral("759 Bytes")), qPrintable(facts));
        // Outside a run the preview keeps its form: the first 80 lines and the last 20 of a long file.
        DebugHelper::ClearLog();
        XmlReader probe;
        probe.SetFileName(many);
        probe.LogFileInfo();
        const QString shown = DebugHelper::GetLogText();
        QVERIFY2(shown.contains(QStringLiteral("152 lines")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("<p/>\r\n\r\n\r\n...")), qPrintable(shown));
        DebugHelper::ClearLog();
    }

    // ---- XML source options

    void itemNameOfPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("three levels") << "<orders>|<list>|<order>" << "list";
        QTest::newRow("two levels") << "<orders>|<order>" << "orders";
        QTest::newRow("root") << "<orders>" << "orders";
        QTest::newRow("older form") << "|order" << "|order";
    }
    void itemNameOfPath() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(XmlSourceOptions::ItemNameOfPath(path), name);
    }

    // A session saved and loaded again opens the same rows.
    void sessionRoundTrip() {
        const QString xml = writeFile(QStringLiteral("orders.xml"), kOrders);
        XmlSourceOptions saved;
        saved.SetSourceFile(xml);
        saved.SetDataItem(QStringLiteral("<shop>|<orders>|<order>"));
        saved.Sublevel = 2;
        saved.RecordOn = QStringLiteral("items/item");
        saved.PrepareConvert();
        QCOMPARE(saved.ItemName, QStringLiteral("orders"));
        QCOMPARE(saved.AllColumnNames, (QStringList{"id", "no", "items/item/sku"}));
        QCOMPARE(saved.SampleRows.size(), 4);
        DataReader* reader = saved.GetDataReader();
        reader->Open();
        const QList<QStringList> rows = readAll(*reader);
        reader->Close();
        QCOMPARE(rows, (QList<QStringList>{{"1", "A", "s1"}, {"1", "A", "s2"}, {"2", "B", ""}, {"3", "C", "s3"}}));

        const QString sessionFile = scratch() + QStringLiteral("/round.xif");
        {
            MyIniFile ini(sessionFile);
            saved.SaveToIni(ini, QStringLiteral("Load"));
        }
        XmlSourceOptions loaded;
        MyIniFile ini(sessionFile);
        loaded.LoadFromIni(ini, QStringLiteral("Load"));
        QVERIFY(loaded.Equals(saved));
        loaded.PrepareConvert();
        DataReader* again = loaded.GetDataReader();
        again->Open();
        QCOMPARE(readAll(*again), rows);
        again->Close();
    }

    // The same through a whole session file, as the command line loads it.
    void wholeSessionRoundTrip() {
        const QString xml = writeFile(QStringLiteral("session.xml"), kOrders);
        ConvertSessionObjectFactory factory;
        auto session = factory.CreateSession(ConvertTypeOptions::CreateFromConvertType(QStringLiteral("XmlToTable")));
        session->ConvertType().SourceStoreType = QStringLiteral("File");
        auto& source = static_cast<XmlSourceOptions&>(session->SourceSet().Source());
        source.SetSourceFile(xml);
        source.SetDataItem(QStringLiteral("<shop>|<orders>|<order>"));
        source.RecordOn = QStringLiteral("items/item");
        const QString file = scratch() + QStringLiteral("/whole.xif");
        session->Save(file);

        auto loaded = factory.LoadSession(file);
        auto& again = static_cast<XmlSourceOptions&>(loaded->SourceSet().Source());
        QCOMPARE(again.AllColumnNames, (QStringList{"id", "no", "items/item/sku"}));
        QCOMPARE(again.SampleRows.size(), 4);
        again.PrepareConvert();
        DataReader* reader = again.GetDataReader();
        reader->Open();
        QCOMPARE(readAll(*reader),
                 (QList<QStringList>{{"1", "A", "s1"}, {"1", "A", "s2"}, {"2", "B", ""}, {"3", "C", "s3"}}));
        reader->Close();
    }

    void selectedColumnsAndFileName() {
        const QString xml = writeFile(QStringLiteral("sel.xml"), kOrders);
        XmlSourceOptions options;
        options.SetSourceFile(xml);
        options.SetDataItem(QStringLiteral("<shop>|<orders>|<order>"));
        options.SelectedColumnNames = QStringList{"no", "id"};
        options.SelectedColumnIndexes = {1, 0};
        options.AddFileNameColumn = true;
        options.FileNameWithoutExt = true;
        options.PrepareConvert();
        QCOMPARE(options.AllColumnNames, (QStringList{"id", "no", "FileName"}));
        DataReader* reader = options.GetDataReader();
        QCOMPARE(reader->ClassName(), QStringLiteral("TPartColumnDataReader"));
        reader->Open();
        QCOMPARE(readAll(*reader), (QList<QStringList>{{"A", "1"}, {"B", "2"}, {"C", "3"}}));
        options.Reader().GotoIndex(1);
        QCOMPARE(options.Reader().Value(2), QStringLiteral("sel"));
        reader->Close();
    }

    // Files of an N-to-N set use the record path when it finds columns in them, else their own
    // root and its first child.
    void recordPathPerFileOfASet() {
        const QString xml = writeFile(QStringLiteral("set.xml"), "<feed><entry><t>1</t></entry><entry><t>2</t></entry></feed>");
        XmlSourceOptions options;
        options.SetType = QStringLiteral("SetTypeNToN");
        options.SetSourceFile(xml);
        options.SetDataItem(QStringLiteral("<feed>|<entry>"));
        options.ConfigDataReader();
        auto& reader = static_cast<XmlReader&>(options.Reader());
        QCOMPARE(reader.DataItem, QStringLiteral("<feed>|<entry>"));
        options.SetDataItem(QStringLiteral("<shop>|<order>"));
        options.ConfigDataReader();
        QCOMPARE(reader.DataItem, QStringLiteral("<feed>|<entry>"));
        QCOMPARE(options.ItemName, QStringLiteral("feed"));
        options.SetType = QStringLiteral("SetTypeNTo1");
        options.ConfigDataReader();
        QCOMPARE(reader.DataItem, QStringLiteral("<shop>|<order>"));
    }

    // A session loaded without the window fetches its URL again; the log never shows a password.
    void downloadOnLoad() {
        const QString target = scratch() + QStringLiteral("/fetched.xml");
        const QString url = QStringLiteral("https://user:secret@example.test/feed.xml");
        const QString sessionFile =
            writeFile(QStringLiteral("url.xif"), "[Load]\nSourceFile=" + target.toUtf8() + "\nSourceUrl=" + url.toUtf8() +
                                                     "\nDataItem=<r>|<p>\n");
        QStringList fetched;
        const RunHooksScope fake(RunHooks::Current().WithDownload([&](const QString& u, const QString& f) {
            fetched << u << f;
            test::WriteBytes(f, "<r><p><v>1</v></p></r>");
        }));
        MemoryLogAppender log(100000, LevelDebug);
        Log::GetLogger(QStringLiteral("cmdline")).AddAppender(&log);
        XmlSourceOptions options;
        MyIniFile ini(sessionFile);
        options.LoadFromIni(ini, QStringLiteral("Load"));
        Log::GetLogger(QStringLiteral("cmdline")).RemoveAppender(&log);
        QCOMPARE(fetched, (QStringList{url, target}));
        QCOMPARE(options.SourceUrl, url);
        const QString text = log.GetText();
        QVERIFY(text.contains(QStringLiteral("From https://user:******@example.test/feed.xml")));
        QVERIFY(!text.contains(QStringLiteral("secret")));
        options.PrepareConvert();
        QCOMPARE(options.SampleRows, (QList<QStringList>{{"1"}}));
    }

    void legacyKeys() {
        writeFile(QStringLiteral("rows.xml"), "<rows><row><a>1</a></row><row><a>2</a></row></rows>");
        const QString sessionFile = writeFile(QStringLiteral("legacy.xif"),
                                              "[Load]\nDataFile=" + (scratch() + QStringLiteral("/rows.xml")).toUtf8() +
                                                  "\nRecordTag=row\n");
        XmlSourceOptions options;
        MyIniFile ini(sessionFile);
        options.LoadFromIni(ini, QStringLiteral("Load"));
        QCOMPARE(options.DataItem, QStringLiteral("|row"));
        QCOMPARE(options.Sublevel, 1);
        options.PrepareConvert();
        DataReader* reader = options.GetDataReader();
        reader->Open();
        QCOMPARE(readAll(*reader), (QList<QStringList>{{"1"}, {"2"}}));
    }

    void sampleFailures() {
        XmlSourceOptions options;
        options.SetSourceFile(scratch() + QStringLiteral("/absent.xml"));
        QCOMPARE(errorOf([&] { options.ReadSample(); }),
                 QStringLiteral("Can not find file: ") + scratch() + QStringLiteral("/absent.xml"));
        options.SetSourceFile(writeFile(QStringLiteral("notxml.xml"), "name,qty\nA,1\n"));
        QCOMPARE(errorOf([&] { options.ReadSample(); }),
                 QStringLiteral("File \"") + options.SourceFile + QStringLiteral("\" maybe not a valid XML file."));
    }

    // The demo's shipped session opens through the session factory as the command line loads it.
    void shippedExample() {
        const QString examples = test::DataDir() + QStringLiteral("/../../examples");
        const QString dir = test::Env().MakeDir(QStringLiteral("example"));
        QVERIFY(QFile::copy(examples + QStringLiteral("/books.xml"), dir + QStringLiteral("/books.xml")));
        QVERIFY(QFile::copy(examples + QStringLiteral("/books.xif"), dir + QStringLiteral("/books.xif")));
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(dir); // the session names its file relative to where it runs
        XmlSourceOptions options;
        {
            MyIniFile ini(dir + QStringLiteral("/books.xif"));
            options.LoadFromIni(ini, QStringLiteral("Load"));
        }
        QCOMPARE(options.DataItem, QStringLiteral("<catalog>|<book>"));
        QCOMPARE(options.Sublevel, 2);
        options.PrepareConvert();
        QDir::setCurrent(cwd);
        QCOMPARE(options.ItemName, QStringLiteral("catalog"));
        QCOMPARE(options.AllColumnNames, (QStringList{"id", "author", "title", "price", "published", "details/pages",
                                                      "details/language"}));
        QCOMPARE(options.SampleRows.size(), 3);
        QCOMPARE(options.SampleRows[2][2], QStringLiteral("Maeve Ascendant — Übersetzung"));
        QCOMPARE(options.SampleRows[0], (QStringList{"bk101", "Gambardella, Matthew", "XML Developer's Guide", "44.95",
                                                     "2000-10-01", "743", "en"}));
    }
};

LORVANE_TEST_MAIN(DataReaderTest)
#include "tst_data_reader.moc"
