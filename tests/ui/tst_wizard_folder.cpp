#include "wizard_support.h"

#include "app/run_mode.h"
#include "session/folder_choice_options.h"
#include "source/file_source_options.h"
#include "source/xml_source_options.h"
#include "ui/ui_error.h"
#include "ui/widgets/balloon_hint.h"
#include "ui/wizard/data_convert_controller.h"
#include "ui/wizard/folder_choice_ui.h"
#include "ui/wizard/open_folder_dlg.h"

#include <QCheckBox>
#include <QFile>

using namespace lorvane;
using test::Child;
using test::ScriptedUi;
using test::SourcePage;

namespace {

struct FolderPage {
    WizardDlg* page;
    FileNameEdit* Folder() const { return Child<FileNameEdit>(page, "edtDataFolder"); }
    QComboBox* Filter() const { return Child<QComboBox>(page, "cbbFilter"); }
    QCheckBox* Check(const char* name) const { return Child<QCheckBox>(page, name); }
    QString Count() const { return Child<QLabel>(page, "lblFileCount")->text(); }
    QString First() const { return Child<QLabel>(page, "lblFirstFile")->text(); }
    QString Hint() const { return page->findChild<BalloonHint*>(QStringLiteral("hintPreview"))->Text(); }
    void Preview() const { QTest::mouseClick(Child<QPushButton>(page, "btnPreview"), Qt::LeftButton); }
};

} // namespace

// The folder page: Preview's count and first file, the resets and the hint, the folder checks,
// the file-name column and moving files, a saved folder session, and the first file's page.
class WizardFolderTest : public QObject {
    Q_OBJECT

    ScriptedUi ui_;
    QString dir_;

    static FolderPage folderPage(const test::WizardRun& run) { return {run.Page("OpenFolderDlg")}; }

private slots:
    void initTestCase() {
        UiServices::Install(&ui_);
        SetUiExceptionHandler([this](const QString& m) { ui_.ShowError(m); });
        SetWindowMode(true);
        dir_ = test::Env().MakeDir(QStringLiteral("folder page"));
        // Made in reverse order: the first file is the first by name, not the first made.
        test::WriteXml(test::Env().MakeDir(QStringLiteral("folder page/sub")), QStringLiteral("d.xml"), test::Books("d", 1));
        test::WriteXml(dir_, QStringLiteral("zz.txt"), "not xml");
        test::WriteXml(dir_, QStringLiteral("c.xmlx"), test::Books("c", 1));
        test::WriteXml(dir_, QStringLiteral("b.XML"), test::Books("b", 3));
        test::WriteXml(dir_, QStringLiteral("a.xml"), test::Books("a", 2));
        test::WriteXml(dir_, QStringLiteral("0 empty.xml"), {});
    }
    void cleanupTestCase() {
        SetUiExceptionHandler({});
        UiServices::Install(nullptr);
    }
    void init() { ui_.Clear(); }

