#include "support/e2e_support.h"
#include "support/test_env.h"

#include "app/app_settings.h"
#include "app/log.h"
#include "app/run_context.h"
#include "app/ui_services.h"
#include "db/db_logon.h"
#include "db/db_object_factory.h"
#include "db/pg/connection.h"
#include "platform/file_util.h"
#include "platform/ini_file.h"
#include "session/convert_outputer.h"
#include "session/convert_session.h"
#include "session/session_executor.h"
#include "session/session_object_factory.h"
#include "session/table_dest_options.h"
#include "source/read_progress.h"
#include "source/xml_document_cache.h"
#include "source/xml_reader.h"
#include "source/xml_source_options.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <atomic>
#include <limits>
#include <mutex>
#include <thread>

using namespace lorvane;

namespace {

// Counts pumps and runs a hook on each (the run's thread waits there, as a window's run waits
// while the window handles a click).
class PumpingUi final : public UiServices {
public:
    void ProcessEvents() override {
        ++pumps;
        if (onPump)
            onPump();
    }
    std::function<void()> onPump;
    std::atomic<int> pumps = 0;
};

// Attaches an appender for the scope, so a failing check never leaves it dangling on a logger.
struct AttachedAppender {
    AttachedAppender(Logger& logger, LogAppender& appender) : logger(logger), appender(appender) {
        logger.AddAppender(&appender);
    }
    ~AttachedAppender() { logger.RemoveAppender(&appender); }
    Logger& logger;
    LogAppender& appender;
};

QString runOnOtherThread(const std::function<QString()>& work) {
    QString result;
    std::thread t([&] { result = work(); });
    t.join();
    return result;
}

QString readText(const QString& path) {
    return QFile::exists(path) ? QString::fromUtf8(ReadWholeFile(path)) : QString();
}

} // namespace

class RunContextTest : public QObject {
    Q_OBJECT
    QString dir_;

private slots:
    void initTestCase() { dir_ = test::Env().MakeDir(QStringLiteral("run-context")); }

    // ---- the context alone

    // While a run holds the context, the thread logs into the run's log and reaches the user
    // through the run's services; a second run is refused from any thread; all is put back after.
    void scopeRefusesASecondRunAndRestoresTheThread() {
        RunContext context;
        PumpingUi ui;
        context.SetUiServices(&ui);
        MemoryLogAppender own(0, LevelDebug), process(0, LevelDebug);
        const AttachedAppender attachedOwn(context.RunLog(), own),
            attachedProcess(Log::ProcessGlobal(), process);
        UiServices* const before = &UiServices::Current();
        {
            const RunScope scope(context);
            QVERIFY(context.IsBusy());
            QCOMPARE(&Log::Global(), &context.RunLog());
            QCOMPARE(&Log::GetLogger(QStringLiteral("global")), &context.RunLog());
            QCOMPARE(&UiServices::Current(), static_cast<UiServices*>(&ui));
            Log::Global().Info(QStringLiteral("inside"));
            for (bool otherThread : {false, true}) {
                auto tryAgain = [&] {
                    try {
                        const RunScope second(context);
                        return QStringLiteral("not refused");
                    } catch (const Error& e) {
                        return e.message();
                    }
                };
                QCOMPARE(otherThread ? runOnOtherThread(tryAgain) : tryAgain(), RunContext::BusyText);
            }
            // Another thread keeps the process's log and services.
            QCOMPARE(runOnOtherThread([&] {
                         return QString::number(&Log::Global() == &Log::ProcessGlobal()) +
                                QString::number(&UiServices::Current() != &ui);
                     }),
                     QStringLiteral("11"));
            QVERIFY(context.IsBusy()); // the refusals took nothing away
        }
        QVERIFY(!context.IsBusy());
        QCOMPARE(&Log::Global(), &Log::ProcessGlobal());
        QCOMPARE(&UiServices::Current(), before);
        Log::Global().Info(QStringLiteral("outside"));
        // The run's lines reach its own log and, through it, the process's; later lines only the latter.
        QCOMPARE(own.Lines.size(), 1);
        QVERIFY(own.Lines[0].endsWith(QStringLiteral("[info]\tinside")));
        QVERIFY(process.GetText().contains(QStringLiteral("[info]\tinside")));
        QVERIFY(process.GetText().contains(QStringLiteral("[info]\toutside")));
        // Cut from the process log, the run's lines stay its own.
        context.RunLog().SetParent(nullptr);
        {
            const RunScope scope(context);
            Log::Global().Info(QStringLiteral("private"));
        }
        QCOMPARE(own.Lines.size(), 2);
        QVERIFY(!process.GetText().contains(QStringLiteral("private")));
    }

