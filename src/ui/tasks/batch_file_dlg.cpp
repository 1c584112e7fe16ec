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
#include "ui/widgets/text_viewer_dialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lorvane {

namespace {

QFrame* logonPanel(QWidget* parent, const char* name, QLabel*& type, const char* typeName, QLabel*& params,
                   const char* paramsName) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameShape(QFrame::StyledPanel);
    type = new QLabel(panel);
    type->setObjectName(QString::fromLatin1(typeName));
    QFont bold = type->font();
    bold.setBold(true);
    type->setFont(bold);
    params = new QLabel(panel);
    params->setObjectName(QString::fromLatin1(paramsName));
    params->setWordWrap(true);
    params->setTextInteractionFlags(Qt::TextSelectableByMouse);
    params->setFixedWidth(520);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(type);
    layout->addWidget(params);
    return panel;
}

FileNameEdit* fileBox(QWidget* parent, const char* name, const QString& caption, FileNameEdit::Kind kind,
                      QLabel*& label, const char* labelName) {
    auto* edit = Named(new FileNameEdit(parent, kind), name);
    edit->setDialogTitle(caption);
    label = AddBuddyLabel(labelName, caption, edit, parent);
    return edit;
}

} // namespace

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
    QLabel *lblLog, *lblBatch;
    edtSessionFile_ = fileBox(this, "edtSessionFile", QStringLiteral("Session File"), FileNameEdit::Kind::OpenFile,
                              lblSessionFile_, "lblSessionFile");
    edtSessionFile_->setFilter(QStringLiteral("Session files (*.xif;*.xin)|*.xif;*.xin|All files (*.*)|*.*"));
    edtLogFile_ = fileBox(this, "edtLogFile", QStringLiteral("Log File"), FileNameEdit::Kind::SaveFile, lblLog,
                          "lblLogFile");
    edtLogFile_->setFilter(QStringLiteral("Log files (*.log)|*.log|All files (*.*)|*.*"));
    edtBatchFile_ = fileBox(this, "edtBatchFile", QStringLiteral("Batch File"), FileNameEdit::Kind::SaveFile, lblBatch,
                            "lblBatchFile");
    // Batch files here are shell scripts.
    edtBatchFile_->setDefaultSuffix(QStringLiteral("sh"));
    edtBatchFile_->setFilter(QStringLiteral("Shell scripts (*.sh)|*.sh"));

    btnOK_ = new QPushButton(QStringLiteral("OK"), this);
    btnOK_->setObjectName(QStringLiteral("btnOK"));
    btnOK_->setDefault(true);
    btnScheduleTask_ = new QPushButton(QStringLiteral("Create && Schedule Task"), this);
    btnScheduleTask_->setObjectName(QStringLiteral("btnScheduleTask"));
    btnCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK_, &QPushButton::clicked, this, &BatchFileDlg::OK);
    connect(btnScheduleTask_, &QPushButton::clicked, this, &BatchFileDlg::ScheduleTask);
    connect(btnCancel_, &QPushButton::clicked, this, [this] {
        created_ = false;
        reject();
    });

    auto* grid = new QGridLayout;
    grid->addWidget(lblSessionFile_, 0, 0);
    grid->addWidget(edtSessionFile_, 0, 1);
    grid->addWidget(lblLog, 1, 0);
    grid->addWidget(edtLogFile_, 1, 1);
    grid->addWidget(lblBatch, 2, 0);
    grid->addWidget(edtBatchFile_, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK_);
    buttons->addWidget(btnScheduleTask_);
    buttons->addWidget(btnCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlSource);
    layout->addWidget(pnlDest);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setTabOrder(edtSessionFile_->lineEdit(), edtLogFile_->lineEdit());
    setTabOrder(edtLogFile_->lineEdit(), edtBatchFile_->lineEdit());
    setTabOrder(edtBatchFile_->lineEdit(), btnOK_);
    setTabOrder(btnOK_, btnScheduleTask_);
    setTabOrder(btnScheduleTask_, btnCancel_);
}

BatchFileDlg::~BatchFileDlg() = default;

TaskListForm& BatchFileDlg::TaskList() {
    // Made when first needed: making a script alone never reads the crontab.
    if (!taskList_)
        taskList_ = std::make_unique<TaskListForm>();
    return *taskList_;
}

bool BatchFileDlg::Execute(QWidget* parent, DBObjectFactory* destFactory, const QString& sessionFile) {
    LogonOption* dest = destFactory && destFactory->GetLogon() ? destFactory->GetLogon()->GetLogonOption() : nullptr;
    BatchFileDlg dlg(nullptr, dest, parent);
    if (!sessionFile.isEmpty())
        dlg.SetSessionFile(sessionFile);
    return dlg.RunDialog();
}

void BatchFileDlg::SetSessionFile(const QString& sessionFile) {
    const auto proposed = LogonBatchFileCreator(nullptr, nullptr).CreateOptions(sessionFile);
    edtSessionFile_->setText(proposed->SessionFile);
    edtLogFile_->setText(proposed->LogFile);
    edtBatchFile_->setText(proposed->BatchFile);
}

bool BatchFileDlg::RunDialog() {
    // No command of this program names the parameter "task", but the label follows it when one does.
    if (options_->KeyName.compare(QStringLiteral("task"), Qt::CaseInsensitive) == 0)
        lblSessionFile_->setText(QStringLiteral("Task File"));
    lblSourceDBType_->clear();
    lblSourceDBOptionString_->clear();
    lblDestDBType_->clear();
    lblDestDBOptionString_->clear();
    // This product has no source database: its panel only shows when one is given.
    lblSourceDBType_->parentWidget()->setVisible(options_->SourceLogon != nullptr);
    if (LogonOption* source = options_->SourceLogon) {
        if (!source->GetDisplayName().isEmpty())
            lblSourceDBType_->setText(LogonBatchOptions::LogonCaption(*source, true));
        lblSourceDBOptionString_->setText(LogonBatchOptions::LogonParamsText(*source));
    }
    if (LogonOption* dest = options_->DestLogon) {
        if (!dest->GetDisplayName().isEmpty())
            lblDestDBType_->setText(LogonBatchOptions::LogonCaption(*dest, false));
        lblDestDBOptionString_->setText(LogonBatchOptions::LogonParamsText(*dest));
    }
    adjustSize();
    setFixedSize(sizeHint());
    exec();
    return created_;
}

bool BatchFileDlg::CreateFiles() {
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
    TaskListForm& list = TaskList();
    list.AddTaskFor(options_->BatchFile);
    list.exec();
    created_ = true;
    accept();
}

} // namespace lorvane
