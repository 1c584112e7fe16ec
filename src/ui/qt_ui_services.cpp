#include "ui/qt_ui_services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QUrl>

namespace lorvane {

namespace {
QWidget* parentWindow() { return QApplication::activeWindow(); }
const QString kTitle = QStringLiteral("Lorvane");
} // namespace

QString QtFilterFromWindowsFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Qt takes the patterns from the label's parentheses and splits them at blanks only, so the
        // label's own "(*.a;*.b)" is replaced by the pattern part; "*.*" would hide names without a dot.
        QString label = parts[i];
        const qsizetype open = label.lastIndexOf(u'(');
        if (open >= 0 && label.endsWith(u')'))
            label = label.left(open).trimmed();
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& p : patterns)
            if (p.trimmed() == QStringLiteral("*.*"))
                p = QStringLiteral("*");
        out << label + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return out.isEmpty() ? filter : out.join(QStringLiteral(";;"));
}

void QtUiServices::ShowMessage(const QString& text) { QMessageBox::information(parentWindow(), kTitle, text); }
void QtUiServices::ShowError(const QString& text) { QMessageBox::critical(parentWindow(), kTitle, text); }

UiServices::Answer QtUiServices::Confirm(const QString& text, bool withCancel) {
    auto buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel)
        buttons |= QMessageBox::Cancel;
    switch (QMessageBox::question(parentWindow(), kTitle, text, buttons)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

bool QtUiServices::ConfirmDestructive(const QString& text) {
    QMessageBox box(QMessageBox::Warning, kTitle, text, QMessageBox::Ok | QMessageBox::Cancel, parentWindow());
    box.setObjectName(QStringLiteral("DestructiveConfirm"));
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

bool QtUiServices::ConfirmWarning(const QString& text) {
    QMessageBox box(QMessageBox::Warning, kTitle, text, QMessageBox::Yes | QMessageBox::No, parentWindow());
    box.setObjectName(QStringLiteral("WarningConfirm"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString QtUiServices::OpenFileName(const QString& title, const QString& filter, const QString& initial) {
    return QFileDialog::getOpenFileName(parentWindow(), title, initial, QtFilterFromWindowsFilter(filter));
}

QString QtUiServices::SaveFileName(const QString& title, const QString& filter, const QString& initial) {
    return QFileDialog::getSaveFileName(parentWindow(), title, initial, QtFilterFromWindowsFilter(filter));
}

QString QtUiServices::ChooseFolder(const QString& title, const QString& initial) {
    return QFileDialog::getExistingDirectory(parentWindow(), title, initial);
}

bool QtUiServices::InputBox(const QString& title, const QString& prompt, QString& value) {
    bool ok = false;
    const QString typed = QInputDialog::getText(parentWindow(), title, prompt, QLineEdit::Normal, value, &ok);
    if (ok)
        value = typed;
    return ok;
}

void QtUiServices::ProcessEvents() { QApplication::processEvents(); }

bool QtUiServices::OpenUrl(const QString& url) {
    // A local path opens as a file; anything with a scheme as the address it is.
    const QUrl target = QFileInfo(url).isAbsolute() ? QUrl::fromLocalFile(url) : QUrl(url);
    return QDesktopServices::openUrl(target);
}

void QtUiServices::SetWaitCursor(bool on) {
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace lorvane
