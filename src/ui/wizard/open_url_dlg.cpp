/*
 * Page that downloads one URL into a local file before a one-file import. Each edit of the URL box
 * rewrites the save-to box through SaveToNameOfUrl. Save File checks both boxes and calls
 * download, which blocks in FileDownloader::Download while the page's bar and labels are updated
 * through its ProgressControls overrides by way of the GUIProgressMonitor. The downloading_ flag
 * together with a scope guard keeps the buttons and the busy state consistent however the transfer
 * ends. CheckPage, run before Next, requires an existing file and a full bar, and downloads once
 * more when the bar is short.
 */
#include "ui/wizard/open_url_dlg.h"

#include "app/ui_services.h"
#include "platform/app_folders.h"
#include "platform/strings.h"
#include "ui/ui_error.h"
#include "ui/widgets/buddy_label.h"
#include "ui/widgets/file_name_edit.h"
#include "ui/widgets/wait_cursor.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>

namespace lorvane {

QString OpenUrlDlg::SaveToNameOfUrl(const QString& url, const QString& sourceType) {
    QString name = url.mid(url.lastIndexOf(u'/') + 1);
    // "?" is cut first, so a "#" that comes after it is already gone; a "#" alone is cut in the
    // second pass.
    for (QChar stop : {u'?', u'#'}) {
        const qsizetype at = name.indexOf(stop);
        if (at >= 0)
            name.truncate(at);
    }
    // Only a plain file name may come out of an address: no separators, no control characters.
    for (QChar& c : name)
        if (c == u'\\' || c == u'/' || c.unicode() < 32 || c.unicode() == 127)
            c = u'_';
    // A URL that ends in "/" leaves an empty name here.
    if (name.isEmpty())
        name = QStringLiteral("a");
    // Only the last extension is removed: "a.b.c" becomes "a.b", and ".hidden" becomes empty.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    // ".." becomes "." after the truncation, and both that and an empty result fall back to "a".
    if (name.isEmpty() || name == QStringLiteral("."))
        name = QStringLiteral("a");
    // "Excel" maps to "xls"; any other type is simply lowercased, so "CSV" gives "csv".
    const QString ext = sourceType == QStringLiteral("Excel") ? QStringLiteral("xls") : sourceType.toLower();
    return AppDataDir(QStringLiteral("Lorvane")) + name + u'.' + ext;
}

OpenUrlDlg::OpenUrlDlg(const QString& sourceType, QWidget* parent) : WizardDlg(parent), sourceType_(sourceType) {
    setObjectName(QStringLiteral("OpenUrlDlg"));
    QWidget* area = WorkArea();
    edtUrl_ = Named(new QLineEdit(area), "edtUrl");
    auto* lblUrl = AddBuddyLabel("lblUrl", QStringLiteral("Url:"), edtUrl_, area);
    edtSaveToFileName_ = Named(new FileNameEdit(area, FileNameEdit::Kind::SaveFile), "edtSaveToFileName");
    auto* lblSaveTo = AddBuddyLabel("lblSaveTo", QStringLiteral("Save To: "), edtSaveToFileName_, area);
    btnSaveFile_ = Named(new QPushButton(QStringLiteral("Save File"), area), "btnSaveFile");
    btnSaveFile_->setAutoDefault(false);
    btnStopSave_ = Named(new QPushButton(QStringLiteral("Stop"), area), "btnStopSave");
    btnStopSave_->setToolTip(QStringLiteral("Stop Save"));
    btnStopSave_->setAutoDefault(false);
    // Stop becomes usable only while download runs.
    btnStopSave_->setEnabled(false);
    pgSaveFile_ = Named(new QProgressBar(area), "pgSaveFile");
    pgSaveFile_->setAccessibleName(QStringLiteral("Download Progress"));
    // The percentage is shown in lblPercent_ rather than on the bar.
    pgSaveFile_->setTextVisible(false);
    lblPercent_ = Named(new QLabel(area), "lblPercent");
    lblMessage_ = Named(new QLabel(area), "lblMessage");
    lblMessage_->setWordWrap(true);
    lblMessage_->setTextFormat(Qt::PlainText);
    lblNotify_ = Named(new QLabel(area), "lblNotify");
    lblNotify_->setWordWrap(true);
    lblNotify_->setTextFormat(Qt::PlainText);
    lblNotify_->setStyleSheet(QStringLiteral("color: red"));

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(lblUrl, edtUrl_);
    form->addRow(lblSaveTo, edtSaveToFileName_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSaveFile_);
    buttons->addWidget(btnStopSave_);
    buttons->addStretch(1);
    auto* bar = new QHBoxLayout;
    bar->addWidget(pgSaveFile_, 1);
    bar->addWidget(lblPercent_);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addSpacing(8);
    layout->addLayout(bar);
    layout->addWidget(lblMessage_);
    layout->addWidget(lblNotify_);
    layout->addStretch(1);
    BackButton()->hide();
    setTabOrder(edtUrl_, edtSaveToFileName_);
    setTabOrder(edtSaveToFileName_, btnSaveFile_);
    setTabOrder(btnSaveFile_, btnStopSave_);
    setTabOrder(btnStopSave_, NextButton());
    resize(624, 442);

    // The cast reaches the private ProgressControls base, which is allowed here inside the class.
    monitor_ = std::make_unique<GUIProgressMonitor>(static_cast<ProgressControls&>(*this));
    monitor_->UnitWord = QStringLiteral("bytes");
    // downloader_ is declared after monitor_, so it is destroyed first and never outlives the
    // monitor it reports to.
    downloader_ = std::make_unique<FileDownloader>();
    downloader_->SetMonitor(monitor_.get());

    // setText also emits textChanged, so SetUrl overwrites the save-to box in the same way, and
    // any name typed by hand is lost whenever the URL changes.
    connect(edtUrl_, &QLineEdit::textChanged, this, [this](const QString& url) {
        GuardUi([this, url] { edtSaveToFileName_->setText(SaveToNameOfUrl(url, sourceType_)); });
    });
    connect(btnSaveFile_, &QPushButton::clicked, this, [this] { GuardUi([this] { SaveFile(); }); });
    connect(btnStopSave_, &QPushButton::clicked, this, [this] { StopSave(); });
}

OpenUrlDlg::~OpenUrlDlg() = default;

QString OpenUrlDlg::Url() const { return edtUrl_->text(); }
QString OpenUrlDlg::SaveToFileName() const { return edtSaveToFileName_->text(); }
void OpenUrlDlg::SetUrl(const QString& url) { edtUrl_->setText(url); }
void OpenUrlDlg::SetSaveToFileName(const QString& fileName) { edtSaveToFileName_->setText(fileName); }

// The same two checks run in CheckPage. The URL is trimmed before the download, while the file
// name is passed exactly as typed.
void OpenUrlDlg::SaveFile() {
    UiServices& ui = UiServices::Current();
    if (Trim(Url()).isEmpty()) {
        ui.ShowMessage(QStringLiteral("Please enter URL."));
        edtUrl_->setFocus();
        return;
    }
    if (Trim(SaveToFileName()).isEmpty()) {
        ui.ShowMessage(QStringLiteral("Please enter \"Save To\" filename."));
        edtSaveToFileName_->setFocus();
        return;
    }
    download();
}

void OpenUrlDlg::download() {
    // The window keeps handling events during a transfer, so a second click or a CheckPage call
    // could reach here while one is still running.
    if (downloading_)
        return;
    downloading_ = true;
    btnSaveFile_->setEnabled(false);
    btnStopSave_->setEnabled(true);
    // The transfer lets the window work: the page must not close or move on under it.
    SetBusy(true, {}, false);
    // The destructor runs on a normal return and when an exception leaves Download, so the buttons
    // and the busy state are restored on both paths.
    struct Restore {
        OpenUrlDlg* page;
        ~Restore() {
            page->downloading_ = false;
            page->btnSaveFile_->setEnabled(true);
            page->btnStopSave_->setEnabled(false);
            page->SetBusy(false);
        }
    } restore{this};
    // wait is declared after restore and is therefore destroyed first, so the cursor is reset
    // before the buttons are.
    WaitCursor wait;
    downloader_->Download(Trim(Url()), SaveToFileName());
}

void OpenUrlDlg::StopSave() { downloader_->Stop(); }

bool OpenUrlDlg::barAtMaximum() const { return pgSaveFile_->value() == pgSaveFile_->maximum(); }

bool OpenUrlDlg::CheckPage() {
    UiServices& ui = UiServices::Current();
    if (Trim(Url()).isEmpty()) {
        ui.ShowMessage(QStringLiteral("Please enter URL."));
        edtUrl_->setFocus();
        return false;
    }
    const QString file = SaveToFileName();
    if (Trim(file).isEmpty()) {
        ui.ShowMessage(QStringLiteral("Please enter \"Save To\" filename."));
        edtSaveToFileName_->setFocus();
        return false;
    }
    // The file must already exist before any retry below, so a page that has never downloaded
    // fails here and not with the "not complete" message.
    if (!QFileInfo::exists(file)) {
        ui.ShowMessage(QStringLiteral("File ") + file + QStringLiteral(" not exists."));
        edtSaveToFileName_->setFocus();
        return false;
    }
    // A file left from an earlier session does not fill the bar, so it is downloaded again before
    // Next is allowed.
    if (!barAtMaximum())
        download();
    if (barAtMaximum())
        return true;
    ui.ShowMessage(QStringLiteral("Download not complete, please try again."));
    edtSaveToFileName_->setFocus();
    return false;
}

// ---- the progress controls

void OpenUrlDlg::SetBarMaximum(qint64 max) {
    barMaximum_ = max;
    // The bar holds only ints. For example, a max of 5,000,000,000 gives 5,000,000,000 /
    // 2,147,483,647 = 2, plus 1 gives a scale of 3, and a bar maximum of 1,666,666,666. Sizes up
    // to INT_MAX keep a scale of 1.
    barScale_ = max > INT_MAX ? max / INT_MAX + 1 : 1;
    pgSaveFile_->setMaximum(int(max / barScale_));
}

void OpenUrlDlg::SetBarPosition(qint64 pos) {
    // Positions at or past the announced size pin the bar to its maximum, so more bytes than
    // announced neither overflow the int nor make barAtMaximum false.
    pgSaveFile_->setValue(pos >= barMaximum_ ? pgSaveFile_->maximum() : int(pos / barScale_));
}

void OpenUrlDlg::SetStatusLabel(const QString& text) { lblMessage_->setText(text); }
QString OpenUrlDlg::StatusLabel() const { return lblMessage_->text(); }
void OpenUrlDlg::SetPercentLabel(const QString& text) { lblPercent_->setText(text); }
void OpenUrlDlg::SetErrorLabel(const QString& text) { lblNotify_->setText(text); }

} // namespace lorvane
