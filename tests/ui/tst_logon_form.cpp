/*
 * Drives the Postgres logon dialog through the application's logon object and checks what it
 * shows, what it reports and what it saves. Each test passes a callback to logonWith, which
 * registers it with test::WhenModal so it runs while LogonByDialog has the dialog open; the
 * callback types into the fields, clicks buttons and takes a Seen snapshot with look before the
 * dialog is closed. The ScriptedUi installed in initTestCase records messages, errors, questions,
 * URLs and waits, and gives back scripted answers. init clears that record and disconnects, so
 * every slot starts logged off. Slots that talk to a server first pass LORVANE_REQUIRE_PG, and the
 * tunnel slot also LORVANE_REQUIRE_SSH.
 */
#include "ui_support.h"

#include "app/log.h"
#include "application/application.h"
#include "db/db_logon.h"
#include "db/db_object_factory.h"
#include "db/pg/connection.h"
#include "db/postgres_db_logon_option.h"
#include "db/ssh_tunnel.h"
#include "platform/settings_store.h"
#include "ui/ui_error.h"
#include "ui/workbench/postgres_logon_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <optional>

using namespace lorvane;
using test::Child;
using test::ScriptedUi;

namespace {

// The five texts typed into the logon form, kept as strings the way the line edits hold them; the
// port becomes a number only in connectError.
struct Fields {
    QString server, port, user, password, database;
};

} // namespace

// Lets Fields serve as a QTest data column in failuresKeepTheDialogOpen_data; the macro
// specializes a template, so it has to stand at global scope, between the two anonymous
// namespaces.
Q_DECLARE_METATYPE(Fields)

namespace {

// The working logon read from the environment; each failure row starts from it and spoils one
// value.
Fields goodFields() {
    const test::PgServer s = test::PgServer::FromEnv();
    return {s.host, s.port, s.user, s.password, s.database};
}

// Types the values into the boxes found by object name; the database goes in as the combo box's
// edit text, so a name that is not in its list is still used.
void fill(QWidget* form, const Fields& f) {
    Child<QLineEdit>(form, "edServer")->setText(f.server);
    Child<QLineEdit>(form, "edtPort")->setText(f.port);
    Child<QLineEdit>(form, "edUsername")->setText(f.user);
    Child<QLineEdit>(form, "edPassword")->setText(f.password);
    Child<QComboBox>(form, "cbbDatabase")->setEditText(f.database);
}

// What a form showed, taken while it was open.
struct Seen {
    // recent is the current entry of cbbRecentDatabases and recentItems its whole list, in index
    // order.
    QString caption, status, server, port, user, database, recent;
    // The status label's WindowText colour, which the tests expect red after a failure and dark
    // green after a connect.
    QColor statusColour;
    QStringList recentItems;
    // stillOpen comes from isVisible, so it is false once a successful Connect has closed the
    // dialog.
    bool unicode = false, stillOpen = false;
};

// Reads every shown value in one go; callers run it inside the drive callback, while the dialog is
// still shown and before logonWith rejects it.
Seen look(QWidget* form) {
    Seen s;
    s.caption = form->windowTitle();
    auto* status = Child<QLabel>(form, "lblConnect");
    s.status = status->text();
    s.statusColour = status->palette().color(QPalette::WindowText);
    s.server = Child<QLineEdit>(form, "edServer")->text();
    s.port = Child<QLineEdit>(form, "edtPort")->text();
    s.user = Child<QLineEdit>(form, "edUsername")->text();
    s.database = Child<QComboBox>(form, "cbbDatabase")->currentText();
    s.unicode = Child<QCheckBox>(form, "chkUseUnicode")->isChecked();
    auto* recent = Child<QComboBox>(form, "cbbRecentDatabases");
    s.recent = recent->currentText();
    // Copies the items in index order, so tests can compare the whole recent list, including its
    // order.
    for (int i = 0; i < recent->count(); ++i)
        s.recentItems << recent->itemText(i);
    s.stillOpen = form->isVisible();
    return s;
}

// The message a direct connection with these fields fails with.
QString connectError(const Fields& f) {
    // A connection built apart from the form, so the message comes from the same connect code
    // without any dialog in between.
    pg::Connection c;
    // The port text goes through toInt, so the unreachable row's "1" becomes port 1.
    c.Settings() = {f.server, f.port.toInt(), f.user, f.password, f.database, true, 15};
    try {
        c.Connect();
    } catch (const Error& e) {
        return e.message();
    }
    // No Error thrown means the connection worked; the empty string tells callers there is no
    // failure message to expect.
    return {};
}

// Nobody listens on the port. SO_REUSEADDR: a connection the tunnel closed first may linger
// in TIME_WAIT there, which would refuse a plain bind although the port is free for a listener.
bool portFree(int port) {
    // An IPv4 TCP socket, used only to try a bind on the loopback address.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // htons and htonl put the port and the loopback address in network byte order, as bind
    // requires.
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Only the result of the bind matters; the socket is closed straight away, so the check itself
    // leaves nothing bound.
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return free;
}

} // namespace

