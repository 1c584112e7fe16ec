#include "support/pg_test_support.h"
#include "support/test_env.h"

#include "db/db_logon.h"
#include "db/db_object_factory.h"
#include "db/pg/connection.h"
#include "db/pg/copy_in.h"
#include "db/postgres_db_logon_option.h"
#include "db/ssh_tunnel.h"
#include "platform/file_util.h"

#include <QFile>
#include <arpa/inet.h>
#include <libssh/libssh.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lorvane;

namespace {

// A listening socket on 127.0.0.1:port, or -1 when the port is taken.
int holdPort(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The first port of a run of count ports that are all free now.
int freeRun(int count) {
    for (int base = 41000 + (::getpid() % 200) * 50; base < 64000; base += count + 3) {
        std::vector<int> held;
        for (int p = base; p < base + count; ++p) {
            const int fd = holdPort(p);
            if (fd < 0)
                break;
            held.push_back(fd);
        }
        const bool ok = int(held.size()) == count;
        for (int fd : held)
            ::close(fd);
        if (ok)
            return base;
    }
    return 0;
}

bool canConnect(const char* address, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, address, &a.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

QString hostPattern() {
    const test::SshServer s = test::SshServer::FromEnv();
    return s.port == u"22" ? s.host : u'[' + s.host + QStringLiteral("]:") + s.port;
}

// A known_hosts line for the test sshd with its real key, or with a freshly made other key.
QByteArray knownHostsLine(bool realKey) {
    QByteArray key;
    if (realKey) {
        const QList<QByteArray> parts = ReadWholeFile(qEnvironmentVariable("LORVANE_TEST_SSH_HOSTKEY")).trimmed().split(' ');
        key = parts[0] + ' ' + parts[1];
    } else {
        ssh_key k = nullptr;
        ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &k);
        char* b64 = nullptr;
        ssh_pki_export_pubkey_base64(k, &b64);
        key = QByteArray("ssh-ed25519 ") + b64;
        ssh_string_free_char(b64);
        ssh_key_free(k);
    }
    return hostPattern().toUtf8() + ' ' + key + '\n';
}

// A session file whose "TargetDB" section logs on through the test sshd.
QString writeTunnelTargetDB(const QString& sshPassword) {
    static int n = 0;
    const QString file = test::Env().MakeDir(QStringLiteral("ssh")) + QStringLiteral("/t%1.xif").arg(++n);
    const test::SshServer ssh = test::SshServer::FromEnv();
    PostgresDBLogonOption o;
    test::FillTestLogon(o);
    o.Server = QStringLiteral("db.behind.gateway"); // replaced by the tunnel
    o.UseSSH = true;
    o.SSHOption->SSHHost = ssh.host;
    o.SSHOption->SSHPort = ssh.port.toInt();
    o.SSHOption->SSHUserName = ssh.user;
    o.SSHOption->SSHPassword = sshPassword;
    o.SaveToIniFile(file, QStringLiteral("TargetDB"));
    return file;
}

} // namespace

class TestSshTunnel : public QObject {
    Q_OBJECT

    QString knownHosts_;
    int policyCalls_ = 0;
    HostKeyQuestion lastQuestion_;

    void usePolicy(bool accept) {
        SSHConnection::SetUnknownHostKeyPolicy([this, accept](const HostKeyQuestion& q) {
            ++policyCalls_;
            lastQuestion_ = q;
            return accept;
        });
    }

    void seed(const QByteArray& lines) {
        QFile f(knownHosts_);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lines);
    }

