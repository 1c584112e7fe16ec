/*
 * Builds the PostgreSQL logon dialog: server rows, an SSH tunnel group that its checkbox switches
 * on, and the Connect, Cancel and Help buttons. ShowOption and ReadOption move values between the
 * widgets and a PostgresDBLogonOption. ConnectionAssigned fills the recent-connection list and,
 * when that list is empty, seeds the fields from the libpq environment variables. Opening the
 * database drop-down runs ListDatabases, which reads the current inputs into option_, connects to
 * the maintenance database through connection_ and tunnel_, fetches the database names and closes
 * the connection again. RegisterLogonFormClasses registers a factory that creates this form under
 * the Postgres logon-form class name.
 */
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
#include "ui/widgets/buddy_label.h"
#include "ui/widgets/layout_parts.h"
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

// The signal is emitted before the list opens, so a handler that refills the items, ListDatabases
// here, changes what the popup shows.
void DropDownComboBox::showPopup() {
    emit dropDown();
    QComboBox::showPopup();
}

namespace {

QLineEdit* portEdit(const char* name, QWidget* parent) {
    auto* edit = Named(new QLineEdit(parent), name);
    // Digits only, and it may be left empty.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), edit));
    edit->setMaximumWidth(70);
    return edit;
}

QLineEdit* passwordEdit(const char* name, QWidget* parent) {
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setEchoMode(QLineEdit::Password);
    // These hints ask input methods not to display, store or predict the typed secret.
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    return edit;
}

// With a null owner the layout stays unparented so the caller can nest it; buildServerRows relies
// on this to add it to the panel's column.
QFormLayout* rightAlignedForm(QWidget* owner = nullptr) {
    auto* form = new QFormLayout(owner);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return form;
}

} // namespace

PostgresLogonForm::PostgresLogonForm(QWidget* parent) : DBLogonForm(parent) {
    setObjectName(QStringLiteral("PostgresLogonForm"));
    setWindowTitle(QStringLiteral("Logon"));
    auto* panel = Named(new QWidget(this), "Panel1");

    // The builders create the member widgets, so they must run before SetTabChain and the connects
    // below use those pointers.
    QFormLayout* server = buildServerRows(panel);
    buildSshGroup(panel);
    QHBoxLayout* buttons = buildButtons(panel);
    auto* lblConnect = Named(new QLabel(panel), "lblConnect");
    lblConnect->setMinimumWidth(200);

    auto* column = new QVBoxLayout(panel);
    column->addLayout(server);
    column->addWidget(gbSSH_);
    column->addLayout(buttons);
    column->addWidget(lblConnect);
    FlushColumn(this)->addWidget(panel);

    // The tab order follows the visual order, with the SSH group after the database options.
    SetTabChain({cbbRecentDatabases_, edServer_, edtPort_, edUsername_, edPassword_, chkSavePassword_, cbbDatabase_,
                 chkUseUnicode_, chkUseSSH_, edSSHHost_, edtSSHPort_, edSSHUsername_, edSSHPassword_,
                 chkSSHSavePassword_, btnConnect_, btnCancel_, btnHelp_});

    connect(chkUseSSH_, &QCheckBox::toggled, this, &PostgresLogonForm::updateSshEnabled);
    // ListDatabases runs inside GuardUi each time the database drop-down opens.
    connect(cbbDatabase_, &DropDownComboBox::dropDown, this, [this] { GuardUi([this] { ListDatabases(); }); });
    // Called once so the SSH fields start disabled to match the unchecked box, because toggled
    // fires only on later changes.
    updateSshEnabled();
    setMinimumWidth(420);
}

