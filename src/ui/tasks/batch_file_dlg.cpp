/*
 * Builds a dialog that writes a shell script for a saved session, showing the destination logon
 * (and a source logon if one is given) in read-only panels above three file boxes. The constructor
 * only lays out the controls; RunDialog fills the panels from the logons held in options_, fixes
 * the size and runs modally. OK and "Create && Schedule Task" both go through CreateFiles, which
 * copies the boxes into options_, validates them and writes the files. created_ records success
 * and is what RunDialog and Execute return; Cancel clears it.
 */
#include "ui/tasks/batch_file_dlg.h"

#include "app/ui_services.h"
#include "db/db_logon.h"
#include "db/db_logon_option.h"
#include "db/db_object_factory.h"
#include "platform/error.h"
#include "session/batch_file_creator.h"
#include "ui/tasks/task_list_form.h"
#include "ui/widgets/buddy_label.h"
#include "ui/widgets/file_name_edit.h"
#include "ui/widgets/task_fields.h"
#include "ui/widgets/text_viewer_dialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace lorvane {

namespace {

// Writes the two new labels back through the reference parameters so the caller's members are set.
// The type label's parent is the panel, and RunDialog relies on that: it hides the whole panel
// through lblSourceDBType_->parentWidget().
QFrame* logonPanel(QWidget* parent, const char* name, QLabel*& type, const char* typeName, QLabel*& params,
                   const char* paramsName) {
    auto* panel = Named(new QFrame(parent), name);
    panel->setFrameShape(QFrame::StyledPanel);
    type = Named(new QLabel(panel), typeName);
    type->setFont(BoldFont(type));
    params = Named(new QLabel(panel), paramsName);
    params->setWordWrap(true);
    params->setTextInteractionFlags(Qt::TextSelectableByMouse);
    params->setFixedWidth(520);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(type);
    layout->addWidget(params);
    return panel;
}

// The box on a row of the grid with its caption beside it as its buddy label.
FileNameEdit* fileBox(QWidget* parent, QGridLayout* grid, int row, const char* name, const QString& caption,
                      FileNameEdit::Kind kind, const char* labelName, const QString& filter,
                      QLabel** labelOut = nullptr) {
    // The caption serves twice, as the browse dialog's title and as the buddy label's text.
    // labelOut is written only when the caller passes a pointer; otherwise the label is reachable
    // only through the grid.
    auto* edit = Named(new FileNameEdit(parent, kind), name);
    edit->setDialogTitle(caption);
    QLabel* captionLabel = AddBuddyLabel(labelName, caption, edit, parent);
    if (labelOut)
        *labelOut = captionLabel;
    grid->addWidget(captionLabel, row, 0);
    grid->addWidget(edit, row, 1);
    edit->setFilter(filter);
    return edit;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    return Named(new QPushButton(caption, parent), name);
}

} // namespace

// The logons are only stored here; the panels stay empty until RunDialog fills them, so a dialog
// that is built but never run shows no logon text.
BatchFileDlg::BatchFileDlg(LogonOption* sourceLogon, LogonOption* destLogon, QWidget* parent)
    : QDialog(parent), options_(std::make_unique<LogonBatchOptions>()) {
    setObjectName(QStringLiteral("LogonBatchFileCreateDlg"));
    setWindowTitle(QStringLiteral("Create Batch File"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xF0)); // cream
    setPalette(pal);
    options_->SourceLogon = sourceLogon;
    options_->DestLogon = destLogon;

    QFrame* pnlSource = logonPanel(this, "pnlSourceDB", lblSourceDBType_, "lblSourceDBType", lblSourceDBOptionString_,
                                   "lblSourceDBOptionString");
    QFrame* pnlDest = logonPanel(this, "pnlDestDB", lblDestDBType_, "lblDestDBType", lblDestDBOptionString_,
                                 "lblDestDBOptionString");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlSource);
    layout->addWidget(pnlDest);
    layout->addLayout(buildFileBoxes());
    layout->addLayout(buildButtons());
    // Each box with its browse button, in reading order, then the buttons.
    QWidget* previous = nullptr;
    // This list reads the members set by buildFileBoxes and buildButtons, so it must come after
    // the two layout calls above.
    const QList<QWidget*> order = {edtSessionFile_->lineEdit(), edtSessionFile_->browseButton(),
                                   edtLogFile_->lineEdit(),     edtLogFile_->browseButton(),
                                   edtBatchFile_->lineEdit(),   edtBatchFile_->browseButton(),
                                   btnOK_,                      btnScheduleTask_,
                                   btnCancel_};
    // The first widget only becomes previous; each later one is chained after the widget before
    // it, so the nine widgets give eight setTabOrder calls.
    for (QWidget* w : order) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
}