    // Preview counts the matching files (sorted by name, the filter without regard to case) and
    // names the first one that is not empty; the first file's page opens it.
    void preview_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QString>("count");
        // The extension must match as written: "b.XML" passes the mask but not "*.xml".
        QTest::newRow("*.xml") << "*.xml" << false << "Files : 2";
        QTest::newRow("*.xml with sub-folders") << "*.xml" << true << "Files : 3";
        QTest::newRow("*.*") << "*.*" << false << "Files : 5";
    }
    void preview() {
        QFETCH(QString, filter);
        QFETCH(bool, recursive);
        QFETCH(QString, count);
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlSetToTable"));
        FolderPage page = folderPage(run);
        QCOMPARE(page.Filter()->currentText(), QStringLiteral("*.xml"));
        QCOMPARE(page.Filter()->count(), 2);
        page.Folder()->setText(dir_);
        page.Filter()->setEditText(filter);
        page.Check("chkRecursive")->setChecked(recursive);
        int notified = 0;
        run->ViewConfiguration().SourceSet().OnChange = [&notified](QObject*) { ++notified; };
        page.Preview();
        QVERIFY(ui_.calls.empty());
        QCOMPARE(page.Count(), count);
        QCOMPARE(page.First(), QStringLiteral("First File : ") + dir_ + QStringLiteral("/a.xml"));
        QVERIFY(page.Hint().isEmpty());
        SourcePage first(run.Page("OpenXmlDlg"));
        QCOMPARE(first.File()->text(), dir_ + QStringLiteral("/a.xml"));
        QVERIFY(!first.File()->isEnabled());
        QCOMPARE(first.Rows(), QStringLiteral("2 Rows"));
        QVERIFY(notified >= 1);
        if (recursive)
            test::SaveScreenshot(page.page, QStringLiteral("wizard_folder_preview"));
        page.page->close();
    }

    // A change of folder, filter or sub-folders forgets the last preview and points at Preview for
    // five seconds; it is not a change of the session yet.
    void changesAskForPreview() {
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlSetToTable"));
        FolderPage page = folderPage(run);
        page.Folder()->setText(dir_);
        page.Preview();
        int notified = 0;
        run->ViewConfiguration().SourceSet().OnChange = [&notified](QObject*) { ++notified; };
        const std::function<void()> changes[] = {[&] { page.Filter()->setEditText(QStringLiteral("*.*")); },
                                                 [&] { page.Check("chkRecursive")->setChecked(true); },
                                                 [&] { page.Folder()->setText(dir_ + QStringLiteral("/sub")); }};
        for (const auto& change : changes) {
            page.Preview();
            QVERIFY(page.Count() != QStringLiteral("Files :"));
            const int afterPreview = notified;
            QVERIFY(afterPreview > 0);
            change();
            QCOMPARE(page.Count(), QStringLiteral("Files :"));
            QCOMPARE(page.First(), QStringLiteral("First File :"));
            QCOMPARE(page.Hint(), QStringLiteral("Click \"Preview\" button to see the chanage"));
            QCOMPARE(notified, afterPreview);
        }
        QTRY_VERIFY_WITH_TIMEOUT(page.Hint().isEmpty(), 7000);
        page.page->close();
    }

    // Preview with nothing to show says why; Preview with an empty box does not scan the root.
    void previewRefusals() {
        const QString empty = test::Env().MakeDir(QStringLiteral("no xml here"));
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlSetToTable"));
        FolderPage page = folderPage(run);
        page.Preview();
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{"Please select data folder."});
        QCOMPARE(page.Count(), QStringLiteral("Files:"));
        ui_.Clear();
        page.Folder()->setText(empty);
        page.Preview();
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{"No *.xml file in this folder."});
        QCOMPARE(page.Count(), QStringLiteral("Files : 0"));
        page.page->close();
    }

    // The name column's "without extension" and the move-to folder are usable exactly while their
    // boxes are ticked; neither is a change of the session.
    void dependentBoxes() {
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlSetToTable"));
        FolderPage page = folderPage(run);
        int notified = 0;
        run->ViewConfiguration().SourceSet().OnChange = [&notified](QObject*) { ++notified; };
        QCheckBox* column = page.Check("chkFileNameAsColumn");
        QCheckBox* move = page.Check("chkMoveFiles");
        auto* withoutExt = page.Check("chkWithoutExt");
        auto* moveTo = Child<FileNameEdit>(page.page, "edtMoveToFolder");
        for (bool on : {true, false, true}) {
            QTest::mouseClick(column, Qt::LeftButton);
            QTest::mouseClick(move, Qt::LeftButton);
            QCOMPARE(column->isChecked(), on);
            QCOMPARE(withoutExt->isEnabled(), on);
            QCOMPARE(moveTo->isEnabled(), on);
        }
        QCOMPARE(notified, 0);
        page.page->close();
    }

    // Next scans, puts the first file into the next page, makes it the session's current item
    // (with the file-name column asked for) and shows that page; its Next goes on to the target.
    void nextToTheFirstFile() {
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlSetToTable"));
        FolderPage page = folderPage(run);
        page.Folder()->setText(dir_);
        QTest::mouseClick(page.Check("chkFileNameAsColumn"), Qt::LeftButton);
        QTest::mouseClick(page.Check("chkWithoutExt"), Qt::LeftButton);
        test::Next(page.page);
        QCOMPARE((ui_.Texts(QStringLiteral("message")) + ui_.Texts(QStringLiteral("error"))).join(u'/'), QString());
        SourcePage first(run.Current());
        QCOMPARE(first.page->objectName(), QStringLiteral("OpenXmlDlg"));
        QCOMPARE(first.page->windowTitle(), QStringLiteral("Source Config"));
        QCOMPARE(first.File()->text(), dir_ + QStringLiteral("/a.xml"));
        auto& folder = static_cast<FolderChoiceOptions&>(
            static_cast<NItemSourceSetOptions&>(run->Session().SourceSet()).Choice());
        QCOMPARE(folder.Files.size(), 2);
        QCOMPARE(folder.Files.first(), dir_ + QStringLiteral("/0 empty.xml"));
        auto& source = static_cast<XmlSourceOptions&>(run->Session().SourceSet().Source());
        QCOMPARE(source.SourceFile, dir_ + QStringLiteral("/a.xml"));
        QVERIFY(source.AddFileNameColumn && source.FileNameWithoutExt);
        QCOMPARE(source.AllColumnNames.last(), QStringLiteral("FileName"));
        QCOMPARE(source.SampleRows.value(0).last(), QStringLiteral("a"));
        test::SaveScreenshot(first.page, QStringLiteral("wizard_folder_first_file"));
        test::Next(first.page);
        QCOMPARE(run.Current()->objectName(), QStringLiteral("SetTableDlg"));
        QTest::mouseClick(run.Current()->BackButton(), Qt::LeftButton);
        QTest::mouseClick(first.page->BackButton(), Qt::LeftButton);
        QCOMPARE(run.Current(), page.page);
        page.page->close();
    }

    // A saved folder session fills the page: the count and the bare first file; an empty saved
    // folder is said while the page fills.
    void savedFolderSession() {
        const QString filled = test::WriteXml(dir_, QStringLiteral("filled.xin"),
                                              "[Load]\nConvertType=XmlSetToTable\nSourceType=XmlSet\nDestType=Table\n"
                                              "DataFolder=" + dir_.toUtf8() +
                                                  "\nRecursive=1\nFilter=*.xml\nMoveFiles=1\nMoveToFolder=/tmp\n"
                                                  "MapColumns=0\nDataItem=<catalog>|<book>\nSublevel=1\n");
        const QString emptyFolder = test::WriteXml(dir_, QStringLiteral("empty.xin"),
                                                   "[Load]\nConvertType=XmlSetToTable\nSourceType=XmlSet\n"
                                                   "DestType=Table\nDataFolder=\nFilter=*.xml\n");
        {
            test::WizardRun run = test::StartWizard(QStringLiteral("XmlSetToTable"), {}, false);
            run->OpenSessionFile(filled);
            QVERIFY(ui_.calls.empty());
            FolderPage page = folderPage(run);
            QCOMPARE(page.Folder()->text(), dir_);
            QCOMPARE(page.Count(), QStringLiteral("Files : 3"));
            QCOMPARE(page.First(), dir_ + QStringLiteral("/a.xml"));
            QVERIFY(page.Check("chkRecursive")->isChecked());
            QVERIFY(page.Check("chkMoveFiles")->isChecked());
            QVERIFY(Child<FileNameEdit>(page.page, "edtMoveToFolder")->isEnabled());
            SourcePage first(run.Page("OpenXmlDlg"));
            QCOMPARE(first.Selected(), QStringLiteral("<catalog>|<book>"));
            QCOMPARE(first.Rows(), QStringLiteral("2 Rows"));
            run.Current()->close();
        }
        {
            test::WizardRun run = test::StartWizard(QStringLiteral("XmlSetToTable"), {}, false);
            run->OpenSessionFile(emptyFolder);
            QCOMPARE(ui_.Texts(QStringLiteral("message")).value(0), QStringLiteral("Please select a data folder."));
            QVERIFY(ui_.Texts(QStringLiteral("error")).isEmpty());
            run.Current()->close();
        }
    }
};

LORVANE_GUI_TEST_MAIN(WizardFolderTest)
#include "tst_wizard_folder.moc"
