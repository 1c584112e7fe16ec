/*
 * Drives the URL page of an XmlToTable wizard against a loopback HTTP server that is set up once
 * for the whole case. Its three routes serve a large book catalogue in timed pieces, a chunked
 * body with no length, and a slow body that stays short of the length it announces. Each test
 * starts a wizard through StartWizard and reaches the page's controls by object name through
 * UrlPage. It then clicks Save and watches the progress bar's valueChanged signal to check which
 * buttons are enabled while the transfer runs. Errors and messages land in the ScriptedUi
 * installed in initTestCase, and init clears it before every test.
 */
#include "http_test_server.h"
#include "wizard_support.h"

#include "app/run_mode.h"
#include "platform/app_folders.h"
#include "source/file_source_options.h"
#include "ui/ui_error.h"
#include "ui/wizard/open_url_dlg.h"

#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

using namespace lorvane;
using namespace std::chrono_literals;
using test::Child;
using test::ScriptedUi;
using test::SourcePage;

namespace {

// Lists plain and hidden files but not folders, so a leftover temporary file beside the target
// still shows up in stopWritesNothing's comparison.
QStringList filesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden); }

} // namespace

// The URL page: the local name an address gives, the download with its progress, Stop that writes
// nothing, failures, and Next handing the downloaded file to the source page.
class WizardUrlTest : public QObject {
    Q_OBJECT

    ScriptedUi ui_;
    // One server for all tests; initTestCase registers every route before calling Start.
    test::LoopbackHttpServer server_;
    // Large enough that the timed send produces more than three bar updates, which downloadAndGoOn
    // asserts; the saved file is compared with these very bytes.
    QByteArray books_ = test::Books("bk", 2000);
    // Atomic because the /slow.xml handler polls it while it sends; cleanup sets it so a
    // still-running handler stops sending.
    std::atomic<bool> releaseSlow_{false};

    // Looks each control up by object name on every call; Child logs a warning and returns null
    // when a name is absent.
    struct UrlPage {
        OpenUrlDlg* page;
        QLineEdit* Url() const { return Child<QLineEdit>(page, "edtUrl"); }
        FileNameEdit* SaveTo() const { return Child<FileNameEdit>(page, "edtSaveToFileName"); }
        QPushButton* Save() const { return Child<QPushButton>(page, "btnSaveFile"); }
        QPushButton* Stop() const { return Child<QPushButton>(page, "btnStopSave"); }
        QProgressBar* Bar() const { return Child<QProgressBar>(page, "pgSaveFile"); }
        QString Message() const { return Child<QLabel>(page, "lblMessage")->text(); }
        QString Percent() const { return Child<QLabel>(page, "lblPercent")->text(); }
    };

