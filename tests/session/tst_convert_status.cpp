/*
 * Tests how a conversion's status reaches its outputs. It covers elapsed-time and percent texts,
 * the bar step chosen from the total, the GUI monitor's labels, the run window's message list, the
 * log-file outputer and the bad-record file written beside the source. RecordedControls and
 * RecordedMessages keep whatever the monitor and outputer send to the bar, labels and message
 * list. GUI tests bind a ProgressConvertOutputer to a ConvertStatus, call Start, then set status
 * fields before each Progress, Error, Break or End call. Time comes from a tick source that init
 * points at now_, so adding to now_ fixes the elapsed times shown.
 */
#include "app/app_settings.h"
#include "platform/file_util.h"
#include "session/bad_file_creator.h"
#include "session/convert_outputer.h"
#include "session/convert_status.h"
#include "source/bad_file_name.h"
#include "source/fixed_rows_reader.h"
#include "support/test_env.h"

#include <QFile>

using namespace lorvane;

namespace {
class RecordedControls final : public ProgressControls {
public:
    void SetBarMaximum(qint64 m) override { max = m; }
    qint64 BarMaximum() const override { return max; }
    // Every position set is appended to positions, so a test can count how often the bar was
    // moved.
    void SetBarPosition(qint64 p) override {
        pos = p;
        positions << p;
    }
    void SetStatusLabel(const QString& t) override { status = t; }
    QString StatusLabel() const override { return status; }
    void SetPercentLabel(const QString& t) override { percent = t; }
    void SetErrorLabel(const QString& t) override { error = t; }
    qint64 max = 0, pos = 0;
    QList<qint64> positions;
    QString status, percent, error;
};

class RecordedMessages final : public MessageList {
public:
    void ClearMessages() override { lines.clear(); }
    void AddMessage(const QString& t) override { lines << t; }
    QStringList lines;
};
} // namespace

class ConvertStatusTest : public QObject {
    Q_OBJECT
    double now_ = 0;
private slots:
    // The clock starts at 1000 ms and only moves when a test adds to now_. MaxUpdateStep is set to
    // 1000 because updateSteps expects steps capped at that value.
    void init() {
        now_ = 1000;
        SetTickCountSource([this] { return now_; });
        ProgressSettings::MaxUpdateStep = 1000;
    }
    // Clears the test clock after each test.
    void cleanup() { SetTickCountSource({}); }

    void elapsedTexts_data() {
        QTest::addColumn<double>("ms");
        QTest::addColumn<QString>("withMs");
        QTest::addColumn<QString>("withoutMs");
        // 3723004 ms is 1 h, 2 min, 3 s and 4 ms. Without ms the fraction is dropped, so 59600
        // shows 59 rather than 60. Hours do not wrap, so 360000000 ms shows 100.
        QTest::newRow("1h2m3s4ms") << 3723004.0 << "01:02:03.004" << "01:02:03";
        QTest::newRow("59600") << 59600.0 << "00:00:59.600" << "00:00:59";
        QTest::newRow("zero") << 0.0 << "00:00:00.000" << "00:00:00";
        QTest::newRow("100 hours") << 360000000.0 << "100:00:00.000" << "100:00:00";
    }
    void elapsedTexts() {
        QFETCH(double, ms);
        QFETCH(QString, withMs);
        QFETCH(QString, withoutMs);
        QCOMPARE(FormatElapsed(ms, true), withMs);
        QCOMPARE(FormatElapsed(ms, false), withoutMs);
    }

    void updateSteps_data() {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("step");
        // An unknown total (-1) and totals under 100 step by 1. 10001, just above 10000, steps by
        // 101. 123456 is capped at the MaxUpdateStep of 1000 set in init.
        QTest::newRow("unknown") << qint64(-1) << qint64(1);
        QTest::newRow("99") << qint64(99) << qint64(1);
        QTest::newRow("250") << qint64(250) << qint64(10);
        QTest::newRow("1000") << qint64(1000) << qint64(100);
        QTest::newRow("10000") << qint64(10000) << qint64(100);
        QTest::newRow("10001 rounds up") << qint64(10001) << qint64(101);
        QTest::newRow("123456 capped") << qint64(123456) << qint64(1000);
    }
    void updateSteps() {
        QFETCH(qint64, total);
        QFETCH(qint64, step);
        QCOMPARE(UpdateStepForTotal(total), step);
    }

