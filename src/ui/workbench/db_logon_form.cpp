/*
 * Runs the logon dialog's shared behaviour. SetFormUseMode finds the status label and the two
 * buttons by name, wires them and shapes the captions for the mode. FillRecentList loads the saved
 * connection titles and restores the last one used. ConnectClicked reads the subclass's fields
 * into the option, applies it to the connection and tunnel, and opens them; it saves the title on
 * success and closes both on failure. LogonFormComponent keeps the settings and builds a fresh
 * form for each ShowModal, passing the tunnel, option and connection before the mode.
 */
#include "ui/workbench/db_logon_form.h"

#include "app/log.h"
#include "app/ui_services.h"
#include "db/db_logon_option.h"
#include "db/db_object_factory.h"
#include "db/pg/connection.h"
#include "db/ssh_tunnel.h"
#include "platform/error.h"
#include "ui/help.h"
#include "ui/ui_error.h"
#include "ui/widgets/wait_cursor.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace lorvane {

DBLogonForm::DBLogonForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DBLogonForm"));
}

DBLogonForm::~DBLogonForm() = default;

QWidget* DBLogonForm::FindRequiredComponent(const QString& name) const {
    // findChildren searches all descendants by default, and the first match in that order wins.
    for (QWidget* w : findChildren<QWidget*>())
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    throw Error(QStringLiteral("Can not find '") + name + QStringLiteral("' in '") + objectName() + u'\'');
}

QString DBLogonForm::HelpTopic(const QString& providerName) {
    // Example: provider "PostgreSQL" gives "logon/postgresql_logon.html".
    return QStringLiteral("logon/") + providerName.toLower() + QStringLiteral("_logon.html");
}

void DBLogonForm::SetConnection(pg::Connection* connection) {
    connection_ = connection;
    // The hook runs after connection_ is set, so a subclass can use the connection inside it.
    ConnectionAssigned();
}

void DBLogonForm::SetFormUseMode(FormUseMode mode) {
    lblConnect_ = qobject_cast<QLabel*>(FindRequiredComponent(QStringLiteral("lblConnect")));
    btnConnect_ = qobject_cast<QPushButton*>(FindRequiredComponent(QStringLiteral("btnConnect")));
    btnHelp_ = qobject_cast<QPushButton*>(FindRequiredComponent(QStringLiteral("btnHelp")));
    // qobject_cast gives null when a found widget has the wrong type, and that is raised the same
    // as a missing one.
    if (!lblConnect_ || !btnConnect_ || !btnHelp_)
        throw Error(QStringLiteral("Can not find 'btnConnect' in '") + objectName() + u'\'');
    // UniqueConnection stops a repeated SetFormUseMode from connecting the buttons twice, which
    // would run each click twice.
    connect(btnConnect_, &QPushButton::clicked, this, &DBLogonForm::ConnectClicked, Qt::UniqueConnection);
    connect(btnHelp_, &QPushButton::clicked, this, &DBLogonForm::HelpClicked, Qt::UniqueConnection);
    mode_ = mode;
    switch (mode) {
    // The width comes from the size hint measured before the caption becomes "Test Connection"
    // below, plus 16 pixels.
    case FormUseMode::fumConfig: btnConnect_->setMinimumWidth(btnConnect_->sizeHint().width() + 16); break;
    case FormUseMode::fumSingleLogon: setWindowTitle(QStringLiteral("Logon - Lorvane")); break;
    case FormUseMode::fumSwitchLogon:
        btnConnect_->hide();
        btnHelp_->hide();
        lblConnect_->hide();
        break;
    case FormUseMode::fumMultiLogon: break;
    }
    // Config mode starts with an empty status. The other modes start with "Not Connected." in the
    // normal text colour.
    SetStatus(mode == FormUseMode::fumConfig ? QString() : QStringLiteral("Not Connected."),
              palette().color(QPalette::WindowText));
    btnConnect_->setText(mode == FormUseMode::fumConfig ? QStringLiteral("Test Connection") : QStringLiteral("Connect"));
}

void DBLogonForm::SetStatus(const QString& text, const QColor& colour) {
    // Until SetFormUseMode has found the label, status calls do nothing.
    if (!lblConnect_)
        return;
    QPalette p = lblConnect_->palette();
    p.setColor(QPalette::WindowText, colour);
    lblConnect_->setPalette(p);
    lblConnect_->setText(text);
}

QString DBLogonForm::LastTitleMode() const {
    DBObjectFactory* source = PublishedSourceDBObjectFactory();
    DBObjectFactory* dest = PublishedDestDBObjectFactory();
    // When a side is missing or both sides share one factory, the mode is empty and a single last
    // title is kept. Otherwise the side is the one whose factory holds this connection.
    if (!source || !dest || source == dest)
        return {};
    return source->GetConnection() == connection_ ? QStringLiteral("Source") : QStringLiteral("Dest");
}

