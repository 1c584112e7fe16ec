/*
 * Drives the conversion wizard's preview-and-summary page through a scripted UI that records
 * messages instead of showing them. Each test writes an XML-to-table session over a three-book XML
 * file and opens it in a wizard run. It then finds the page's widgets by object name and compares
 * them with the session's values. Settings go back into the session only through
 * ViewConfiguration().SaveAll(), so the tests call it before they read the session's options. The
 * scripted UI is installed once for the whole case, and its record is cleared before each test, so
 * ui_.calls holds only the current test's calls.
 */
#include "wizard_support.h"

#include "app/run_mode.h"
#include "session/convert_misc_options.h"
#include "session/table_dest_options.h"
#include "source/file_source_options.h"
#include "ui/ui_error.h"
#include "ui/wizard/summary_dlg.h"

#include "ui/wizard/data_convert_controller.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSpinBox>

using namespace lorvane;
using test::Child;
using test::ScriptedUi;
using test::SourcePage;

// The summary page: the session's description, the sample rows under the table fields they go
// to (columns that go nowhere hidden), rows to convert or skip, errors to allow and the log file.
class SummaryPageTest : public QObject {
    Q_OBJECT

    ScriptedUi ui_;
    // Folder for every file these tests write; made once in initTestCase.
    QString dir_;
    // Path of the three-book source file that every session reads.
    QString books_;

    // Columns id, title, price, details/pages; price is left out of the mapping.
    QString session(const QString& name, const QByteArray& extra = {}) {
        // Writes a session into dir_ whose Columns 1|2|4 leave out the third source column (price)
        // and map the other three to book_id, name and pages; extra is appended as further lines
        // of the same section, so each test adds its own row and log settings.
        return test::WriteXml(dir_, name,
                              "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceStoreType=File\n"
                              "SourceFile=" + books_.toUtf8() +
                                  "\nDataItem=<catalog>|<book>\nSublevel=2\nColumns=1|2|4\n"
                                  "SelectedColumnNames=id|title|details/pages\nMapColumns=1\nDestSchema=public\n"
                                  "DestTable=books\nLoadType=0\nDestFields=book_id***|name***|pages***\n" + extra);
    }

    static QSpinBox* spin(QWidget* page, const char* name) { return Child<QSpinBox>(page, name); }

private slots:
    void initTestCase() {
        // Routes messages and questions to the scripted UI, where tests read them as ui_.calls and
        // Texts().
        UiServices::Install(&ui_);
        // Errors thrown inside the UI become recorded ShowError calls.
        SetUiExceptionHandler([this](const QString& m) { ui_.ShowError(m); });
        SetWindowMode(true);
        dir_ = test::Env().MakeDir(QStringLiteral("summary page"));
        books_ = test::WriteXml(dir_, QStringLiteral("books.xml"), test::Books("bk", 3));
    }
    void cleanupTestCase() {
        // The handler is dropped before the scripted UI is uninstalled, because the lambda
        // captures this test object.
        SetUiExceptionHandler({});
        UiServices::Install(nullptr);
    }
    // Each test starts with an empty record of calls.
    void init() { ui_.Clear(); }