// One dialog scenario per slot, all through the destination side's logon; factory_ comes from the
// application instance made in initTestCase and stays usable until FreeInstance in
// cleanupTestCase.
class LogonFormTest : public QObject {
    Q_OBJECT

    ScriptedUi ui_;
    DBObjectFactory* factory_ = nullptr;

    // Every slot uses this same logon object, which is why init disconnects it before each test.
    DBLogon& logon() { return *factory_->GetLogon(); }

    // Removes every saved logon, so the recent box starts empty and a test can see exactly what a
    // connect stores.
    void clearSavedLogons() {
        SettingsStore::Default().DeleteKey(QStringLiteral("Software\\Kestrova\\PostgresList"));
    }

    // Shows the dialog through the logon object, runs drive on it, and closes it if it is still open.
    bool logonWith(const std::function<void(QDialog*)>& drive) {
        // The handler is registered before LogonByDialog because that call shows the dialog
        // modally and returns only once it has closed; the returned flag records whether the
        // handler ever ran.
        auto found = test::WhenModal(QStringLiteral("PostgresLogonForm"), [drive](QDialog* form) {
            drive(form);
            // A good Connect closes the dialog itself; a dialog that is still visible is rejected,
            // so failed attempts end as a cancel and the modal call can return.
            if (form->isVisible())
                form->reject();
        });
        // The logon result reported after the dialog has closed, whichever way drive left it.
        const bool connected = logon().LogonByDialog();
        // A dialog that never showed only gives a warning; the caller's checks on its Seen values
        // then fail instead.
        if (!*found)
            qWarning("the logon dialog did not show");
        return connected;
    }

private slots:
    void initTestCase() {
        UiServices::Install(&ui_);
        // Builds the single application object from an argument list and a program path; its
        // destination factory supplies the logon every slot uses.
        Lorvane& app = Lorvane::GetInstance(QStringList{"Lorvane"}, QStringLiteral("/opt/lorvane/Lorvane"));
        app.IsWindowMode = true; // the unknown-key question is asked only at a window
        factory_ = app.DestDBObjectFactory;
        // UI errors go through the application's own handler, as they do in the running program,
        // so the log checks below see them.
        SetUiExceptionHandler([](const QString& m) { App::AsApp().HandleException(m); });
    }

    // Undoes initTestCase in reverse order: the handler is dropped before the application it calls
    // is freed, and the UI services go last.
    void cleanupTestCase() {
        SetUiExceptionHandler({});
        FreeInstance();
        UiServices::Install(nullptr);
    }

    void init() {
        ui_.Clear();
        logon().Disconnect();
    }

