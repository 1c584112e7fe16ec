/*
 * Checks PostgresDBLogonOption without a server. The slots cover the order in which fields are
 * validated, connection titles, and saving and loading through a registry-style SettingsStore or
 * an ini section. They also cover reading command-line parameters, masking passwords in argv, and
 * copying settings to and from pg::Connection and SSHConnection. init gives each slot a new
 * directory and store, so saved keys never carry over. Stored passwords are expected in encrypted
 * form only, and written files are expected to end with mode 0600.
 */
#include "support/test_env.h"
#include "support/test_util.h"

#include "db/password_cipher.h"
#include "db/pg/connection.h"
#include "db/postgres_db_logon_option.h"
#include "db/ssh_tunnel.h"
#include "platform/file_util.h"
#include "platform/ini_file.h"
#include "platform/settings_store.h"

#include <QFile>
#include <sys/stat.h>

using namespace lorvane;

namespace {

// Store key under which each saved logon is a subkey named by its title.
const QString kList = QStringLiteral("Software\\Kestrova\\PostgresList");

// A non-default port and a password with a blank, so round trips show that neither is altered.
void fillSample(PostgresDBLogonOption& o) {
    o.Username = QStringLiteral("bob");
    o.Password = QStringLiteral("s3cret pw");
    o.SavePassword = true;
    o.Server = QStringLiteral("db.example");
    o.Port = QStringLiteral("5433");
    o.Database = QStringLiteral("sales");
    o.UseUnicode = QStringLiteral("True");
}

} // namespace

class TestLogonOption : public QObject {
    Q_OBJECT

    std::unique_ptr<SettingsStore> store_;
    // Directory for the current slot, replaced in init.
    QString dir_;


private slots:
    void init() {
        static int n = 0;
        // The static counter makes a distinct directory for each slot.
        dir_ = test::Env().MakeDir(QStringLiteral("opt%1").arg(++n));
        store_ = std::make_unique<SettingsStore>(dir_ + QStringLiteral("/registry.ini"));
    }

