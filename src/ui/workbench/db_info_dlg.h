#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace lorvane {

// "Database Information": the source and target descriptions, with Close and Copy.
class DBInfoDlg final : public QDialog {
    Q_OBJECT
public:
    explicit DBInfoDlg(QWidget* parent = nullptr);
    // "[Source DB]" + CR LF + source + CR LF + CR LF for each side that has a description.
    static QString InfoText(const QString& sourceInfo, const QString& destInfo);
    void SetInfo(const QString& sourceInfo, const QString& destInfo);
    // The text as built (CR LF kept); Copy puts it on the clipboard.
    QString Text() const { return text_; }
    void Copy() const;

private:
    QPlainTextEdit* memInfo_;
    QString text_;
};

} // namespace lorvane