    void stopAndPump() {
        RunContext context;
        PumpingUi ui;
        context.SetUiServices(&ui);
        // A stop left from an earlier run does not reach the next one.
        context.RequestStop();
        const RunScope scope(context);
        QVERIFY(!context.StopRequested());
        context.RequestStop();
        QVERIFY(context.StopRequested());
        // At most one pump per interval; the first after a reset always pumps.
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        for (int i = 0; i < 1000; ++i)
            context.PumpEvents();
        QCOMPARE(ui.pumps.load(), 1);
        // The next comes once the interval has passed, never before it.
        QVERIFY(test::WaitUntil([&] {
            context.PumpEvents();
            return ui.pumps.load() == 2;
        }));
        QVERIFY(sinceFirst.elapsed() >= RunContext::PumpIntervalMs - 1);
        context.ResetPump();
        context.PumpEvents();
        QCOMPARE(ui.pumps.load(), 3);
    }

    // A run started on a busy context leaves the running one alone.
    void busyContextRefusesExecutorAndConverter() {
        RunContext context;
        const RunScope running(context);
        ConvertSessionExecutor executor; // no session: anything past the refusal would fail loudly
        executor.SetContext(&context);
        QVERIFY(!executor.Execute());
        QCOMPARE(&executor.Converter().Context(), &context);
        try {
            executor.Converter().Execute();
            QFAIL("not refused");
        } catch (const Error& e) {
            QCOMPARE(e.message(), RunContext::BusyText);
        }
        QVERIFY(context.IsBusy());
        // Stop from the executor reaches the loop through the context.
        executor.Stop();
        QVERIFY(executor.Converter().StopRequested());
    }

    void contextCopiesTheSettings() {
        const bool saved = DBExportSettings::NotCreateEmptyExportFile;
        DBExportSettings::NotCreateEmptyExportFile = true;
        RunContext context;
        DBExportSettings::NotCreateEmptyExportFile = saved;
        QCOMPARE(context.Settings.NotCreateEmptyExportFile, true);
        QCOMPARE(context.Settings.CopyAllowed, true);
        QCOMPARE(RunContext(RunSettings{}).Settings.NotCreateEmptyExportFile, false);
    }

    // Two runs read and evict documents at once; every document handed out stays whole.
    void documentCacheServesTwoThreads() {
        XmlDocCache& cache = XmlDocCache::Global();
        cache.Clear();
        QStringList paths;
        for (int i = 0; i < 30; ++i) // more than the cache holds, so the threads evict
            paths << test::WriteTestFile(dir_, QStringLiteral("doc%1.xml").arg(i),
                                         "<r><v>" + QByteArray::number(i) + "</v></r>");
        std::atomic<int> bad = 0;
        auto work = [&](int offset) {
            for (int round = 0; round < 20; ++round)
                for (int i = 0; i < paths.size(); ++i) {
                    const int n = (i + offset) % int(paths.size());
                    XmlDocumentPtr doc = cache.GetDocument(paths[n]);
                    if (doc->Root().Name() != QStringLiteral("r") || doc->Root().NodeCount() != 1)
                        ++bad;
                    if (round % 5 == 0)
                        cache.Trim();
                }
        };
        std::thread a(work, 0), b(work, 15);
        a.join();
        b.join();
        QCOMPARE(bad.load(), 0);
        QVERIFY(cache.Count() <= XmlDocCache::kMaxDocuments);
    }

    // ---- hooks

