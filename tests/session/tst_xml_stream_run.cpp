#include "app/run_hooks.h"
#include "session/convert_item.h"
#include "session/convert_misc_options.h"
#include "session/convert_rows_select_options.h"
#include "session/dest_options.h"
#include "session/grid_data_converter.h"
#include "source/xml_reader.h"
#include "source/xml_source_options.h"
#include "support/test_env.h"
#include "support/test_util.h"
#include "writer/data_writer.h"

#include <QFile>
#include <optional>

using namespace lorvane;
using namespace lorvane::test;

// A run reads an XML file record by record: its rows, counts, skip and window are those of the
// whole tree, and a skip past the end fails before the target is touched.
namespace {

class MemoryWriter final : public DataWriter {
    LORVANE_RTTI_CLASS(TStreamRunMemoryWriter)
public:
    QStringList GetFieldNames() const override { return {QStringLiteral("A"), QStringLiteral("B")}; }
    void BeforeWork() override { ++beforeWork; }
    void AfterWork() override {}
    void NewRecord() override { current.clear(); }
    void SetValue(int, const QString& value) override { current << value; }
    void Write() override { written << current; }
    QString Describe() const override { return QStringLiteral("To Memory"); }
    bool NeedsInitBySourceTableStruct() const override { return false; }
    QStringList current;
    QList<QStringList> written;
    int beforeWork = 0;
};

class MemoryDest final : public DestOptions {
    LORVANE_RTTI_CLASS(TStreamRunMemoryDest)
public:
    void SaveToIni(MyIniFile&, const QString&) override {}
    void LoadFromIni(MyIniFile&, const QString&) override {}
    void PrepareConvert() override {}
    QString GetSetDescription() const override { return QStringLiteral("memory"); }
    DataWriter* GetWriter() const override { return const_cast<MemoryWriter*>(&writer); }
    MemoryWriter writer;
};

QByteArray records(int n) {
    QByteArray x = "<?xml version=\"1.0\"?>\n<list>\n";
    for (int i = 1; i <= n; ++i)
        x += "<r id=\"" + QByteArray::number(i) + "\"><v>v" + QByteArray::number(i) + "</v></r>\n";
    return x + "</list>\n";
}

struct Run {
    explicit Run(const QString& file) {
        source.SourceFile = file;
        source.SetDataItem(QStringLiteral("<list>|<r>"));
        item.Source = &source;
        item.Dest = &dest;
        item.RowsSelect = &rowsSelect;
        item.Misc = &misc;
        converter.SetItem(&item);
    }
    XmlSourceOptions source;
    MemoryDest dest;
    ConvertRowsSelectOptions rowsSelect;
    ConvertMiscOptions misc;
    ConvertItem item;
    GridDataConverter converter;
};

// Bytes this process has read from files and pipes so far (the kernel's own count).
qint64 bytesReadByProcess() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

} // namespace

class XmlStreamRunTest : public QObject {
    Q_OBJECT
    QString dir_;
    std::optional<RunHooksScope> streamFrom_; // this thread's, for the whole test

private slots:
    void initTestCase() {
        dir_ = Env().MakeDir(QStringLiteral("xml_stream_run"));
        streamFrom_.emplace(RunHooks::Current().WithStreamFromBytes(0)); // these files are small
    }