    void monitorRefreshesOnItsStep() {
        RecordedControls c;
        RecordedMessages m;
        ConvertStatus status;
        GUIProgressMonitor monitor(c);
        ProgressConvertOutputer out(&status, monitor, m);
        out.Bind();
        status.Total = 250;
        status.Start();
        for (qint64 i = 1; i <= 25; ++i) {
            status.Converted = i;
            status.Progress();
        }
        // With total 250 the step is 10, so of the 25 progress calls only 10 and 20 move the bar,
        // after the 0 from Start.
        QCOMPARE(c.positions, (QList<qint64>{0, 10, 20}));
        now_ += 2000;
        status.Converted = 30;
        status.Progress();
        // 30 of 250 is 12 %. After 2 s that is 15 records a second, so the 220 left take about
        // 14.7 s, shown as 00:00:14.
        QCOMPARE(c.percent, QStringLiteral("12 %"));
        QCOMPARE(c.status, QStringLiteral("30 records / 250 records    Elapsed: 00:00:02    Remaining: 00:00:14"));
    }

    void unknownTotalShowsDoneAsLowerBound() {
        RecordedControls c;
        GUIProgressMonitor monitor(c);
        monitor.SetTotal(-1);
        monitor.Progress(7);
        // With an unknown total the maximum is one past the count done, so the bar never fills.
        // The status reads "> 7", no percent is shown, and Finish sets the maximum to the final
        // count.
        QCOMPARE(c.max, qint64(8));
        QCOMPARE(c.pos, qint64(7));
        QVERIFY(c.status.startsWith(QStringLiteral("7 records / > 7 records")));
        QVERIFY(c.percent.isEmpty());
        monitor.Finish(9);
        QCOMPARE(c.max, qint64(9));
    }

    void percentRoundsHalvesAway() {
        QCOMPARE(PercentText(1, 8), QStringLiteral("13 %")); // 12.5
        // 33.3 rounds down to 33.
        QCOMPARE(PercentText(1, 3), QStringLiteral("33 %"));
    }

    // The run dialog's message list and labels never show the password of a URL.
    void windowOutputMasksUrlPasswords() {
        RecordedControls c;
        RecordedMessages m;
        ConvertStatus status;
        GUIProgressMonitor monitor(c);
        ProgressConvertOutputer out(&status, monitor, m);
        out.Bind();
        status.Total = 1;
        status.Start();
        status.LastError = QStringLiteral("Download exception: http://u:s3cret@h/x.xml");
        status.Error();
        status.SourceDescription = QStringLiteral("Source: http://u:s3cret@h/x.xml");
        status.DestDescription = QStringLiteral("dst");
        status.End();
        // The password is masked both in the error line of the message list and in the End summary
        // shown in the status label.
        QCOMPARE(m.lines.first(), QStringLiteral("Download exception: http://u:********@h/x.xml"));
        QVERIFY2(!m.lines.join(u' ').contains(QStringLiteral("s3cret")), qPrintable(m.lines.join(u'\n')));
        QVERIFY2(c.status.contains(QStringLiteral("Source: http://u:********@h/x.xml")), qPrintable(c.status));
    }

    // A conversion log that cannot be written (a full disk) stops nothing: the run dialog says so
    // once, with the system's reason, and the run goes on.
    void windowRunGoesOnWhenItsLogIsFull() {
        RecordedControls c;
        RecordedMessages m;
        ConvertStatus status;
        GUIProgressMonitor monitor(c);
        ProgressConvertOutputer out(&status, monitor, m);
        // Every write to /dev/full fails with no space left. With two errors logged, the failure
        // must still be reported only once.
        out.LogFile = QStringLiteral("/dev/full");
        out.Bind();
        status.Total = 2;
        status.Start();
        for (const char* error : {"first bad row", "second bad row"}) {
            status.LastError = QString::fromLatin1(error);
            status.Error();
        }
        status.Converted = 0;
        status.End();
        QCOMPARE(m.lines.filter(QStringLiteral("Cannot write the log file")),
                 (QStringList{QStringLiteral("Cannot write the log file /dev/full: No space left on device")}));
        QVERIFY(m.lines.contains(QStringLiteral("second bad row")));
    }

