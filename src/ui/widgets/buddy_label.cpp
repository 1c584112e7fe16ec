/*
 * Creates a label tied to its control and copies the label's text, without the mnemonic ampersand
 * and colons, into the control's accessible name.
 */
#include "ui/widgets/buddy_label.h"

#include "ui/widgets/file_name_edit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace lorvane {

QLabel* AddBuddyLabel(const char* name, const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setBuddy(buddy);
    // A label beside a label is read by its own text.
    if (qobject_cast<QLabel*>(buddy))
        return label;
    // For example, "Start &time:" gives "Start time".
    const QString accessible = QString(text).remove(u'&').remove(u':').trimmed();
    if (auto* file = qobject_cast<FileNameEdit*>(buddy))
        file->SetAccessibleName(accessible);
    else
        buddy->setAccessibleName(accessible);
    // An editable combo's inner line edit gets the same name, so it is found by the label's text
    // too.
    if (auto* combo = qobject_cast<QComboBox*>(buddy); combo && combo->lineEdit())
        combo->lineEdit()->setAccessibleName(accessible);
    return label;
}

} // namespace lorvane
