#include "ui/workbench/postgres_logon_form.h"

#include "app/ui_services.h"
#include "db/db_dictionary.h"
#include "db/db_logon_option.h"
#include "db/db_object_factory.h"
#include "db/pg/connection.h"
#include "db/postgres_db_logon_option.h"
#include "db/ssh_tunnel.h"
#include "platform/strings.h"
#include "ui/ui_error.h"
#include "ui/widgets/wait_cursor.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace lorvane {

void DropDownComboBox::showPopup() {
    emit dropDown();
    QComboBox::showPopup();
}

namespace {

template <class W> W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLineEdit* portEdit(const char* name, QWidget* parent) {
    auto* edit = named(new QLineEdit(parent), name);
    // Digits only, and it may be left empty.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), edit));
    edit->setMaximumWidth(70);
    return edit;
}

QLineEdit* passwordEdit(const char* name, QWidget* parent) {
    auto* edit = named(new QLineEdit(parent), name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    return edit;
}

QLabel* buddyLabel(const char* name, const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = named(new QLabel(text, parent), name);
    label->setBuddy(buddy);
    // Screen readers and the tests find the box by its label's text.
    buddy->setAccessibleName(text);
    if (auto* combo = qobject_cast<QComboBox*>(buddy); combo && combo->lineEdit())
        combo->lineEdit()->setAccessibleName(text);
    return label;
}

} // namespace

PostgresLogonForm::PostgresLogonForm(QWidget* parent) : DBLogonForm(parent) {
    setObjectName(QStringLiteral("PostgresLogonForm"));
    setWindowTitle(QStringLiteral("Logon"));
    auto* panel = named(new QWidget(this), "Panel1");

    cbbRecentDatabases_ = named(new QComboBox(panel), "cbbRecentDatabases");
    cbbRecentDatabases_->setMinimumWidth(273);
    edServer_ = named(new QLineEdit(QStringLiteral("127.0.0.1"), panel), "edServer");
    edtPort_ = portEdit("edtPort", panel);
    edtPort_->setText(QStringLiteral("5432"));
    edUsername_ = named(new QLineEdit(panel), "edUsername");
    edPassword_ = passwordEdit("edPassword", panel);
    chkSavePassword_ = named(new QCheckBox(QStringLiteral("Save Password"), panel), "chkSavePassword");
    cbbDatabase_ = named(new DropDownComboBox(panel), "cbbDatabase");
    cbbDatabase_->setEditable(true);
    cbbDatabase_->setInsertPolicy(QComboBox::NoInsert);
    cbbDatabase_->addItem(QStringLiteral("master"));
    cbbDatabase_->setEditText(QStringLiteral("postgres"));
    chkUseUnicode_ = named(new QCheckBox(QStringLiteral("Use Unicode"), panel), "chkUseUnicode");
    chkUseUnicode_->setChecked(true);

    gbSSH_ = named(new QGroupBox(QStringLiteral("SSH Tunnel"), panel), "gbSSH");
    chkUseSSH_ = named(new QCheckBox(QStringLiteral("Use SSH Tunnel"), gbSSH_), "chkUseSSH");
    edSSHHost_ = named(new QLineEdit(gbSSH_), "edSSHHost");
    edtSSHPort_ = portEdit("edtSSHPort", gbSSH_);
    edtSSHPort_->setText(QStringLiteral("22"));
    edSSHUsername_ = named(new QLineEdit(gbSSH_), "edSSHUsername");
    edSSHPassword_ = passwordEdit("edSSHPassword", gbSSH_);
    chkSSHSavePassword_ = named(new QCheckBox(QStringLiteral("Save SSH Password"), gbSSH_), "chkSSHSavePassword");
    auto* sshForm = new QFormLayout(gbSSH_);
    sshForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sshForm->addRow(chkUseSSH_);
    sshForm->addRow(buddyLabel("lbSSHHost", QStringLiteral("SSH Host"), edSSHHost_, gbSSH_), edSSHHost_);
    sshForm->addRow(buddyLabel("lbSSHPort", QStringLiteral("SSH Port"), edtSSHPort_, gbSSH_), edtSSHPort_);
    sshForm->addRow(buddyLabel("lbSSHUsername", QStringLiteral("SSH Username"), edSSHUsername_, gbSSH_), edSSHUsername_);
    auto* sshPasswordRow = new QHBoxLayout;
    sshPasswordRow->addWidget(edSSHPassword_, 1);
    sshPasswordRow->addWidget(chkSSHSavePassword_);
    sshForm->addRow(buddyLabel("lbSSHPassword", QStringLiteral("SSH Password"), edSSHPassword_, gbSSH_), sshPasswordRow);

    auto* btnConnect = named(new QPushButton(QStringLiteral("Connect"), panel), "btnConnect");
    btnConnect->setDefault(true);
    btnConnect->setAutoDefault(true);
    auto* btnHelp = named(new QPushButton(QStringLiteral("Help"), panel), "btnHelp");
    btnHelp->setAutoDefault(false);
    auto* btnCancel = named(new QPushButton(QStringLiteral("Cancel"), panel), "btnCancel");
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* lblConnect = named(new QLabel(panel), "lblConnect");
    lblConnect->setMinimumWidth(200);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(buddyLabel("Label1", QStringLiteral("Recent Databases"), cbbRecentDatabases_, panel), cbbRecentDatabases_);
    form->addRow(buddyLabel("lbServer", QStringLiteral("Server"), edServer_, panel), edServer_);
    form->addRow(buddyLabel("lblPort", QStringLiteral("Port"), edtPort_, panel), edtPort_);
    form->addRow(buddyLabel("lbUsername", QStringLiteral("Username"), edUsername_, panel), edUsername_);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(edPassword_, 1);
    passwordRow->addWidget(chkSavePassword_);
    form->addRow(buddyLabel("lbPassword", QStringLiteral("Password"), edPassword_, panel), passwordRow);
    form->addRow(buddyLabel("lbDatabase", QStringLiteral("Database"), cbbDatabase_, panel), cbbDatabase_);
    form->addRow(QString(), chkUseUnicode_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnConnect);
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);
    buttons->addWidget(btnHelp);

