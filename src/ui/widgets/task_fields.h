#pragma once

class QCheckBox;
class QFont;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QString;
class QWidget;

namespace lorvane {

// The controls the new-task wizard and the task properties dialog both show.

// The rows under the application's: "&Parameters:", "&Work Dir:", "&Creator:" and "C&omments:".
struct TaskProgramRows {
    QLineEdit *edtParameters, *edtWorkDir, *edtCreator;
    QPlainTextEdit* memComments;
};
TaskProgramRows AddTaskProgramRows(QFormLayout* form, QWidget* parent);

// "Run with highest privileges", disabled, and the line that says why; placed by the caller.
struct HighestPrivilegesBox {
    QCheckBox* box;
    QLabel* note;
};
HighestPrivilegesBox MakeHighestPrivilegesBox(QWidget* parent);
QString HighestPrivilegesNoteText();

// A line edit with its component name.
QLineEdit* NamedLineEdit(QWidget* parent, const char* name);
// A word-wrapped label.
QLabel* WrappedLabel(const QString& text, QWidget* parent);
// The widget's font made bold, and larger by the factor.
QFont BoldFont(const QWidget* widget, double scale = 1.0);

} // namespace lorvane
