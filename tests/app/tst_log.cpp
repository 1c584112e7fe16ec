#include "app/log.h"
#include "platform/file_util.h"
#include "platform/strings.h"
#include "support/test_env.h"
#include "support/test_util.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace lorvane;

class LogTest : public QObject {
    Q_OBJECT
private slots:
    void init() { SetLogClock([] { return QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6)); }); }
    void cleanup() { SetLogClock({}); }

    void loggerLookupIgnoresCase() {
        QCOMPARE(&Log::GetLogger(QStringLiteral("global")), &Log::GetLogger(QStringLiteral("Global")));
        QCOMPARE(&Log::GetLogger(), &Log::Global());
        QVERIFY(&Log::GetLogger(QStringLiteral("cmdline")) != &Log::Global());
    }

    void prefixes_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("debug") << 0 << "[debug]\t";
        QTest::newRow("info") << 1 << "[info]\t";
        QTest::newRow("warn") << 2 << "[warn]\t";
        QTest::newRow("error") << 3 << "[error]\t";
        QTest::newRow("fatal") << 4 << "[fatal]\t";
        QTest::newRow("unknown 7") << 7 << "[debug]\t";
    }
    void prefixes() {
        QFETCH(int, level);
        QFETCH(QString, prefix);
        QCOMPARE(LevelPrefix(quint8(level)), prefix);
    }

    void thresholdsAndLineFormat() {
        const QString dir = test::Env().MakeDir(QStringLiteral("log"));
        const QString infoFile = dir + QStringLiteral("/info.log"), errorFile = dir + QStringLiteral("/error.log");
        QFile::remove(infoFile);
        QFile::remove(errorFile);
        Logger logger;
        FileLogAppender info(infoFile, LevelInfo), error(errorFile, LevelError);
        logger.AddAppender(&info);
        logger.AddAppender(&error);
        logger.Debug(QStringLiteral("d"));
        logger.Info(QStringLiteral("i"));
        // Each line is on disk before the next call.
        QCOMPARE(ReadWholeFile(infoFile), QByteArray("[2024-01-02 03:04:05:006] [info]\ti\n"));
        QVERIFY(!QFile::exists(errorFile));
        logger.Error(QStringLiteral("boom"));
        logger.Log(7, QStringLiteral("seven")); // passes both thresholds by its raw value
        QCOMPARE(ReadWholeFile(errorFile),
                 QByteArray("[2024-01-02 03:04:05:006] [error]\tboom\n[2024-01-02 03:04:05:006] [debug]\tseven\n"));
        QCOMPARE(ReadWholeFile(infoFile).count('\n'), 3);
        logger.RemoveAppender(&info);
        logger.RemoveAppender(&error);
    }

    void emptyFileNameWritesNothing() {
        // No file appears, neither in the working folder nor anywhere under the test's home.
        const QString saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(test::Env().MakeDir(QStringLiteral("empty name"))));
        const QStringList before = test::FilesUnder(test::Env().Root());
        AppendTimestampedLine(QString(), QStringLiteral("x")); // no error
        FileLogAppender a(QString(), LevelDebug);
        a.Append(QStringLiteral("x"));
        const QStringList after = test::FilesUnder(test::Env().Root());
        QDir::setCurrent(saved);
        QCOMPARE(after, before);
    }

    void unwritableFileRaisesIOError() {
        try {
            AppendTimestampedLine(test::Env().Root() + QStringLiteral("/missing/dir/x.log"), QStringLiteral("x"));
            QFAIL("no error");
        } catch (const IOError& e) {
            QCOMPARE(e.message(), QStringLiteral("I/O error 2"));
        }
    }

    // A command-line run's handler hears of a line that cannot be written, with the system's
    // reason, instead of an error reaching the code that logged; without one, the error is raised.
    void failureHandlerTakesUnwritableLines() {
        QStringList heard;
        SetLogFailureHandler([&heard](const QString& file, const QString& reason) { heard << file + u'|' + reason; });
        FileLogAppender full(QStringLiteral("/dev/full"), LevelDebug);
        full.Append(QStringLiteral("x")); // no error
        AppendTimestampedLine(test::Env().Root() + QStringLiteral("/missing/dir/x.log"), QStringLiteral("y"));
        SetLogFailureHandler({});
        QCOMPARE(heard, (QStringList{QStringLiteral("/dev/full|No space left on device"),
                                     test::Env().Root() + QStringLiteral("/missing/dir/x.log|No such file or directory")}));
        QVERIFY_THROWS_EXCEPTION(IOError, full.Append(QStringLiteral("z")));
    }

    // File and memory lines never show the password of a URL.
    void linesMaskUrlPasswords() {
        const QString file = test::Env().MakeDir(QStringLiteral("masked")) + QStringLiteral("/m.log");
        AppendTimestampedLine(file, QStringLiteral("From https://bob:s3cret@host/a.xml"));
        QVERIFY(ReadWholeFile(file).endsWith("] From https://bob:********@host/a.xml\n"));
        MemoryLogAppender m(0, LevelDebug);
        m.Append(QStringLiteral("dburl: \"postgresql://u:s3cret@[::1\""));
        QVERIFY2(m.GetText().endsWith(QStringLiteral("\tdburl: \"postgresql://u:********@[::1\"")), qPrintable(m.GetText()));
    }

    void memoryTrimRunsEvery1001Appends() {
        MemoryLogAppender m(1024, LevelDebug);
        for (int i = 0; i < 1000; ++i)
            m.Append(QStringLiteral("line %1").arg(i, 4, 10, QChar(u'0')));
        QVERIFY(m.GetText().size() > 1024); // not trimmed yet
        const QString before = m.GetText() + QStringLiteral("\r\n") + FormatLogTimestamp(LogNow()) +
                               QStringLiteral("\tlast");
        m.Append(QStringLiteral("last"));
        QCOMPARE(m.GetText(), QStringLiteral("......") + before.right(1018));
        QCOMPARE(m.GetText().size(), 1024);
        m.Append(QStringLiteral("again"));
        QVERIFY(m.GetText().size() > 1024); // the counter starts again
    }

    void unlimitedMemoryLogNeverTrims() {
        MemoryLogAppender m(0, LevelDebug);
        for (int i = 0; i < 1500; ++i)
            m.Append(QStringLiteral("x"));
        QCOMPARE(m.Lines.size(), 1500);
    }

    void debugHelperKeysAndExceptionStat() {
        DebugHelper::AddLoggedKey(QStringLiteral("/a.xml"));
        QVERIFY(DebugHelper::IsLoggedKey(QStringLiteral("/a.xml")));
        Log::Global().Debug(QStringLiteral("to the debug log"));
        QVERIFY(DebugHelper::GetLogText().contains(QStringLiteral("[debug]\tto the debug log")));
        DebugHelper::ClearLog();
        QVERIFY(!DebugHelper::IsLoggedKey(QStringLiteral("/a.xml")));
        QVERIFY(DebugHelper::GetLogText().isEmpty());

        QVERIFY(!ExceptionStat::HasErrors()); // no appender outside window mode
        int shown = 0;
        ExceptionStat::SetErrorDialog([&](const QString& msg) {
            QCOMPARE(msg, QStringLiteral("Convert Has Exception."));
            ++shown;
        });
        ExceptionStat::Create();
        Log::Global().Info(QStringLiteral("info only"));
        ExceptionStat::ShowIfErrors(QStringLiteral("Convert Has Exception."));
        QCOMPARE(shown, 0);
        Log::Global().Error(QStringLiteral("bad"));
        ExceptionStat::ShowIfErrors(QStringLiteral("Convert Has Exception."));
        ExceptionStat::ShowIfErrors(QStringLiteral("Convert Has Exception."));
        QCOMPARE(shown, 1);
        ExceptionStat::Destroy();
        ExceptionStat::SetErrorDialog({});
    }
};

LORVANE_TEST_MAIN(LogTest)
#include "tst_log.moc"