    // A first start proposes what libpq would use: the PG variables when they are set, else
    // localhost, 5432, postgres and no user.
    void firstStartShowsDefaults_data() {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("shown"); // server, port, user, database
        QTest::newRow("no variables") << QStringList{} << QStringList{"localhost", "5432", "", "postgres"};
        QTest::newRow("PG variables") << QStringList{"PGHOST=db.example.org", "PGPORT=6543", "PGUSER=alice", "PGDATABASE=shop"}
                                      << QStringList{"db.example.org", "6543", "alice", "shop"};
        QTest::newRow("some variables") << QStringList{"PGUSER=bob"} << QStringList{"localhost", "5432", "bob", "postgres"};
    }
    void firstStartShowsDefaults() {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, shown);
        // The four libpq variables the form reads; each current value is saved and then unset, so
        // the machine's own settings cannot change the expected defaults.
        const QByteArrayList names{"PGHOST", "PGPORT", "PGUSER", "PGDATABASE"};
        QList<std::optional<QByteArray>> saved;
        for (const QByteArray& name : names) {
            saved << (qEnvironmentVariableIsSet(name.constData()) ? std::optional<QByteArray>(qgetenv(name.constData()))
                                                                  : std::nullopt);
            qunsetenv(name.constData());
        }
        // The scope guard puts the saved values back, and unsets variables that were unset before,
        // even when a QCOMPARE returns early.
        const auto restore = qScopeGuard([&] {
            for (qsizetype i = 0; i < names.size(); ++i)
                saved[i] ? qputenv(names[i].constData(), *saved[i]) : qunsetenv(names[i].constData());
        });
        // Each entry is NAME=value: the part before the first '=' is the name and everything after
        // it is the value, e.g. "PGPORT=6543" sets PGPORT to 6543.
        for (const QString& pair : environment)
            qputenv(pair.section(u'=', 0, 0).toLatin1().constData(), pair.section(u'=', 1).toUtf8());
        // With no saved logons, the form has to fall back to the environment or the built-in
        // defaults rather than to a recent entry.
        clearSavedLogons();
        Seen seen;
        logonWith([&](QDialog* form) {
            seen = look(form);
            // Only the row without variables saves a screenshot, so the picture shows the plain
            // defaults.
            if (environment.isEmpty())
                test::SaveScreenshot(form, QStringLiteral("logon_form"));
        });
        QVERIFY(seen.recentItems.isEmpty());
        // Same order as the shown column; e.g. the "some variables" row expects localhost, 5432,
        // bob, postgres.
        QCOMPARE((QStringList{seen.server, seen.port, seen.user, seen.database}), shown);
        QVERIFY(seen.unicode);
        QCOMPARE(seen.caption, QStringLiteral("Logon - Lorvane"));
        QCOMPARE(seen.status, QStringLiteral("Not Connected."));
    }

    // An empty server is stopped before any connection: one message names the field, focus goes
    // back to it, and the wait counter shows that no connect was tried.
    void emptyServerIsRefused() {
        QString focused;
        logonWith([&](QDialog* form) {
            Child<QLineEdit>(form, "edServer")->clear();
            Child<QPushButton>(form, "btnConnect")->click();
            // Read inside the callback, because focus has no meaning once the dialog is gone.
            focused = form->focusWidget() ? form->focusWidget()->objectName() : QString();
        });
        QCOMPARE(ui_.Texts(QStringLiteral("message")), QStringList{"Please input Server."});
        QCOMPARE(focused, QStringLiteral("edServer"));
        QCOMPARE(ui_.waitCount, 0); // no connect was tried
        QVERIFY(!logon().IsConnected());
    }

    // Each row spoils one value of the working logon: the password, the port (1) or the database
    // name.
    void failuresKeepTheDialogOpen_data() {
        QTest::addColumn<Fields>("fields");
        Fields wrongPassword = goodFields();
        wrongPassword.password += QStringLiteral("-wrong");
        Fields unreachable = goodFields();
        unreachable.port = QStringLiteral("1");
        Fields noDatabase = goodFields();
        noDatabase.database = QStringLiteral("no_such_database");
        QTest::newRow("wrong password") << wrongPassword;
        QTest::newRow("unreachable host") << unreachable;
        QTest::newRow("unknown database") << noDatabase;
    }

    void failuresKeepTheDialogOpen() {
        LORVANE_REQUIRE_PG();
        QFETCH(Fields, fields);
        clearSavedLogons();
        // The direct connection with the same values gives the exact error text the dialog must
        // show; an empty text would mean the row did not fail at all.
        const QString expected = connectError(fields);
        QVERIFY(!expected.isEmpty());
        Seen seen;
        QString passwordAfter;
        const bool connected = logonWith([&](QDialog* form) {
            fill(form, fields);
            Child<QPushButton>(form, "btnConnect")->click();
            seen = look(form);
            passwordAfter = Child<QLineEdit>(form, "edPassword")->text();
            // Only the wrong-password row saves a screenshot of the failed state.
            if (QByteArray(QTest::currentDataTag()) == "wrong password")
                test::SaveScreenshot(form, QStringLiteral("logon_form_failed"));
        });
        QVERIFY(!connected);
        QVERIFY(seen.stillOpen);
        QCOMPARE(seen.status, QStringLiteral("Cannot Connect."));
        QCOMPARE(seen.statusColour, QColor(Qt::red));
        QCOMPARE(ui_.Texts(QStringLiteral("error")), QStringList{expected});
        // What was typed stays for the next try.
        QCOMPARE(seen.server, fields.server);
        QCOMPARE(seen.port, fields.port);
        QCOMPARE(seen.user, fields.user);
        QCOMPARE(seen.database, fields.database);
        QCOMPARE(passwordAfter, fields.password);
        // waitDepth back at zero shows that every wait started by the attempt was ended, failure
        // included.
        QCOMPARE(ui_.waitDepth, 0);
        QVERIFY(!logon().IsConnected());
        // A failed logon adds nothing to the saved list.
        QVERIFY(SettingsStore::Default().SubKeys(QStringLiteral("Software\\Kestrova\\PostgresList")).isEmpty());
        // exception.log and the log get the message too (the application's handler).
        QVERIFY(DebugHelper::GetLogText().contains(QStringLiteral("[error]\t") + expected));
    }

    void goodLogonIsSavedAndClosesTheDialog() {
        LORVANE_REQUIRE_PG();
        clearSavedLogons();
        Fields f = goodFields();
        // The connect only works if this added space is dropped, so success is what shows the
        // trimming.
        f.password += u' '; // trimmed before use
        Seen seen;
        QLineEdit* password = nullptr;
        // Cleared so the log checks below see only what this logon wrote.
        DebugHelper::ClearLog();
        const bool connected = logonWith([&](QDialog* form) {
            fill(form, f);
            // With Save Password off, the saved entry checked below must hold an empty password.
            Child<QCheckBox>(form, "chkSavePassword")->setChecked(false);
            password = Child<QLineEdit>(form, "edPassword");
            QCOMPARE(password->echoMode(), QLineEdit::Password);
            Child<QPushButton>(form, "btnConnect")->click();
            seen = look(form);
        });
        QVERIFY(connected);
        QVERIFY(!seen.stillOpen);
        QCOMPARE(seen.status, QStringLiteral("Connected."));
        QCOMPARE(seen.statusColour, QColor(0, 128, 0));
        // Title format user@server:port:database, e.g. u@alpha:5433:da; it is both the saved
        // subkey and the LastServer value.
        const QString title = f.user + u'@' + f.server + u':' + f.port + u':' + f.database;
        QCOMPARE(logon().GetConnectionTitle(), title);
        QCOMPARE(SettingsStore::Default().SubKeys(QStringLiteral("Software\\Kestrova\\PostgresList")), QStringList{title});
        QCOMPARE(SettingsStore::Default().ReadString(QStringLiteral("Software\\Kestrova\\PostgresList"),
                                                     QStringLiteral("LastServer")),
                 std::optional<QString>(title));
        // The password is not kept without "Save Password", and is never in the log.
        QCOMPARE(SettingsStore::Default().ReadString(QStringLiteral("Software\\Kestrova\\PostgresList\\") + title,
                                                     QStringLiteral("Password")),
                 std::optional<QString>(QString()));
        const QString log = DebugHelper::GetLogText();
        // UseSSH 0 because the tunnel box was left unchecked; the password check below uses the
        // untrimmed good password.
        QVERIFY(log.contains(QStringLiteral("DBType: PostgreSQL, UseSSH: 0, UseUnicode: True")));
        QVERIFY(!log.contains(goodFields().password));
        QCOMPARE(ui_.waitDepth, 0);
        logon().Disconnect();
    }

    // Two saved logons and a last title that matches neither: the form lists them as a, b and
    // picks the first; choosing an entry fills the fields from it; once the last title names b, b
    // is shown.
    void recentListShowsLastOrFirst() {
        LORVANE_REQUIRE_PG();
        clearSavedLogons();
        // Saves one logon under the title format the form uses, e.g. u@alpha:5433:da, and returns
        // that title.
        auto save = [](const QString& server, const QString& database) {
            PostgresDBLogonOption o;
            o.Server = server;
            o.Port = QStringLiteral("5433");
            o.Username = QStringLiteral("u");
            o.Database = database;
            o.UseUnicode = QStringLiteral("True");
            const QString title = QStringLiteral("u@") + server + QStringLiteral(":5433:") + database;
            o.SaveToRegistry(title);
            return title;
        };
        const QString a = save(QStringLiteral("alpha"), QStringLiteral("da"));
        const QString b = save(QStringLiteral("beta"), QStringLiteral("db"));
        // A last title that names no saved entry, so the form has to fall back to the first one.
        PostgresDBLogonOption().WriteLastTitle(QStringLiteral("u@gone:5433:x"));
        Seen first, afterChoice;
        logonWith([&](QDialog* form) {
            first = look(form);
            auto* recent = Child<QComboBox>(form, "cbbRecentDatabases");
            recent->setCurrentIndex(1);
            // setCurrentIndex does not emit activated, the signal for a user's choice, so it is
            // emitted by hand to make the form load the entry.
            emit recent->activated(1);
            afterChoice = look(form);
        });
        QCOMPARE(first.recentItems, (QStringList{a, b}));
        QCOMPARE(first.recent, a);
        QCOMPARE(first.server, QStringLiteral("alpha"));
        QCOMPARE(first.port, QStringLiteral("5433"));
        QCOMPARE(afterChoice.server, QStringLiteral("beta"));
        QCOMPARE(afterChoice.database, QStringLiteral("db"));

        PostgresDBLogonOption().WriteLastTitle(b);
        logonWith([&](QDialog* form) { first = look(form); });
        QCOMPARE(first.recent, b);
        QCOMPARE(first.server, QStringLiteral("beta"));
    }

    // ListDatabases runs twice with the server and port changed in between; the wait counter, read
    // after each call, shows the second call started no new listing.
    void databaseListIsReadOncePerText() {
        LORVANE_REQUIRE_PG();
        clearSavedLogons();
        QStringList items;
        QString chosen;
        int waitsAfterFirst = 0, waitsAfterSecond = 0;
        logonWith([&](QDialog* form) {
            fill(form, goodFields());
            // The dialog handed to the callback is a PostgresLogonForm, so the static cast reaches
            // its ListDatabases.
            auto* logonForm = static_cast<PostgresLogonForm*>(form);
            logonForm->ListDatabases();
            waitsAfterFirst = ui_.waitCount;
            // The text is unchanged: no second listing, even with a server that would fail now.
            Child<QLineEdit>(form, "edServer")->setText(QStringLiteral("127.0.0.1"));
            Child<QLineEdit>(form, "edtPort")->setText(QStringLiteral("1"));
            logonForm->ListDatabases();
            waitsAfterSecond = ui_.waitCount;
            auto* box = Child<QComboBox>(form, "cbbDatabase");
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
            chosen = box->currentText();
        });
        QCOMPARE(waitsAfterFirst, 1);
        QCOMPARE(waitsAfterSecond, 1);
        QVERIFY(items.contains(goodFields().database));
        QVERIFY(items.contains(QStringLiteral("postgres")));
        // The list keeps postgres and the test database but leaves out template0, and the typed
        // database stays selected.
        QVERIFY(!items.contains(QStringLiteral("template0")));
        QCOMPARE(chosen, goodFields().database);
        QVERIFY(ui_.Texts(QStringLiteral("error")).isEmpty());
        QVERIFY(!logon().IsConnected()); // the listing leaves nothing open
    }

    // A failed listing reports an error and leaves the box's items alone.
    void databaseListFailureKeepsItems() {
        LORVANE_REQUIRE_PG();
        clearSavedLogons();
        Fields f = goodFields();
        f.password += QStringLiteral("-wrong");
        QStringList items;
        logonWith([&](QDialog* form) {
            fill(form, f);
            static_cast<PostgresLogonForm*>(form)->ListDatabases();
            auto* box = Child<QComboBox>(form, "cbbDatabase");
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
        });
        // The expected text is the failure of the same wrong password against the postgres
        // database, which is the error the listing must report.
        QCOMPARE(ui_.Texts(QStringLiteral("error")), QStringList{connectError([&] {
                     Fields p = f;
                     p.database = QStringLiteral("postgres");
                     return p;
                 }())});
        // The box still holds its single item master after the failed listing.
        QCOMPARE(items, QStringList{"master"});
        QCOMPARE(ui_.waitDepth, 0);
    }

    // Each use mode sets the connect button text and the status line; switch-logon mode hides the
    // connect and help buttons. show() comes first because isVisible is false for any child of a
    // hidden window.
    void useModesSetButtonsAndStatus() {
        struct Case {
            FormUseMode mode;
            QString button, status;
            bool buttonsShown;
        };
        const QList<Case> cases = {{FormUseMode::fumConfig, QStringLiteral("Test Connection"), QString(), true},
                                   {FormUseMode::fumSingleLogon, QStringLiteral("Connect"), QStringLiteral("Not Connected."), true},
                                   {FormUseMode::fumSwitchLogon, QStringLiteral("Connect"), QStringLiteral("Not Connected."), false}};
        for (const Case& c : cases) {
            PostgresLogonForm form;
            form.SetFormUseMode(c.mode);
            form.show();
            auto* button = Child<QPushButton>(&form, "btnConnect");
            QCOMPARE(button->text(), c.button);
            QCOMPARE(Child<QLabel>(&form, "lblConnect")->text(), c.status);
            QCOMPARE(button->isVisible(), c.buttonsShown);
            QCOMPARE(Child<QPushButton>(&form, "btnHelp")->isVisible(), c.buttonsShown);
        }
    }

    // With btnHelp renamed, SetFormUseMode cannot find it by name, and the Error names both the
    // missing object and the form class.
    void missingComponentIsNamed() {
        PostgresLogonForm form;
        Child<QPushButton>(&form, "btnHelp")->setObjectName(QStringLiteral("other"));
        try {
            form.SetFormUseMode(FormUseMode::fumSingleLogon);
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("Can not find 'btnHelp' in 'PostgresLogonForm'"));
        }
    }

    // Help passes one local path ending in the logon page to the UI services, and that file must
    // exist.
    void helpOpensTheLogonPage() {
        PostgresLogonForm form;
        form.SetFormUseMode(FormUseMode::fumSingleLogon);
        Child<QPushButton>(&form, "btnHelp")->click();
        const QStringList urls = ui_.Texts(QStringLiteral("url"));
        QCOMPARE(urls.size(), 1);
        QVERIFY2(urls[0].endsWith(QStringLiteral("/help/logon/postgresql_logon.html")), qPrintable(urls[0]));
        QVERIFY(QFile::exists(urls[0]));
    }

    // reject empties both password boxes, the database one and the tunnel one.
    void passwordBoxesAreEmptiedOnClose() {
        PostgresLogonForm form;
        form.show();
        Child<QLineEdit>(&form, "edPassword")->setText(QStringLiteral("secret"));
        Child<QLineEdit>(&form, "edSSHPassword")->setText(QStringLiteral("tunnel secret"));
        form.reject();
        QVERIFY(Child<QLineEdit>(&form, "edPassword")->text().isEmpty());
        QVERIFY(Child<QLineEdit>(&form, "edSSHPassword")->text().isEmpty());
    }

    // Three tunnel attempts in a row: refusing an unknown key, accepting it, and a wrong database
    // password behind a working tunnel. After each failure the tunnel is down and its local port
    // has no listener.
    void tunnelAsksAboutAnUnknownKey() {
        LORVANE_REQUIRE_PG();
        LORVANE_REQUIRE_SSH();
        clearSavedLogons();
        // Without the known-hosts file the server key is unknown, so the first connect has to ask.
        QFile::remove(logon().GetTunnel().KnownHostsFile());
        const test::SshServer ssh = test::SshServer::FromEnv();
        auto fillTunnel = [&](QWidget* form) {
            fill(form, goodFields());
            Child<QCheckBox>(form, "chkUseSSH")->setChecked(true);
            Child<QLineEdit>(form, "edSSHHost")->setText(ssh.host);
            Child<QLineEdit>(form, "edtSSHPort")->setText(ssh.port);
            Child<QLineEdit>(form, "edSSHUsername")->setText(ssh.user);
            Child<QLineEdit>(form, "edSSHPassword")->setText(ssh.password);
        };

        // Cancel: the key is refused, nothing stays open or listening.
        ui_.answers = {UiServices::Answer::No};
        Seen seen;
        bool connected = logonWith([&](QDialog* form) {
            fillTunnel(form);
            test::SaveScreenshot(form, QStringLiteral("logon_form_ssh"));
            Child<QPushButton>(form, "btnConnect")->click();
            seen = look(form);
        });
        QVERIFY(!connected);
        QCOMPARE(seen.status, QStringLiteral("Cannot Connect."));
        const QStringList questions = ui_.Texts(QStringLiteral("confirm"));
        QCOMPARE(questions.size(), 1);
        // Only the start and end of the question are fixed; the fingerprint between them depends
        // on the server's key.
        QVERIFY(questions[0].startsWith(QStringLiteral(
            "The authenticity of server can not be verified.\r\nFingerprint for the key received from server: SHA256:")));
        QVERIFY(questions[0].endsWith(
            QStringLiteral(".\r\nKey length: 256 bits.\r\nAre you sure you want to continue connecting?")));
        // The refused key is reported as a single error.
        QCOMPARE(ui_.Texts(QStringLiteral("error")).size(), 1);
        QVERIFY(!logon().GetTunnel().IsConnected());
        // portFree shows that nothing is left listening on the local forwarding port after the
        // refusal.
        QVERIFY(portFree(logon().GetTunnel().LocalPort));

        // OK: the key is kept and the connection runs through the local port.
        ui_.Clear();
        // Yes accepts the key and it is stored, which is why the third attempt asks nothing.
        ui_.answers = {UiServices::Answer::Yes};
        connected = logonWith([&](QDialog* form) {
            fillTunnel(form);
            Child<QPushButton>(form, "btnConnect")->click();
        });
        QVERIFY2(connected, qPrintable(ui_.Texts(QStringLiteral("error")).join(u'\n')));
        QCOMPARE(ui_.Texts(QStringLiteral("confirm")).size(), 1);
        const int local = logon().GetTunnel().LocalPort;
        QCOMPARE(logon().GetConnectionTitle(), goodFields().user + QStringLiteral("@127.0.0.1:") +
                                                   QString::number(local) + u':' + goodFields().database);
        logon().Disconnect();
        // Disconnect also shuts the tunnel, which frees its local port.
        QVERIFY(portFree(local));

        // A wrong database password behind a good tunnel closes the tunnel too.
        ui_.Clear();
        // The tunnel values stay correct; only the database password is wrong.
        connected = logonWith([&](QDialog* form) {
            fillTunnel(form);
            Child<QLineEdit>(form, "edPassword")->setText(QStringLiteral("wrong"));
            Child<QPushButton>(form, "btnConnect")->click();
        });
        QVERIFY(!connected);
        QVERIFY(ui_.Texts(QStringLiteral("confirm")).isEmpty()); // the key is known now
        QCOMPARE(ui_.Texts(QStringLiteral("error")).size(), 1);
        QVERIFY(!logon().GetTunnel().IsConnected());
        QVERIFY(portFree(logon().GetTunnel().LocalPort));
    }
};


LORVANE_GUI_TEST_MAIN(LogonFormTest)
#include "tst_logon_form.moc"
