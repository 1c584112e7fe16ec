#include "support/pg_test_support.h"
#include "support/test_env.h"

#include <libpq-fe.h>
#include <libssh/libssh.h>

using namespace lorvane;

// The throwaway servers scripts/test starts are reachable with the coordinates it exports.
class ServicesTest : public QObject {
    Q_OBJECT
private slots:
    void postgresAcceptsTheTestRole() {
        LORVANE_REQUIRE_PG();
        const test::PgServer pg = test::PgServer::FromEnv();
        PGconn* conn = test::ConnectLibpq();
        QVERIFY2(PQstatus(conn) == CONNECTION_OK, PQerrorMessage(conn));
        PGresult* r = PQexec(conn, "select current_user, current_setting('TimeZone'), current_setting('server_version_num')::int");
        QCOMPARE(PQresultStatus(r), PGRES_TUPLES_OK);
        QCOMPARE(QByteArray(PQgetvalue(r, 0, 0)), pg.user.toUtf8());
        QCOMPARE(QByteArray(PQgetvalue(r, 0, 1)), QByteArray("UTC"));
        QVERIFY(QByteArray(PQgetvalue(r, 0, 2)).toInt() >= 150000);
        PQclear(r);
        PQfinish(conn);

        // A wrong password is refused: the server really checks logons.
        conn = test::ConnectLibpq({{"password", "wrong"}});
        QVERIFY(PQstatus(conn) != CONNECTION_OK);
        PQfinish(conn);
    }

    void sshdAcceptsTheTestAccount() {
        LORVANE_REQUIRE_SSH();
        const test::SshServer ssh = test::SshServer::FromEnv();
        for (const auto& [password, accepted] : {std::pair{ssh.password, true}, std::pair{QStringLiteral("nope"), false}}) {
            ssh_session s = ssh_new();
            const QByteArray host = ssh.host.toUtf8(), user = ssh.user.toUtf8();
            const unsigned int port = ssh.port.toUInt();
            ssh_options_set(s, SSH_OPTIONS_HOST, host.constData());
            ssh_options_set(s, SSH_OPTIONS_PORT, &port);
            ssh_options_set(s, SSH_OPTIONS_USER, user.constData());
            QCOMPARE(ssh_connect(s), SSH_OK);
            const int rc = ssh_userauth_password(s, nullptr, password.toUtf8().constData());
            QCOMPARE(rc == SSH_AUTH_SUCCESS, accepted);
            ssh_disconnect(s);
            ssh_free(s);
        }
    }
};

LORVANE_TEST_MAIN(ServicesTest)
#include "tst_services.moc"
