/*
 * Builds the task-detail widgets that two dialogs share. AddTaskProgramRows appends three line
 * edits and a fixed-height comments box to the form and returns pointers to them.
 * MakeHighestPrivilegesBox returns a check box that is always disabled, together with a wrapped
 * note, and the caller places both. Each widget gets its given name through Named. BoldFont
 * derives a bold, optionally scaled copy of a widget's font.
 */
#include "ui/widgets/task_fields.h"

#include "ui/widgets/buddy_label.h"

#include <QCheckBox>
#include <QFont>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>

namespace lorvane {

TaskProgramRows AddTaskProgramRows(QFormLayout* form, QWidget* parent) {
    TaskProgramRows rows;
    rows.edtParameters = NamedLineEdit(parent, "edtParameters");
    // The form makes each label from the text and sets the field as its buddy, so the & mnemonic
    // focuses the field.
    form->addRow(QStringLiteral("&Parameters:"), rows.edtParameters);
    rows.edtWorkDir = NamedLineEdit(parent, "edtWorkDir");
    form->addRow(QStringLiteral("&Work Dir:"), rows.edtWorkDir);
    rows.edtCreator = NamedLineEdit(parent, "edtCreator");
    form->addRow(QStringLiteral("&Creator:"), rows.edtCreator);
    rows.memComments = Named(new QPlainTextEdit(parent), "memComments");
    // The accessible name is set explicitly and matches the label without its mnemonic.
    rows.memComments->setAccessibleName(QStringLiteral("Comments:"));
    // A fixed 70 px height keeps the comments box from growing with the form.
    rows.memComments->setFixedHeight(70);
    form->addRow(QStringLiteral("C&omments:"), rows.memComments);
    return rows;
}

QString HighestPrivilegesNoteText() {
    return QStringLiteral("Tasks run from your own crontab with your own rights, so this setting has no effect here.");
}

HighestPrivilegesBox MakeHighestPrivilegesBox(QWidget* parent) {
    HighestPrivilegesBox p;
    p.box = Named(new QCheckBox(QStringLiteral("Run with highest privileges"), parent), "ckbVistaHighestPrivileges");
    // Always disabled; the note made next to it gives the reason.
    p.box->setEnabled(false);
    p.note = Named(WrappedLabel(HighestPrivilegesNoteText(), parent), "lblPrivilegesNote");
    return p;
}

QLineEdit* NamedLineEdit(QWidget* parent, const char* name) { return Named(new QLineEdit(parent), name); }

QLabel* WrappedLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

QFont BoldFont(const QWidget* widget, double scale) {
    QFont f = widget->font();
    f.setBold(true);
    // A scale of 1.0 skips the resize; for example, 1.5 on a 10 pt font gives 15 pt.
    if (scale != 1.0)
        f.setPointSizeF(f.pointSizeF() * scale);
    return f;
}

} // namespace lorvane