    // Two runs on two threads, both inside their scopes at once: a file's opening is told to its
    // own run's listener only, and each reader streams or not by its own run's threshold.
    void twoRunsKeepTheirOwnHooks() {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
        for (int i = 1; i <= 500; ++i)
            xml += "<r><id>" + QByteArray::number(i) + "</id></r>\n";
        xml += "</rows>\n";
        struct Side {
            QString file;
            RunContext context;
            std::mutex mutex; // a listener called from the wrong thread must not break the list
            QStringList heard;
            bool streamed = false;
            int rows = 0;
            QString failure;
        };
        Side sides[2];
        sides[0].file = test::WriteTestFile(dir_, QStringLiteral("hooks_a.xml"), xml);
        sides[0].context.Hooks.StreamFromBytes = 0; // record by record
        sides[1].file = test::WriteTestFile(dir_, QStringLiteral("hooks_b.xml"), xml);
        sides[1].context.Hooks.StreamFromBytes = std::numeric_limits<qint64>::max(); // parsed whole
        for (Side& side : sides)
            side.context.Hooks.FileRead = [&side](const QString& path, qint64, qint64) {
                const std::lock_guard lock(side.mutex);
                side.heard << QFileInfo(path).fileName();
            };
        // Both scopes are entered before either reads, and left after both have read.
        QSemaphore entered, read;
        std::atomic<int> met = 0;
        auto meet = [&met](QSemaphore& step) {
            step.release();
            if (step.tryAcquire(2, 60000))
                ++met;
            step.release(2);
        };
        auto work = [&](Side& side) {
            try {
                const RunScope scope(side.context);
                meet(entered);
                XmlReader reader;
                reader.FileName = side.file;
                reader.DataItem = QStringLiteral("<rows>|<r>");
                reader.SetOneForwardPass(true);
                reader.Open();
                side.streamed = reader.Streaming();
                while (reader.HasNext()) {
                    ++side.rows;
                    reader.Next();
                }
                reader.Close();
                meet(read);
            } catch (const std::exception& e) {
                side.failure = ErrorText(e);
                meet(read);
            }
        };
        std::thread a(work, std::ref(sides[0])), b(work, std::ref(sides[1]));
        a.join();
        b.join();
        QCOMPARE(met.load(), 4);
        for (Side& side : sides) {
            QVERIFY2(side.failure.isEmpty(), qPrintable(side.failure));
            QCOMPARE(side.rows, 500);
            QVERIFY(!side.heard.isEmpty());
            QCOMPARE(side.heard.filter(QFileInfo(side.file).fileName()).size(), side.heard.size());
        }
        QVERIFY(sides[0].streamed);
        QVERIFY(!sides[1].streamed);
        // This thread kept its own.
        QVERIFY(!RunHooks::Current().FileRead);
        QCOMPARE(RunHooks::Current().StreamFromBytes, RunHooks::DefaultStreamFromBytes());
    }

    // What a run was given ends with it: afterwards nobody hears of the thread's reads and a
    // session's URL source is fetched for real. A scope of code outside a run nests inside it
    // and gives the run's hooks back.
    void aRunsHooksEndWithIt() {
        const QString target = dir_ + QStringLiteral("/fetched.xml");
        // Nothing listens on port 1 of the loopback: a real fetch fails at once.
        const QString url = QStringLiteral("http://127.0.0.1:1/feed.xml");
        const QString ini = test::WriteTestFile(dir_, QStringLiteral("url.xif"),
                                                "[Load]\nSourceFile=" + target.toUtf8() +
                                                    "\nSourceUrl=" + url.toUtf8() + "\nDataItem=<r>|<p>\n");
        auto load = [&]() -> QString {
            try {
                MyIniFile file(ini);
                XmlSourceOptions options;
                options.LoadFromIni(file, QStringLiteral("Load"));
                return {};
            } catch (const Error& e) {
                return e.message();
            }
        };
        QStringList fetched;
        int heard = 0;
        RunContext context;
        context.Hooks.WindowMode = false;
        context.Hooks.StreamFromBytes = 12345;
        context.Hooks.Download = [&](const QString& u, const QString& f) {
            fetched << u;
            test::WriteBytes(f, "<r><p><v>1</v></p></r>");
        };
        context.Hooks.FileRead = [&](const QString&, qint64, qint64) { ++heard; };
        {
            const RunScope scope(context);
            QCOMPARE(load(), QString());
            QCOMPARE(fetched, QStringList{url});
            NotifyFileRead(target, 1, 2);
            QCOMPARE(heard, 1);
            {
                const RunHooksScope quiet(RunHooks::Current().WithFileRead({}));
                NotifyFileRead(target, 1, 2);
                QCOMPARE(heard, 1);
                QCOMPARE(load(), QString()); // the run's downloader still
                QCOMPARE(fetched.size(), 2);
                // A context made here takes the thread's threshold, not whatever it was handed to call.
                RunContext inner;
                QCOMPARE(inner.Hooks.StreamFromBytes, qint64(12345));
                QVERIFY(!inner.Hooks.Download && !inner.Hooks.FileRead);
            }
            NotifyFileRead(target, 2, 2);
            QCOMPARE(heard, 2);
        }
        NotifyFileRead(target, 2, 2);
        QCOMPARE(heard, 2);
        const QString error = load();
        QVERIFY2(error.startsWith(QStringLiteral("Download exception: ")), qPrintable(error));
        QCOMPARE(fetched.size(), 2);
        QCOMPARE(ReadWholeFile(target),
                 QByteArray("<r><p><v>1</v></p></r>")); // a failed fetch replaces nothing
        RunContext next;
        QVERIFY(!next.Hooks.Download && !next.Hooks.FileRead);
    }

