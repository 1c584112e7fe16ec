/*
 * Tests the record loop that copies rows from a source into a writer: GridDataConverter running
 * one ConvertItem, and BadFileCreator saving rejected records beside the source. RowsSource serves
 * fixed rows and can be made to fail on configure. MemoryWriter keeps written records and counts
 * its lifecycle calls, and MemoryDest hands that writer to the converter. Fixture wires these into
 * one item, and the tests check counters, error limits, row windows, folder runs through one
 * writer, stopping, and the bad file's bytes on a full disk.
 */
#include "app/log.h"
#include "platform/file_util.h"
#include "session/bad_file_creator.h"
#include "session/convert_item.h"
#include "session/convert_misc_options.h"
#include "session/convert_outputer.h"
#include "session/convert_rows_select_options.h"
#include "session/dest_options.h"
#include "session/grid_data_converter.h"
#include "source/file_source_options.h"
#include "source/fixed_rows_reader.h"
#include "support/test_env.h"
#include "writer/data_writer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cerrno>
#include <cstring>

using namespace lorvane;

namespace {

// A source over rows held in memory; its "file" only names the bad file.
class RowsSource final : public FileSourceOptions {
    LORVANE_RTTI_CLASS(TRowsSource)
public:
    // Columns and rows are kept for the life of the source and handed to each reader it creates.
    RowsSource(QStringList columns, QList<QStringList> rows) : columns_(std::move(columns)), rows_(std::move(rows)) {}
    // Creates a new reader over the same columns and rows on each call.
    std::unique_ptr<DataReader> CreateDataReader() override {
        return std::make_unique<FixedRowsReader>(columns_, rows_);
    }
    // Setting Fail makes configuring the reader throw, the way a source file that cannot be opened
    // would, so one item of a folder run can fail.
    void ConfigDataReader() override {
        if (Fail)
            throw Error(QStringLiteral("cannot open the file"));
    }
    bool Fail = false;

private:
    QStringList columns_;
    QList<QStringList> rows_;
};

// Keeps what it is given; fails a record whose value is "bad" on Write, or "novalue" on SetValue.
class MemoryWriter final : public DataWriter {
    LORVANE_RTTI_CLASS(TMemoryWriter)
public:
    explicit MemoryWriter(QStringList fields) : fields_(std::move(fields)) {}
    QStringList GetFieldNames() const override { return fields_; }
    void BeforeWork() override { ++beforeWork; }
    void AfterWork() override { ++afterWork; }
    // Returns false; the tests only count calls to see whether a run was undone instead of
    // finished.
    bool CancelWork() override {
        ++cancelWork;
        return false;
    }
    void NewRecord() override { current.clear(); }
    // Throws on the exact value "novalue" before the value is appended, so the failing record
    // keeps no part of it.
    void SetValue(int, const QString& value) override {
        if (value == QStringLiteral("novalue"))
            throw Error(QStringLiteral("cannot take it"));
        current << value;
    }
    // Values are trimmed before the comparison, so " bad " fails as well; a failing record is not
    // added to written.
    void Write() override {
        if (std::any_of(current.begin(), current.end(), [](const QString& v) { return v.trimmed() == QStringLiteral("bad"); }))
            throw Error(QStringLiteral("rejected"));
        written << current;
    }
    QString Describe() const override { return QStringLiteral("To Memory"); }
    bool NeedsInitBySourceTableStruct() const override { return false; }

    QStringList current;
    QList<QStringList> written;
    int beforeWork = 0, afterWork = 0, cancelWork = 0;

private:
    QStringList fields_;
};

// Gives the converter the test's MemoryWriter, and saving, loading and preparing do nothing. The
// pointer is public so a test can swap in another writer.
class MemoryDest final : public DestOptions {
    LORVANE_RTTI_CLASS(TMemoryDest)
public:
    explicit MemoryDest(MemoryWriter* w) : writer(w) {}
    void SaveToIni(MyIniFile&, const QString&) override {}
    void LoadFromIni(MyIniFile&, const QString&) override {}
    void PrepareConvert() override {}
    QString GetSetDescription() const override { return QStringLiteral("memory"); }
    DataWriter* GetWriter() const override { return writer; }
    MemoryWriter* writer;
};

// Wires source, writer and dest into one ConvertItem with default row-selection and misc options,
// and hands that item to the converter. The bad file is named after sourceFile, so limit.xml gives
// limit_bad.txt in the same folder.
struct Fixture {
    Fixture(QList<QStringList> rows, QString sourceFile) : source({"a", "b"}, std::move(rows)), writer({"A", "B"}), dest(&writer) {
        source.SourceFile = std::move(sourceFile);
        item.Source = &source;
        item.Dest = &dest;
        item.RowsSelect = &rowsSelect;
        item.Misc = &misc;
        converter.SetItem(&item);
    }
    RowsSource source;
    MemoryWriter writer;
    MemoryDest dest;
    ConvertRowsSelectOptions rowsSelect;
    ConvertMiscOptions misc;
    ConvertItem item;
    GridDataConverter converter;
};

// Column a holds the row number and column b holds "bad" for listed rows and "ok" otherwise;
// numbered(3, {2}) gives {1,ok}, {2,bad}, {3,ok}.
QList<QStringList> numbered(int n, const QSet<int>& bad = {}) {
    QList<QStringList> rows;
    for (int i = 1; i <= n; ++i)
        rows << QStringList{QString::number(i), bad.contains(i) ? QStringLiteral("bad") : QStringLiteral("ok")};
    return rows;
}

} // namespace

