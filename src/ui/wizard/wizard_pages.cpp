/*
 * Keeps one process-wide table from page class name to a creator function. RegisterWizardPage adds
 * entries at any time, and RegisterWizardPages adds the built-in pages a single time.
 * CreateWizardPage runs RegisterWizardPages before every lookup, so the built-in names are present
 * even when nobody registered them first.
 */
#include "ui/wizard/wizard_pages.h"

#include "ui/wizard/open_folder_dlg.h"
#include "ui/wizard/open_xml_dlg.h"
#include "ui/wizard/output_dlg.h"
#include "ui/wizard/set_table_dlg.h"
#include "ui/wizard/summary_dlg.h"

#include <QHash>
#include <QPushButton>
#include <mutex>

namespace lorvane {

namespace {

QHash<QString, WizardPageCreator>& creators() {
    // A function-local static, so the table exists on the first call whatever the order of static
    // initialisation of the callers.
    static QHash<QString, WizardPageCreator> table;
    return table;
}

} // namespace

void RegisterWizardPage(const QString& className, WizardPageCreator creator) {
    creators().insert(className, std::move(creator));
}

WizardDlg* CreateWizardPage(const QString& className, const QString& itemType) {
    RegisterWizardPages();
    const auto it = creators().constFind(className);
    // An unknown name gives nullptr, not an exception. The item type is passed on to the creator;
    // the built-in creators ignore it.
    return it == creators().constEnd() ? nullptr : it.value()(itemType);
}

void RegisterWizardPages() {
    static std::once_flag once;
    // call_once runs the inserts a single time even if several callers race. QHash::insert
    // replaces an entry of the same name, so an earlier registration under one of these seven
    // names gives way to the built-in page.
    std::call_once(once, [] {
        auto& table = creators();
        // Registrations made earlier (pages of later steps) stay.
        table.insert(QStringLiteral("TOpenXmlDlg"), [](const QString&) { return new OpenXmlDlg; });
        table.insert(QStringLiteral("TOpenFolderDlg"), [](const QString&) { return new OpenFolderDlg; });
        table.insert(QStringLiteral("TSetTableDlg"), [](const QString&) { return new SetTableDlg; });
        table.insert(QStringLiteral("TPreviewSummaryDlg"), [](const QString&) { return new PreviewSummaryDlg; });
        table.insert(QStringLiteral("TSimpleSummaryDlg"), [](const QString&) { return new SimpleSummaryDlg; });
        table.insert(QStringLiteral("TOutputDlg"), [](const QString&) { return new OutputDlg; });
        table.insert(QStringLiteral("TOutputAllDlg"), [](const QString&) { return new OutputAllDlg; });
    });
}

} // namespace lorvane
