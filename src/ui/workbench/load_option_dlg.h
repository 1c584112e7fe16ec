#pragma once

#include <QDialog>

class QComboBox;

namespace lorvane {

// "Options": the column type new tables give text fields ("Default Field Type").
class LoadOptionDlg final : public QDialog {
    Q_OBJECT
public:
    explicit LoadOptionDlg(QWidget* parent = nullptr);
    // Lists the types and selects the current default.
    void SetTypes(const QStringList& typeNames, const QString& current);
    QString ChosenType() const;
    // OK: the chosen type becomes the setting and is written to config.ini.
    void accept() override;

private:
    QComboBox* cbbFieldType_;
};

// Shows the options dialog with the target database's column types; OK saves the choice.
void ShowOptionsDialog(QWidget* parent, const QString& destDBType);

} // namespace lorvane
