// One import run from the wizard's run page, offscreen, as a user starts it: the session opened
// on the summary page, Next pressed, the run watched until it ends. Prints one line of figures:
//
//   open     seconds to open the session (the summary page parses the file for its preview)
//   run      wall and CPU seconds from Next to the end of the run; the parsed file is dropped
//            from the cache first, so the run opens it again as the command line does
//   gaps     the longest time the window went without a timer tick (it painted) and without
//            the bar moving, over the whole run; how often the bar moved
//   stop     with --stop: the milliseconds from pressing Stop to the end of the run
//   counts   rows in the table, "Total Convert Records", rejected rows, bad-file records and
//            records read; "agree" when stored = total and rejected = bad-file records
//
//   PGPASSWORD=... runpage_bench SESSION TABLE [--stop opening|loop --at FRACTION [--delay MS]] server=...

#include "app/log.h"
#include "application/application.h"
#include "db/db_logon.h"
#include "db/db_object_factory.h"
#include "db/pg/connection.h"
#include "platform/file_util.h"
#include "session/convert_session.h"
#include "session/convert_type_options.h"
#include "session/session_executor.h"
#include "source/xml_document_cache.h"
#include "ui/wizard/convert_wizard.h"
#include "ui/wizard/execute_ui.h"
#include "ui/wizard/output_dlg.h"
#include "ui/wizard/session_view_configuration.h"
#include "ui/wizard/wizard_dlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

using namespace lorvane;

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long peakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc < 3) {
        std::fprintf(stderr, "usage: runpage_bench SESSION TABLE [--stop opening|loop --at F] logon...\n");
        return 2;
    }
    InitProcess();
    QApplication app(argc, argv);
    const QString session = QString::fromLocal8Bit(argv[1]);
    const QString table = QString::fromLocal8Bit(argv[2]);
    QString stopWhere;
    double stopAt = 0.3;
    int stopDelay = 0;
    QStringList logon;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stop") == 0 && i + 1 < argc)
            stopWhere = QString::fromLatin1(argv[++i]);
        else if (std::strcmp(argv[i], "--at") == 0 && i + 1 < argc)
            stopAt = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--delay") == 0 && i + 1 < argc)
            stopDelay = std::atoi(argv[++i]);
        else
            logon << QString::fromLocal8Bit(argv[i]);
    }

    // Password arguments are masked in the process's argument bytes: the password comes from the
    // environment (PGPASSWORD).
    if (qEnvironmentVariableIsSet("PGPASSWORD"))
        logon << QStringLiteral("password=") + qEnvironmentVariable("PGPASSWORD");
    DBObjectFactory dest(QStringLiteral("Postgres"));
    if (!dest.GetLogon()->LogonByCmdParams(logon)) {
        std::fprintf(stderr, "logon failed\n");
        return 1;
    }
    PublishDBObjectFactories(nullptr, &dest);

    auto options = ConvertTypeOptions::CreateFromConvertType(QStringLiteral("XmlToTable"));
    ConvertSessionObjectFactory factory;
    auto wizard = ConvertWizard::Create(*options, factory);
    QElapsedTimer clock;
    clock.start();
    wizard->OpenSessionFile(session);
    const double openSeconds = double(clock.elapsed()) / 1000.0;
    WizardDlg* summary = wizard->CurrentPage();
    ConvertDlg* page = nullptr;
    for (WizardDlg* p : wizard->Pages())
        if (auto* run = qobject_cast<ConvertDlg*>(p))
            page = run;
    if (!summary || !page) {
        std::fprintf(stderr, "no summary or run page\n");
        return 1;
    }
    XmlDocCache::Global().Clear();
    // An empty table: what it holds afterwards is this run's (a stopped "Replace" run that
    // stored nothing leaves the table as it was).
    dest.GetLogon()->GetConnection().Exec(QStringLiteral("truncate ") + table);

    auto* bar = page->findChild<QProgressBar*>(QStringLiteral("pbConvert"));
    auto* message = page->findChild<QLabel*>(QStringLiteral("lblMessage"));
    qint64 lastTick = 0, longestTick = 0, lastMove = 0, longestMove = 0, stopPressed = -1;
    // -1: not yet; 0: due after the delay; then the time of the press.
    int moves = 0;
    bool running = false;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (running)
            longestTick = std::max(longestTick, now - lastTick);
        lastTick = now;
    });
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        if (!running)
            return;
        const qint64 now = clock.elapsed();
        longestMove = std::max(longestMove, now - lastMove);
        lastMove = now;
        ++moves;
        if (stopWhere.isEmpty() || stopPressed >= 0)
            return;
        // The bar counts bytes while the file opens, then records.
        const bool phase = stopWhere == QStringLiteral("opening")
                               ? message->text().startsWith(QStringLiteral("Opening "))
                               : message->text().contains(QStringLiteral(" records / "));
        if (!phase || value < bar->maximum() * stopAt)
            return;
        // With a delay the press falls at no particular point of the work (the bar moves right
        // after a batch; a press then finds the next batch just begun).
        stopPressed = 0;
        QTimer::singleShot(stopDelay, page, [&] {
            stopPressed = clock.elapsed();
            page->StopButton()->click();
        });
    });
    ticker.start();
    const double cpu0 = cpuSeconds();
    clock.restart();
    lastTick = lastMove = 0;
    running = true;
    summary->NextButton()->click(); // returns when the run has ended
    running = false;
    const qint64 runMs = clock.elapsed();
    const double cpu = cpuSeconds() - cpu0;
    longestMove = std::max(longestMove, runMs - lastMove);

    const QStringList lines = page->findChild<QPlainTextEdit*>(QStringLiteral("memOutput"))->toPlainText().split(u'\n');
    qint64 total = -1;
    for (const QString& line : lines)
        if (line.startsWith(QStringLiteral("Total Convert Records: ")))
            total = line.mid(23).toLongLong();
    const qint64 stored =
        dest.GetLogon()->GetConnection().QueryValue(QStringLiteral("select count(*) from ") + table).toLongLong();
    auto* execute = dynamic_cast<ConvertSessionExecuteController*>(&wizard->ViewConfiguration().Execute());
    GridDataConverter& converter = execute->Executor()->Converter();
    const qint64 rejected = converter.Status.ErrorCount;
    qint64 badRecords = 0;
    if (const QString bad = converter.BadFile().FileName; QFile::exists(bad)) {
        for (const QByteArray& line : ReadWholeFile(bad).split('\n'))
            if (!line.trimmed().isEmpty())
                ++badRecords;
        badRecords = std::max<qint64>(0, badRecords - 1); // the header
    }
    const bool agree = stored == total && rejected == badRecords;
    std::printf("open %.2f s  run %.2f s cpu %.2f s  peak %ld MB  longest gap: paint %lld ms, bar %lld ms (%d moves)",
                openSeconds, double(runMs) / 1000.0, cpu, peakRssMb(), (long long)longestTick, (long long)longestMove,
                moves);
    if (stopPressed > 0)
        std::printf("  stop %lld ms", (long long)(runMs - stopPressed));
    else if (!stopWhere.isEmpty())
        std::printf("  stop NOT PRESSED");
    std::printf("  stored %lld total %lld rejected %lld bad %lld read %lld %s\n", (long long)stored, (long long)total,
                (long long)rejected, (long long)badRecords, (long long)converter.ProcessedCount,
                agree ? "agree" : "DISAGREE");
    std::fflush(stdout);
    page->CloseButton()->setEnabled(true);
    wizard.reset();
    PublishDBObjectFactories(nullptr, nullptr);
    return agree ? 0 : 1;
}