    // The static_cast is unchecked, so this only holds for wizards started as XmlToTable with
    // store type Url, as every test here does.
    static UrlPage urlPage(const test::WizardRun& run) { return {static_cast<OneToOneWizard*>(run.wizard.get())->UrlPage()}; }

private slots:
    void initTestCase() {
        // Installed before anything can raise: the exception handler routes UI errors into the
        // scripted seam, where tests read them back as "error" texts.
        UiServices::Install(&ui_);
        SetUiExceptionHandler([this](const QString& m) { ui_.ShowError(m); });
        // The transfer lets the window work between pieces, as in window mode.
        SetWindowMode(true);
        // The route includes the query, so the address a test types must carry ?x=1; the 10 ms
        // pauses between pieces give the window time to update the bar.
        server_.Route("/feeds/data.php?x=1", [this](const auto& reply) { reply.SendInPieces(books_, 20, 10ms); });
        // Writes the status line and headers itself and frames the body by hand: each chunk is its
        // size in hex, CRLF, the data and CRLF, and a zero-size chunk ends it. A full 200-byte
        // piece is announced as c8. With no Content-Length header the page cannot know the total
        // in advance.
        server_.Route("/chunked.xml", [this](const auto& reply) {
            reply.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
            const QByteArray body = test::Books("bk", 20);
            for (qsizetype at = 0; at < body.size(); at += 200) {
                const QByteArray piece = body.mid(at, 200);
                reply.Send(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
                std::this_thread::sleep_for(10ms);
            }
            reply.Send("0\r\n\r\n");
        });
        // Promises a million bytes but sends at most 1000 × 100 = 100000. It stops earlier when it
        // is released, when the server is stopping, or when a send fails, so the body always stays
        // short of its stated length.
        server_.Route("/slow.xml", [this](const auto& reply) {
            // Reset per request, so a release left by an earlier test's cleanup does not end this
            // transfer at once.
            releaseSlow_ = false;
            reply.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n");
            for (int i = 0; i < 1000 && !releaseSlow_ && !server_.Stopping(); ++i) {
                if (!reply.Send(QByteArray(100, 'x')))
                    return;
                std::this_thread::sleep_for(10ms);
            }
        });
        server_.Start();
    }
    void cleanupTestCase() {
        SetWindowMode(false);
        SetUiExceptionHandler({});
        UiServices::Install(nullptr);
    }
    // Clears texts and scripts but not waitDepth, so an unbalanced wait cursor from an earlier
    // test would still show in failedDownload's waitDepth check.
    void init() { ui_.Clear(); }
    // Releases any /slow.xml handler still sending, so it does not keep feeding a page that is
    // already gone.
    void cleanup() { releaseSlow_ = true; }

    // The save-to name: the address's last path segment up to "?" or "#", without its extension, in
    // the application-data folder; nothing of the address can lead out of that folder.
    void saveToName_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("sourceType");
        QTest::addColumn<QString>("name");
        // Worked case: the last segment data.php loses its extension, and the Xml type adds .xml,
        // giving data.xml.
        QTest::newRow("script with a query") << "http://h/feeds/data.php?x=1" << "Xml" << "data.xml";
        // An address with no segment, or with a segment of dots only, falls back to the name a.
        QTest::newRow("no segment") << "http://h/" << "Xml" << "a.xml";
        // Only the last extension is dropped, so a.b.c keeps a.b.
        QTest::newRow("two dots") << "https://h/a.b.c" << "Xml" << "a.b.xml";
        QTest::newRow("fragment") << "http://h/file.xml#top" << "Xml" << "file.xml";
        QTest::newRow("a slash in the query") << "http://h/x?y=/z" << "Xml" << "z.xml";
        QTest::newRow("dots only") << "http://h/.." << "Xml" << "a.xml";
        // The backslash and the tab each become an underscore.
        QTest::newRow("backslash and control") << "http://h/a\\b\tc.php" << "Xml" << "a_b_c.xml";
        // The source type decides the new extension: Excel gives .xls.
        QTest::newRow("Excel") << "http://h/sheet.php" << "Excel" << "sheet.xls";
    }
    void saveToName() {
        QFETCH(QString, url);
        QFETCH(QString, sourceType);
        QFETCH(QString, name);
        QCOMPARE(OpenUrlDlg::SaveToNameOfUrl(url, sourceType), AppDataDir(QStringLiteral("Lorvane")) + name);
    }