    auto* column = new QVBoxLayout(panel);
    column->addLayout(form);
    column->addWidget(gbSSH_);
    column->addLayout(buttons);
    column->addWidget(lblConnect);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    setTabOrder(cbbRecentDatabases_, edServer_);
    setTabOrder(edServer_, edtPort_);
    setTabOrder(edtPort_, edUsername_);
    setTabOrder(edUsername_, edPassword_);
    setTabOrder(edPassword_, chkSavePassword_);
    setTabOrder(chkSavePassword_, cbbDatabase_);
    setTabOrder(cbbDatabase_, chkUseUnicode_);
    setTabOrder(chkUseUnicode_, chkUseSSH_);
    setTabOrder(chkUseSSH_, edSSHHost_);
    setTabOrder(edSSHHost_, edtSSHPort_);
    setTabOrder(edtSSHPort_, edSSHUsername_);
    setTabOrder(edSSHUsername_, edSSHPassword_);
    setTabOrder(edSSHPassword_, chkSSHSavePassword_);
    setTabOrder(chkSSHSavePassword_, btnConnect);

    connect(chkUseSSH_, &QCheckBox::toggled, this, &PostgresLogonForm::updateSshEnabled);
    connect(cbbDatabase_, &DropDownComboBox::dropDown, this, [this] { GuardUi([this] { ListDatabases(); }); });
    updateSshEnabled();
    setMinimumWidth(420);
}

void PostgresLogonForm::updateSshEnabled() {
    const bool on = chkUseSSH_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{edSSHHost_, edtSSHPort_, edSSHUsername_, edSSHPassword_,
                                                      chkSSHSavePassword_})
        w->setEnabled(on);
}

void PostgresLogonForm::ConnectionAssigned() {
    FillRecentList(cbbRecentDatabases_);
    if (cbbRecentDatabases_->count() != 0)
        return;
    // Nothing saved yet: what libpq (and so the command line) would use.
    const auto fromEnvironment = [](const char* name, const QString& fallback) {
        const QString value = qEnvironmentVariable(name);
        return value.isEmpty() ? fallback : value;
    };
    edServer_->setText(fromEnvironment("PGHOST", QStringLiteral("localhost")));
    edtPort_->setText(fromEnvironment("PGPORT", edtPort_->text()));
    edUsername_->setText(fromEnvironment("PGUSER", edUsername_->text()));
    cbbDatabase_->setEditText(fromEnvironment("PGDATABASE", cbbDatabase_->currentText()));
}

