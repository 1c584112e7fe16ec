/*
 * Shows the source and target database descriptions in a read-only box, with Close and Copy on a
 * toolbar. SetInfo keeps the CR LF text in text_ for Copy and shows a copy with bare newlines.
 */
#include "ui/workbench/db_info_dlg.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace lorvane {

DBInfoDlg::DBInfoDlg(QWidget* parent) : QDialog(parent), memInfo_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("DBInfoDlg"));
    setWindowTitle(QStringLiteral("Database Information"));
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tlbInfo"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Close is wired to accept, so exec() returns Accepted when the toolbar closes the dialog.
    QAction* close = bar->addAction(QStringLiteral("Close"), this, &QDialog::accept);
    close->setObjectName(QStringLiteral("actClose"));
    QAction* copy = bar->addAction(QStringLiteral("Copy"), this, &DBInfoDlg::Copy);
    copy->setObjectName(QStringLiteral("actCopy"));
    memInfo_->setObjectName(QStringLiteral("memInfo"));
    memInfo_->setAccessibleName(QStringLiteral("Database Information"));
    memInfo_->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(memInfo_);
    resize(480, 260);
}

QString DBInfoDlg::InfoText(const QString& sourceInfo, const QString& destInfo) {
    QString text;
    // An empty side adds nothing, so with both empty the result is empty. Example: source "host=a"
    // alone gives "[Source DB]\r\nhost=a\r\n\r\n".
    if (!sourceInfo.isEmpty())
        text += QStringLiteral("[Source DB]\r\n") + sourceInfo + QStringLiteral("\r\n\r\n");
    if (!destInfo.isEmpty())
        text += QStringLiteral("[Target DB]\r\n") + destInfo + QStringLiteral("\r\n\r\n");
    return text;
}

void DBInfoDlg::SetInfo(const QString& sourceInfo, const QString& destInfo) {
    memInfo_->clear();
    text_ = InfoText(sourceInfo, destInfo);
    // Only the temporary copy is changed by replace, so text_ keeps CR LF for the clipboard while
    // the box shows plain newlines.
    memInfo_->setPlainText(QString(text_).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void DBInfoDlg::Copy() const { QGuiApplication::clipboard()->setText(text_); }

} // namespace lorvane
