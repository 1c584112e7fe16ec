#include "target_support.h"
#include "wizard_support.h"

#include "support/e2e_support.h"
#include "db/pg/result.h"
#include "session/table_dest_options.h"
#include "source/file_source_options.h"
#include "source/xml_source_options.h"
#include "ui/ui_error.h"

#include <QProcess>

using namespace lorvane;
using test::Child;
using test::ScriptedUi;
using test::SourcePage;

// The session a wizard builds is the session the command line runs: saved from the wizard (the
// target filled in through the options, its page being a later step) and run with
// "Lorvane session=...", it loads the rows the source page previewed.
class WizardSessionTest : public QObject {
    Q_OBJECT

    ScriptedUi ui_;
    QString dir_;
    std::unique_ptr<pg::Connection> db_;
    std::unique_ptr<test::PublishedTarget> target_;

    // The target as the user sets it on the target page: table wiz.<table>, appended, each column
    // mapped onto its field by the page.
    void fillTarget(ConvertWizard& wizard, const QString& table) {
        db_->Exec(QStringLiteral("drop table if exists wiz.") + table);
        db_->Exec(QStringLiteral("create table wiz.") + table +
                  QStringLiteral(" (id text, title text, price text, details_pages text)"));
        test::TargetPage page(wizard.CurrentPage());
        SourcePage::Choose(page.Schema(), QStringLiteral("wiz"));
        SourcePage::Choose(page.Table(), table);
        QCOMPARE(page.Fields(), (QStringList{"id", "title", "price", "details_pages"}));
        test::Next(page.page);
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{});
        const auto& dest = static_cast<TableDestOptions&>(wizard.Session().DestSet().Dest());
        QCOMPARE(dest.TableOptions.Table, table);
        QCOMPARE(dest.TableOptions.LoadType, QStringLiteral("Append"));
    }

    int runSession(const QString& session) {
        QProcess p;
        p.start(test::LorvaneBinary(), QStringList{QStringLiteral("session=") + session,
                                                   QStringLiteral("logfile=") + dir_ + QStringLiteral("/run.log")}
                                           + test::LogonParams());
        if (!p.waitForFinished(60000))
            return -1;
        return p.exitCode();
    }

    QStringList rows(const QString& table) {
        const pg::Result r = db_->Exec(QStringLiteral("select id || '|' || title || '|' || price || '|' || details_pages "
                                                      "from wiz.") + table + QStringLiteral(" order by id"));
        QStringList out;
        for (int i = 0; i < r.Rows(); ++i)
            out << r.Value(i, 0);
        return out;
    }

    static QStringList previewed(const SourcePage& page) {
        QStringList out;
        for (int r = 1; r < page.Grid()->RowCount(); ++r)
            out << page.Row(r).join(u'|');
        return out;
    }

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        UiServices::Install(&ui_);
        SetUiExceptionHandler([this](const QString& m) { ui_.ShowError(m); });
        FileSourceOptions::SetWindowModeProbe([] { return true; });
        dir_ = test::Env().MakeDir(QStringLiteral("wizard sessions"));
        db_ = test::OpenTestDatabase();
        db_->Exec(QStringLiteral("create schema if not exists wiz"));
        target_ = std::make_unique<test::PublishedTarget>();
    }
    void cleanupTestCase() {
        target_.reset();
        SetUiExceptionHandler({});
        UiServices::Install(nullptr);
    }

    void oneFileSession() {
        const QString xml = test::WriteXml(dir_, QStringLiteral("books.xml"), test::Books("bk", 5));
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"));
        SourcePage page(run.Current());
        page.File()->setText(xml);
        SourcePage::Choose(page.Sublevel(), QStringLiteral("2"));
        QCOMPARE(page.Header(), (QStringList{"id", "title", "price", "details/pages"}));
        const QStringList preview = previewed(page);
        QCOMPARE(preview.size(), 5);
        test::Next(page.page);
        QCOMPARE(run.Current()->objectName(), QStringLiteral("SetTableDlg"));
        fillTarget(*run.wizard, QStringLiteral("one_file"));
        const QString session = dir_ + QStringLiteral("/books.xif");
        run->ViewConfiguration().SaveSessionFile(session);
        run.Current()->close();

        QCOMPARE(runSession(session), 0);
        QCOMPARE(rows(QStringLiteral("one_file")), preview);
        QVERIFY(ui_.Texts(QStringLiteral("error")).isEmpty());
    }

    void folderSession() {
        const QString folder = test::Env().MakeDir(QStringLiteral("wizard sessions/inbox"));
        test::WriteXml(folder, QStringLiteral("1.xml"), test::Books("a", 2));
        test::WriteXml(folder, QStringLiteral("2.xml"), test::Books("b", 3));
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlSetToTable"));
        WizardDlg* folderPage = run.Current();
        Child<FileNameEdit>(folderPage, "edtDataFolder")->setText(folder);
        QTest::mouseClick(Child<QPushButton>(folderPage, "btnPreview"), Qt::LeftButton);
        QCOMPARE(Child<QLabel>(folderPage, "lblFileCount")->text(), QStringLiteral("Files : 2"));
        test::Next(folderPage);
        SourcePage page(run.Current());
        QCOMPARE(page.Selected(), QStringLiteral("<catalog>|<book>"));
        SourcePage::Choose(page.Sublevel(), QStringLiteral("2"));
        const QStringList first = previewed(page);
        QCOMPARE(first.size(), 2);
        test::Next(page.page);
        QCOMPARE(run.Current()->objectName(), QStringLiteral("SetTableDlg"));
        fillTarget(*run.wizard, QStringLiteral("folder"));
        const QString session = dir_ + QStringLiteral("/inbox.xin");
        run->ViewConfiguration().SaveSessionFile(session);
        run.Current()->close();

        QCOMPARE(runSession(session), 0);
        const QStringList loaded = rows(QStringLiteral("folder"));
        QCOMPARE(loaded.size(), 5);
        QCOMPARE(loaded.mid(0, 2), first);
        QCOMPARE(loaded.last(), QStringLiteral("b3|T\u00FC3|3.5|30"));
    }
};

LORVANE_GUI_TEST_MAIN(WizardSessionTest)
#include "tst_wizard_session.moc"
