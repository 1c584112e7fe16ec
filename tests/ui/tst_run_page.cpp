#include "wizard_support.h"

#include "app/run_hooks.h"
#include "app/run_mode.h"
#include "db/db_logon.h"
#include "db/db_object_factory.h"
#include "db/pg/connection.h"
#include "db/pg/result.h"
#include "source/file_source_options.h"
#include "source/xml_document_cache.h"
#include "source/xml_reader.h"
#include "support/e2e_support.h"
#include "ui/ui_error.h"
#include "ui/widgets/opening_progress.h"
#include "ui/wizard/execute_ui.h"
#include "ui/wizard/output_dlg.h"
#include "ui/workbench/main_form.h"

#include <QProgressBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

using namespace lorvane;
using test::Child;
using test::ScriptedUi;

// The run page runs a saved session into the test database as the command line would, and shows
// each kind of ending: success, partly (rejected records), failed (the server went away) and
// stopped. Its buttons follow the run, and the wizard cannot be closed while it goes on.
class RunPageTest : public QObject {
    Q_OBJECT

    ScriptedUi ui_;
    QString dir_;
    std::unique_ptr<pg::Connection> db_;
    std::unique_ptr<DBObjectFactory> dest_;

    static const QString kRunning;

    // A catalogue of books with a numeric price; the ids in bad get the price "abc".
    static QByteArray books(int count, const QSet<int>& bad = {}) {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n";
        xml.reserve(count * 90);
        for (int i = 1; i <= count; ++i)
            xml += "<book id=\"b" + QByteArray::number(i) + "\"><title>T" + QByteArray::number(i) + "</title><price>" +
                   (bad.contains(i) ? QByteArray("abc") : QByteArray::number(i) + ".5") + "</price></book>\n";
        return xml + "</catalog>\n";
    }

    void createTable(const QString& table) {
        db_->Exec(QStringLiteral("drop table if exists runpage.") + table);
        db_->Exec(QStringLiteral("create table runpage.") + table + QStringLiteral(" (id text, title text, price numeric)"));
    }

    QString sessionFile(const QString& name, const QString& source, const QString& table, int loadType = 0,
                        const QByteArray& extra = {}) {
        const QByteArray text = "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceStoreType=File\n"
                                "SourceFile=" + source.toUtf8() +
                                "\nDataItem=<catalog>|<book>\nSublevel=1\nDestSchema=runpage\nDestTable=" +
                                table.toUtf8() + "\nLoadType=" + QByteArray::number(loadType) +
                                "\nDestFields=id***|title***|price***\nLogFile=" + (dir_ + u'/' + name).toUtf8() +
                                ".log\n" + extra;
        return test::WriteTestFile(dir_, name + QStringLiteral(".xif"), text);
    }

    qint64 count(const QString& table) {
        return db_->QueryValue(QStringLiteral("select count(*) from runpage.") + table).toLongLong();
    }

    static QStringList output(QWidget* page) { return Child<QPlainTextEdit>(page, "memOutput")->toPlainText().split(u'\n'); }

    // "Total Convert Records: N" of the output.
    static qint64 totalRecords(QWidget* page) {
        for (const QString& line : output(page))
            if (line.startsWith(QStringLiteral("Total Convert Records: ")))
                return line.mid(23).toLongLong();
        return -1;
    }

    // Opens the session on the summary page and presses Next: returns when the run has ended.
    // The summary's preview has parsed the file; forgetting it makes the run open it again.
    static ConvertDlg* run(test::WizardRun& wizard, const QString& session, bool reopen = false) {
        wizard->OpenSessionFile(session);
        WizardDlg* summary = wizard.Current();
        if (!summary || summary->objectName() != QStringLiteral("PreviewSummaryDlg"))
            return nullptr;
        if (reopen)
            XmlDocCache::Global().Clear();
        test::Next(summary);
        return qobject_cast<ConvertDlg*>(wizard.Current());
    }