class RecordLoopTest : public QObject {
    Q_OBJECT
    QString dir_;
private slots:
    // One folder serves every test, and each test uses its own file names in it.
    void initTestCase() { dir_ = test::Env().MakeDir(QStringLiteral("loop")); }

    // Every rejected record is on disk as soon as it is written: a run killed before the file is
    // closed loses none of them.
    void badRecordsReachTheDiskAtOnce() {
        // The file is read back before Finish, so every line must already be written: the header
        // from the reader's columns, the current record, then two batch lines passed as one text
        // with a count of 2, each line ending in CRLF.
        FixedRowsReader reader({"id", "text"}, {{"1", "a"}, {"2", "b"}});
        reader.Open();
        BadFileCreator bad;
        bad.Bind(&reader, dir_ + QStringLiteral("/flushed.xml"));
        bad.Start();
        bad.WriteCurrentRecord();
        bad.WriteFailedLines(QStringLiteral("\"9\",\"batch\"\r\n\"10\",\"batch\""), 2);
        QCOMPARE(ReadWholeFile(dir_ + QStringLiteral("/flushed_bad.txt")),
                 QByteArray("\xEF\xBB\xBF\"id\",\"text\"\r\n\"1\",\"a\"\r\n\"9\",\"batch\"\r\n\"10\",\"batch\"\r\n"));
        QCOMPARE(bad.LostRecords, 0);
        bad.Finish();
    }

    // A bad file left from earlier is gone after a run in which no record was rejected.
    void convertsEveryRowAndRemovesAnOldBadFile() {
        const QString src = dir_ + QStringLiteral("/clean.xml");
        QFile old(dir_ + QStringLiteral("/clean_bad.txt"));
        old.open(QIODevice::WriteOnly);
        old.write("left from an earlier run");
        old.close();
        Fixture f(numbered(5), src);
        f.converter.Execute();
        QCOMPARE(f.writer.written.size(), 5);
        QCOMPARE(f.writer.written[4], (QStringList{"5", "ok"}));
        QCOMPARE(f.converter.Status.Converted, qint64(5));
        QCOMPARE(f.converter.Status.Total, qint64(5));
        QCOMPARE(f.converter.Status.ErrorCount, qint64(0));
        QCOMPARE(f.writer.beforeWork, 1);
        QCOMPARE(f.writer.afterWork, 1);
        // The descriptions come from the reader and the writer: Fixed Rows from FixedRowsReader
        // and To Memory from MemoryWriter's Describe.
        QCOMPARE(f.converter.Status.SourceDescription, QStringLiteral("Fixed Rows"));
        QCOMPARE(f.converter.Status.DestDescription, QStringLiteral("To Memory"));
        QVERIFY(!QFile::exists(dir_ + QStringLiteral("/clean_bad.txt")));
    }

