#include "db/pg/connection.h"
#include "platform/file_util.h"
#include "support/e2e_support.h"
#include "support/test_env.h"

#include <QProcess>
#include <QProcessEnvironment>

using namespace lorvane;

// Runs through a connection pooler (pgbouncer, started by scripts/test in front of the test server
// with two server connections per pool). In transaction pooling the clients take turns on the
// same server connections: whatever a run keeps on its connection must be of its own transaction
// and name, or one client's rows end in another's table. In statement pooling no transaction is
// possible: a load that needs one fails with one message that names the pooler's mode.
class PoolerTest : public QObject {
    Q_OBJECT
    QString dir_;
    std::unique_ptr<pg::Connection> db_;

    static QString poolerPort(const char* variable) { return qEnvironmentVariable(variable); }

    // The logon parameters with the pooler's port instead of the server's.
    static QStringList logonThrough(const QString& port) {
        QStringList params = test::LogonParams();
        for (QString& p : params)
            if (p.startsWith(QStringLiteral("port=")))
                p = QStringLiteral("port=") + port;
        return params;
    }

    QString writeRun(const QString& name, int loadType, int client, int records) {
        QByteArray xml = "<rows>\n";
        for (int id = 1; id <= records; ++id)
            xml += "<r><id>" + QByteArray::number(id) + "</id><client>" + QByteArray::number(client) +
                   "</client></r>\n";
        xml += "</rows>\n";
        const QString source = test::WriteTestFile(dir_, name + QStringLiteral(".xml"), xml);
        return test::LoadSession{.source = source,
                                 .dataItem = "<rows>|<r>",
                                 .schema = "pooler",
                                 .table = name,
                                 .loadType = loadType,
                                 .updateKey = "id",
                                 .destFields = "id***|client***"}
            .Write(dir_, name + QStringLiteral(".xif"));
    }

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        if (poolerPort("LORVANE_TEST_PGBOUNCER_TRANSACTION_PORT").isEmpty()) {
            if (test::ServicesRequired())
                QFAIL("LORVANE_TEST_PGBOUNCER_* not set: pgbouncer is missing (scripts/lib/deps.sh installs it)");
            QSKIP("no pgbouncer in front of the test server (run through scripts/test)");
        }
        dir_ = test::Env().MakeDir(QStringLiteral("pooler"));
        db_ = test::OpenTestDatabase();
        db_->Exec(QStringLiteral("drop schema if exists pooler cascade; create schema pooler"));
    }

    // Three clients upsert at once into tables of their own, over two server connections, in
    // small chunks: each table holds its own client's rows, all of them and no other.
    void transactionPoolingKeepsEachClientsRows() {
        const QString port = poolerPort("LORVANE_TEST_PGBOUNCER_TRANSACTION_PORT");
        constexpr int kClients = 3;
        constexpr int kRecords = 3000;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LORVANE_COPY_CHUNK_ROWS"), QStringLiteral("500"));
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int client = 1; client <= kClients; ++client) {
            const QString name = QStringLiteral("up%1").arg(client);
            db_->Exec(QStringLiteral("create table pooler.%1 (id int primary key, client int)").arg(name));
            // Half the keys are there already (another client's number): the upsert changes them.
            db_->Exec(QStringLiteral("insert into pooler.%1 select g, 0 from generate_series(1, %2, 2) g")
                          .arg(name)
                          .arg(kRecords));
            const QString session = writeRun(name, 3, client, kRecords);
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(test::LorvaneBinary(), QStringList{QStringLiteral("session=") + session,
                                                        QStringLiteral("logfile=") + dir_ + u'/' + name +
                                                            QStringLiteral(".log")} +
                                                logonThrough(port));
            QVERIFY(p->waitForStarted());
            runs.push_back(std::move(p));
        }
        for (int client = 1; client <= kClients; ++client) {
            QProcess& p = *runs[size_t(client - 1)];
            QVERIFY(p.waitForFinished(300000));
            const QString output = QString::fromUtf8(p.readAll());
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                     qPrintable(QStringLiteral("client %1: exit %2\n").arg(client).arg(p.exitCode()) + output.right(3000)));
            const QString counts =
                db_->QueryValue(QStringLiteral("select count(*) || ',' || count(*) filter (where client = %1) || ',' || "
                                               "count(distinct id) from pooler.up%1")
                                    .arg(client));
            QCOMPARE(counts, QStringLiteral("%1,%1,%1").arg(kRecords));
        }
    }

    // Without transactions a load either does its whole work or fails with the pooler's mode
    // named, keeping the table as it was; Append needs none and works.
    void statementPoolingNamesTheMode_data() {
        QTest::addColumn<int>("loadType");
        QTest::newRow("Append") << 0;
        QTest::newRow("Replace") << 1;
        QTest::newRow("Update") << 2;
        QTest::newRow("Upsert") << 3;
    }
    void statementPoolingNamesTheMode() {
        QFETCH(int, loadType);
        const QString port = poolerPort("LORVANE_TEST_PGBOUNCER_STATEMENT_PORT");
        constexpr int kRecords = 1500;
        const QString name = QStringLiteral("st%1").arg(loadType);
        db_->Exec(QStringLiteral("create table pooler.%1 (id int primary key, client int)").arg(name));
        if (loadType == 1)
            db_->Exec(QStringLiteral("insert into pooler.%1 select g, 0 from generate_series(100001, 100010) g").arg(name));
        else if (loadType > 1)
            db_->Exec(QStringLiteral("insert into pooler.%1 select g, 0 from generate_series(1, %2, 2) g")
                          .arg(name)
                          .arg(kRecords));
        const QString before =
            db_->QueryColumn(QStringLiteral("select id || ':' || client from pooler.%1 order by id").arg(name)).join(u',');
        const QString session = writeRun(name, loadType, 7, kRecords);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        const QString logFile = dir_ + u'/' + name + QStringLiteral(".log");
        p.start(test::LorvaneBinary(),
                QStringList{QStringLiteral("session=") + session, QStringLiteral("logfile=") + logFile} +
                    logonThrough(port));
        QVERIFY(p.waitForFinished(300000));
        const QString output = QString::fromUtf8(p.readAll());
        const QString log = QFile::exists(logFile) ? QString::fromUtf8(ReadWholeFile(logFile)) : QString();
        const QString context = QStringLiteral("exit %1\n").arg(p.exitCode()) + log.right(3000) + output.right(2000);
        QVERIFY2(p.exitStatus() == QProcess::NormalExit, qPrintable(context));
        const QString after =
            db_->QueryColumn(QStringLiteral("select id || ':' || client from pooler.%1 order by id").arg(name)).join(u',');
        if (p.exitCode() == 0) {
            // Done as asked: every record stored (Update: the keys that were there).
            const int expected = loadType == 2 ? (kRecords + 1) / 2 : kRecords;
            const QString counts = db_->QueryValue(
                QStringLiteral("select count(*) filter (where client = 7) || ',' || count(*) from pooler.%1").arg(name));
            QVERIFY2(counts == QStringLiteral("%1,%2").arg(expected).arg(loadType == 2 ? expected : kRecords),
                     qPrintable(counts + u'\n' + context));
            QVERIFY2(log.contains(QStringLiteral("Total Convert Records: %1").arg(expected)), qPrintable(context));
        } else {
            QVERIFY2(p.exitCode() == 1, qPrintable(context));
            QCOMPARE(after, before);
            // One message that names the mode, not libpq's "server closed the connection".
            QVERIFY2(output.contains(QStringLiteral("statement pooling mode, which allows no transaction")),
                     qPrintable(context));
            QVERIFY2(log.contains(QStringLiteral("statement pooling mode, which allows no transaction")), qPrintable(context));
            QVERIFY2(log.contains(QStringLiteral("Total Convert Records: 0")), qPrintable(context));
        }
        if (loadType == 1)
            QVERIFY2(p.exitCode() == 1, qPrintable(context)); // one transaction: refused
    }
};

LORVANE_TEST_MAIN(PoolerTest)
#include "tst_pooler.moc"