    // Save File shows the transfer on the bar and its labels and ends complete; Next then opens the
    // file in the source page and keeps the address in the source options.
    void downloadAndGoOn() {
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"), QStringLiteral("Url"));
        UrlPage page = urlPage(run);
        const QString url = server_.Url("/feeds/data.php?x=1");
        page.Url()->setText(url);
        const QString file = AppDataDir(QStringLiteral("Lorvane")) + QStringLiteral("data.xml");
        // Removing the file first makes the final byte comparison prove that this run wrote it;
        // typing the address alone must already have filled the save-to field.
        QFile::remove(file);
        QCOMPARE(page.SaveTo()->text(), file);
        QList<int> positions;
        QStringList percents;
        bool lockedDuringTransfer = true;
        // Runs for every bar step during the Save click. It records the value and the percent
        // label and ANDs the button states, so a single step with Next, Cancel or Save enabled, or
        // with Stop disabled, fails the test.
        connect(page.Bar(), &QProgressBar::valueChanged, page.page, [&](int v) {
            positions << v;
            percents << page.Percent();
            lockedDuringTransfer = lockedDuringTransfer && !page.page->NextButton()->isEnabled() &&
                                   !page.page->CancelButton()->isEnabled() && page.Stop()->isEnabled() &&
                                   !page.Save()->isEnabled();
        });
        // The transfer runs to its end inside this click; everything after it reads the final
        // state.
        QTest::mouseClick(page.Save(), Qt::LeftButton);
        QVERIFY(ui_.Texts(QStringLiteral("error")).isEmpty());
        QCOMPARE(page.Message(), QStringLiteral("Download Complete."));
        QCOMPARE(page.Percent(), QStringLiteral("100 %"));
        QCOMPARE(page.Bar()->value(), page.Bar()->maximum());
        QVERIFY2(positions.size() > 3, qPrintable(QString::number(positions.size())));
        // The first recorded value is left out; from the second on, the positions must never go
        // down.
        QVERIFY(std::is_sorted(positions.begin() + 1, positions.end()));
        QVERIFY(lockedDuringTransfer);
        QVERIFY(page.Save()->isEnabled() && !page.Stop()->isEnabled() && page.page->NextButton()->isEnabled());
        QCOMPARE(ReadWholeFile(file), books_);
        test::SaveScreenshot(page.page, QStringLiteral("wizard_url_complete"));

        test::Next(page.page);
        SourcePage source(run.Current());
        QCOMPARE(source.page->objectName(), QStringLiteral("OpenXmlDlg"));
        QVERIFY(source.page->BackButton()->isVisible());
        QCOMPARE(source.File()->text(), file);
        QCOMPARE(source.Rows(), QStringLiteral("2000 Rows"));
        // The grid shows 21 rows against the 2000 that the Rows label counts, so the preview holds
        // only part of the file.
        QCOMPARE(source.Grid()->RowCount(), 21);
        // Next must have stored the typed address in the session source's SourceUrl.
        auto& options = static_cast<FileSourceOptions&>(run->Session().SourceSet().Source());
        QCOMPARE(options.SourceUrl, url);
        // Back must return to this same page object.
        QTest::mouseClick(source.page->BackButton(), Qt::LeftButton);
        QCOMPARE(run.Current(), page.page);
        page.page->close();
    }

    // Without a length the bar climbs by a stand-in and fills at the end.
    void chunkedDownload() {
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"), QStringLiteral("Url"));
        UrlPage page = urlPage(run);
        page.Url()->setText(server_.Url("/chunked.xml"));
        QTest::mouseClick(page.Save(), Qt::LeftButton);
        QCOMPARE(page.Message(), QStringLiteral("Download Complete."));
        QCOMPARE(page.Bar()->value(), page.Bar()->maximum());
        // There is no length to compare against, so the checks are that the bar reaches its
        // maximum and that the saved bytes equal the 20-book catalogue.
        QCOMPARE(ReadWholeFile(page.SaveTo()->text()), test::Books("bk", 20));
        page.page->close();
    }

