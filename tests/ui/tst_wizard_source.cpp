#include "wizard_support.h"

#include "app/log.h"
#include "app/run_mode.h"
#include "platform/settings_store.h"
#include "source/file_source_options.h"
#include "source/xml_source_options.h"
#include "ui/ui_error.h"
#include "ui/wizard/data_convert_controller.h"
#include "ui/wizard/xml_file_text.h"
#include "ui/wizard/xml_source_ui.h"

#include <QFontInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

using namespace lorvane;
using test::Child;
using test::ScriptedUi;
using test::SourcePage;

namespace {

QByteArray orders(int n) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orders>\n";
    for (int i = 1; i <= n; ++i)
        xml += "  <order id=\"" + QByteArray::number(i) + "\"><date>2024-01-" + QByteArray::number(i % 28 + 1) +
               "</date><items><item>x" + QByteArray::number(i) + "</item></items></order>\n";
    return xml + "</orders>\n";
}

QByteArray childList(const QByteArray& name, int n, const QByteArray& last = {}) {
    QByteArray xml = "<r>";
    for (int i = 0; i < n; ++i)
        xml += '<' + name + '>' + QByteArray::number(i) + "</" + name + '>';
    if (!last.isEmpty())
        xml += '<' + last + ">z</" + last + '>';
    return xml + "</r>";
}

QByteArray lines(int n, int width = 10) {
    QByteArray out;
    for (int i = 1; i <= n; ++i)
        out += "line " + QByteArray::number(i) + ' ' + QByteArray(width, 'x') + '\n';
    return out;
}

} // namespace

// The source page: the lazily filled element tree, the record element, To Sublevel, Record On,
// the preview of the first records, the text of the file, and a saved session's choices.
class WizardSourceTest : public QObject {
    Q_OBJECT

    ScriptedUi ui_;
    QString dir_;

    // A 1-to-1 wizard with the file chosen in its source page.
    test::WizardRun open(const QString& file, SourcePage** page = nullptr) {
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"));
        static std::unique_ptr<SourcePage> current;
        current = std::make_unique<SourcePage>(run->Pages().front());
        current->File()->setText(file);
        if (page)
            *page = current.get();
        return run;
    }

    XmlSourceOptions& options(const test::WizardRun& run) {
        return static_cast<XmlSourceOptions&>(run->Session().SourceSet().Source());
    }

private slots:
    void initTestCase() {
        UiServices::Install(&ui_);
        SetUiExceptionHandler([this](const QString& m) { ui_.ShowError(m); });
        SetWindowMode(true);
        dir_ = test::Env().MakeDir(QStringLiteral("source page"));
    }
    void cleanupTestCase() {
        SetUiExceptionHandler({});
        UiServices::Install(nullptr);
    }
    void init() { ui_.Clear(); }

    // A root without columns of its own and one kind of child opens with that child as the record
    // element: its path, the count, the value node, numbered rows of the first 20 records.
    void opensOnTheOnlyChild() {
        const QString file = test::WriteXml(dir_, QStringLiteral("orders.xml"), orders(25));
        SourcePage* page = nullptr;
        test::WizardRun run = open(file, &page);
        QCOMPARE(page->Selected(), QStringLiteral("<orders>|<order>"));
        QCOMPARE(page->Children({"<orders>"}), QStringList{"<order>"});
        QCOMPARE(page->Rows(), QStringLiteral("25 Rows"));
        QCOMPARE(page->ValueNode(), QStringLiteral("<order>"));
        QCOMPARE(page->Grid()->RowCount(), 21);
        QCOMPARE(page->Header(), (QStringList{"id", "date"}));
        QCOMPARE(page->Grid()->Cell(0, 1), QStringLiteral("1"));
        QCOMPARE(page->Grid()->Cell(0, 20), QStringLiteral("20"));
        QCOMPARE(page->Row(20), (QStringList{"20", "2024-01-21"}));
        QCOMPARE(page->RecordOn()->count(), 1); // only "": items/item lies below sublevel 1
        QCOMPARE(page->RecordOn()->currentText(), QString());
        // The options follow the page.
        QCOMPARE(options(run).DataItem, QStringLiteral("<orders>|<order>"));
        QCOMPARE(options(run).SourceFile, file);
        QCOMPARE(options(run).AllColumnNames, (QStringList{"id", "date"}));
        QVERIFY(ui_.calls.size() == 0 || ui_.Texts(QStringLiteral("message")).isEmpty());
        QCOMPARE(ui_.waitDepth, 0);
        QVERIFY(ui_.waitCount > 0);
        page->Click({"<orders>", "<order>"});
        page->TreeView()->expand(page->TreeView()->currentIndex());
        QApplication::processEvents();
        test::SaveScreenshot(page->page, QStringLiteral("wizard_source_orders"));
        page->page->close();
    }

