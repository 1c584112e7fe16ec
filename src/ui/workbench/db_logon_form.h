#pragma once

#include "db/db_logon.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace lorvane {

class DBLogonOption;
class SSHConnection;
namespace pg {
class Connection;
}

// The logon dialog's behaviour common to every database kind: the use mode, the recent list, the
// connect and help buttons and the status line. A subclass adds the fields of its kind.
//
// A failed connect leaves neither a connection nor a tunnel open; the password boxes are emptied
// whenever the dialog closes.
class DBLogonForm : public QDialog {
    Q_OBJECT
public:
    explicit DBLogonForm(QWidget* parent = nullptr);
    ~DBLogonForm() override;

    void SetTunnel(SSHConnection* tunnel) { tunnel_ = tunnel; }
    void SetLogonOption(DBLogonOption* option) { option_ = option; }
    // Stores the connection, then fills the recent list.
    void SetConnection(pg::Connection* connection);
    // Finds the status label and the buttons (raises when one is missing), wires the buttons and
    // sets the captions the mode asks for.
    void SetFormUseMode(FormUseMode mode);
    FormUseMode UseMode() const { return mode_; }

    // The child of that name, compared without regard to case; raises
    // "Can not find '" + name + "' in '" + form name + "'".
    QWidget* FindRequiredComponent(const QString& name) const;

    // The help topic of a provider: "logon/" + provider in lower case + "_logon.html".
    static QString HelpTopic(const QString& providerName);

    // Runs the connect button's work; true when the connection is open afterwards.
    bool ConnectClicked();
    void HelpClicked();

protected:
    virtual void ConnectionAssigned() {}
    // Opens the tunnel first when the option asks for it and points the connection at it.
    virtual void OpenConnection();
    virtual bool CheckInputs() { return true; }
    virtual void BeforeConnect() {}
    virtual QString GetErrorSuffix() const { return {}; }
    virtual void ShowOption(DBLogonOption& option) {}
    virtual void ReadOption(DBLogonOption& option) {}
    // Empties every password box (the dialog is closing).
    virtual void ClearSecrets() {}

    // "Source" or "Dest" when both sides have their own connection, else empty.
    QString LastTitleMode() const;
    // Closes the connection and the tunnel, whatever state a failed attempt left them in.
    void CloseAll() noexcept;
    void SetStatus(const QString& text, const QColor& colour);
    // Fills the recent list box and shows the entry used last (or the first).
    void FillRecentList(QComboBox* box);
    void LoadRecent(const QString& title);

    void done(int result) override;

    pg::Connection* connection_ = nullptr;
    SSHConnection* tunnel_ = nullptr;
    DBLogonOption* option_ = nullptr;
    FormUseMode mode_ = FormUseMode::fumSingleLogon;
    QLabel* lblConnect_ = nullptr;
    QPushButton* btnConnect_ = nullptr;
    QPushButton* btnHelp_ = nullptr;
    QComboBox* cbbRecent_ = nullptr;

private:
    void recentActivated(int index);
};

// The registered logon form: the engine's logon keeps it for its whole life, and it builds the
// dialog afresh for each showing, so no widget (and no typed password) outlives the logon.
class LogonFormComponent final : public DBLogonDialog {
public:
    using FormMaker = std::function<std::unique_ptr<DBLogonForm>(QWidget* parent)>;
    LogonFormComponent(QString className, FormMaker maker) : className_(std::move(className)), maker_(std::move(maker)) {}
    QString ClassName() const override { return className_; }

    void SetTunnel(SSHConnection* tunnel) override { tunnel_ = tunnel; }
    void SetLogonOption(DBLogonOption* option) override { option_ = option; }
    void SetConnection(pg::Connection* connection) override { connection_ = connection; }
    void SetFormUseMode(FormUseMode mode) override { mode_ = mode; }
    void ShowModal() override;

private:
    QString className_;
    FormMaker maker_;
    SSHConnection* tunnel_ = nullptr;
    DBLogonOption* option_ = nullptr;
    pg::Connection* connection_ = nullptr;
    FormUseMode mode_ = FormUseMode::fumSingleLogon;
};

} // namespace lorvane