    // Stop cuts the transfer short: the page says so, the file is as it was (or still absent), and
    // nothing is left behind in its folder.
    void stopWritesNothing_data() {
        QTest::addColumn<bool>("existing");
        QTest::newRow("over an existing file") << true;
        QTest::newRow("no file yet") << false;
    }
    void stopWritesNothing() {
        QFETCH(bool, existing);
        // One folder per row, named by the flag as 0 or 1, so the two rows never share files.
        const QString dir = test::Env().MakeDir(QStringLiteral("stop/") + QString::number(existing));
        const QString file = dir + QStringLiteral("/slow.xml");
        if (existing)
            AtomicWriteFile(file, "<old/>");
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"), QStringLiteral("Url"));
        UrlPage page = urlPage(run);
        page.Url()->setText(server_.Url("/slow.xml"));
        // Replaces the name derived from the address, so the file lands in the test's own folder.
        page.SaveTo()->setText(file);
        bool stoppedWhileRunning = false;
        bool lockedWhileRunning = false;
        connect(page.Bar(), &QProgressBar::valueChanged, page.page, [&](int v) {
            // Acts only on the first step above zero, while the transfer is still inside the Save
            // click. It records the lock state, tries to close the page and then clicks Stop.
            if (v > 0 && !stoppedWhileRunning) {
                stoppedWhileRunning = true;
                lockedWhileRunning = !page.page->CancelButton()->isEnabled() && !page.page->NextButton()->isEnabled();
                // Closing is refused while the transfer runs.
                page.page->close();
                QTest::mouseClick(page.Stop(), Qt::LeftButton);
            }
        });
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(page.Save(), Qt::LeftButton);
        QVERIFY(stoppedWhileRunning);
        QVERIFY(lockedWhileRunning);
        // The server loop can run for about 10 s (1000 sends with 10 ms pauses). Finishing within
        // 5 s shows that Stop ended the transfer, not the server.
        QVERIFY2(clock.elapsed() < 5000, "Stop did not end the transfer");
        QCOMPARE(page.Message(), QStringLiteral("Download Stopped."));
        // The close attempt made during the transfer must have had no effect.
        QVERIFY(page.page->isVisible());
        QVERIFY(ui_.Texts(QStringLiteral("error")).isEmpty());
        // An empty listing when no file existed, or only the old file when one did, shows that no
        // partial or temporary file was left.
        QCOMPARE(filesIn(dir), existing ? QStringList{"slow.xml"} : QStringList{});
        if (existing)
            QCOMPARE(ReadWholeFile(file), QByteArray("<old/>"));
        QVERIFY(page.Save()->isEnabled() && !page.Stop()->isEnabled());
        test::SaveScreenshot(page.page, QStringLiteral("wizard_url_stopped"));

        // Next downloads again; stopped again it stays with its message.
        if (existing) {
            // Clearing the flag re-arms the valueChanged handler, so the download that Next starts
            // is stopped in the same way.
            stoppedWhileRunning = false;
            test::Next(page.page);
            QVERIFY(stoppedWhileRunning);
            QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{"Download not complete, please try again."});
            QCOMPARE(run.Current(), page.page);
            QCOMPARE(ReadWholeFile(file), QByteArray("<old/>"));
        }
        // Now that the page is idle, closing it is accepted and ends the wizard.
        page.page->close();
        QVERIFY(run->IsFinished());
    }

    // A failing address is reported with the server's status; no file is made.
    void failedDownload() {
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"), QStringLiteral("Url"));
        UrlPage page = urlPage(run);
        page.Url()->setText(server_.Url("/missing.xml"));
        // Clears any file from an earlier run, so the later existence check shows that this run
        // made none.
        QFile::remove(page.SaveTo()->text());
        QTest::mouseClick(page.Save(), Qt::LeftButton);
        // No route exists for /missing.xml, so the server answers 404 and that status line is what
        // gets reported.
        QCOMPARE(ui_.Texts(QStringLiteral("error")), QStringList{"HTTP/1.1 404 Not Found"});
        QCOMPARE(page.Message(), QStringLiteral("Download Failed."));
        QVERIFY(!QFile::exists(page.SaveTo()->text()));
        QVERIFY(page.Save()->isEnabled() && page.page->CancelButton()->isEnabled());
        // Every wait cursor switched on must have been switched off again, on the failure path
        // too.
        QCOMPARE(ui_.waitDepth, 0);
        page.page->close();
    }
};

LORVANE_GUI_TEST_MAIN(WizardUrlTest)
#include "tst_wizard_url.moc"
