#pragma once

#include <QDialog>

class QGroupBox;
class QRadioButton;

namespace lorvane {

// "Select Convert Type": where the one file comes from ("File" or "Url"); the "Format" group is
// hidden in this product.
class SelectSourceFileTypeDlg final : public QDialog {
    Q_OBJECT
public:
    explicit SelectSourceFileTypeDlg(QWidget* parent = nullptr);
    void SetFormatVisible(bool visible);
    // "File" or "Url".
    QString StoreType() const;
    void SetStoreType(const QString& storeType);

private:
    QRadioButton* rbFile_;
    QRadioButton* rbUrl_;
    QGroupBox* gbFormat_;
};

} // namespace lorvane
