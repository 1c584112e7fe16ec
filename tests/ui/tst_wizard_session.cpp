/*
 * Checks end to end that a session saved from the wizard gives the same rows when the program runs
 * it from the command line against a PostgreSQL table. Each test fills the source page and reads
 * what it previews, moves on to the target page, where fillTarget creates a fresh table in schema
 * wiz and chooses it, then saves the session, closes the page and passes the file to runSession.
 * rows reads the table back in id order for comparison with the preview. initTestCase opens the
 * shared connection and creates the schema once; cleanupTestCase resets the published target
 * before uninstalling the UI services.
 */
#include "target_support.h"
#include "wizard_support.h"

#include "app/run_mode.h"
#include "db/pg/result.h"
#include "platform/file_util.h"
#include "session/table_dest_options.h"
#include "source/file_source_options.h"
#include "source/xml_source_options.h"
#include "support/e2e_support.h"
#include "ui/ui_error.h"

#include <QCheckBox>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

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
    // Connection shared by all tests to create target tables and read rows back.
    std::unique_ptr<pg::Connection> db_;
    std::unique_ptr<test::PublishedTarget> target_;

    // The target as the user sets it on the target page: table wiz.<table>, appended, each column
    // mapped onto its field by the page.
    void fillTarget(ConvertWizard& wizard, const QString& table) {
        // Dropping and recreating starts each call from an empty table whose fourth column matches
        // the previewed details/pages with its slash as an underscore.
        db_->Exec(QStringLiteral("drop table if exists wiz.") + table);
        db_->Exec(QStringLiteral("create table wiz.") + table +
                  QStringLiteral(" (id text, title text, price text, details_pages text)"));
        test::TargetPage page(wizard.CurrentPage());
        SourcePage::Choose(page.Schema(), QStringLiteral("wiz"));
        SourcePage::Choose(page.Table(), table);
        // The page lists the table's fields in column order.
        QCOMPARE(page.Fields(), (QStringList{"id", "title", "price", "details_pages"}));
        // Next with a table chosen must raise no message, and the dest options then hold that
        // table with load type Append.
        test::Next(page.page);
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{});
        const auto& dest = static_cast<TableDestOptions&>(wizard.Session().DestSet().Dest());
        QCOMPARE(dest.TableOptions.Table, table);
        QCOMPARE(dest.TableOptions.LoadType, QStringLiteral("Append"));
    }

    // Runs the program with the session, a log file inside dir_ and the logon parameters; returns
    // its exit code, or -1 when it has not finished within 60 seconds.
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

    // Row 0 is left out: with five records the grid has six rows and this returns five strings,
    // each row's cells joined with |.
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
        SetWindowMode(true);
        dir_ = test::Env().MakeDir(QStringLiteral("wizard sessions"));
        db_ = test::OpenTestDatabase();
        // Created once here; fillTarget only drops and creates tables inside it.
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
        // Sublevel 2 brings the nested details/pages into the columns, making four in all.
        SourcePage::Choose(page.Sublevel(), QStringLiteral("2"));
        QCOMPARE(page.Header(), (QStringList{"id", "title", "price", "details/pages"}));
        const QStringList preview = previewed(page);
        QCOMPARE(preview.size(), 5);
        test::Next(page.page);
        QCOMPARE(run.Current()->objectName(), QStringLiteral("SetTableDlg"));
        fillTarget(*run.wizard, QStringLiteral("one_file"));
        const QString session = dir_ + QStringLiteral("/books.xif");
        // Saved while the target page is current, after fillTarget has stored the target into the
        // session.
        run->ViewConfiguration().SaveSessionFile(session);
        run.Current()->close();

        // Exit code 0 and identical rows in id order show the headless run read what the page
        // previewed.
        QCOMPARE(runSession(session), 0);
        QCOMPARE(rows(QStringLiteral("one_file")), preview);
        QVERIFY(ui_.Texts(QStringLiteral("error")).isEmpty());
    }

    // A real nested file (the ISO subdivisions: entries in subsets in countries): the source page
    // counts the rows of every group and of the first groups only, as an independent reading of
    // the file does; "Every group" reads them all, "Scan the whole file" finds the column first
    // seen late, the page says what stays out, and the saved session loads every entry headless.
    void everyGroupOfARealFile() {
        // The iso-codes package's file; the test fails with a message when it is absent.
        const QString xml = QStringLiteral("/usr/share/xml/iso-codes/iso_3166-2.xml");
        QVERIFY2(QFileInfo::exists(xml), "the iso-codes package is not installed");
        // all counts every entry, first only those in the first subset of the first country,
        // withParent those with a parent attribute, and firstWithParent the same within first.
        qint64 all = 0, first = 0, withParent = 0, firstWithParent = 0;
        QHash<QString, qint64> byType; // entries of every group per subset type
        {
            // Qt's reader stops at the file's DTD (declarations it does not parse) and at its bare
            // "&" in names ("Bikini & Kili"): the elements are read without the one, with the other
            // escaped.
            QByteArray bytes = ReadWholeFile(xml);
            const qsizetype dtd = bytes.indexOf("<!DOCTYPE");
            if (dtd >= 0)
                bytes.remove(dtd, bytes.indexOf("]>", dtd) + 2 - dtd);
            bytes.replace("& ", "&amp; ");
            QXmlStreamReader reader(bytes);
            // Without every group the path goes on in its first match at each level: the first
            // subset of the first country.
            int country = 0, subset = 0;
            QString type;
            while (!reader.atEnd()) {
                if (reader.readNext() != QXmlStreamReader::StartElement)
                    continue;
                if (reader.name() == QLatin1String("iso_3166_country")) {
                    ++country;
                    // subset restarts with each country, so country 1 and subset 1 pick only the
                    // first subset of the first country.
                    subset = 0;
                } else if (reader.name() == QLatin1String("iso_3166_subset")) {
                    ++subset;
                    // type holds the current subset's type attribute, so each entry after it is
                    // counted under that type.
                    type = reader.attributes().value(QLatin1String("type")).toString();
                } else if (reader.name() == QLatin1String("iso_3166_2_entry")) {
                    const bool parent = reader.attributes().hasAttribute(QLatin1String("parent"));
                    ++all;
                    withParent += parent;
                    ++byType[type];
                    if (country == 1 && subset == 1) {
                        ++first;
                        firstWithParent += parent;
                    }
                }
            }
            QVERIFY2(!reader.hasError(), qPrintable(reader.errorString() + QStringLiteral(" at line %1").arg(reader.lineNumber())));
        }
        // first must be below all, or no later groups would be left out to report.
        QCOMPARE(all, 5117);
        QVERIFY(first < all);
        // Formats counts with English group separators, e.g. 1234 becomes 1,234, as the left-out
        // texts show them.
        auto grouped = [](qint64 n) { return QLocale(QLocale::English).toString(n); };

        test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"));
        SourcePage page(run.Current());
        page.File()->setText(xml);
        // Clicks down the path to the entry element, which makes it the record.
        page.Click({"<iso_3166_2_entries>", "<iso_3166_country>", "<iso_3166_subset>", "<iso_3166_2_entry>"});
        auto* counts = Child<QLabel>(page.page, "lblGroupCounts");
        auto* every = Child<QCheckBox>(page.page, "chkAllGroups");
        auto* scan = Child<QCheckBox>(page.page, "chkScanAll");
        auto* leftOut = Child<QLabel>(page.page, "lblLeftOut");
        // The counts label shows both totals ungrouped, while the left-out lines use grouped
        // numbers.
        const QString countsText = QStringLiteral("%1 rows in every group, %2 in the first").arg(all).arg(first);
        QCOMPARE(counts->text(), countsText);
        QCOMPARE(page.Rows(), QString::number(first) + QStringLiteral(" Rows"));
        QVERIFY(every->isEnabled() && !every->isChecked());
        // all minus first is the number of entries under later subsets; e.g. were first 20, the
        // line would begin 5,097.
        const QString laterGroups = grouped(all - first) +
                                    QStringLiteral(" <iso_3166_2_entry> under later <iso_3166_subset> groups were not "
                                                   "read; \"Every group\" reads them");
        QVERIFY(leftOut->isVisible());
        QVERIFY2(leftOut->toolTip().split(u'\n').contains(laterGroups), qPrintable(leftOut->toolTip()));
        QVERIFY2(leftOut->text().startsWith(QStringLiteral("Left out of the rows:\n")), qPrintable(leftOut->text()));
        test::SaveScreenshot(page.page, QStringLiteral("wizard_source_iso_first_groups"));

        // Every group raises the rows to all, keeps the counts label and drops the later-groups
        // line.
        every->click();
        QVERIFY(every->isChecked());
        QCOMPARE(page.Rows(), QString::number(all) + QStringLiteral(" Rows"));
        QCOMPARE(counts->text(), countsText);
        QVERIFY2(!leftOut->toolTip().contains(QStringLiteral("groups were not read")), qPrintable(leftOut->toolTip()));
        // The first records have no parent: read from them alone, the column is missing and the
        // page says how many records carry it.
        QVERIFY(!page.Header().contains(QStringLiteral("parent")));
        const QString parentLine = grouped(withParent) + QStringLiteral(" records carry <parent>, which no column reads");
        QVERIFY2(leftOut->toolTip().split(u'\n').contains(parentLine), qPrintable(leftOut->toolTip()));
        // Scanning the whole file adds the parent column and removes its left-out line.
        scan->click();
        QVERIFY(scan->isChecked());
        QVERIFY2(page.Header().contains(QStringLiteral("parent")), qPrintable(page.Header().join(u',')));
        QVERIFY2(!leftOut->toolTip().contains(QStringLiteral("<parent>")), qPrintable(leftOut->toolTip()));
        test::SaveScreenshot(page.page, QStringLiteral("wizard_source_iso_every_group"));
        Q_UNUSED(firstWithParent);

        test::Next(page.page);
        QCOMPARE(run.Current()->objectName(), QStringLiteral("SetTableDlg"));
        // The source options carry every column name the scan found, parent included.
        const QStringList names = static_cast<XmlSourceOptions&>(run->Session().SourceSet().Source()).AllColumnNames;
        // What the whole-file scan found goes on with the session: the late column too.
        QVERIFY2(names.contains(QStringLiteral("parent")), qPrintable(names.join(u',')));
        QStringList columns;
        for (QString name : names)
            columns << u'"' + name.replace(QRegularExpression(QStringLiteral("[.:\\\\/]")), QStringLiteral("_")) +
                           QStringLiteral("\" text");
        db_->Exec(QStringLiteral("drop table if exists wiz.iso_every"));
        db_->Exec(QStringLiteral("create table wiz.iso_every (") + columns.join(QStringLiteral(", ")) + u')');
        test::TargetPage target(run.Current());
        SourcePage::Choose(target.Schema(), QStringLiteral("wiz"));
        SourcePage::Choose(target.Table(), QStringLiteral("iso_every"));
        // A cut path keeps its end (the part that tells "iso_3166_country/code" from its
        // neighbours): one line, elided in the middle, whole in the tooltip.
        QTableView* map = target.Grid();
        QVERIFY(!map->wordWrap());
        QCOMPARE(map->textElideMode(), Qt::ElideMiddle);
        // The source cell of the first mapped row carries the full path iso_3166_country/code in
        // its tooltip.
        QCOMPARE(map->model()->index(0, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("iso_3166_country/code"));
        test::SaveScreenshot(target.page, QStringLiteral("wizard_target_iso_mapped"));
        test::Next(target.page);
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{});
        const QString session = dir_ + QStringLiteral("/iso every.xif");
        run->ViewConfiguration().SaveSessionFile(session);
        run.Current()->close();
        const QString saved = QString::fromUtf8(ReadWholeFile(session));
        // AllGroups=1 must start a line in the saved file, so the headless run reads every group
        // too.
        QVERIFY2(saved.contains(QStringLiteral("\nAllGroups=1")), qPrintable(saved));

        QCOMPARE(runSession(session), 0);
        // Row count and distinct code count both equal all, so each entry was loaded once.
        QCOMPARE(db_->QueryValue(QStringLiteral("select count(*) from wiz.iso_every")).toLongLong(), all);
        QCOMPARE(db_->QueryValue(QStringLiteral("select count(distinct code) from wiz.iso_every")).toLongLong(), all);
        // Each row carries its subset's type.
        const QString typeColumn = [&] {
            for (const QString& n : names)
                if (n.endsWith(QStringLiteral("type")))
                    return QString(n).replace(QRegularExpression(QStringLiteral("[.:\\\\/]")), QStringLiteral("_"));
            return QString();
        }();
        QVERIFY2(!typeColumn.isEmpty(), qPrintable(names.join(u',')));
        const pg::Result types = db_->Exec(QStringLiteral("select \"") + typeColumn +
                                           QStringLiteral("\", count(*) from wiz.iso_every group by 1"));
        QHash<QString, qint64> stored;
        for (int i = 0; i < types.Rows(); ++i)
            stored.insert(types.Value(i, 0), types.Value(i, 1).toLongLong());
        // Per-type counts from the table must equal those counted while reading the file.
        QCOMPARE(stored, byType);
        QCOMPARE(db_->QueryValue(QStringLiteral("select count(*) from wiz.iso_every where parent <> ''")).toLongLong(),
                 qint64(withParent));
    }

    void folderSession() {
        const QString folder = test::Env().MakeDir(QStringLiteral("wizard sessions/inbox"));
        // Two files with 2 and 3 records give 5 rows in all.
        test::WriteXml(folder, QStringLiteral("1.xml"), test::Books("a", 2));
        test::WriteXml(folder, QStringLiteral("2.xml"), test::Books("b", 3));
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlSetToTable"));
        WizardDlg* folderPage = run.Current();
        Child<FileNameEdit>(folderPage, "edtDataFolder")->setText(folder);
        // Preview scans the folder, after which the count label shows both files.
        QTest::mouseClick(Child<QPushButton>(folderPage, "btnPreview"), Qt::LeftButton);
        QCOMPARE(Child<QLabel>(folderPage, "lblFileCount")->text(), QStringLiteral("Files : 2"));
        test::Next(folderPage);
        SourcePage page(run.Current());
        QCOMPARE(page.Selected(), QStringLiteral("<catalog>|<book>"));
        SourcePage::Choose(page.Sublevel(), QStringLiteral("2"));
        // The preview holds the first file's two records only.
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
        // In id order the a records come first and must match the preview; the last row is b3 from
        // the second file.
        QCOMPARE(loaded.mid(0, 2), first);
        QCOMPARE(loaded.last(), QStringLiteral("b3|T\u00FC3|3.5|30"));
    }
};

LORVANE_GUI_TEST_MAIN(WizardSessionTest)
#include "tst_wizard_session.moc"