    QString logonError(DBLogon& logon, const QString& file) {
        try {
            logon.LogonByIniFile(file, QStringLiteral("TargetDB"));
        } catch (const Error& e) {
            return e.message();
        }
        return QString();
    }

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        LORVANE_REQUIRE_SSH();
        RegisterLogonClasses();
    }

    void init() {
        static int n = 0;
        knownHosts_ = test::Env().MakeDir(QStringLiteral("kh%1").arg(++n)) + QStringLiteral("/known_hosts");
        policyCalls_ = 0;
        SSHConnection::SetUnknownHostKeyPolicy({});
    }
    void cleanup() { SSHConnection::SetUnknownHostKeyPolicy({}); }

    void storeLivesInAppData() {
        SSHConnection tunnel;
        QCOMPARE(tunnel.KnownHostsFile(), qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Lorvane/known_hosts"));
    }

    void logonThroughTunnel() {
        seed(knownHostsLine(true));
        const int base = freeRun(3);
        QVERIFY(base > 0);
        DBLogon logon(QStringLiteral("Postgres"));
        logon.GetTunnel().SetKnownHostsFile(knownHosts_);
        logon.GetTunnel().LocalPort = base;
        QVERIFY(logon.LogonByIniFile(writeTunnelTargetDB(test::SshServer::FromEnv().password), QStringLiteral("TargetDB")));
        pg::Connection& c = logon.GetConnection();
        QCOMPARE(c.Settings().Server, QStringLiteral("127.0.0.1"));
        QCOMPARE(c.Settings().Port, base);
        const test::PgServer pg = test::PgServer::FromEnv();
        QCOMPARE(logon.GetConnectionTitle(), pg.user + QStringLiteral("@127.0.0.1:%1:").arg(base) + pg.database);
        QCOMPARE(c.QueryValue(QStringLiteral("select current_user")), pg.user);
        QCOMPARE(policyCalls_, 0);

        // The forwarded port answers on 127.0.0.1 only.
        QVERIFY(canConnect("127.0.0.1", base));
        QVERIFY(!canConnect("127.0.0.2", base));

        // Both directions under load, and a second connection through the same tunnel.
        c.Exec(QStringLiteral("create temp table big (id int, v text)"));
        {
            pg::CopyIn copy(c, QStringLiteral("COPY big FROM STDIN"));
            const QByteArray pad(1000, 'x');
            for (int i = 0; i < 5000; ++i)
                copy.Put(QByteArray::number(i) + '\t' + pad + '\n');
            QCOMPARE(copy.Finish().AffectedRows(), qint64(5000));
        }
        const pg::Result all = c.Exec(QStringLiteral("select v from big"));
        QCOMPARE(all.Rows(), 5000);
        pg::Connection second;
        second.Settings() = c.Settings();
        second.Connect();
        QCOMPARE(second.QueryValue(QStringLiteral("select 40 + 2")), QStringLiteral("42"));
        second.Disconnect();

        PostgresDBLogonOption read;
        read.ReadFromLogon(c, logon.GetTunnel());
        QVERIFY(read.UseSSH);
        QCOMPARE(read.SSHOption->SSHUserName, test::SshServer::FromEnv().user);

        // A busy port moves the search on; the next connect starts where the last one ended.
        logon.Disconnect();
        QVERIFY(!logon.GetTunnel().IsConnected());
        QVERIFY(!canConnect("127.0.0.1", base)); // torn down at logoff
        const int held = holdPort(base);
        QVERIFY(held >= 0);
        QVERIFY(logon.LogonByIniFile(writeTunnelTargetDB(test::SshServer::FromEnv().password), QStringLiteral("TargetDB")));
        QCOMPARE(logon.GetConnection().Settings().Port, base + 1);
        ::close(held);
        logon.Disconnect();
        QVERIFY(logon.LogonByIniFile(writeTunnelTargetDB(test::SshServer::FromEnv().password), QStringLiteral("TargetDB")));
        QCOMPARE(logon.GetTunnel().LocalPort, base + 1);
        logon.Disconnect();
    }

    void noFreeLocalPort() {
        seed(knownHostsLine(true));
        const int base = freeRun(SSHConnection::kPortAttempts);
        QVERIFY(base > 0);
        std::vector<int> held;
        for (int p = base; p < base + SSHConnection::kPortAttempts; ++p)
            held.push_back(holdPort(p));
        DBLogon logon(QStringLiteral("Postgres"));
        logon.GetTunnel().SetKnownHostsFile(knownHosts_);
        logon.GetTunnel().LocalPort = base;
        const QString message = logonError(logon, writeTunnelTargetDB(test::SshServer::FromEnv().password));
        for (int fd : held)
            ::close(fd);
        QCOMPARE(message, QStringLiteral("Can not via ini login database lorvane_test. At SSH connect: Can not use SSH "
                                         "tunneling: bing listen port error."));
        QVERIFY(!logon.GetTunnel().IsConnected());
    }

    void sshFailures_data() {
        QTest::addColumn<QString>("known");
        QTest::addColumn<bool>("goodPassword");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong SSH password") << "real" << false << "Access denied";
        QTest::newRow("unknown key, command line") << "none" << true << "The authenticity of server can not be verified.";
        QTest::newRow("changed key") << "other" << true << "has changed";
    }
    void sshFailures() {
        QFETCH(QString, known);
        QFETCH(bool, goodPassword);
        QFETCH(QString, expected);
        if (known == u"real")
            seed(knownHostsLine(true));
        else if (known == u"other")
            seed(knownHostsLine(false));
        const QByteArray before = QFile::exists(knownHosts_) ? ReadWholeFile(knownHosts_) : QByteArray();
        DBLogon logon(QStringLiteral("Postgres"));
        logon.GetTunnel().SetKnownHostsFile(knownHosts_);
        logon.GetTunnel().LocalPort = freeRun(SSHConnection::kPortAttempts);
        const QString password = goodPassword ? test::SshServer::FromEnv().password : QStringLiteral("wrong-ssh-pw");
        const QString message = logonError(logon, writeTunnelTargetDB(password));
        QVERIFY2(message.startsWith(u"Can not via ini login database lorvane_test. At SSH connect: "), qPrintable(message));
        QVERIFY2(message.contains(expected), qPrintable(message));
        QVERIFY(!message.contains(password));
        QVERIFY(!logon.IsConnected());
        QVERIFY(!logon.GetTunnel().IsConnected());
        // Nothing was added to the store.
        QCOMPARE(QFile::exists(knownHosts_) ? ReadWholeFile(knownHosts_) : QByteArray(), before);
    }

    void changedKeyIsRefusedWithoutAsking() {
        seed(knownHostsLine(false));
        usePolicy(true);
        DBLogon logon(QStringLiteral("Postgres"));
        logon.GetTunnel().SetKnownHostsFile(knownHosts_);
        logon.GetTunnel().LocalPort = freeRun(SSHConnection::kPortAttempts);
        QVERIFY(logonError(logon, writeTunnelTargetDB(test::SshServer::FromEnv().password)).contains(u"has changed"));
        QCOMPARE(policyCalls_, 0);
    }

    void unknownKeyAskedOnce() {
        // Declined: refused, nothing stored.
        usePolicy(false);
        {
            DBLogon logon(QStringLiteral("Postgres"));
            logon.GetTunnel().SetKnownHostsFile(knownHosts_);
            logon.GetTunnel().LocalPort = freeRun(SSHConnection::kPortAttempts);
            QVERIFY(!logonError(logon, writeTunnelTargetDB(test::SshServer::FromEnv().password)).isEmpty());
            QCOMPARE(policyCalls_, 1);
            QVERIFY(!QFile::exists(knownHosts_) || ReadWholeFile(knownHosts_).isEmpty());
        }
        QVERIFY(lastQuestion_.Fingerprint.startsWith(u"SHA256:"));
        QCOMPARE(lastQuestion_.KeyBits, 256); // the test sshd has an ed25519 key
        QCOMPARE(lastQuestion_.Text, QStringLiteral("The authenticity of server can not be verified.\r\n"
                                                    "Fingerprint for the key received from server: ") +
                                         lastQuestion_.Fingerprint +
                                         QStringLiteral(".\r\nKey length: 256 bits.\r\nAre you sure you want to "
                                                        "continue connecting?"));
        // Accepted: stored (0600) and not asked again.
        usePolicy(true);
        policyCalls_ = 0;
        DBLogon logon(QStringLiteral("Postgres"));
        logon.GetTunnel().SetKnownHostsFile(knownHosts_);
        logon.GetTunnel().LocalPort = freeRun(SSHConnection::kPortAttempts);
        const QString file = writeTunnelTargetDB(test::SshServer::FromEnv().password);
        QVERIFY(logon.LogonByIniFile(file, QStringLiteral("TargetDB")));
        QCOMPARE(policyCalls_, 1);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(knownHosts_).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        logon.Disconnect();
        QVERIFY(logon.LogonByIniFile(file, QStringLiteral("TargetDB")));
        QCOMPARE(policyCalls_, 1);
        QCOMPARE(logon.GetConnection().QueryValue(QStringLiteral("select 1")), QStringLiteral("1"));
    }
};

LORVANE_TEST_MAIN(TestSshTunnel)
#include "tst_ssh_tunnel.moc"