    // With limit 3, failures come at rows 2, 3, 5 and 6, and the loop stops after the fourth, so
    // only rows 1 and 4 are written. With 0 there is no limit: all six failures are counted and
    // rows 1, 4, 7 and 10 are written.
    void errorLimitStopsBeforeTheNextRecord_data() {
        QTest::addColumn<int>("allowed");
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("errors");
        QTest::addColumn<QString>("reason");
        QTest::newRow("limit 3") << 3 << 2 << 4 << "Maxinum error count (3) exceeded. ";
        QTest::newRow("no limit") << 0 << 4 << 6 << "";
    }
    void errorLimitStopsBeforeTheNextRecord() {
        QFETCH(int, allowed);
        QFETCH(int, written);
        QFETCH(int, errors);
        QFETCH(QString, reason);
        // Rows 2,3,5,6,8,9 fail; with 3 allowed the loop stops after the fourth failure (row 6).
        Fixture f(numbered(10, {2, 3, 5, 6, 8, 9}), dir_ + QStringLiteral("/limit.xml"));
        f.misc.ErrorsToAllow = allowed;
        int breaks = 0;
        // OnBreak fires exactly once when the error limit stops the run, and not at all otherwise.
        f.converter.Status.OnBreak = [&](ConvertStatus&) { ++breaks; };
        DebugHelper::ClearLog();
        f.converter.Execute();
        QCOMPARE(f.writer.written.size(), written);
        QCOMPARE(f.converter.Status.ErrorCount, qint64(errors));
        QCOMPARE(f.converter.Status.StopReason, reason);
        QCOMPARE(breaks, reason.isEmpty() ? 0 : 1);
        QCOMPARE(f.converter.Status.Total, qint64(10)); // not adjusted when records failed
        // Only the first five record errors reach the error log.
        QCOMPARE(int(DebugHelper::GetLogText().count(QStringLiteral("[error]\trejected"))), qMin(errors, 5));
        // Every failed record is in the bad file, with the run's final notice.
        const QByteArray bad = ReadWholeFile(dir_ + QStringLiteral("/limit_bad.txt"));
        // Each failed record appears once in the bad file, counted here by its quoted "bad" value.
        QCOMPARE(int(bad.count("\"bad\"")), errors);
        // LastError holds the run's closing notice, which begins with the record index and ends by
        // naming the bad file path.
        QVERIFY(f.converter.Status.LastError.startsWith(QStringLiteral("On record index ")));
        QVERIFY(f.converter.Status.LastError.endsWith(QStringLiteral("Please see the Bad File: ") + dir_ +
                                                      QStringLiteral("/limit_bad.txt.")));
    }

    // The error text lists each column's index, value and length. The value " bad " is shown as
    // "bad" with Length 3, so the trimmed value is reported.
    void writeErrorTextListsTheValues() {
        Fixture f({{"1", " bad "}}, dir_ + QStringLiteral("/w.xml"));
        QStringList errors;
        f.converter.Status.OnError = [&](ConvertStatus& s) { errors << s.LastError; };
        f.converter.Execute();
        QCOMPARE(errors.first(), QStringLiteral("Write Data Error, at:  Row 1\r\nCol: 0  Value: 1  Length: 1\r\n"
                                                "Col: 1  Value: bad  Length: 3\r\n\r\nrejected"));
    }

    // A SetValue failure names the row, the column index and the writer's field name, B for column
    // 1; that record is skipped and the next one is still written.
    void valueErrorNamesTheField() {
        Fixture f({{"1", "novalue"}, {"2", "x"}}, dir_ + QStringLiteral("/v.xml"));
        QStringList errors;
        f.converter.Status.OnError = [&](ConvertStatus& s) { errors << s.LastError; };
        f.converter.Execute();
        QCOMPARE(errors.first(), QStringLiteral("Set Value Error, at  Row 1, Col: 1 [B], Value: novalue\r\ncannot take it"));
        QCOMPARE(f.writer.written, (QList<QStringList>{{"2", "x"}}));
    }