QFormLayout* PostgresLogonForm::buildServerRows(QWidget* panel) {
    cbbRecentDatabases_ = Named(new QComboBox(panel), "cbbRecentDatabases");
    cbbRecentDatabases_->setMinimumWidth(273);
    edServer_ = Named(new QLineEdit(QStringLiteral("127.0.0.1"), panel), "edServer");
    edtPort_ = portEdit("edtPort", panel);
    edtPort_->setText(QStringLiteral("5432"));
    edUsername_ = Named(new QLineEdit(panel), "edUsername");
    edPassword_ = passwordEdit("edPassword", panel);
    chkSavePassword_ = Named(new QCheckBox(QStringLiteral("Save Password"), panel), "chkSavePassword");
    cbbDatabase_ = Named(new DropDownComboBox(panel), "cbbDatabase");
    cbbDatabase_->setEditable(true);
    cbbDatabase_->setInsertPolicy(QComboBox::NoInsert);
    // "master" is only the initial list entry while the edit text shows "postgres"; ListDatabases
    // replaces the list with the server's names.
    cbbDatabase_->addItem(QStringLiteral("master"));
    cbbDatabase_->setEditText(QStringLiteral("postgres"));
    chkUseUnicode_ = Named(new QCheckBox(QStringLiteral("Use Unicode"), panel), "chkUseUnicode");
    chkUseUnicode_->setChecked(true);

    QFormLayout* form = rightAlignedForm();
    AddLabelledRow(form, "Label1", QStringLiteral("Recent Databases"), cbbRecentDatabases_);
    AddLabelledRow(form, "lbServer", QStringLiteral("Server"), edServer_);
    AddLabelledRow(form, "lblPort", QStringLiteral("Port"), edtPort_);
    AddLabelledRow(form, "lbUsername", QStringLiteral("Username"), edUsername_);
    AddLabelledRow(form, "lbPassword", QStringLiteral("Password"), edPassword_,
                   BoxWithCheck(edPassword_, chkSavePassword_));
    AddLabelledRow(form, "lbDatabase", QStringLiteral("Database"), cbbDatabase_);
    // An empty label puts the checkbox in the field column, under the inputs.
    form->addRow(QString(), chkUseUnicode_);
    return form;
}

void PostgresLogonForm::buildSshGroup(QWidget* panel) {
    gbSSH_ = Named(new QGroupBox(QStringLiteral("SSH Tunnel"), panel), "gbSSH");
    chkUseSSH_ = Named(new QCheckBox(QStringLiteral("Use SSH Tunnel"), gbSSH_), "chkUseSSH");
    edSSHHost_ = Named(new QLineEdit(gbSSH_), "edSSHHost");
    edtSSHPort_ = portEdit("edtSSHPort", gbSSH_);
    edtSSHPort_->setText(QStringLiteral("22"));
    edSSHUsername_ = Named(new QLineEdit(gbSSH_), "edSSHUsername");
    edSSHPassword_ = passwordEdit("edSSHPassword", gbSSH_);
    chkSSHSavePassword_ = Named(new QCheckBox(QStringLiteral("Save SSH Password"), gbSSH_), "chkSSHSavePassword");

    QFormLayout* form = rightAlignedForm(gbSSH_);
    form->addRow(chkUseSSH_);
    AddLabelledRow(form, "lbSSHHost", QStringLiteral("SSH Host"), edSSHHost_);
    AddLabelledRow(form, "lbSSHPort", QStringLiteral("SSH Port"), edtSSHPort_);
    AddLabelledRow(form, "lbSSHUsername", QStringLiteral("SSH Username"), edSSHUsername_);
    AddLabelledRow(form, "lbSSHPassword", QStringLiteral("SSH Password"), edSSHPassword_,
                   BoxWithCheck(edSSHPassword_, chkSSHSavePassword_));
}

QHBoxLayout* PostgresLogonForm::buildButtons(QWidget* panel) {
    btnConnect_ = Named(new QPushButton(QStringLiteral("Connect"), panel), "btnConnect");
    btnConnect_->setDefault(true);
    btnConnect_->setAutoDefault(true);
    btnHelp_ = Named(new QPushButton(QStringLiteral("Help"), panel), "btnHelp");
    btnHelp_->setAutoDefault(false);
    btnCancel_ = Named(new QPushButton(QStringLiteral("Cancel"), panel), "btnCancel");
    btnCancel_->setAutoDefault(false);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    return SplitRow({btnConnect_, btnCancel_}, {btnHelp_});
}

void PostgresLogonForm::updateSshEnabled() {
    // All five SSH inputs follow the box; the box itself stays enabled.
    const bool on = chkUseSSH_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{edSSHHost_, edtSSHPort_, edSSHUsername_, edSSHPassword_,
                                                      chkSSHSavePassword_})
        w->setEnabled(on);
}