    // ---- two imports in one process

    // Two sessions run at once on two threads, each with its own context and connection. The
    // first is stopped midway, from a third thread; the second must not notice, must keep its
    // own settings (the process's are set the other way meanwhile) and its own log lines.
    void twoRunsKeepTheirOwnStopLogAndSettings() {
        LORVANE_REQUIRE_PG();
        auto db = test::OpenTestDatabase();
        db->Exec(QStringLiteral("drop schema if exists ctx cascade"));
        db->Exec(QStringLiteral("create schema ctx"));
        constexpr int kRows = 3000;
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
        for (int i = 1; i <= kRows; ++i)
            xml +=
                "<r><id>" + QByteArray::number(i) + "</id><name>n" + QByteArray::number(i) + "</name></r>\n";
        xml += "</rows>\n";

        struct Run {
            QString name;
            bool skipEmpty = false;
            std::unique_ptr<DBObjectFactory> factory;
            std::unique_ptr<ConvertSession> empty, full;
            RunContext context{RunSettings{}};
            PumpingUi ui;
            std::unique_ptr<FileLogAppender> debugLog;
            QString convertLog;
            ConvertSessionExecutor executor;
            bool emptyResult = false, fullResult = false;
            bool inFull = false; // set on the run's thread before the full session starts
        };
        Run runs[2];
        runs[0].name = QStringLiteral("alpha");
        runs[0].skipEmpty = true;
        runs[1].name = QStringLiteral("beta");
        runs[1].skipEmpty = false;

        auto sessions = std::make_unique<ConvertSessionObjectFactory>();
        // An XML source has at least one record; a row window of none gives a source without rows.
        auto sessionFile = [&](const QString& name, const QString& source, const QString& table, int loadType,
                               const QByteArray& rows) {
            return test::WriteTestFile(
                dir_, name + QStringLiteral(".xif"),
                "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceFile=" +
                    source.toUtf8() +
                    "\nDataItem=<rows>|<r>\nSublevel=1\nDestSchema=ctx\nDestTable=" + table.toUtf8() +
                    "\nLoadType=" + QByteArray::number(loadType) + "\nDestFields=id***|name***\n" + rows);
        };
        for (Run& run : runs) {
            const QString table = run.name, keep = QStringLiteral("keep_") + run.name;
            db->Exec(QStringLiteral("create table ctx.%1 (id int, name text)").arg(table));
            db->Exec(QStringLiteral("create table ctx.%1 (id int, name text)").arg(keep));
            db->Exec(QStringLiteral("insert into ctx.%1 values (1, 'a'), (2, 'b'), (3, 'c')").arg(keep));
            const QString full = test::WriteTestFile(dir_, run.name + QStringLiteral(".xml"), xml);

            run.factory = std::make_unique<DBObjectFactory>(QStringLiteral("Postgres"));
            QVERIFY(run.factory->GetLogon()->LogonByCmdParams(test::LogonParams()));
            run.empty = sessions->LoadSession(sessionFile(run.name + QStringLiteral("_none"), full, keep, 1,
                                                          "LoadRowsType=Part\nSkipRows=0\nLoadRows=0\n"));
            run.full = sessions->LoadSession(sessionFile(run.name, full, table, 0, {}));
            for (ConvertSession* s : {run.empty.get(), run.full.get()})
                dynamic_cast<TableDestOptions&>(s->DestSet().Dest())
                    .TableStruct()
                    .SetFactory(run.factory.get());

            run.context.Settings.NotCreateEmptyExportFile = run.skipEmpty;
            run.context.SetUiServices(&run.ui);
            run.debugLog = std::make_unique<FileLogAppender>(
                dir_ + u'/' + run.name + QStringLiteral(".debug.log"), LevelDebug);
            run.context.RunLog().AddAppender(run.debugLog.get());
            run.convertLog = dir_ + u'/' + run.name + QStringLiteral(".log");
            run.executor.SetContext(&run.context);
            run.executor.CmdLineMode = true;
        }

        // Both runs wait at the first pump of their full session until the first one has been
        // asked to stop, so the request is made while both are in their record loops.
        QSemaphore atPump, stopIssued;
        for (Run& run : runs)
            run.ui.onPump = [&run, &atPump, &stopIssued, waited = false]() mutable {
                if (waited || !run.inFull)
                    return;
                waited = true;
                atPump.release();
                stopIssued.tryAcquire(1, 60000);
            };
        // The process's setting says the opposite of the second run's.
        const bool savedSetting = DBExportSettings::NotCreateEmptyExportFile;
        DBExportSettings::NotCreateEmptyExportFile = true;
        auto work = [](Run& run) {
            LogConvertOutputer outputer;
            outputer.LogFile = run.convertLog;
            run.executor.SetOutputer(&outputer);
            run.executor.SetSession(run.empty.get());
            run.emptyResult = run.executor.Execute();
            run.executor.SetSession(run.full.get());
            run.inFull = true;
            run.fullResult = run.executor.Execute();
            run.executor.SetOutputer(nullptr);
        };
        std::thread first(work, std::ref(runs[0])), second(work, std::ref(runs[1]));
        // No check may return before the threads are joined.
        const bool bothInLoop = atPump.tryAcquire(2, 60000);
        const bool bothBusy = runs[0].context.IsBusy() && runs[1].context.IsBusy();
        runs[0].executor.Stop();
        stopIssued.release(2);
        first.join();
        second.join();
        DBExportSettings::NotCreateEmptyExportFile = savedSetting;
        for (Run& run : runs)
            run.context.RunLog().RemoveAppender(run.debugLog.get());
        QVERIFY(bothInLoop);
        QVERIFY(bothBusy);

        // Settings: the first run skipped its empty file and kept the table; the second emptied it.
        QCOMPARE(db->QueryColumn(QStringLiteral("select count(*)::text from ctx.keep_alpha")),
                 QStringList{"3"});
        QCOMPARE(db->QueryColumn(QStringLiteral("select count(*)::text from ctx.keep_beta")),
                 QStringList{"0"});

        // Stop: the first ended "Stopped" with fewer rows, the second loaded every row.
        const qint64 stoppedRows =
            db->QueryColumn(QStringLiteral("select count(*)::text from ctx.alpha")).value(0).toLongLong();
        QVERIFY2(stoppedRows < kRows, qPrintable(QString::number(stoppedRows)));
        QCOMPARE(db->QueryColumn(QStringLiteral("select count(*)::text from ctx.beta")),
                 QStringList{QString::number(kRows)});
        QVERIFY(runs[0].fullResult && runs[1].fullResult);
        QCOMPARE(runs[0].executor.PartlyItems, 1);
        QCOMPARE(runs[1].executor.SucceededItems, 1);
        QVERIFY(!runs[1].context.StopRequested());

        // Logs: each conversion log and each debug log holds its own run's lines only.
        const QString alphaLog = readText(runs[0].convertLog), betaLog = readText(runs[1].convertLog);
        QVERIFY2(alphaLog.contains(QStringLiteral("] Stopped\n")), qPrintable(alphaLog));
        QVERIFY2(alphaLog.contains(QStringLiteral("Total Convert Records: %1\n").arg(stoppedRows)),
                 qPrintable(alphaLog));
        QVERIFY2(!betaLog.contains(QStringLiteral("Stopped")), qPrintable(betaLog));
        QVERIFY2(betaLog.contains(QStringLiteral("Total Convert Records: %1\n").arg(kRows)),
                 qPrintable(betaLog));
        for (int i = 0; i < 2; ++i) {
            const QString own = runs[i].name, other = runs[1 - i].name;
            const QString debug = readText(dir_ + u'/' + own + QStringLiteral(".debug.log"));
            QVERIFY2(debug.contains(u'/' + own + QStringLiteral(".xml")), qPrintable(debug.left(3000)));
            QVERIFY2(debug.contains(QStringLiteral("TGridDataConverter.Init DataReader.Open")),
                     qPrintable(debug.left(3000)));
            QVERIFY2(!debug.contains(other), qPrintable(other));
            // Each run pumped its own window only.
            QVERIFY(runs[i].ui.pumps.load() >= 1);
        }
    }
};

LORVANE_TEST_MAIN(RunContextTest)
#include "tst_run_context.moc"
