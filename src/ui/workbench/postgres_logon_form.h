#pragma once

#include "ui/workbench/db_logon_form.h"

#include <QComboBox>

class QCheckBox;
class QFormLayout;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace lorvane {

// An editable combo box that tells when its list is about to open (the database listing).
class DropDownComboBox final : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
signals:
    void dropDown();
};

// The PostgreSQL logon: server, port, user, password and database, the recent databases, the
// database listing, and the SSH tunnel's host, port, user and password.
class PostgresLogonForm final : public DBLogonForm {
    Q_OBJECT
public:
    explicit PostgresLogonForm(QWidget* parent = nullptr);

    // The database drop-down: lists the server's databases once for each text of the box.
    void ListDatabases();

protected:
    void ConnectionAssigned() override;
    bool CheckInputs() override;
    void ShowOption(DBLogonOption& option) override;
    void ReadOption(DBLogonOption& option) override;
    void ClearSecrets() override;

private:
    // The builders of the constructor, one per group of controls.
    QFormLayout* buildServerRows(QWidget* panel);
    void buildSshGroup(QWidget* panel);
    QHBoxLayout* buildButtons(QWidget* panel);
    void updateSshEnabled();

    QComboBox* cbbRecentDatabases_;
    QLineEdit* edServer_;
    QLineEdit* edtPort_;
    QLineEdit* edUsername_;
    QLineEdit* edPassword_;
    QCheckBox* chkSavePassword_;
    DropDownComboBox* cbbDatabase_;
    QCheckBox* chkUseUnicode_;
    QGroupBox* gbSSH_;
    QCheckBox* chkUseSSH_;
    QLineEdit* edSSHHost_;
    QLineEdit* edtSSHPort_;
    QLineEdit* edSSHUsername_;
    QLineEdit* edSSHPassword_;
    QCheckBox* chkSSHSavePassword_;
    QPushButton *btnConnect_, *btnCancel_, *btnHelp_;

    QString lastListed_;
    bool listed_ = false;
};

// Registers "UPostgresLogonForm.TPostgresLogonForm" with the class registry.
void RegisterLogonFormClasses();

} // namespace lorvane
