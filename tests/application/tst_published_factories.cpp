#include "support/pg_test_support.h"
#include "support/test_env.h"

#include "application/application.h"
#include "db/db_logon.h"
#include "db/db_object_factory.h"
#include "db/pg/connection.h"

using namespace lorvane;

// The application publishes its database object factories for the whole process: a target side
// with its logon, no source side.
class PublishedFactoriesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { LORVANE_REQUIRE_PG(); }

    void applicationPublishesTheTargetSide() {
        Lorvane::GetInstance({QStringLiteral("Lorvane")}, QStringLiteral("/opt/x/Lorvane"));
        DBConvertApp& app = DBConvertApp::AsDBConvertApp();
        QVERIFY(!app.SourceDBObjectFactory);
        QVERIFY(app.DestDBObjectFactory);
        QCOMPARE(app.DestDBObjectFactory->GetDBType(), QStringLiteral("Postgres"));
        QCOMPARE(app.GetDestLogonOption(), app.DestDBObjectFactory->GetLogon()->GetLogonOption());
        QVERIFY(!app.GetSourceLogonOption());
        QCOMPARE(app.GetDestDBInfo(), QString());
        QVERIFY(!app.GetSystemInfo().contains(u"Dest DB Version"));
        QVERIFY(app.DestDBObjectFactory->GetLogon()->LogonByCmdParams(test::LogonParams()
                                                                      << QStringLiteral("unicode=true")));
        const QString version = app.DestDBObjectFactory->GetConnection()->ServerVersion();
        QVERIFY(version.startsWith(u"15."));
        QCOMPARE(app.GetDestDBInfo(), QStringLiteral("DB Type: Postgres\r\nVersion: ") + version);
        QVERIFY(app.GetSystemInfo().endsWith(QStringLiteral("\r\nDest DB Version: ") + version));
        QCOMPARE(app.GetSourceDBInfo(), QString());
        FreeInstance();
    }
};

LORVANE_TEST_MAIN(PublishedFactoriesTest)
#include "tst_published_factories.moc"