    // The type is compared regardless of case. part with skip 3 and load 4 writes rows 4 to 7;
    // skip 8 leaves only rows 9 and 10; load 0 writes nothing; skipping all 10 of 10 rows makes
    // Execute throw; all ignores skip and load.
    void rowWindow_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("skip");
        QTest::addColumn<int>("load");
        QTest::addColumn<QString>("firstWritten"); // "!" + error, or "" for none
        QTest::addColumn<int>("count");
        QTest::newRow("part") << "part" << 3 << 4 << "4" << 4;
        QTest::newRow("PART in capitals") << "PART" << 8 << 5 << "9" << 2;
        QTest::newRow("zero rows to load") << "part" << 2 << 0 << "" << 0;
        QTest::newRow("skip all") << "Part" << 10 << 5 << "!Error: Skip rows (10) >= Total rows (10)" << 0;
        QTest::newRow("all rows") << "all" << 3 << 4 << "1" << 10;
    }
    void rowWindow() {
        QFETCH(QString, type);
        QFETCH(int, skip);
        QFETCH(int, load);
        QFETCH(QString, firstWritten);
        QFETCH(int, count);
        Fixture f(numbered(10), dir_ + QStringLiteral("/window.xml"));
        f.rowsSelect.LoadRowsType = type;
        f.rowsSelect.SkipRows = skip;
        f.rowsSelect.LoadRows = load;
        // An error thrown by Execute is compared with a "!" prefix, so the firstWritten column can
        // hold either a first value or an expected message.
        try {
            f.converter.Execute();
        } catch (const Error& e) {
            QCOMPARE(u'!' + e.message(), firstWritten);
            return;
        }
        QCOMPARE(f.writer.written.size(), count);
        if (count > 0)
            QCOMPARE(f.writer.written.first().first(), firstWritten);
        QCOMPARE(f.converter.Status.Converted, qint64(count));
    }

    // With NotCreateEmptyExportFile set and no rows, the writer is never started or finished.
    void emptySourceIsSkippedWhenConfigured() {
        Fixture f({}, dir_ + QStringLiteral("/empty.xml"));
        f.converter.Context().Settings.NotCreateEmptyExportFile = true; // the run reads its context's copy
        f.converter.Execute();
        QCOMPARE(f.writer.beforeWork, 0);
        QCOMPARE(f.writer.afterWork, 0);
    }

    // For an N-to-1 destination only the first item starts the writer and only the last finishes
    // it: three runs of two rows give six records, yet one BeforeWork and one AfterWork.
    void foldersPrepareTheTableOnceAndFinishItOnce() {
        Fixture f(numbered(2), dir_ + QStringLiteral("/n1.xml"));
        f.dest.IsNTo1 = true;
        for (int i = 0; i < 3; ++i) {
            f.dest.IsFirstItem = i == 0;
            f.dest.IsLastItem = i == 2;
            f.converter.Execute();
        }
        QCOMPARE(f.writer.beforeWork, 1);
        QCOMPARE(f.writer.afterWork, 1);
        QCOMPARE(f.writer.written.size(), 6);
    }

    void folderWritesThroughOneWriterWhateverFails_data() {
        QTest::addColumn<int>("failing"); // the item (0..2) whose source cannot be opened
        QTest::newRow("first file fails") << 0;
        QTest::newRow("last file fails") << 2;
    }
    // BeginRun and EndRun bracket the folder run. One item throws on configure and the other two
    // write two rows each. EndRun returns an empty string, and whether the first or the last item
    // failed, the writer is started once and then canceled instead of finished.
    void folderWritesThroughOneWriterWhateverFails() {
        QFETCH(int, failing);
        Fixture f(numbered(2), dir_ + QStringLiteral("/nf.xml"));
        f.dest.IsNTo1 = true;
        f.converter.BeginRun();
        int failures = 0;
        for (int i = 0; i < 3; ++i) {
            f.dest.IsFirstItem = i == 0;
            f.dest.IsLastItem = i == 2;
            f.source.Fail = i == failing;
            try {
                f.converter.Execute();
            } catch (const Error&) {
                ++failures;
            }
        }
        QCOMPARE(f.converter.EndRun(), QString());
        QCOMPARE(failures, 1);
        QCOMPARE(f.writer.written.size(), 4);
        QCOMPARE(f.writer.beforeWork, 1);
        // Finished once, also when the last file failed; a run with a failed file did not end well.
        QCOMPARE(f.writer.afterWork, 0);
        QCOMPARE(f.writer.cancelWork, 1);
    }

    // The first run converts 2 rows and counts 1 error at row 2. Copying that Status into the
    // converter of an empty, skipped source must not leave those counts: both read 0 afterwards.
    void skippedEmptyFileKeepsNoCounters() {
        Fixture f(numbered(3, {2}), dir_ + QStringLiteral("/skip.xml"));
        f.converter.Execute();
        QCOMPARE(f.converter.Status.Converted, qint64(2));
        Fixture empty({}, dir_ + QStringLiteral("/skip2.xml"));
        empty.converter.Status = f.converter.Status; // what the shared loop still holds
        empty.converter.Context().Settings.NotCreateEmptyExportFile = true;
        empty.converter.Execute();
        QCOMPARE(empty.converter.Status.Converted, qint64(0));
        QCOMPARE(empty.converter.Status.ErrorCount, qint64(0));
    }

    // Calling Stop from the progress callback at 3 converted ends the loop after the third record;
    // Total still reports all 10 rows.
    void stopKeepsTheTotal() {
        Fixture f(numbered(10), dir_ + QStringLiteral("/stop.xml"));
        f.converter.Status.OnProgress = [&](ConvertStatus& s) {
            if (s.Converted == 3)
                f.converter.Stop();
        };
        f.converter.Execute();
        QCOMPARE(f.writer.written.size(), 3);
        QCOMPARE(f.converter.Status.Total, qint64(10));
        // A stopped run is not one that ended well: the writer undoes what it can.
        QCOMPARE(f.writer.afterWork, 0);
        QCOMPARE(f.writer.cancelWork, 1);
    }

    // A disk that fills while rejected records are saved: the records that reached it whole stay,
    // a cut one is taken off again, and the count of the lost ones is exact, with the system's
    // reason.
    void fullDiskLosesAnExactCount() {
        // Mounting needs root, so without it the test is skipped. The Unmount guard unmounts
        // lazily on any exit from the test, including after a failed check.
        const QString mount = dir_ + QStringLiteral("/small");
        QDir().mkpath(mount);
        QProcess m;
        m.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=64k"), QStringLiteral("tmpfs"), mount});
        if (!m.waitForFinished() || m.exitCode() != 0)
            QSKIP("a small file system cannot be mounted here (needs root)");
        struct Unmount {
            QString path;
            ~Unmount() { QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), path}); }
        } unmount{mount};
        // Fill it, then free one page: the bad file gets 4096 bytes.
        {
            QFile filler(mount + QStringLiteral("/filler"));
            // Unbuffered, so each write reaches the file system and the first short write marks
            // the point where the mount is full.
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray page(4096, 'x');
            while (filler.write(page) == page.size()) {
            }
            QVERIFY(filler.resize(filler.size() - 4096));
        }
        FixedRowsReader reader({"a", "b"}, {{"1", "x"}});
        reader.Open();
        BadFileCreator bad;
        bad.Bind(&reader, mount + QStringLiteral("/src.xml"));
        bad.Start();
        QList<QByteArray> lines;
        // Ids run from 100001 to 101000, all six digits, so every line has the same length and
        // 1000 lines are far more than the one free page can take.
        for (int i = 1; i <= 1000; ++i)
            lines << BadFileCreator::CsvBytes({QString::number(100000 + i), QStringLiteral("a rejected record")});
        bad.WriteLines(lines);
        bad.Finish();
        const QByteArray onDisk = ReadWholeFile(mount + QStringLiteral("/src_bad.txt"));
        QVERIFY(onDisk.endsWith("\r\n"));
        // Whole lines are counted by CRLF minus the header. Since the file ends in CRLF, no cut
        // line remains, and the lost count must be exactly 1000 minus this number.
        const int whole = int(onDisk.count("\r\n")) - 1; // the header line
        QVERIFY2(whole > 0 && whole < 1000, qPrintable(QString::number(whole)));
        QCOMPARE(bad.LostRecords, 1000 - whole);
        // LostReason must be the system's message for a device with no space left.
        QCOMPARE(bad.LostReason, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    }

    // The bytes of a record saved from a batch are those of a record the row path saves.
    void csvBytesAreTheCsvLine() {
        // Records cover empty lists, empty values, quotes, line breaks, commas, two-, three- and
        // four-byte characters, and lone surrogates.
        const QList<QStringList> records = {
            {},
            {""},
            {"plain", "1"},
            {"quote \" inside", "line\r\nbreak", "\n"},
            {"é at the start", "ends with é", "mid é \"q\" \r x\n", "Иван"},
            {"", "\"", "\"\"", "a,b"},
            // Three- and four-byte characters, and lone surrogates (no UTF-8 of their own).
            {"€ 中文 \"x\"", "😀 a\"b 😀", QString(QChar(0xD800)) + "x\r", QString(QChar(0xDC00)), "é" + QString(QChar(0xD83D))},
        };
        // CsvBytes must equal CsvLine plus CRLF encoded with QString::toUtf8, including for the
        // lone surrogates.
        for (const QStringList& values : records)
            QCOMPARE(BadFileCreator::CsvBytes(values), (BadFileCreator::CsvLine(values) + "\r\n").toUtf8());
        // Appending every record to one buffer must give the same bytes as their separate lines
        // joined in order.
        QByteArray many;
        for (const QStringList& values : records)
            BadFileCreator::AppendCsvBytes(many, values);
        QByteArray expected;
        for (const QStringList& values : records)
            expected += (BadFileCreator::CsvLine(values) + "\r\n").toUtf8();
        QCOMPARE(many, expected);
    }

    // A writer with fewer fields than the source's selected columns makes Execute throw, and the
    // message gives both column counts.
    void columnCountCheck() {
        Fixture f(numbered(2), dir_ + QStringLiteral("/cols.xml"));
        MemoryWriter narrow({"A"});
        f.dest.writer = &narrow;
        try {
            f.converter.Execute();
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("ReadColumnCount: 2 > WriteColumnCount: 1, SourceOptions.SelectedColumnCount: 2, "
                                                 "SourceOptions.OriginColumnCount: 2. "));
        }
    }
};

LORVANE_TEST_MAIN(RecordLoopTest)
#include "tst_record_loop.moc"