    struct Buttons {
        bool back, stop, close, save, view;
        bool operator==(const Buttons&) const = default;
    };
    static Buttons buttons(ConvertDlg* page) {
        return {page->BackButton()->isEnabled(), page->StopButton()->isEnabled(), page->CloseButton()->isEnabled(),
                page->SaveButton()->isEnabled(), page->ViewButton()->isEnabled()};
    }

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        UiServices::Install(&ui_);
        SetUiExceptionHandler([this](const QString& m) { ui_.ShowError(m); });
        SetWindowMode(true);
        dir_ = test::Env().MakeDir(QStringLiteral("run page"));
        db_ = test::OpenTestDatabase();
        db_->Exec(QStringLiteral("create schema if not exists runpage"));
        dest_ = std::make_unique<DBObjectFactory>(QStringLiteral("Postgres"));
        QVERIFY(dest_->GetLogon()->LogonByCmdParams(test::LogonParams()));
        PublishDBObjectFactories(nullptr, dest_.get());
    }
    void cleanupTestCase() {
        PublishDBObjectFactories(nullptr, nullptr);
        SetUiExceptionHandler({});
        UiServices::Install(nullptr);
    }
    void init() { ui_.Clear(); }

    // A whole run: the output's lines are the command line's, the bar is full, the buttons are
    // back, the table has the rows and the log file has the same lines.
    void success() {
        createTable(QStringLiteral("ok"));
        const QString xml = test::WriteXml(dir_, QStringLiteral("ok.xml"), books(1000));
        const QString session = sessionFile(QStringLiteral("ok"), xml, QStringLiteral("ok"));
        test::WizardRun wizard = test::StartWizard(QStringLiteral("XmlToTable"), QStringLiteral("File"), false);
        auto* page = qobject_cast<ConvertDlg*>(wizard.Page("OutputDlg"));
        QVERIFY(page);
        QCOMPARE(buttons(page), (Buttons{true, false, true, true, false})); // idle, as designed
        QCOMPARE(page->CloseButton()->toolTip(), QStringLiteral("Close wizard and see import results"));
        QCOMPARE(run(wizard, session), page);

        const QStringList lines = output(page);
        QCOMPARE(lines.first(), QStringLiteral("Converting..."));
        QVERIFY(lines.contains(QStringLiteral("Start Convert")));
        QVERIFY(lines.contains(QStringLiteral("Total Convert Records: 1000")));
        QCOMPARE(lines.last(), QStringLiteral("End Convert"));
        QVERIFY(!lines.contains(QStringLiteral("Total 1 files")));
        auto* bar = Child<QProgressBar>(page, "pbConvert");
        QCOMPARE(bar->maximum(), 1000);
        QCOMPARE(bar->value(), 1000);
        QCOMPARE(Child<QLabel>(page, "lblPercent")->text(), QStringLiteral("100 %"));
        const QString message = Child<QLabel>(page, "lblMessage")->text();
        QVERIFY2(message.startsWith(QStringLiteral("1000 records,    Elapsed: 00:00:")), qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral(".    ")), qPrintable(message));
        QCOMPARE(Child<QLabel>(page, "lblNotify")->text(), QString());
        QCOMPARE(buttons(page), (Buttons{true, false, true, true, true}));
        QCOMPARE(count(QStringLiteral("ok")), 1000);
        const QString log = QString::fromUtf8(ReadWholeFile(dir_ + QStringLiteral("/ok.log")));
        for (const QString& line : {QStringLiteral("] Converting...\n"), QStringLiteral("] Start Convert\n"),
                                    QStringLiteral("] Total Convert Records: 1000\n"), QStringLiteral("] End Convert\n")})
            QVERIFY2(log.contains(line), qPrintable(line));
        QVERIFY(ui_.calls.empty());
        test::SaveScreenshot(page, QStringLiteral("wizard_run_done"));

        // Back to the summary, then the same run again on the same page: the rows are appended again.
        QTest::mouseClick(page->BackButton(), Qt::LeftButton);
        QCOMPARE(wizard.Current()->objectName(), QStringLiteral("PreviewSummaryDlg"));
        test::Next(wizard.Current());
        QCOMPARE(wizard.Current(), page);
        QCOMPARE(count(QStringLiteral("ok")), 2000);
        page->CloseClicked();
        QVERIFY(wizard->IsFinished());
    }

    // Rejected records: the run completes, the output says how many rows could not be stored,
    // the notice points at the log, and the table, the counts and the bad file agree.
    void partly() {
        createTable(QStringLiteral("partly"));
        const QString xml = test::WriteXml(dir_, QStringLiteral("partly.xml"), books(300, {7, 150, 299}));
        const QString session = sessionFile(QStringLiteral("partly"), xml, QStringLiteral("partly"), 0, "ErrorsToAllow=50\n");
        test::WizardRun wizard = test::StartWizard(QStringLiteral("XmlToTable"), QStringLiteral("File"), false);
        ConvertDlg* page = run(wizard, session);
        QVERIFY(page);
        const QStringList lines = output(page);
        QVERIFY(lines.contains(QStringLiteral("Total Convert Records: 297")));
        const QString message = Child<QLabel>(page, "lblMessage")->text();
        QVERIFY2(message.startsWith(QStringLiteral("297 records,    Elapsed: ")), qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral(".    3 rows can not convert.")), qPrintable(message));
        QCOMPARE(Child<QLabel>(page, "lblNotify")->text(), QStringLiteral("Error, please see log.    "));
        QCOMPARE(count(QStringLiteral("partly")), 297);
        const QByteArray bad = ReadWholeFile(dir_ + QStringLiteral("/partly_bad.txt"));
        for (const char* id : {"\"b7\"", "\"b150\"", "\"b299\""})
            QVERIFY2(bad.contains(id), bad.constData());
        QCOMPARE(bad.count('\n'), 4); // the header and the three records
        QCOMPARE(buttons(page), (Buttons{true, false, true, true, true}));
        test::SaveScreenshot(page, QStringLiteral("wizard_run_partly"));
        page->CloseClicked();
    }

    // While the run goes on only Stop is enabled and the page cannot be closed; Stop ends the run
    // after the record in hand (in the record loop or while the file opens), and what the output
    // counts is what the table holds.
    void stopped_data() {
        QTest::addColumn<bool>("whileOpening");
        QTest::newRow("in the record loop") << false;
        QTest::newRow("while the file opens") << true;
    }
    void stopped() {
        QFETCH(bool, whileOpening);
        createTable(QStringLiteral("stopped"));
        // Parsed files are cached: the opening case needs a file of its own, big enough to paint
        // a few times while it opens.
        const int total = whileOpening ? 1200000 : 200000;
        const QString xml = test::WriteXml(dir_, whileOpening ? QStringLiteral("stopped_opening.xml") : QStringLiteral("stopped.xml"),
                                           books(total));
        const QString session = sessionFile(QStringLiteral("stopped"), xml, QStringLiteral("stopped"));
        // A large file is read record by record and opens at once: the opening case stops a file
        // that is parsed whole first.
        const RunHooksScope parsedWhole(
            whileOpening ? RunHooks::Current().WithStreamFromBytes(std::numeric_limits<qint64>::max())
                         : RunHooks::Current());
        test::WizardRun wizard = test::StartWizard(QStringLiteral("XmlToTable"), QStringLiteral("File"), false);
        auto* page = qobject_cast<ConvertDlg*>(wizard.Page("OutputDlg"));
        auto* bar = Child<QProgressBar>(page, "pbConvert");
        auto* message = Child<QLabel>(page, "lblMessage");
        QList<Buttons> during;
        bool stillOpen = false;
        bool stopped = false;
        connect(bar, &QProgressBar::valueChanged, page, [&](int value) {
            if (stopped || value <= 0)
                return;
            const bool opening = message->text().startsWith(QStringLiteral("Opening "));
            // The opening may show few steps on a busy machine: its first one will do.
            if (opening != whileOpening || (!whileOpening && value < bar->maximum() / 10))
                return;
            during << buttons(page);
            page->close();
            stillOpen = page->isVisible();
            stopped = true;
            QTest::mouseClick(page->StopButton(), Qt::LeftButton);
        });
        QCOMPARE(run(wizard, session, whileOpening), page);
        // How soon the run ends after Stop is measured by bench/runpage, not here.
        QVERIFY(stopped);
        QCOMPARE(during, (QList<Buttons>{Buttons{false, true, false, false, false}}));
        QVERIFY(stillOpen);
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{kRunning});
        QCOMPARE(ApplicationTitle(), QStringLiteral("LorvaneConvert Stop"));
        const QStringList lines = output(page);
        QVERIFY(lines.contains(QStringLiteral("Stopped")));
        QVERIFY(wizard->RunPageContext() && !wizard->RunPageContext()->IsBusy());
        const qint64 stored = count(QStringLiteral("stopped"));
        QVERIFY(stored < total);
        if (whileOpening) {
            // The stop is seen at the opening's next progress step: the parse is abandoned there
            // (the file never reaches the document cache), the item ends without a record.
            QCOMPARE(stored, 0);
            QVERIFY2(!XmlDocCache::Global().Contains(xml), "the file was parsed to its end after Stop");
            // Where the stop is seen (the opening's next step, or the record loop's first check
            // when the opening had just finished) depends on timing: either way nothing was stored.
            QVERIFY2(lines.contains(QStringLiteral("Stopped")) &&
                         lines.contains(QStringLiteral("Total Convert Records: 0")),
                     qPrintable(lines.join(u'\n')));
        } else {
            QVERIFY(stored > 0);
            QCOMPARE(totalRecords(page), stored);
            QVERIFY(!QFile::exists(dir_ + QStringLiteral("/stopped_bad.txt")));
            QVERIFY(!QFile::exists(dir_ + QStringLiteral("/stopped_opening_bad.txt")));
        }
        QCOMPARE(buttons(page), (Buttons{true, false, true, true, true}));
        test::SaveScreenshot(page, whileOpening ? QStringLiteral("wizard_run_stopped_opening")
                                                : QStringLiteral("wizard_run_stopped"));
        page->CloseClicked();
        QVERIFY(wizard->IsFinished());
    }

    // What the file holds that no row takes is said in the run's output, once per name with its
    // count, and the run still succeeds.
    void leftOutWarnings() {
        createTable(QStringLiteral("left_out"));
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n";
        for (int i = 1; i <= 30; ++i) {
            xml += "<book id=\"b" + QByteArray::number(i) + "\"><title>T" + QByteArray::number(i) + "</title><price>" +
                   QByteArray::number(i) + ".5</price>";
            // First seen after the records the columns are taken from.
            if (i > 20)
                xml += "<note>n" + QByteArray::number(i) + "</note>";
            xml += "</book>\n";
        }
        xml += "</catalog>\n";
        const QString file = test::WriteXml(dir_, QStringLiteral("left_out.xml"), xml);
        const QString session = sessionFile(QStringLiteral("left_out"), file, QStringLiteral("left_out"));
        test::WizardRun wizard = test::StartWizard(QStringLiteral("XmlToTable"), QStringLiteral("File"), false);
        ConvertDlg* page = run(wizard, session);
        QVERIFY(page);
        const QStringList lines = output(page);
        QCOMPARE(count(QStringLiteral("left_out")), 30);
        QVERIFY2(lines.contains(QStringLiteral("Warning: 10 records carry <note>, which no column reads")),
                 qPrintable(lines.join(u'\n')));
        QCOMPARE(lines.filter(QStringLiteral("<note>")).size(), 1);
        QVERIFY(lines.contains(QStringLiteral("Total Convert Records: 30")));
        test::SaveScreenshot(page, QStringLiteral("wizard_run_left_out"));
        page->CloseClicked();
    }

    // Opening a saved session whose file is big: the file is parsed on a worker thread while the
    // window goes on with its events, under the wait cursor and a window that shows how far the
    // reading has come; then the session's pages show it.
    void openingBigSessionKeepsPainting() {
        createTable(QStringLiteral("big_open"));
        const int total = 600000;
        const QString xml = test::WriteXml(dir_, QStringLiteral("big_open.xml"), books(total));
        const QString session = sessionFile(QStringLiteral("big_open"), xml, QStringLiteral("big_open"));
        // Parsed whole, as a file the page shows is.
        const RunHooksScope parsedWhole(
            RunHooks::Current().WithStreamFromBytes(std::numeric_limits<qint64>::max()));
        XmlDocCache::Global().Clear();
        ui_.Clear();
        // The window's own events while the file is read: timer ticks seen before the parse ended.
        int ticksWhileParsing = 0, waitWhileParsing = 0;
        bool pictured = false;
        QStringList shown;
        QTimer ticker;
        ticker.setInterval(5);
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (XmlDocCache::Global().Contains(xml))
                return;
            ++ticksWhileParsing;
            if (ui_.waitDepth > 0)
                ++waitWhileParsing;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<OpeningProgress*>(w); p && p->isVisible()) {
                    if (shown.isEmpty() || shown.last() != p->Text())
                        shown << p->Text();
                    if (!pictured && p->Percent() > 0 && p->Percent() < 100)
                        pictured = test::SaveScreenshot(p, QStringLiteral("opening_session_progress"));
                }
        });
        ticker.start();
        test::WizardRun wizard = test::StartWizard(QStringLiteral("XmlToTable"), QStringLiteral("File"), false);
        wizard->OpenSessionFile(session);
        ticker.stop();
        QVERIFY(XmlDocCache::Global().Contains(xml));
        QVERIFY2(ticksWhileParsing > 1, "the window processed no events while the file was parsed");
        QCOMPARE(waitWhileParsing, ticksWhileParsing);
        QVERIFY(!shown.isEmpty());
        for (const QString& text : shown)
            QVERIFY2(QRegularExpression(QStringLiteral("^Opening big_open\\.xml    \\d{1,3} %$")).match(text).hasMatch(),
                     qPrintable(text));
        QVERIFY2(shown.size() > 1, qPrintable(shown.join(u'\n'))); // it moved
        // Gone once the file is read; the cursor is back.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<OpeningProgress*>(w) || !w->isVisible());
        QCOMPARE(ui_.waitDepth, 0);
        QCOMPARE(wizard.Current()->objectName(), QStringLiteral("PreviewSummaryDlg"));
        wizard.Current()->close();
    }

    // The server ends the run's connection midway: the item fails and says so; the next run
    // opens the connection again and succeeds.
    void failedThenReconnected() {
        createTable(QStringLiteral("gone"));
        const QString xml = test::WriteXml(dir_, QStringLiteral("gone.xml"), books(200000));
        const QString session = sessionFile(QStringLiteral("gone"), xml, QStringLiteral("gone"), 1);
        test::WizardRun wizard = test::StartWizard(QStringLiteral("XmlToTable"), QStringLiteral("File"), false);
        auto* page = qobject_cast<ConvertDlg*>(wizard.Page("OutputDlg"));
        auto* bar = Child<QProgressBar>(page, "pbConvert");
        auto* message = Child<QLabel>(page, "lblMessage");
        bool killed = false;
        auto connection = connect(bar, &QProgressBar::valueChanged, page, [&](int value) {
            if (killed || message->text().startsWith(QStringLiteral("Opening ")) || value < bar->maximum() / 10)
                return;
            killed = true;
            const int pid = dest_->GetLogon()->GetConnection().BackendPid();
            db_->Exec(QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
        });
        QCOMPARE(run(wizard, session), page);
        disconnect(connection);
        QVERIFY(killed);
        const QString text = output(page).join(u'\n');
        QVERIFY2(text.contains(QStringLiteral("Convert Failed")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("The connection to the database was lost: ")), qPrintable(text));
        QCOMPARE(buttons(page), (Buttons{true, false, true, true, true}));
        test::SaveScreenshot(page, QStringLiteral("wizard_run_failed"));

        // Again: the connection test opens a new connection, and "Replace" leaves one copy.
        QTest::mouseClick(page->BackButton(), Qt::LeftButton);
        test::Next(wizard.Current());
        QVERIFY(output(page).contains(QStringLiteral("Total Convert Records: 200000")));
        QCOMPARE(count(QStringLiteral("gone")), 200000);
        page->CloseClicked();
    }

    // A session opened from the main window: while its run goes on the main window is busy
    // (Close All and Logoff wait), and free again afterwards.
    void mainWindowBusyDuringRun() {
        createTable(QStringLiteral("busy"));
        const QString xml = test::WriteXml(dir_, QStringLiteral("busy.xml"), books(150000));
        const QString session = sessionFile(QStringLiteral("busy"), xml, QStringLiteral("busy"));
        MainForm form(nullptr);
        QList<bool> busy;
        bool closedAll = true;
        test::WhenModal(QStringLiteral("PreviewSummaryDlg"), [&](QDialog* summary) {
            ConvertDlg* page = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<ConvertDlg*>(w))
                    page = p;
            auto* bar = Child<QProgressBar>(page, "pbConvert");
            connect(bar, &QProgressBar::valueChanged, page, [&, page](int) {
                if (busy.isEmpty() && page->IsRunning()) {
                    busy << form.IsBusy();
                    closedAll = form.CloseAllChildren();
                }
            });
            test::Next(qobject_cast<WizardDlg*>(summary));
            busy << form.IsBusy();
            page->CloseClicked();
        });
        form.OpenSession1To1(session);
        QCOMPARE(busy, (QList<bool>{true, false}));
        QVERIFY(!closedAll);
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{MainForm::BusyText()});
        QCOMPARE(count(QStringLiteral("busy")), 150000);
        QVERIFY(!form.IsBusy());
    }

    // A folder import: the second bar counts the files.
    void folderCountsFiles() {
        createTable(QStringLiteral("folder"));
        const QString folder = test::Env().MakeDir(QStringLiteral("run page/inbox"));
        for (int i = 1; i <= 3; ++i)
            test::WriteXml(folder, QStringLiteral("%1.xml").arg(i), books(10 * i));
        const QString session = test::WriteTestFile(
            dir_, QStringLiteral("inbox.xin"),
            "[Load]\nConvertType=XmlSetToTable\nSourceType=XmlSet\nDestType=Table\nDataFolder=" + folder.toUtf8() +
                "\nRecursive=0\nFilter=*.xml\nDataItem=<catalog>|<book>\nSublevel=1\nDestSchema=runpage\n"
                "DestTable=folder\nLoadType=0\nDestFields=id***|title***|price***\nErrorsToAllow=50\n");
        test::WizardRun wizard = test::StartWizard(QStringLiteral("XmlSetToTable"), QString(), false);
        wizard->OpenSessionFile(session);
        QCOMPARE(wizard.Current()->objectName(), QStringLiteral("PreviewSummaryDlg"));
        test::Next(wizard.Current());
        auto* page = qobject_cast<ConvertDlg*>(wizard.Current());
        QCOMPARE(page->objectName(), QStringLiteral("OutputAllDlg"));
        auto* files = Child<QProgressBar>(page, "pbBatch");
        QCOMPARE(files->maximum(), 3);
        QCOMPARE(files->value(), 3);
        QCOMPARE(Child<QLabel>(page, "lblBatchPercent")->text(), QStringLiteral("100 %"));
        const QString batch = Child<QLabel>(page, "lblBatchMessage")->text();
        QVERIFY2(batch.startsWith(QStringLiteral("3 files / 3 files    Elapsed: ")), qPrintable(batch));
        QVERIFY2(batch.endsWith(QStringLiteral("    Total Records: 60")), qPrintable(batch));
        const QStringList lines = output(page);
        for (const QString& line : {QStringLiteral("Total Convert Records: 60"), QStringLiteral("Total 3 files"),
                                    QStringLiteral("Converted 3 files"), QStringLiteral("Succeeded 3 files"),
                                    QStringLiteral("Failed (partly) 0 files")})
            QVERIFY2(lines.contains(line), qPrintable(line));
        QCOMPARE(count(QStringLiteral("folder")), 60);
        test::SaveScreenshot(page, QStringLiteral("wizard_run_folder"));
        page->CloseClicked();
    }
};

const QString RunPageTest::kRunning =
    QStringLiteral("An import or a script is running. Please wait until it has finished or stop it first.");

LORVANE_GUI_TEST_MAIN(RunPageTest)
#include "tst_run_page.moc"
