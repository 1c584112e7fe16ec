#pragma once

// What the wizard tests share: wizards built over a session factory, the pages and their
// controls by name, XML fixtures written into a test folder, and the user's actions on the pages.

#include "ui_support.h"

#include "platform/file_util.h"
#include "session/convert_session.h"
#include "session/convert_type_options.h"
#include "session/session_object_factory.h"
#include "ui/widgets/file_name_edit.h"
#include "ui/widgets/step_list.h"
#include "ui/widgets/text_grid.h"
#include "ui/wizard/convert_wizard.h"
#include "ui/wizard/session_view_configuration.h"
#include "ui/wizard/wizard_dlg.h"
#include "ui/wizard/xml_node_model.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

namespace lorvane::test {

inline ConvertSessionObjectFactory& SessionFactory() {
    static ConvertSessionObjectFactory factory;
    return factory;
}

// A wizard with the options it was built from (the wizard keeps a reference to them).
struct WizardRun {
    std::unique_ptr<ConvertTypeOptions> options;
    std::unique_ptr<ConvertWizard> wizard;

    ConvertWizard* operator->() const { return wizard.get(); }
    WizardDlg* Page(const char* objectName) const {
        for (WizardDlg* p : wizard->Pages())
            if (p->objectName() == QLatin1String(objectName))
                return p;
        return nullptr;
    }
    WizardDlg* Current() const { return wizard->CurrentPage(); }
};

// "XmlToTable" (store "File" or "Url") or "XmlSetToTable", built and started.
inline WizardRun StartWizard(const QString& convertType, const QString& storeType = QStringLiteral("File"),
                             bool start = true) {
    WizardRun run;
    run.options = ConvertTypeOptions::CreateFromConvertType(convertType);
    if (convertType == QStringLiteral("XmlToTable"))
        run.options->SourceStoreType = storeType;
    run.wizard = ConvertWizard::Create(*run.options, SessionFactory());
    if (start)
        run.wizard->Start();
    return run;
}

// A catalogue of books: id "<prefix><n>", title, price and details/pages one level down.
inline QByteArray Books(const QByteArray& prefix, int count) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n";
    for (int i = 1; i <= count; ++i)
        xml += " <book id=\"" + prefix + QByteArray::number(i) + "\"><title>T\xC3\xBC" + QByteArray::number(i) +
               "</title><price>" + QByteArray::number(i) + ".5</price><details><pages>" + QByteArray::number(i * 10) +
               "</pages></details></book>\n";
    return xml + "</catalog>\n";
}

inline QString WriteXml(const QString& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir + u'/' + name;
    AtomicWriteFile(path, bytes);
    return path;
}

// The page's tree, its model, the preview grid and the labels.
struct SourcePage {
    WizardDlg* page;
    explicit SourcePage(WizardDlg* p) : page(p) {}
    FileNameEdit* File() const { return Child<FileNameEdit>(page, "edtDataFile"); }
    QTreeView* TreeView() const { return Child<QTreeView>(page, "tvNodes"); }
    XmlNodeTreeModel* Tree() const { return qobject_cast<XmlNodeTreeModel*>(TreeView()->model()); }
    TextGrid* Grid() const { return Child<TextGrid>(page, "grdSheet"); }
    QComboBox* Sublevel() const { return Child<QComboBox>(page, "cbbSubLevel"); }
    QComboBox* RecordOn() const { return Child<QComboBox>(page, "cbbRecordOn"); }
    QComboBox* ShowAs() const { return Child<QComboBox>(page, "cbbShowAs"); }
    QString Rows() const { return Child<QLabel>(page, "lblRows")->text(); }
    QString ValueNode() const { return Child<QLabel>(page, "lblValueNode")->text(); }
    QString Text() const { return Child<QPlainTextEdit>(page, "edtFileContent")->toPlainText(); }

    // The selected element's path in the tree.
    QString Selected() const { return Tree()->Path(TreeView()->currentIndex()); }
    // Clicks the element at the path of node texts from the top ("<r>", "<p>"), opening its parents.
    void Click(const QStringList& path) const {
        QModelIndex index = Tree()->Top();
        for (int i = 1; i < path.size(); ++i) {
            TreeView()->expand(index);
            QApplication::processEvents();
            index = Tree()->Child(index, path[i]);
            QVERIFY2(index.isValid(), qPrintable(path[i]));
        }
        TreeView()->scrollTo(index);
        QApplication::processEvents();
        const QRect r = TreeView()->visualRect(index);
        QTest::mouseClick(TreeView()->viewport(), Qt::LeftButton, {}, r.center());
    }
    // The user picks an entry of a drop-down.
    static void Choose(QComboBox* box, const QString& text) {
        const int i = box->findText(text);
        QVERIFY2(i >= 0, qPrintable(text));
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
    QStringList Header() const {
        QStringList out;
        for (int c = 1; c < Grid()->ColCount(); ++c)
            out << Grid()->Cell(c, 0);
        return out;
    }
    QStringList Row(int r) const {
        QStringList out;
        for (int c = 1; c < Grid()->ColCount(); ++c)
            out << Grid()->Cell(c, r);
        return out;
    }
    QStringList Children(const QStringList& path) const {
        XmlNodeTreeModel* tree = Tree();
        QModelIndex index = tree->Top();
        for (int i = 1; i < path.size(); ++i)
            index = tree->Child(index, path[i]);
        QStringList out;
        const int rows = tree->rowCount(index);
        for (int r = 0; r < rows; ++r)
            out << tree->Text(tree->index(r, 0, index));
        return out;
    }
};

// Clicks Next and lets the page change.
inline void Next(WizardDlg* page) {
    QTest::mouseClick(page->NextButton(), Qt::LeftButton);
    QApplication::processEvents();
}

} // namespace lorvane::test