void PostgresLogonForm::ConnectionAssigned() {
    FillRecentList(cbbRecentDatabases_);
    // A saved connection takes precedence; the environment only seeds an empty list.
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
    // Only the server is required; an empty port, username or database passes.
    if (edServer_->text().isEmpty()) {
        UiServices::Current().ShowMessage(QStringLiteral("Please input Server."));
        edServer_->setFocus();
        return false;
    }
    return true;
}

void PostgresLogonForm::ShowOption(DBLogonOption& base) {
    // The caller must pass a PostgresDBLogonOption whose SSHOption is set; static_cast does not
    // check the type and SSHOption is dereferenced without a test.
    auto& option = static_cast<PostgresDBLogonOption&>(base);
    edUsername_->setText(option.Username);
    edPassword_->setText(option.Password);
    chkSavePassword_->setChecked(option.SavePassword);
    edServer_->setText(option.Server);
    // Shows the number that PortNumber derives from the stored port text.
    edtPort_->setText(QString::number(PostgresDBLogonOption::PortNumber(option.Port)));
    cbbDatabase_->setEditText(option.Database);
    // UseUnicode is stored as text; anything StrToBoolDef cannot read leaves the box unchecked.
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
    // Passwords are trimmed like the other text fields.
    option.Password = Trim(edPassword_->text());
    option.SavePassword = chkSavePassword_->isChecked();
    option.Server = Trim(edServer_->text());
    // The port is kept as typed, without trimming or conversion; the validator already limits it
    // to at most five digits.
    option.Port = edtPort_->text();
    option.Database = Trim(cbbDatabase_->currentText());
    // Stored as the text "True" or "False", which ShowOption reads back with StrToBoolDef.
    option.UseUnicode = chkUseUnicode_->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    option.UseSSH = chkUseSSH_->isChecked();
    SSHConnectionOption& ssh = *option.SSHOption;
    ssh.SSHHost = Trim(edSSHHost_->text());
    // An SSH port box that is empty or cannot be read as a number gives 22.
    ssh.SSHPort = StrToIntDef(edtSSHPort_->text(), 22);
    ssh.SSHUserName = Trim(edSSHUsername_->text());
    ssh.SSHPassword = Trim(edSSHPassword_->text());
    ssh.SSHSavePassword = chkSSHSavePassword_->isChecked();
}

// Empties both password boxes; every other field keeps its value.
void PostgresLogonForm::ClearSecrets() {
    edPassword_->clear();
    edSSHPassword_->clear();
}

void PostgresLogonForm::ListDatabases() {
    const QString text = cbbDatabase_->currentText();
    // Skips the round trip when a list was already fetched and the text still equals the name
    // chosen after that fetch; typing another name forces a new listing.
    if (listed_ && text == lastListed_)
        return;
    if (!CheckInputs())
        return;
    QStringList databases;
    {
        WaitCursor wait;
        // The form's current inputs, not a saved option, decide where to connect; ReadOption
        // writes them into option_ before ApplyToLogon uses it.
        ReadOption(*option_);
        option_->ApplyToLogon(*connection_, *tunnel_);
        // With no database named, libpq would try one named after the user, which most servers
        // lack; the maintenance database is there on every server.
        connection_->Settings().Database = QStringLiteral("postgres");
        try {
            OpenConnection();
            databases = DBObjectFactory::CreateDBDictionary(connection_)->GetDatabases();
        } catch (const Error& e) {
            // The connection is closed on both paths; after an error the list keeps its old items
            // and listed_ stays as it was.
            CloseAll();
            UiServices::Current().ShowError(e.message());
            return;
        }
        CloseAll();
    }
    cbbDatabase_->clear();
    cbbDatabase_->addItems(databases);
    // MatchFixedString ignores case, so a typed "Sales" selects a listed "sales"; a name not found
    // selects the first entry.
    int index = cbbDatabase_->findText(text, Qt::MatchFixedString);
    if (index < 0)
        index = 0;
    cbbDatabase_->setCurrentIndex(index);
    // Stores the resulting text, not the typed one, so reopening the drop-down without edits skips
    // the fetch.
    lastListed_ = cbbDatabase_->currentText();
    listed_ = true;
}

void RegisterLogonFormClasses() {
    // Each call of the registered factory creates a new PostgresLogonForm with the given parent,
    // wrapped in a LogonFormComponent.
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