    // Validate stops at the first missing field, in the order username, password, server, port.
    // The database is optional, and a complete option returns true with an empty ErrorMessage.
    void validateChecksInOrder_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("all empty") << "" << "" << "" << "" << "Please enter Username.";
        QTest::newRow("no password") << "u" << "" << "" << "" << "Please enter Password.";
        QTest::newRow("no server") << "u" << "p" << "" << "" << "Please enter Server (hostname or ip).";
        QTest::newRow("no port") << "u" << "p" << "h" << "" << "Please enter Port.";
        QTest::newRow("complete, no database") << "u" << "p" << "h" << "5432" << "";
    }
    void validateChecksInOrder() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, server);
        QFETCH(QString, port);
        QFETCH(QString, message);
        PostgresDBLogonOption o;
        o.Username = user;
        o.Password = password;
        o.Server = server;
        o.Port = port;
        QCOMPARE(o.Validate(), message.isEmpty());
        QCOMPARE(o.ErrorMessage, message);
    }

    // Each part is dropped when empty: "user@" with no user, ":port" at port 0, and ":database"
    // with no database. So "", db, 0, sales gives "db:sales".
    void connectionTitle_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("title");
        QTest::newRow("full") << "bob" << "db" << 5432 << "sales" << "bob@db:5432:sales";
        QTest::newRow("no user, no port") << "" << "db" << 0 << "sales" << "db:sales";
        QTest::newRow("no database") << "bob" << "db" << 5432 << "" << "bob@db:5432";
    }
    void connectionTitle() {
        QFETCH(QString, user);
        QFETCH(QString, server);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, title);
        pg::Connection c;
        c.Settings().Username = user;
        c.Settings().Server = server;
        c.Settings().Port = port;
        c.Settings().Database = database;
        // The title comes from the connection's settings, not from the option's fields.
        QCOMPARE(PostgresDBLogonOption().GetConnectionTitle(c), title);
    }

    void registryRoundTrip() {
        PostgresDBLogonOption o;
        fillSample(o);
        o.SetStore(store_.get());
        o.UseSSH = true;
        o.SSHOption->SSHHost = QStringLiteral("gate");
        o.SSHOption->SSHPort = 2222;
        o.SSHOption->SSHUserName = QStringLiteral("tunnel");
        o.SSHOption->SSHSavePassword = true;
        o.SSHOption->SSHPassword = QStringLiteral("sshpw");
        const QString title = QStringLiteral("bob@srv\\inst:5433:sales");
        o.SaveToRegistry(title);
        o.WriteLastTitle(title);

        // The backslash in the title is stored as "//", so the saved key is
        // ...\bob@srv//inst:5433:sales and not a deeper path.
        const QString key = kList + QStringLiteral("\\bob@srv//inst:5433:sales");
        QVERIFY(store_->KeyExists(key));
        QCOMPARE(*store_->ReadString(key, QStringLiteral("Password")), EncryptPassword(QStringLiteral("s3cret pw")));
        QCOMPARE(*store_->ReadInteger(key, QStringLiteral("PasswordEncrypted")), 1);
        QCOMPARE(*store_->ReadInteger(key, QStringLiteral("Save Password")), 1);
        QCOMPARE(*store_->ReadInteger(key, QStringLiteral("Port")), 5433);
        QCOMPARE(*store_->ReadString(key, QStringLiteral("SSHPassword")), EncryptPassword(QStringLiteral("sshpw")));
        QVERIFY(!QString::fromUtf8(ReadWholeFile(store_->FilePath())).contains(u"s3cret"));
        // The store file is restricted to its owner.
        QCOMPARE(test::FileMode(store_->FilePath()), mode_t(0600));

        PostgresDBLogonOption back;
        back.SetStore(store_.get());
        back.LoadFromRegistry(title);
        QCOMPARE(back.Username, QStringLiteral("bob"));
        QCOMPARE(back.Password, QStringLiteral("s3cret pw"));
        QCOMPARE(back.Server, QStringLiteral("db.example"));
        QCOMPARE(back.Port, QStringLiteral("5433"));
        QCOMPARE(back.Database, QStringLiteral("sales"));
        QCOMPARE(back.UseUnicode, QStringLiteral("True"));
        QVERIFY(back.UseSSH);
        QCOMPARE(back.SSHOption->SSHHost, QStringLiteral("gate"));
        QCOMPARE(back.SSHOption->SSHPort, 2222);
        QCOMPARE(back.SSHOption->SSHPassword, QStringLiteral("sshpw"));

        // The LastTime subkey must not appear among the recent titles below.
        store_->CreateKey(kList + QStringLiteral("\\LastTime"));
        PostgresDBLogonOption other;
        fillSample(other);
        other.SetStore(store_.get());
        other.SaveToRegistry(QStringLiteral("Alice@a:1:x"));
        other.SaveToRegistry(QStringLiteral("carol@c:1:x"));
        QStringList titles;
        back.GetRecentTitles(titles);
        QCOMPARE(titles, (QStringList{QStringLiteral("Alice@a:1:x"), title, QStringLiteral("carol@c:1:x")}));
        QCOMPARE(back.ReadLastTitle(), title);
        // A last title is kept per name, so a name never written gives an empty string.
        QCOMPARE(back.ReadLastTitle(QStringLiteral("Dest")), QString());
        QCOMPARE(LogonOption::DecodeTitle(QStringLiteral("a_$slash$_b")), QStringLiteral("a\\b"));
    }

    // With SavePassword off, the password is saved as an empty string that is still flagged as
    // encrypted, and no SSH values are written.
    void registryWithoutSavedPassword() {
        PostgresDBLogonOption o;
        fillSample(o);
        o.SetStore(store_.get());
        o.SavePassword = false;
        // Saved as 5432, as the check below shows.
        o.Port = QString(); // an emptied port box: saved as the port the connection used
        o.SaveToRegistry(QStringLiteral("t"));
        const QString key = kList + QStringLiteral("\\t");
        QCOMPARE(*store_->ReadString(key, QStringLiteral("Password")), QString());
        QCOMPARE(*store_->ReadInteger(key, QStringLiteral("PasswordEncrypted")), 1);
        QCOMPARE(*store_->ReadInteger(key, QStringLiteral("Port")), 5432);
        QVERIFY(!store_->ValueExists(key, QStringLiteral("SSHHost")));
        PostgresDBLogonOption back;
        back.SetStore(store_.get());
        // Loading overwrites the stale value with the empty saved one.
        back.Password = QStringLiteral("stale");
        back.LoadFromRegistry(QStringLiteral("t"));
        QCOMPARE(back.Password, QString());

        // An entry without "UseUnicode" or "Port" (written by hand or by an older version).
        store_->WriteString(kList + QStringLiteral("\\bare"), QStringLiteral("Server"), QStringLiteral("h"));
        back.LoadFromRegistry(QStringLiteral("bare"));
        // A missing UseUnicode loads from the registry as "0", while the ini path defaults to
        // "False" (see iniDefaultsAndClearPasswords).
        QCOMPARE(back.UseUnicode, QStringLiteral("0"));
        QCOMPARE(back.Port, QStringLiteral("5432"));
        QVERIFY(!back.UseSSH);

        // A stored password that is no hex text stops the load with the cipher's message.
        store_->WriteInteger(kList + QStringLiteral("\\bad"), QStringLiteral("PasswordEncrypted"), 1);
        store_->WriteString(kList + QStringLiteral("\\bad"), QStringLiteral("Password"), QStringLiteral("XYZ1"));
        try {
            back.LoadFromRegistry(QStringLiteral("bad"));
            QFAIL("bad hex accepted");
        } catch (const Error& e) {
            // The load throws this message as it is, and the option is left mid-load.
            QCOMPARE(e.message(), QStringLiteral("Error: not a Hex String"));
        }
    }

    void iniRoundTrip() {
        const QString file = dir_ + QStringLiteral("/a.xif");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Load]\nConvertType=XmlToTable\n");
        }
        ::chmod(QFile::encodeName(file).constData(), 0644);
        PostgresDBLogonOption o;
        fillSample(o);
        o.SavePassword = false; // the section carries the password anyway (unattended runs)
        o.SaveToIniFile(file, QStringLiteral("TargetDB"));
        QCOMPARE(test::FileMode(file), mode_t(0600));
        const MyIniFile ini(file);
        QCOMPARE(ini.ReadString(QStringLiteral("Load"), QStringLiteral("ConvertType")), QStringLiteral("XmlToTable"));
        QCOMPARE(ini.ReadString(QStringLiteral("TargetDB"), QStringLiteral("Password")),
                 EncryptPassword(QStringLiteral("s3cret pw")));
        QCOMPARE(ini.ReadString(QStringLiteral("TargetDB"), QStringLiteral("PasswordEncrypted")), QStringLiteral("1"));
        QCOMPARE(ini.ReadString(QStringLiteral("TargetDB"), QStringLiteral("SavePassword")), QStringLiteral("0"));
        QCOMPARE(ini.ReadString(QStringLiteral("TargetDB"), QStringLiteral("DBType")), QStringLiteral("PostgreSQL"));
        // Saved as "1" but read back as "True".
        QCOMPARE(ini.ReadString(QStringLiteral("TargetDB"), QStringLiteral("UseUnicode")), QStringLiteral("1"));
        QVERIFY(!ini.ValueExists(QStringLiteral("TargetDB"), QStringLiteral("SSHHost")));
        QVERIFY(!ini.Text().contains(u"s3cret"));

        PostgresDBLogonOption back;
        // The lower-case section name still finds the section.
        back.LoadFromIniFile(file, QStringLiteral("targetdb"));
        QCOMPARE(back.Password, QStringLiteral("s3cret pw"));
        QCOMPARE(back.Port, QStringLiteral("5433"));
        QCOMPARE(back.UseUnicode, QStringLiteral("True"));
        QCOMPARE(back.Server, QStringLiteral("db.example"));
        QVERIFY(!back.SavePassword);
    }

    // Passwords flagged 0 are read as plain text. A missing Port, SSH port and UseUnicode become
    // 5432, 22 and "False". Describe shows UseSSH as -1 for true.
    void iniDefaultsAndClearPasswords() {
        const QString file = dir_ + QStringLiteral("/b.xif");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[TargetDB]\nPassword=plain\nPasswordEncrypted=0\nUseSSH=1\nSSHHost=gate\n"
                "SSHPasswordEncrypted=0\nSSHPassword=sshplain\nServer=h\n");
        f.close();
        PostgresDBLogonOption o;
        o.LoadFromIniFile(file, QStringLiteral("TargetDB"));
        QCOMPARE(o.Password, QStringLiteral("plain"));
        QCOMPARE(o.Port, QStringLiteral("5432"));
        QCOMPARE(o.UseUnicode, QStringLiteral("False"));
        QVERIFY(o.UseSSH);
        QCOMPARE(o.SSHOption->SSHPort, 22);
        QCOMPARE(o.SSHOption->SSHPassword, QStringLiteral("sshplain"));
        QCOMPARE(o.Describe(), QStringLiteral("DBType: PostgreSQL, UseSSH: -1, UseUnicode: False"));
        QCOMPARE(o.GetDisplayName(), QStringLiteral("PostgreSQL"));
    }

    // Values are trimmed and keys match in any case. postgres_username wins over username
    // whichever comes first, unicode keeps its text, and session is ignored. GetCmdParamsText
    // writes every postgres_ key with a quoted value, the empty ones too, each preceded by a
    // blank.
    void commandLine() {
        PostgresDBLogonOption o;
        o.LoadFromCmdParams({QStringLiteral("server=  db1  "), QStringLiteral("postgres_username=bob"),
                             QStringLiteral("username=alice"), QStringLiteral("PASSWORD=pw"),
                             QStringLiteral("unicode=TRUE"), QStringLiteral("session=a.xif")});
        QCOMPARE(o.Server, QStringLiteral("db1"));
        QCOMPARE(o.Username, QStringLiteral("bob"));
        QCOMPARE(o.Password, QStringLiteral("pw"));
        QCOMPARE(o.UseUnicode, QStringLiteral("true"));
        QCOMPARE(o.Port, QString());
        QCOMPARE(o.GetCmdParamsText(),
                 QStringLiteral(" postgres_username=\"bob\" postgres_password=\"pw\" postgres_server=\"db1\" "
                                "postgres_database=\"\" postgres_port=\"\" postgres_unicode=\"true\""));
        pg::Connection c;
        o.ApplyToConnection(c);
        QCOMPARE(c.Settings().Port, 5432); // an empty port connects on 5432
        QCOMPARE(c.Settings().Server, QStringLiteral("db1"));
        QVERIFY(c.Settings().UseUnicode);
        o.Port = QStringLiteral("6543");
        o.UseUnicode = QStringLiteral("False");
        o.ApplyToConnection(c);
        QCOMPARE(c.Settings().Port, 6543);
        QVERIFY(!c.Settings().UseUnicode);

        PostgresDBLogonOption read;
        // Reads the settings back, password included, with the port as text.
        read.ReadFromConnection(c);
        QCOMPARE(read.Port, QStringLiteral("6543"));
        QCOMPARE(read.Password, QStringLiteral("pw"));
        QCOMPARE(read.UseUnicode, QStringLiteral("False"));
    }

    // Matching on the key before the first '=', in any case and with blanks trimmed, masks the
    // value with asterisks of its own length in place. So "s3cret" becomes six stars, and "p=w"
    // becomes three. password_hint and logfile are other keys and stay unchanged.
    void passwordsLeaveTheArguments() {
        QByteArray a0("Lorvane"), a1("session=a.xif"), a2(" Password =s3cret"), a3("postgres_password=p=w"),
            a4("password_hint=keep"), a5("logfile=password=x");
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data()};
        PostgresDBLogonOption::HidePasswordArguments(6, argv);
        QCOMPARE(QByteArray(argv[1]), QByteArray("session=a.xif"));
        QCOMPARE(QByteArray(argv[2]), QByteArray(" Password =******"));
        QCOMPARE(QByteArray(argv[3]), QByteArray("postgres_password=***"));
        QCOMPARE(QByteArray(argv[4]), QByteArray("password_hint=keep"));
        QCOMPARE(QByteArray(argv[5]), QByteArray("logfile=password=x"));
    }

    void logonCopiesTunnelData() {
        PostgresDBLogonOption o;
        fillSample(o);
        o.SSHOption->SSHHost = QStringLiteral("gate");
        o.SSHOption->SSHPort = 2200;
        o.SSHOption->SSHUserName = QStringLiteral("t");
        o.SSHOption->SSHPassword = QStringLiteral("tp");
        pg::Connection c;
        SSHConnection tunnel;
        // The tunnel fields are copied even though UseSSH is left off.
        o.ApplyToLogon(c, tunnel);
        QCOMPARE(tunnel.Host, QStringLiteral("gate"));
        QCOMPARE(tunnel.Port, 2200);
        QCOMPARE(tunnel.User, QStringLiteral("t"));
        QCOMPARE(tunnel.Password, QStringLiteral("tp"));
        QCOMPARE(c.Settings().Database, QStringLiteral("sales"));
        PostgresDBLogonOption back;
        back.UseSSH = true;
        back.ReadFromLogon(c, tunnel);
        QVERIFY(!back.UseSSH); // the tunnel is not forwarding
        QCOMPARE(back.SSHOption->SSHHost, QStringLiteral("gate"));
        QCOMPARE(back.Server, QStringLiteral("db.example"));
    }
};

LORVANE_TEST_MAIN(TestLogonOption)
#include "tst_logon_option.moc"