    void window_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("skip");
        QTest::addColumn<int>("load");
        QTest::addColumn<QString>("result"); // "!" + error, or the first id written
        QTest::addColumn<int>("count");
        QTest::newRow("all of 40") << 40 << "all" << 0 << 0 << "1" << 40;
        QTest::newRow("part of 40") << 40 << "part" << 12 << 5 << "13" << 5;
        QTest::newRow("part to the end") << 40 << "part" << 30 << 20 << "31" << 10;
        QTest::newRow("skip all of 40") << 40 << "part" << 40 << 5 << "!Error: Skip rows (40) >= Total rows (40)" << 0;
        QTest::newRow("skip past 40") << 40 << "part" << 45 << 5 << "!Error: Skip rows (45) >= Total rows (40)" << 0;
        QTest::newRow("none of 40") << 40 << "part" << 0 << 0 << "" << 0;
        QTest::newRow("skip all of 8") << 8 << "part" << 8 << 5 << "!Error: Skip rows (8) >= Total rows (8)" << 0;
    }
    void window() {
        QFETCH(int, records);
        QFETCH(QString, type);
        QFETCH(int, skip);
        QFETCH(int, load);
        QFETCH(QString, result);
        QFETCH(int, count);
        Run run(WriteTestFile(dir_, QStringLiteral("w.xml"), ::records(records)));
        run.rowsSelect.LoadRowsType = type;
        run.rowsSelect.SkipRows = skip;
        run.rowsSelect.LoadRows = load;
        qint64 startTotal = 0;
        run.converter.Status.OnStart = [&](ConvertStatus& s) { startTotal = s.Total; };
        try {
            run.converter.Execute();
        } catch (const Error& e) {
            QCOMPARE(u'!' + e.message(), result);
            QCOMPARE(run.dest.writer.beforeWork, 0); // nothing emptied
            return;
        }
        QCOMPARE(run.dest.writer.written.size(), count);
        if (count > 0) {
            QCOMPARE(run.dest.writer.written.first().first(), result);
            QCOMPARE(startTotal, qint64(-1)); // read record by record: known at the end
        }
        QCOMPARE(run.converter.Status.Converted, qint64(count));
        QCOMPARE(run.converter.Status.Total, qint64(count));
    }

    // A file cut short after many records: the whole records are stored, the half-written last one
    // is rejected, and the item is not complete.
    void cutShortAfterManyRecords() {
        QByteArray x = records(30);
        x.truncate(x.indexOf("<r id=\"25\"") + 12);
        Run run(WriteTestFile(dir_, QStringLiteral("cut.xml"), x));
        run.converter.Execute();
        QCOMPARE(run.dest.writer.written.size(), 24);
        QCOMPARE(run.dest.writer.written.last().first(), QStringLiteral("24"));
        QCOMPARE(run.converter.Status.ErrorCount, qint64(1));
        QVERIFY(run.converter.SourceCutShort);
    }

    // A window of the first rows ends the read: what lies beyond it, a cut included, is not read
    // and does not count against the rows loaded. A window that reaches the cut learns of it.
    void windowEndsTheRead_data() {
        QTest::addColumn<bool>("small"); // below the size from which a run reads one record at a time
        QTest::addColumn<int>("load");
        QTest::addColumn<int>("written");
        QTest::addColumn<bool>("cutShort");
        QTest::newRow("12 rows") << false << 12 << 12 << false;
        QTest::newRow("12 rows, small file") << true << 12 << 12 << false;
        QTest::newRow("30 rows") << false << 30 << 24 << true;
        QTest::newRow("30 rows, small file") << true << 30 << 24 << true;
    }
    void windowEndsTheRead() {
        QFETCH(bool, small);
        QFETCH(int, load);
        QFETCH(int, written);
        QFETCH(bool, cutShort);
        QByteArray x = records(30);
        x.truncate(x.indexOf("<r id=\"25\"") + 12);
        Run run(WriteTestFile(dir_, QStringLiteral("cut2.xml"), x));
        run.rowsSelect.LoadRowsType = QStringLiteral("part");
        run.rowsSelect.LoadRows = load;
        run.converter.Context().Hooks.StreamFromBytes = small ? qint64(1) << 30 : 0;
        run.converter.Execute();
        QCOMPARE(run.dest.writer.written.size(), written);
        QCOMPARE(run.dest.writer.written.last().first(), QString::number(written));
        QCOMPARE(run.converter.SourceCutShort, cutShort);
        QCOMPARE(run.converter.Status.ErrorCount, qint64(cutShort ? 1 : 0));
    }

    // Once the writer has read the sample, a run holds no sample values (a large one would stay
    // for the whole run); a window's pages keep theirs.
    void sampleAfterRun_data() {
        QTest::addColumn<bool>("window");
        QTest::newRow("command line") << false;
        QTest::newRow("window") << true;
    }
    void sampleAfterRun() {
        QFETCH(bool, window);
        Run run(WriteTestFile(dir_, QStringLiteral("sample.xml"), ::records(12)));
        run.converter.Context().Hooks.WindowMode = window;
        run.converter.Execute();
        QCOMPARE(run.dest.writer.written.size(), 12);
        QCOMPARE(run.source.SampleRows.size(), window ? 10 : 0);
        QCOMPARE(run.source.AllColumnNames.size(), 2);
    }

    // A run reads its file once: no pass of its own to count lines or to show the file's start
    // and end. The file is large enough that a second reading of even a part of it shows.
    void readsTheFileOnce_data() {
        QTest::addColumn<bool>("streamed");
        QTest::newRow("record by record") << true;
        QTest::newRow("whole tree") << false;
    }
    void readsTheFileOnce() {
        QFETCH(bool, streamed);
        QByteArray x = "<?xml version=\"1.0\"?>\n<list>\n";
        const QByteArray pad(200, 'x');
        for (int i = 1; i <= 40000; ++i)
            x += "<r id=\"" + QByteArray::number(i) + "\"><v>" + pad + "</v></r>\n";
        x += "</list>\n";
        const QString name = streamed ? QStringLiteral("once_stream.xml") : QStringLiteral("once_tree.xml");
        const qint64 streamFrom = streamed ? 0 : qint64(1) << 30;
        const RunHooksScope hooks(RunHooks::Current().WithStreamFromBytes(streamFrom));
        Run run(WriteTestFile(dir_, name, x));
        run.converter.Context().Hooks.StreamFromBytes = streamFrom;
        const qint64 before = bytesReadByProcess();
        QVERIFY(before >= 0);
        run.source.ReadSample(); // as a session does when it is loaded
        run.converter.Execute();
        const qint64 read = bytesReadByProcess() - before;
        QCOMPARE(run.dest.writer.written.size(), 40000);
        // The file once, and a little for the session's other small files.
        QVERIFY2(read < x.size() + x.size() / 20,
                 qPrintable(QStringLiteral("read %1 bytes of a file of %2").arg(read).arg(x.size())));
    }
};

QTEST_GUILESS_MAIN(XmlStreamRunTest)
#include "tst_xml_stream_run.moc"