    // What the reader makes of the record element, To Sublevel and Record On, as the page shows it.
    void recordChoices_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("click");
        QTest::addColumn<QString>("sublevel");
        QTest::addColumn<QString>("recordOn");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("recordOnChoices");
        const QByteArray attrs = "<orders><order id=\"1\"><no>A</no><qty>2</qty></order>"
                                 "<order id=\"2\"><no>B</no></order></orders>";
        QTest::newRow("attributes and elements") << attrs << QStringList{} << "1" << ""
                                                 << QStringList{"id", "no", "qty"} << QStringList{"1|A|2", "2|B|"}
                                                 << QStringList{""};
        QTest::newRow("the root as the record") << attrs << QStringList{"<orders>"} << "1" << "" << QStringList{}
                                                << QStringList{""} << QStringList{"", "order"};
        const QByteArray nested = "<r><p><name>x</name><addr><city>c</city></addr></p></r>";
        QTest::newRow("sublevel 1") << nested << QStringList{} << "1" << "" << QStringList{"name"}
                                    << QStringList{"x"} << QStringList{""};
        QTest::newRow("sublevel 2") << nested << QStringList{} << "2" << "" << QStringList{"name", "addr/city"}
                                    << QStringList{"x|c"} << QStringList{""};
        const QByteArray tags = "<r><p><id>1</id><tags><tag>a</tag><tag>b</tag></tags></p></r>";
        QTest::newRow("repeated below the record") << tags << QStringList{} << "2" << ""
                                                   << QStringList{"id", "tags/tag"} << QStringList{"1|b"}
                                                   << QStringList{"", "tags/tag"};
        QTest::newRow("record on") << tags << QStringList{} << "2" << "tags/tag"
                                   << QStringList{"id", "tags/tag", "tags/tag/tag"} << QStringList{"1|b|a", "1|b|b"}
                                   << QStringList{"", "tags/tag"};
        QTest::newRow("a deeper element") << tags << QStringList{"<r>", "<p>", "<tags>"} << "1" << ""
                                          << QStringList{"tag"} << QStringList{"a"} << QStringList{"", "tag"};
    }
    void recordChoices() {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, click);
        QFETCH(QString, sublevel);
        QFETCH(QString, recordOn);
        QFETCH(QStringList, header);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, recordOnChoices);
        const QString file = test::WriteXml(dir_, QStringLiteral("choices.xml"), xml);
        SourcePage* page = nullptr;
        test::WizardRun run = open(file, &page);
        if (!click.isEmpty())
            page->Click(click);
        const QString element = page->Selected();
        if (sublevel != QStringLiteral("1"))
            SourcePage::Choose(page->Sublevel(), sublevel);
        QStringList offered;
        for (int i = 0; i < page->RecordOn()->count(); ++i)
            offered << page->RecordOn()->itemText(i);
        QCOMPARE(offered, recordOnChoices);
        if (!recordOn.isEmpty())
            SourcePage::Choose(page->RecordOn(), recordOn);
        QCOMPARE(page->Header(), header);
        QStringList shown;
        for (int r = 1; r < page->Grid()->RowCount(); ++r)
            shown << page->Row(r).join(u'|');
        QCOMPARE(shown, rows);
        QCOMPARE(page->Rows(), QString::number(rows.size()) + QStringLiteral(" Rows"));
        // Record On keeps the element and the sublevel; the options follow every choice.
        QCOMPARE(page->Selected(), element);
        QCOMPARE(page->Sublevel()->currentText(), sublevel);
        QCOMPARE(options(run).DataItem, element);
        QCOMPARE(options(run).Sublevel, sublevel.toInt());
        QCOMPARE(options(run).RecordOn, recordOn);
        if (QByteArray(QTest::currentDataTag()) == "record on")
            test::SaveScreenshot(page->page, QStringLiteral("wizard_source_record_on"));
        page->page->close();
    }

    // Choosing another element, or another sublevel, clears the record-on choice and offers the
    // new element's candidates.
    void anotherElementClearsRecordOn() {
        const QString file = test::WriteXml(dir_, QStringLiteral("clear.xml"),
                                            "<r><p><id>1</id><tags><tag>a</tag><tag>b</tag></tags></p></r>");
        SourcePage* page = nullptr;
        test::WizardRun run = open(file, &page);
        SourcePage::Choose(page->Sublevel(), QStringLiteral("2"));
        SourcePage::Choose(page->RecordOn(), QStringLiteral("tags/tag"));
        QCOMPARE(page->Rows(), QStringLiteral("2 Rows"));
        SourcePage::Choose(page->Sublevel(), QStringLiteral("3"));
        QCOMPARE(page->RecordOn()->currentText(), QString());
        QCOMPARE(page->Rows(), QStringLiteral("1 Rows"));
        SourcePage::Choose(page->RecordOn(), QStringLiteral("tags/tag"));
        page->Click({"<r>"});
        QCOMPARE(page->RecordOn()->currentText(), QString());
        QCOMPARE(options(run).RecordOn, QString());
        QCOMPARE(options(run).DataItem, QStringLiteral("<r>"));
        page->page->close();
    }

    // The tree lists each element name of a level once: below 500 children it stops at the first
    // child named like the last; from 500 on it takes the first of each run of equal names (a final
    // child that starts its own run is not looked at).
    void treeLevels_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("level");
        QTest::newRow("stops at the last child's name") << QByteArray("<r><a/><b/><c/><a/></r>") << QStringList{"<a>"};
        QTest::newRow("498 and another") << childList("item", 498, "last") << QStringList{"<item>", "<last>"};
        QTest::newRow("599 and another") << childList("item", 599, "last") << QStringList{"<item>"};
        QTest::newRow("runs of 300") << (childList("item", 300).chopped(4) + childList("other", 300).mid(3))
                                     << QStringList{"<item>", "<other>"};
    }
    void treeLevels() {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, level);
        const QString file = test::WriteXml(dir_, QStringLiteral("level.xml"), xml);
        SourcePage* page = nullptr;
        test::WizardRun run = open(file, &page);
        QCOMPARE(page->Children({"<r>"}), level);
        page->page->close();
    }

    // 100,000 differently named children fill one level of the tree model (no widget per node; the
    // last child starts a run of its own and is not looked at); the preview still shows one row,
    // and a child opens with the element under it.
    void aHundredThousandChildren() {
        QByteArray xml = "<r><list>";
        for (int i = 0; i < 100000; ++i)
            xml += "<e" + QByteArray::number(i) + ">v</e" + QByteArray::number(i) + '>';
        xml += "</list></r>";
        const QString file = test::WriteXml(dir_, QStringLiteral("wide.xml"), xml);
        SourcePage* page = nullptr;
        test::WizardRun run = open(file, &page);
        QCOMPARE(page->Selected(), QStringLiteral("<r>|<list>"));
        page->TreeView()->expand(page->TreeView()->currentIndex());
        QApplication::processEvents();
        const QStringList level = page->Children({"<r>", "<list>"});
        QCOMPARE(level.size(), 99999);
        QCOMPARE(level.last(), QStringLiteral("<e99998>"));
        QCOMPARE(page->Grid()->RowCount(), 2);
        QCOMPARE(page->Grid()->ColCount(), 100000);
        page->Click({"<r>", "<list>", "<e99998>"});
        QCOMPARE(page->Selected(), QStringLiteral("<r>|<list>|<e99998>"));
        QCOMPARE(page->Header(), QStringList{"e99998"});
        page->page->close();
    }

    // The text of the file: short files whole, long ones as their first 80 and last 20 lines, a
    // file of one or two long lines as its first 100000 characters; never more than that.
    void fileText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("starts");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<bool>("marker");
        QTest::newRow("100 lines whole") << lines(100) << QStringList{"line 1 ", "line 100 "} << QStringList{} << false;
        QTest::newRow("101 lines cut in the middle") << lines(101) << QStringList{"line 1 ", "line 80 ", "line 82 ", "line 101 "}
                                                     << QStringList{"line 81 "} << true;
        QTest::newRow("one line of 100001 bytes") << QByteArray(100001, 'a') << QStringList{} << QStringList{} << true;
        QTest::newRow("three lines of 200000 bytes") << lines(3, 200000) << QStringList{"line 1 "}
                                                      << QStringList{"line 2 "} << true;
        QTest::newRow("150 lines of 5000 bytes") << lines(150, 5000) << QStringList{"line 1 "} << QStringList{"line 150 "}
                                                 << true;
    }
    void fileText() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, starts);
        QFETCH(QStringList, absent);
        QFETCH(bool, marker);
        const QString file = test::WriteXml(dir_, QStringLiteral("text.txt"), bytes);
        const qint64 lineCount = bytes.count('\n') + (bytes.endsWith('\n') ? 0 : 1);
        const QString text = XmlFileText::Of(file, lineCount, bytes.size());
        QVERIFY(text.size() <= XmlFileText::kMaxChars + XmlFileText::Marker().size());
        QCOMPARE(text.contains(XmlFileText::Marker()), marker);
        const QStringList shown = text.split(QStringLiteral("\r\n"));
        for (const QString& s : starts)
            QVERIFY2(std::any_of(shown.begin(), shown.end(), [&s](const QString& l) { return l.startsWith(s); }),
                     qPrintable(s));
        for (const QString& s : absent)
            QVERIFY2(std::none_of(shown.begin(), shown.end(), [&s](const QString& l) { return l.startsWith(s); }),
                     qPrintable(s));
        if (bytes.size() == 100001)
            QCOMPARE(text, QString(100000, u'a') + XmlFileText::Marker());
    }

    // "File" shows the text instead of the tree, in the same place.
    void showAsFile() {
        QByteArray xml = "<r>\n";
        for (int i = 0; i < 150; ++i)
            xml += "  <p n=\"" + QByteArray::number(i) + "\">K\xC3\xB6ln</p>\n";
        const QString file = test::WriteXml(dir_, QStringLiteral("show.xml"), xml + "</r>\n");
        SourcePage* page = nullptr;
        test::WizardRun run = open(file, &page);
        QVERIFY(page->TreeView()->isVisible());
        SourcePage::Choose(page->ShowAs(), QStringLiteral("File"));
        QVERIFY(!page->TreeView()->isVisible());
        QVERIFY(Child<QPlainTextEdit>(page->page, "edtFileContent")->isVisible());
        QVERIFY(page->Text().startsWith(QStringLiteral("<r>\n  <p n=\"0\">K\u00F6ln</p>")));
        QVERIFY(page->Text().contains(QStringLiteral("\n\n...\n\n\n")));
        QVERIFY(!page->Text().contains(u'\r'));
        test::SaveScreenshot(page->page, QStringLiteral("wizard_source_text"));
        SourcePage::Choose(page->ShowAs(), QStringLiteral("Struct"));
        QVERIFY(page->TreeView()->isVisible());
        page->page->close();
    }

    // A file box naming no file says so and leaves the tree and the preview as they were.
    void missingFile() {
        const QString file = test::WriteXml(dir_, QStringLiteral("kept.xml"), orders(3));
        SourcePage* page = nullptr;
        test::WizardRun run = open(file, &page);
        ui_.Clear();
        page->File()->setText(QStringLiteral("/tmp/none.xml"));
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{"Xml File: \"/tmp/none.xml\" not exists."});
        QCOMPARE(page->Rows(), QStringLiteral("3 Rows"));
        QCOMPARE(page->Tree()->Text(page->Tree()->Top()), QStringLiteral("<orders>"));
        QVERIFY(page->page->focusWidget() && page->page->focusWidget()->parentWidget() == page->File());
        page->page->close();
    }

    // A path typed key by key is checked once the person is done with it (Enter, leaving the box),
    // never per keystroke; a name that is no file says so once.
    void typedPath() {
        const QString file = test::WriteXml(dir_, QStringLiteral("typed.xml"), orders(4));
        SourcePage* page = nullptr;
        test::WizardRun run = open(QString(), &page);
        QApplication::setActiveWindow(page->page);
        QLineEdit* box = page->File()->lineEdit();
        box->setFocus();
        ui_.Clear();
        QTest::keyClicks(box, QStringLiteral("/tmp/no such dir/x.xml"));
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{});
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(ui_.Texts(QStringLiteral("message")),
                 QStringList{"Xml File: \"/tmp/no such dir/x.xml\" not exists."});
        QCOMPARE(run.Current(), page->page); // Return took the name; it pressed no Next
        // Leaving the box with the same text asks nothing again.
        page->ShowAs()->setFocus();
        QCOMPARE(ui_.Texts(QStringLiteral("message")).size(), 1);

        // A name that is a file loads on Return, and the page stays.
        ui_.Clear();
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, file);
        QCOMPARE(page->Rows(), QString());
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{});
        QCOMPARE(page->Rows(), QStringLiteral("4 Rows"));
        QCOMPARE(run.Current(), page->page);

        // Or when the box is left.
        const QString other = test::WriteXml(dir_, QStringLiteral("typed other.xml"), orders(2));
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, other);
        QCOMPARE(page->Rows(), QStringLiteral("4 Rows"));
        page->ShowAs()->setFocus();
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{});
        QCOMPARE(page->Rows(), QStringLiteral("2 Rows"));
        test::SaveScreenshot(page->page, QStringLiteral("wizard_source_typed_path"));
        page->page->close();
    }

    // A file the reader cannot read as XML reaches the error handler; the busy cursor is gone.
    void notXml() {
        const QString file = test::WriteXml(dir_, QStringLiteral("plain.xml"), "just words, no markup\n");
        SourcePage* page = nullptr;
        test::WizardRun run = open(file, &page);
        QCOMPARE(ui_.Texts(QStringLiteral("error")),
                 QStringList{QStringLiteral("File \"") + file + QStringLiteral("\" maybe not a valid XML file.")});
        QCOMPARE(ui_.waitDepth, 0);
        QVERIFY(!page->page->IsBusy());
        page->page->close();
    }

    // A value longer than 600 characters shows its first 600; no column grows past 300 pixels;
    // a short one is as wide as its longest text.
    void cellsAndWidths() {
        const QByteArray longValue(700, 'v');
        const QString file = test::WriteXml(dir_, QStringLiteral("wide values.xml"),
                                            "<r><p><a>" + longValue + "</a><bb>xy</bb></p><p><a>1</a><bb>xyz</bb></p></r>");
        SourcePage* page = nullptr;
        test::WizardRun run = open(file, &page);
        QCOMPARE(page->Grid()->Cell(1, 1), QString(600, u'v'));
        const int fontSize = QFontInfo(page->Grid()->font()).pointSize();
        QCOMPARE(page->Grid()->columnWidth(1), 300);
        QCOMPARE(page->Grid()->columnWidth(2), std::max(fontSize * 3 + 5, 16));
        page->page->close();
    }

    // A saved session opens the tree along its path; what the file lacks is said once each, and
    // nothing of it counts as the user's change.
    void savedChoicesTheFileLacks() {
        const QString file = test::WriteXml(dir_, QStringLiteral("saved.xml"), orders(4));
        const QString session = test::WriteXml(dir_, QStringLiteral("saved.xif"),
                                               "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\n"
                                               "SourceStoreType=File\nSourceFile=" + file.toUtf8() +
                                                   "\nDataItem=<orders>|<nope>\nSublevel=12\nRecordOn=zzz\n");
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"), QStringLiteral("File"), false);
        int notified = 0;
        run->ViewConfiguration().SourceSet().OnChange = [&notified](QObject*) { ++notified; };
        run->OpenSessionFile(session);
        QCOMPARE(ui_.Texts(QStringLiteral("message")),
                 (QStringList{"Node: \"<nope>\" not exists.", "Can not set SubLevel to \"12\".",
                              "Can not set Record On \"zzz\"."}));
        QCOMPARE(notified, 0);
        SourcePage page(run.Page("OpenXmlDlg"));
        QCOMPARE(page.Children({"<orders>"}), QStringList{"<order>"});
        QCOMPARE(page.Sublevel()->currentText(), QStringLiteral("1"));
        QCOMPARE(page.Rows(), QStringLiteral("1 Rows")); // the full saved path: the root as the one record
        run.Current()->close();
    }

    // A session whose file is gone says only that; saving it again keeps the saved element,
    // sublevel and record-on for when the file is back.
    void savedSessionWithoutItsFile() {
        const QString session = test::WriteXml(dir_, QStringLiteral("gone.xif"),
                                               "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\n"
                                               "SourceStoreType=File\nSourceFile=/tmp/gone.xml\n"
                                               "DataItem=<orders>|<order>\nSublevel=3\nRecordOn=items/item\n");
        test::WizardRun run = test::StartWizard(QStringLiteral("XmlToTable"), QStringLiteral("File"), false);
        run->OpenSessionFile(session);
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{"Xml File: \"/tmp/gone.xml\" not exists."});
        QVERIFY(ui_.Texts(QStringLiteral("error")).isEmpty());
        run->ViewConfiguration().SaveAll();
        QCOMPARE(options(run).DataItem, QStringLiteral("<orders>|<order>"));
        QCOMPARE(options(run).Sublevel, 3);
        QCOMPARE(options(run).RecordOn, QStringLiteral("items/item"));
        run.Current()->close();
    }

    // Files opened on the page are offered again beside the file box.
    void recentFiles() {
        const QString a = test::WriteXml(dir_, QStringLiteral("recent a.xml"), orders(2));
        const QString b = test::WriteXml(dir_, QStringLiteral("recent b.xml"), orders(5));
        SourcePage* page = nullptr;
        test::WizardRun run = open(a, &page);
        page->File()->setText(b);
        auto* recent = Child<QToolButton>(page->page, "btnRecentFiles");
        // The caption and the menu's arrow, side by side.
        const int arrow = recent->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, recent);
        QVERIFY(recent->width() >= recent->fontMetrics().horizontalAdvance(recent->text()) + 2 * arrow);
        test::SaveScreenshot(recent, QStringLiteral("wizard_source_recent_button"));
        emit recent->menu()->aboutToShow();
        const QList<QAction*> items = recent->menu()->actions();
        QVERIFY(items.size() >= 2);
        QCOMPARE(items[0]->text(), b);
        QCOMPARE(items[1]->text(), a);
        items[1]->trigger();
        QCOMPARE(page->File()->text(), a);
        QCOMPARE(page->Rows(), QStringLiteral("2 Rows"));
        page->page->close();
    }
};

LORVANE_GUI_TEST_MAIN(WizardSourceTest)
#include "tst_wizard_source.moc"