    void windowSummaryAndErrorLabel() {
        RecordedControls c;
        RecordedMessages m;
        ConvertStatus status;
        GUIProgressMonitor monitor(c);
        ProgressConvertOutputer out(&status, monitor, m);
        out.Bind();
        status.Total = 3;
        status.Start();
        status.Converted = 2;
        status.ErrorCount = 1;
        status.LastError = QStringLiteral("bad row");
        status.Error();
        status.StopReason = QStringLiteral("Maxinum error count (1) exceeded. ");
        status.Break(); // nothing in window mode
        status.SourceDescription = QStringLiteral("src");
        status.DestDescription = QStringLiteral("dst");
        now_ += 1500;
        status.End();
        // The summary gives the converted count, the elapsed time with ms, the source, the
        // destination and the failed-row count. End shows the same text in the status label; 2 of
        // 3 converted gives 67 %.
        QCOMPARE(m.lines, (QStringList{"bad row", "2 records,    Elapsed: 00:00:01.500.    src,    dst.    1 rows can not convert."}));
        QCOMPARE(c.status, m.lines.last());
        // The error label puts the stop reason after a fixed hint to see the log.
        QCOMPARE(c.error, QStringLiteral("Error, please see log.    Maxinum error count (1) exceeded. "));
        QCOMPARE(c.percent, QStringLiteral("67 %"));
    }

    void logOutputerLines() {
        const QString log = test::Env().MakeDir(QStringLiteral("status")) + QStringLiteral("/run.log");
        QFile::remove(log);
        ConvertStatus status;
        LogConvertOutputer out(&status);
        out.LogFile = log;
        out.Bind();
        status.Start();
        status.LastError = QStringLiteral("e1");
        status.Error();
        status.StopReason = QStringLiteral("stop");
        status.Break();
        status.Converted = 5;
        status.ErrorCount = 2;
        status.SourceDescription = QStringLiteral("S");
        status.DestDescription = QStringLiteral("D");
        // 61001 ms shows as 00:01:01.001. In log mode Break writes its stop reason as a line of
        // its own.
        now_ += 61001;
        status.End();
        QStringList lines;
        for (const QByteArray& l : ReadWholeFile(log).split('\n'))
            if (!l.isEmpty())
                lines << QString::fromUtf8(l.mid(l.indexOf("] ") + 2));
        QCOMPARE(lines, (QStringList{"e1", "stop", "S", "D", "5 records    Elapsed: 00:01:01.001.  2 rows can not convert."}));
    }

    void badFileNames_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("bad");
        // The bad file sits beside the source with _bad added. txt and xlsx sources, in any case,
        // get .csv; others get .txt. A dot in a folder name is not taken as an extension.
        QTest::newRow("xml") << "/d/orders.xml" << "/d/orders_bad.txt";
        QTest::newRow("TXT in capitals") << "/d/a.TXT" << "/d/a_bad.txt";
        QTest::newRow("txt") << "/d/a.txt" << "/d/a_bad.csv";
        QTest::newRow("xlsx") << "/d/a.xlsx" << "/d/a_bad.csv";
        QTest::newRow("no extension") << "/d.x/noext" << "/d.x/noext_bad.txt";
    }
    void badFileNames() {
        QFETCH(QString, source);
        QFETCH(QString, bad);
        QCOMPARE(BadFileNameFor(source), bad);
    }

    void badFileRecordsAndCleanup() {
        const QString dir = test::Env().MakeDir(QStringLiteral("bad"));
        const QString source = dir + QStringLiteral("/in.xml");
        FixedRowsReader reader({"id", "text"}, {{"1", "say \"hi\"\r\nthere"}, {"2", "ok"}});
        reader.Open();
        BadFileCreator bad;
        bad.Bind(&reader, source);
        bad.Start();
        bad.WriteCurrentRecord();
        bad.Finish();
        QCOMPARE(ReadWholeFile(dir + QStringLiteral("/in_bad.txt")),
                 QByteArray("\xEF\xBB\xBF\"id\",\"text\"\r\n\"1\",\"say \"\"hi\"\" there\"\r\n"));

        // A later run without failures removes the old bad file (the first is kept as .bak
        // only when a new one is written).
        bad.Bind(&reader, source);
        bad.Start();
        bad.Finish();
        // A run that only calls Start and Finish leaves no bad file.
        QVERIFY(!QFile::exists(dir + QStringLiteral("/in_bad.txt")));

        bad.Bind(&reader, source);
        bad.Start();
        bad.WriteCurrentRecord();
        // WriteFailedLines appends ready-made text as given, between the records written before
        // and after it.
        bad.WriteFailedLines(QStringLiteral("\"9\",\"batch\"\r\n"));
        reader.Next();
        bad.WriteCurrentRecord();
        bad.Finish();
        QCOMPARE(ReadWholeFile(dir + QStringLiteral("/in_bad.txt")),
                 QByteArray("\xEF\xBB\xBF\"id\",\"text\"\r\n\"1\",\"say \"\"hi\"\" there\"\r\n\"9\",\"batch\"\r\n\"2\",\"ok\"\r\n"));
    }
};

LORVANE_TEST_MAIN(ConvertStatusTest)
#include "tst_convert_status.moc"