void DBLogonForm::FillRecentList(QComboBox* box) {
    cbbRecent_ = box;
    connect(box, &QComboBox::activated, this, &DBLogonForm::recentActivated, Qt::UniqueConnection);
    QStringList titles;
    option_->GetRecentTitles(titles);
    box->clear();
    box->addItems(titles);
    // With no saved titles the box stays empty and no option is loaded.
    if (titles.isEmpty())
        return;
    const QString last = option_->ReadLastTitle(LastTitleMode());
    // The match is exact and case-sensitive. A last title no longer in the list falls back to the
    // first entry.
    int index = box->findText(last, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index < 0)
        index = 0;
    box->setCurrentIndex(index);
    LoadRecent(box->itemText(index));
}

void DBLogonForm::recentActivated(int index) {
    GuardUi([&] { LoadRecent(cbbRecent_->itemText(index)); });
}

void DBLogonForm::LoadRecent(const QString& title) {
    option_->LoadFromRegistry(title);
    ShowOption(*option_);
}

void DBLogonForm::OpenConnection() {
    pg::ConnectSettings& s = connection_->Settings();
    if (option_->UseSSH) {
        tunnel_->DestPort = s.Port;
        tunnel_->Connect();
        s.Server = QStringLiteral("127.0.0.1");
        s.Port = tunnel_->LocalPort;
    } else {
        tunnel_->Disconnect();
    }
    connection_->Connect();
}

void DBLogonForm::CloseAll() noexcept {
    if (connection_)
        connection_->Disconnect();
    if (tunnel_)
        tunnel_->Disconnect();
}

bool DBLogonForm::ConnectClicked() {
    bool ok = false;
    GuardUi([&] {
        if (!CheckInputs())
            return;
        SetStatus(QStringLiteral("Connecting ..."), palette().color(QPalette::WindowText));
        // repaint draws "Connecting ..." at once, because the connect below runs inside this
        // handler and blocks the event loop.
        repaint();
        QString failure;
        {
            // The wait cursor lasts only for this block, so it is gone before any error box
            // appears.
            WaitCursor wait;
            // Errors become a message instead of leaving the method, so the cleanup below always
            // runs.
            try {
                BeforeConnect();
                ReadOption(*option_);
                option_->ApplyToLogon(*connection_, *tunnel_);
                OpenConnection();
            } catch (const Error& e) {
                failure = e.message() + GetErrorSuffix();
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what()) + GetErrorSuffix();
            }
            // Success needs both no error and an open connection. A connect that raises nothing
            // but leaves the connection closed counts as a failure.
            if (failure.isEmpty() && connection_->IsConnected()) {
                const QString title = option_->GetConnectionTitle(*connection_);
                try {
                    option_->SaveToRegistry(title);
                    option_->WriteLastTitle(title, LastTitleMode());
                } catch (const Error& e) {
                    // The connection is open: a recent list that could not be saved does not undo it.
                    Log::Global().Error(e.message());
                }
                Log::Global().Debug(option_->Describe());
            }
        }
        if (!failure.isEmpty() || !connection_->IsConnected()) {
            // Nothing half-open stays behind: no session, no listening tunnel port.
            CloseAll();
            SetStatus(QStringLiteral("Cannot Connect."), Qt::red);
            // A connection that is simply closed, with no error, shows only the red status and no
            // message box.
            if (!failure.isEmpty())
                ReportUiException(failure);
            return;
        }
        ok = true;
        SetStatus(mode_ == FormUseMode::fumConfig ? QStringLiteral("Successful!") : QStringLiteral("Connected."),
                  QColor(0, 128, 0));
        // Only single-logon mode closes the dialog on success. The other modes stay open.
        if (mode_ == FormUseMode::fumSingleLogon)
            accept();
    });
    // ok is set only on the success path inside the lambda, so any early exit leaves it false.
    return ok;
}

void DBLogonForm::HelpClicked() {
    // Without a connection, the PostgreSQL topic is used.
    GuardUi([&] { OpenHelpPage(HelpTopic(connection_ ? connection_->ProviderName : QStringLiteral("PostgreSQL"))); });
}

void DBLogonForm::done(int result) {
    // accept and reject both end in done, so the secrets are cleared on each way the dialog
    // closes.
    ClearSecrets();
    QDialog::done(result);
}

void LogonFormComponent::ShowModal() {
    // The form is owned by this call and destroyed when exec returns, so each showing starts from
    // a new dialog.
    std::unique_ptr<DBLogonForm> form = maker_(QApplication::activeWindow());
    form->SetTunnel(tunnel_);
    form->SetLogonOption(option_);
    form->SetConnection(connection_);
    // The mode is set last, after SetConnection's hook has run, because it looks up and wires the
    // form's widgets.
    form->SetFormUseMode(mode_);
    form->exec();
}

} // namespace lorvane