    // A loaded session: the description, the preview's header and rows, the hidden column, the
    // run settings; mapping the hidden column shows it under its field.
    void showsTheSession() {
        // Converts part of the rows, 2 after skipping 1; ErrorsToAllow and LogFile are read back
        // from the page's boxes below.
        const QString file = session(QStringLiteral("shown.xif"), "LoadRowsType=part\nLoadRows=2\nSkipRows=1\n"
                                                                  "ErrorsToAllow=7\nLogFile=" +
                                                                      (dir_ + QStringLiteral("/shown.log")).toUtf8() + "\n");
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"), QStringLiteral("File"), false);
        run->OpenSessionFile(file);
        WizardDlg* page = run.Current();
        QCOMPARE(page->objectName(), QStringLiteral("PreviewSummaryDlg"));
        const QString description = run->Session().GetDescription();
        // The description has a From part and a To part joined by CRLF; the memo shows it with LF
        // line ends, so the expected text is converted before comparing.
        QVERIFY2(description.startsWith(QStringLiteral("From : ")) && description.contains(QStringLiteral("\r\nTo : ")),
                 qPrintable(description));
        QCOMPARE(Child<QPlainTextEdit>(page, "memSummary")->toPlainText(),
                 QString(description).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

        auto* grid = Child<TextGrid>(page, "grdPreview");
        // Five columns: column 0 numbers the rows and columns 1 to 4 are the four source columns;
        // four rows: the field-name header in row 0 and the three books.
        QCOMPARE(grid->ColCount(), 5);
        QCOMPARE(grid->RowCount(), 4);
        QStringList header, row1;
        for (int c = 1; c < 5; ++c) {
            header << grid->Cell(c, 0);
            row1 << grid->Cell(c, 1);
        }
        QCOMPARE(header, (QStringList{"book_id", "name", "", "pages"}));
        QCOMPARE(row1, (QStringList{"bk1", QStringLiteral("T\u00FC1"), "1.5", "10"}));
        // Column 0 numbers the rows, so the third book's row reads 3.
        QCOMPARE(grid->Cell(0, 3), QStringLiteral("3"));
        // Price, column 3, is not among the selected columns, so it is hidden and its header cell
        // (third in the list above) is empty.
        QVERIFY(grid->isColumnHidden(3));
        for (int c : {1, 2, 4})
            QVERIFY(!grid->isColumnHidden(c) && grid->columnWidth(c) > 16);

        QCOMPARE(Child<QComboBox>(page, "cbbConvertRows")->currentText(), QStringLiteral("Part"));
        for (const char* name : {"edtConvertRows", "edtSkipRows", "lblSkipRows"})
            QVERIFY2(page->findChild<QWidget*>(QLatin1String(name))->isVisible(), name);
        QCOMPARE(spin(page, "edtConvertRows")->value(), 2);
        QCOMPARE(spin(page, "edtSkipRows")->value(), 1);
        QCOMPARE(spin(page, "edtErrorsToAllow")->value(), 7);
        QCOMPARE(Child<FileNameEdit>(page, "edtLogFile")->text(), dir_ + QStringLiteral("/shown.log"));
        // Loading the session raised no message or question.
        QVERIFY(ui_.calls.empty());
        test::SaveScreenshot(page, QStringLiteral("wizard_summary"));

        // The field map takes price in as "cost": the preview shows it under that name.
        SourceOptions& source = run->Session().SourceSet().Source();
        // Selects all four columns (zero-based indexes here) and gives the third a new field named
        // cost; FieldMapChanged rebuilds the preview from the changed session, so the hidden
        // column comes back.
        source.SelectedColumnIndexes = {0, 1, 2, 3};
        source.SelectedColumnNames = source.AllColumnNames;
        auto& dest = run->Session().DestSet().Dest();
        dest.ClearFields();
        for (const char* field : {"book_id", "name", "cost", "pages"})
            dest.AddField(DestItemInfo(QLatin1String(field)));
        run->ViewConfiguration().Preview().FieldMapChanged();
        QCOMPARE(grid->Cell(3, 0), QStringLiteral("cost"));
        QVERIFY(!grid->isColumnHidden(3) && grid->columnWidth(3) > 0);
        page->close();
    }

    // "All" saves no row count whatever the hidden box holds; "Part" shows the boxes and saves them.
    void rowsToConvert() {
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"), QStringLiteral("File"), false);
        run->OpenSessionFile(session(QStringLiteral("rows.xif")));
        WizardDlg* page = run.Current();
        auto* mode = Child<QComboBox>(page, "cbbConvertRows");
        QCOMPARE(mode->currentText(), QStringLiteral("All"));
        QVERIFY(!spin(page, "edtConvertRows")->isVisible());
        QVERIFY(!Child<QLabel>(page, "lblSkipRows")->isVisible());
        const ConvertRowsSelectOptions& options = run->Session().RowsSelect();
        struct Case {
            const char* mode;
            int rows, skip;
            bool boxes;
            const char* savedType;
            int savedRows;
        };
        // Part with 5 and 2 saves both numbers; All with 7 in the hidden box saves LoadRows 0.
        // Skip is set to 0 in the All case, so this loop does not show whether All keeps or clears
        // a skip count.
        for (const Case& c : {Case{"Part", 5, 2, true, "Part", 5}, Case{"All", 7, 0, false, "All", 0}}) {
            SourcePage::Choose(mode, QLatin1String(c.mode));
            QCOMPARE(spin(page, "edtConvertRows")->isVisible(), c.boxes);
            QCOMPARE(spin(page, "edtSkipRows")->isVisible(), c.boxes);
            QCOMPARE(Child<QLabel>(page, "lblSkipRows")->isVisible(), c.boxes);
            spin(page, "edtConvertRows")->setValue(c.rows);
            spin(page, "edtSkipRows")->setValue(c.skip);
            // The options are read only after this save copies the page's boxes into the session.
            run->ViewConfiguration().SaveAll();
            QCOMPARE(options.LoadRowsType, QLatin1String(c.savedType));
            QCOMPARE(options.LoadRows, c.savedRows);
            QCOMPARE(options.SkipRows, c.skip);
        }
        page->close();
    }

    // The log file: today's file at first; a name that cannot be created is refused and the box
    // emptied; an existing file keeps what it holds.
    void logFileChoice() {
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"));
        WizardDlg* summary = run.Page("PreviewSummaryDlg");
        auto* log = Child<FileNameEdit>(summary, "edtLogFile");
        // A new wizard starts with the default log file name, and the line edit is read-only, so
        // here the name changes only through setText.
        QCOMPARE(log->text(), ConvertMiscOptions::DefaultLogFile());
        QVERIFY(log->lineEdit()->isReadOnly());

        // The folder does not exist, so the file cannot be created: the message carries the
        // system's reason, and the box is emptied instead of keeping the bad name.
        log->setText(QStringLiteral("/proc/none/x.log"));
        QCOMPARE(ui_.Texts(QStringLiteral("message")),
                 QStringList{QStringLiteral("Can not create log file \"/proc/none/x.log\": No such file or directory, "
                                            "please select another file.")});
        QCOMPARE(log->text(), QString());

        ui_.Clear();
        // An existing file is accepted without a message and keeps its contents; SaveAll then
        // writes its path into the session's Misc options.
        const QString existing = test::WriteXml(dir_, QStringLiteral("important.log"), "keep me\n");
        log->setText(existing);
        QVERIFY(ui_.calls.empty());
        QCOMPARE(log->text(), existing);
        QCOMPARE(ReadWholeFile(existing), QByteArray("keep me\n"));
        run->ViewConfiguration().SaveAll();
        QCOMPARE(run->Session().Misc().LogFile, existing);
        run.Current()->close();
    }
};

LORVANE_GUI_TEST_MAIN(SummaryPageTest)
#include "tst_summary_page.moc"
