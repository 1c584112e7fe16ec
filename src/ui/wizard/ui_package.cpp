/*
 * Finds a form's controls by object name, compared without regard to case. It raises errors for
 * missing controls and for package casts of the wrong class, and binds composite packages by
 * passing one form to each of their parts.
 */
#include "ui/wizard/ui_package.h"

namespace lorvane {

QObject* FindComponent(QWidget* form, const QString& name) {
    if (!form)
        return nullptr;
    // The form itself is tested first, so a name equal to its own object name returns the form.
    if (form->objectName().compare(name, Qt::CaseInsensitive) == 0)
        return form;
    // findChildren searches all depths by default; when names repeat apart from case, the first in
    // its order wins.
    const QList<QObject*> all = form->findChildren<QObject*>();
    for (QObject* o : all)
        if (o->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return o;
    return nullptr;
}

QObject* FindRequiredComponent(QWidget* form, const QString& name) {
    QObject* found = FindComponent(form, name);
    // For example, name "btnNext" on form "WizardDlg" gives "Can not find 'btnNext' in
    // 'WizardDlg'"; a null form leaves the quotes empty.
    if (!found)
        throw Error(QStringLiteral("Can not find '") + name + QStringLiteral("' in '") +
                    (form ? form->objectName() : QString()) + u'\'');
    return found;
}

void RaisePackageCastError(const QString& expected, const RttiObject* actual) {
    throw Error(QStringLiteral("Cast Error: TPartUIPackage to ") + expected + QStringLiteral(", Real type: ") +
                (actual ? actual->ClassName() : QStringLiteral("nil")));
}

void NItemSourceSetUIPackage::BindControls(QWidget* form) {
    choice_->BindControls(form);
    // Null when the item type has no first-file page.
    if (source_)
        source_->BindControls(form);
}

ConvertUIPackage::ConvertUIPackage(const ConvertTypeOptions& options, Areas areas)
    : options_(options), areas_(std::move(areas)) {}

void ConvertUIPackage::BindControls(QWidget* form) {
    // Null areas are skipped; all others bind to the same form.
    for (UIPackage* p : {Source(), Dest(), ItemMap(), FieldMap(), Preview(), RowsSelect(), Execute(), Misc()})
        if (p)
            p->BindControls(form);
}

} // namespace lorvane