QGridLayout* BatchFileDlg::buildFileBoxes() {
    auto* grid = new QGridLayout;
    // &lblSessionFile_ is passed so that RunDialog can later rename this caption; the other two
    // captions are not kept.
    edtSessionFile_ = fileBox(this, grid, 0, "edtSessionFile", QStringLiteral("Session File"),
                              FileNameEdit::Kind::OpenFile, "lblSessionFile",
                              QStringLiteral("Session files (*.xif;*.xin)|*.xif;*.xin|All files (*.*)|*.*"),
                              &lblSessionFile_);
    edtLogFile_ = fileBox(this, grid, 1, "edtLogFile", QStringLiteral("Log File"), FileNameEdit::Kind::SaveFile,
                          "lblLogFile", QStringLiteral("Log files (*.log)|*.log|All files (*.*)|*.*"));
    // Batch files here are shell scripts.
    edtBatchFile_ = fileBox(this, grid, 2, "edtBatchFile", QStringLiteral("Batch File"), FileNameEdit::Kind::SaveFile,
                            "lblBatchFile", QStringLiteral("Shell scripts (*.sh)|*.sh"));
    edtBatchFile_->setDefaultSuffix(QStringLiteral("sh"));
    return grid;
}

QHBoxLayout* BatchFileDlg::buildButtons() {
    btnOK_ = button(this, "btnOK", QStringLiteral("OK"));
    // As the default button, OK is the one Enter presses.
    btnOK_->setDefault(true);
    btnScheduleTask_ = button(this, "btnScheduleTask", QStringLiteral("Create && Schedule Task"));
    btnCancel_ = button(this, "btnCancel", QStringLiteral("Cancel"));
    connect(btnOK_, &QPushButton::clicked, this, &BatchFileDlg::OK);
    connect(btnScheduleTask_, &QPushButton::clicked, this, &BatchFileDlg::ScheduleTask);
    // created_ is cleared before reject so RunDialog reports false after a cancel, even if an
    // earlier attempt had set it.
    connect(btnCancel_, &QPushButton::clicked, this, [this] {
        created_ = false;
        reject();
    });
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnOK_);
    row->addWidget(btnScheduleTask_);
    row->addWidget(btnCancel_);
    return row;
}

BatchFileDlg::~BatchFileDlg() = default;

TaskListForm& BatchFileDlg::TaskList() {
    // Made when first needed: making a script alone never reads the crontab.
    if (!taskList_)
        taskList_ = std::make_unique<TaskListForm>();
    return *taskList_;
}

bool BatchFileDlg::Execute(QWidget* parent, DBObjectFactory* destFactory, const QString& sessionFile) {
    // The destination logon is taken only when the factory and its logon are both non-null. No
    // source logon is ever passed from here, so that panel stays hidden.
    LogonOption* dest = destFactory && destFactory->GetLogon() ? destFactory->GetLogon()->GetLogonOption() : nullptr;
    BatchFileDlg dlg(nullptr, dest, parent);
    if (!sessionFile.isEmpty())
        dlg.SetSessionFile(sessionFile);
    return dlg.RunDialog();
}