bool PostgresLogonForm::CheckInputs() {
    if (edServer_->text().isEmpty()) {
        UiServices::Current().ShowMessage(QStringLiteral("Please input Server."));
        edServer_->setFocus();
        return false;
    }
    return true;
}

void PostgresLogonForm::ShowOption(DBLogonOption& base) {
    auto& option = static_cast<PostgresDBLogonOption&>(base);
    edUsername_->setText(option.Username);
    edPassword_->setText(option.Password);
    chkSavePassword_->setChecked(option.SavePassword);
    edServer_->setText(option.Server);
    edtPort_->setText(QString::number(PostgresDBLogonOption::PortNumber(option.Port)));
    cbbDatabase_->setEditText(option.Database);
    chkUseUnicode_->setChecked(StrToBoolDef(option.UseUnicode, false));
    chkUseSSH_->setChecked(option.UseSSH);
    const SSHConnectionOption& ssh = *option.SSHOption;
    edSSHHost_->setText(ssh.SSHHost);
    edtSSHPort_->setText(QString::number(ssh.SSHPort));
    edSSHUsername_->setText(ssh.SSHUserName);
    edSSHPassword_->setText(ssh.SSHPassword);
    chkSSHSavePassword_->setChecked(ssh.SSHSavePassword);
}

void PostgresLogonForm::ReadOption(DBLogonOption& base) {
    auto& option = static_cast<PostgresDBLogonOption&>(base);
    option.Username = Trim(edUsername_->text());
    option.Password = Trim(edPassword_->text());
    option.SavePassword = chkSavePassword_->isChecked();
    option.Server = Trim(edServer_->text());
    option.Port = edtPort_->text();
    option.Database = Trim(cbbDatabase_->currentText());
    option.UseUnicode = chkUseUnicode_->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    option.UseSSH = chkUseSSH_->isChecked();
    SSHConnectionOption& ssh = *option.SSHOption;
    ssh.SSHHost = Trim(edSSHHost_->text());
    ssh.SSHPort = StrToIntDef(edtSSHPort_->text(), 22);
    ssh.SSHUserName = Trim(edSSHUsername_->text());
    ssh.SSHPassword = Trim(edSSHPassword_->text());
    ssh.SSHSavePassword = chkSSHSavePassword_->isChecked();
}

void PostgresLogonForm::ClearSecrets() {
    edPassword_->clear();
    edSSHPassword_->clear();
}

void PostgresLogonForm::ListDatabases() {
    const QString text = cbbDatabase_->currentText();
    if (listed_ && text == lastListed_)
        return;
    if (!CheckInputs())
        return;
    QStringList databases;
    {
        WaitCursor wait;
        ReadOption(*option_);
        option_->ApplyToLogon(*connection_, *tunnel_);
        // With no database named, libpq would try one named after the user, which most servers
        // lack; the maintenance database is there on every server.
        connection_->Settings().Database = QStringLiteral("postgres");
        try {
            OpenConnection();
            databases = DBObjectFactory::CreateDBDictionary(connection_)->GetDatabases();
        } catch (const Error& e) {
            CloseAll();
            UiServices::Current().ShowError(e.message());
            return;
        }
        CloseAll();
    }
    cbbDatabase_->clear();
    cbbDatabase_->addItems(databases);
    int index = cbbDatabase_->findText(text, Qt::MatchFixedString);
    if (index < 0)
        index = 0;
    cbbDatabase_->setCurrentIndex(index);
    lastListed_ = cbbDatabase_->currentText();
    listed_ = true;
}

void RegisterLogonFormClasses() {
    RttiUtil::RegisterRttiClass(
        DBClassName(QStringLiteral("Postgres"), QStringLiteral("LogonForm")),
        [](QObject*) -> std::unique_ptr<RttiObject> {
            return std::make_unique<LogonFormComponent>(QStringLiteral("TPostgresLogonForm"), [](QWidget* parent) {
                return std::unique_ptr<DBLogonForm>(std::make_unique<PostgresLogonForm>(parent));
            });
        },
        true);
}

} // namespace lorvane
