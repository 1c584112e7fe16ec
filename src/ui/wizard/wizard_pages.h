#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace lorvane {

class WizardDlg;

// The wizard's pages by class name ("TOpenXmlDlg"), as the session factory names them for an item
// type and a dialog kind. The pages of the later steps register their own class here; until then
// the target step is a bare page of its own (its Next waits for those steps).
using WizardPageCreator = std::function<WizardDlg*(const QString& itemType)>;

// A later registration of the same name replaces the earlier one.
void RegisterWizardPage(const QString& className, WizardPageCreator creator);
// The new page, or nullptr when no page of that class is built into this program.
WizardDlg* CreateWizardPage(const QString& className, const QString& itemType);
void RegisterWizardPages();

} // namespace lorvane