void BatchFileDlg::SetSessionFile(const QString& sessionFile) {
    // A creator built with two null logons is used only to propose names: the session path it
    // returns and the log and script names derived from it replace whatever the three boxes held.
    const auto proposed = LogonBatchFileCreator(nullptr, nullptr).CreateOptions(sessionFile);
    edtSessionFile_->setText(proposed->SessionFile);
    edtLogFile_->setText(proposed->LogFile);
    edtBatchFile_->setText(proposed->BatchFile);
}

bool BatchFileDlg::RunDialog() {
    // No command of this program names the parameter "task", but the label follows it when one does.
    if (options_->KeyName.compare(QStringLiteral("task"), Qt::CaseInsensitive) == 0)
        lblSessionFile_->setText(QStringLiteral("Task File"));
    // The panels are cleared first so that running the dialog again keeps no text from an earlier
    // logon.
    lblSourceDBType_->clear();
    lblSourceDBOptionString_->clear();
    lblDestDBType_->clear();
    lblDestDBOptionString_->clear();
    // This product has no source database: its panel only shows when one is given.
    lblSourceDBType_->parentWidget()->setVisible(options_->SourceLogon != nullptr);
    if (LogonOption* source = options_->SourceLogon) {
        // The bold caption is set only when the logon has a display name; the parameter text is
        // shown either way. The second argument is true for the source panel and false for the
        // destination one.
        if (!source->GetDisplayName().isEmpty())
            lblSourceDBType_->setText(LogonBatchOptions::LogonCaption(*source, true));
        lblSourceDBOptionString_->setText(LogonBatchOptions::LogonParamsText(*source));
    }
    if (LogonOption* dest = options_->DestLogon) {
        if (!dest->GetDisplayName().isEmpty())
            lblDestDBType_->setText(LogonBatchOptions::LogonCaption(*dest, false));
        lblDestDBOptionString_->setText(LogonBatchOptions::LogonParamsText(*dest));
    }
    // The size is fitted to the filled labels and then fixed, so the dialog cannot be resized
    // while it is open.
    adjustSize();
    setFixedSize(sizeHint());
    exec();
    return created_;
}

bool BatchFileDlg::CreateFiles() {
    // The texts are copied as typed, without trimming, on every call, so a retry after a failed
    // check uses the boxes' current contents. When Validate fails, nothing is written.
    options_->SessionFile = edtSessionFile_->text();
    options_->LogFile = edtLogFile_->text();
    options_->BatchFile = edtBatchFile_->text();
    if (!options_->Validate()) {
        UiServices::Current().ShowMessage(options_->ErrorMessage);
        return false;
    }
    try {
        options_->CreateBatchFile();
    } catch (const std::exception& e) {
        UiServices::Current().ShowError(ErrorText(e));
        return false;
    }
    return true;
}

void BatchFileDlg::OK() {
    if (!CreateFiles())
        return;
    // For example, a script path of /home/u/run.sh gives "File /home/u/run.sh Created.".
    UiServices::Current().ShowMessage(QStringLiteral("File ") + options_->BatchFile + QStringLiteral(" Created."));
    created_ = true;
    // The script is shown in the program's own viewer: a desktop handler might run it instead.
    auto* view = new TextViewerDialog(parentWidget());
    view->setObjectName(QStringLiteral("BatchFileView"));
    view->setWindowTitle(options_->BatchFile);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->LoadFile(options_->BatchFile, TextKind::Plain);
    view->show();
    accept();
}

void BatchFileDlg::ScheduleTask() {
    if (!CreateFiles())
        return;
    // The task list form is created on first use and kept for the dialog's lifetime. Its exec()
    // blocks until it closes.
    TaskListForm& list = TaskList();
    list.AddTaskFor(options_->BatchFile);
    list.exec();
    // Set whatever the task list's outcome was, because the script has already been written by
    // this point.
    created_ = true;
    accept();
}

} // namespace lorvane
