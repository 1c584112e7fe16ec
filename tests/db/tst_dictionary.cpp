/*
 * Checks the PostgreSQL dictionary against a live server that holds a fixture of three schemas: a
 * mixed-case one, its lower-case twin, and one whose name needs both kinds of quoting.
 * initTestCase must run first. It connects conn_, runs the fixture SQL, creates the dictionary by
 * class name and binds it, and every later slot reads through dict_ and conn_. Qt Test runs slots
 * in declaration order, which the order here relies on. defaultSchema changes search_path and
 * resets it, dropTable removes a table that earlier slots read, and cleanupTestCase drops all
 * three schemas.
 */
#include "support/test_env.h"

#include "support/pg_test_support.h"

#include "db/pg/connection.h"
#include "db/postgres_db_dictionary.h"
#include "db/postgres_db_helper.h"
#include "support/capture_log.h"

#include <QFile>

using namespace lorvane;

namespace {

// Schemas of the fixture: mixed case, its lower-case twin, and one with a blank and both quotes.
const QString kMixed = QStringLiteral("CatSales");
// Quoted identifiers keep their case on the server, so this schema exists beside CatSales and
// holds different objects (orders, v1).
const QString kLower = QStringLiteral("catsales");
// As a literal the single quote must be doubled, and as an identifier the double quotes must be
// doubled, as the expected count statement in fixedStatements shows.
const QString kOdd = QStringLiteral("Cat O'Hare \"x\"");



} // namespace

class DictionaryTest : public QObject {
    Q_OBJECT
    pg::Connection conn_;
    // Declared after conn_, so it is destroyed before the connection it was bound to.
    std::unique_ptr<DBDictionary> dict_;

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        RegisterValueClasses();
        // Registers the class under the qualified name that the lookup by name below searches for.
        RttiUtil::RegisterRttiClass<PostgresDBDictionary>(
            QStringLiteral("UPostgresDBDictionary.TPostgresDBDictionary"));
        conn_.Settings() = test::PgTestSettings();
        conn_.Connect();
        QFile fixture(test::DataDir() + QStringLiteral("/db/dictionary_fixture.sql"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        // The whole fixture file goes to the server as one Exec call.
        conn_.Exec(QString::fromUtf8(fixture.readAll()));
        // The class is chosen by the connection's provider name, so the next comparison shows that
        // the lookup reached the Postgres dictionary.
        dict_ = RttiUtil::CreateAs<DBDictionary>(DBClassName(conn_.ProviderName, QStringLiteral("DBDictionary")),
                                                 QStringLiteral("TDBDictionary"));
        QCOMPARE(dict_->ClassName(), QStringLiteral("TPostgresDBDictionary"));
        // Binds before any dictionary call, because each query below runs over conn_.
        dict_->Bind(&conn_);
    }

    // NormalizeName quotes a name only when it is not all lower case: CatSales becomes "CatSales"
    // and catsales is returned as it is. RestrictionName strips the outer quotes and undoubles the
    // inner ones, so "We""ird" yields We"ird.
    void normalizeName() {
        QCOMPARE(dict_->NormalizeName(kMixed), QStringLiteral("\"CatSales\""));
        QCOMPARE(dict_->NormalizeName(kLower), kLower);
        QCOMPARE(dict_->NormalizeName(QStringLiteral("a\"b")), QStringLiteral("a\"b")); // all lower case
        QCOMPARE(PostgresDBDictionary::RestrictionName(QStringLiteral("\"We\"\"ird\"")), QStringLiteral("We\"ird"));
        QCOMPARE(PostgresDBDictionary::RestrictionName(QStringLiteral("Plain")), QStringLiteral("Plain"));
    }

    // Both spellings of the mixed-case schema give the same lists, so GetTables accepts a quoted
    // or a bare name. The expected order is bytewise: "Orders" < "Parted" < "Parted_1" <
    // "lower_t", because upper-case letters sort before lower case.
    void tablesAndViews_data() {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QStringList>("views");
        QTest::newRow("mixed case") << kMixed << QStringList{"Orders", "Parted", "Parted_1", "lower_t"}
                                    << QStringList{"Order View"};
        QTest::newRow("quoted mixed case") << QStringLiteral("\"CatSales\"")
                                           << QStringList{"Orders", "Parted", "Parted_1", "lower_t"}
                                           << QStringList{"Order View"};
        QTest::newRow("lower-case twin") << kLower << QStringList{"orders"} << QStringList{"v1"};
        QTest::newRow("blank and quotes") << kOdd << QStringList{"it's \"t\""} << QStringList{};
        // Unknown schemas yield empty lists, not errors.
        QTest::newRow("no such schema") << QStringLiteral("nosuch") << QStringList{} << QStringList{};
        // The quotes are compared as part of a schema name, so nothing matches.
        QTest::newRow("injection attempt") << QStringLiteral("x' or '1'='1") << QStringList{} << QStringList{};
    }
    void tablesAndViews() {
        QFETCH(QString, schema);
        QFETCH(QStringList, tables);
        QFETCH(QStringList, views);
        QCOMPARE(dict_->GetTables(schema), tables);
        QCOMPARE(dict_->GetViews(schema), views);
    }

    // Along with the schema listing, this slot checks the database list, the database name and the
    // connection title.
    void schemasAndDatabases() {
        const QStringList schemas = dict_->GetSchemas();
        for (const QString& s : {kMixed, kLower, kOdd, QStringLiteral("public")})
            QVERIFY2(schemas.contains(s), qPrintable(s));
        QStringList sorted = schemas;
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
            // For example, "Cat O'Hare..." sorts before "CatSales" because a blank (0x20) is below
            // 'S', and "CatSales" sorts before "catsales".
            return a.toUtf8() < b.toUtf8(); // the server orders names bytewise
        });
        QCOMPARE(schemas, sorted);
        const QStringList dbs = dict_->GetDatabases();
        QVERIFY(dbs.contains(test::PgServer::FromEnv().database));
        // The server's template databases are left out of the list.
        QVERIFY(!dbs.contains(QStringLiteral("template0")) && !dbs.contains(QStringLiteral("template1")));
        QCOMPARE(dict_->GetDatabaseName(), test::PgServer::FromEnv().database);
        QVERIFY(dict_->SupportsSchemas());
        QVERIFY(dict_->CanCountRecords(QStringLiteral("select 1")));
        const test::PgServer s = test::PgServer::FromEnv();
        // The title has the form user@host:port:database.
        QCOMPARE(dict_->GetConnectionTitle(), s.user + u'@' + s.host + u':' + s.port + u':' + s.database);
    }

    // Each line is column=type in column order. A length or precision appears only where one was
    // declared, so price gives numeric(10,2) and amt gives plain numeric. A missing table gives no
    // lines.
    void fieldTypes_data() {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("orders") << kMixed << "Orders"
                                << QStringList{"id=integer",
                                               "Name=character varying(40)",
                                               "price=numeric(10,2)",
                                               "code=character",
                                               "memo=character varying",
                                               "amt=numeric",
                                               "it's=text",
                                               "a b=integer",
                                               "q\"c=integer",
                                               "made=timestamp without time zone"};
        QTest::newRow("quotes everywhere") << kOdd << "it's \"t\""
                                           << QStringList{"c'1=integer", "c\"2=character varying(5)"};
        QTest::newRow("missing table") << kMixed << "nosuch" << QStringList{};
    }
    void fieldTypes() {
        QFETCH(QString, schema);
        QFETCH(QString, table);
        QFETCH(QStringList, lines);
        QCOMPARE(dict_->GetDBFieldTypes(schema, table).Lines(), lines);
    }

    void tableInfo() {
        // Captures log lines while it is in scope, so the check below sees the info line that
        // GetTableInfo writes.
        test::CaptureLog log;
        const auto info = dict_->GetTableInfo(kMixed, QStringLiteral("Orders"));
        QVERIFY(log.Has(QStringLiteral("[info]\tTPostgresDBDictionary.GetTableInfo: CatSales.Orders")));
        QCOMPARE(info->SchemaName, kMixed);
        QCOMPARE(info->TableName, QStringLiteral("Orders"));
        QCOMPARE(info->FieldNames, (QStringList{"id", "Name", "price", "code", "memo", "amt", "it's", "a b", "q\"c",
                                                "made"}));
        QCOMPARE(info->FieldTypes.Value("price"), QStringLiteral("numeric(10,2)"));
        QCOMPARE(info->FieldTypes.Value("amt"), QStringLiteral("numeric"));
        QCOMPARE(info->FieldTypes.Value("Name"), QStringLiteral("character varying(40)"));
        // Flags are stored as text: "-1" for NOT NULL and "0" otherwise.
        QCOMPARE(info->NotNullFlags.Value("id"), QStringLiteral("-1"));
        QCOMPARE(info->NotNullFlags.Value("Name"), QStringLiteral("-1"));
        QCOMPARE(info->NotNullFlags.Value("price"), QStringLiteral("0"));
        QCOMPARE(info->DefaultValues.Value("price"), QStringLiteral("0"));
        // A default comes back as the server's expression text, cast included, and a column
        // without one maps to an empty string.
        QCOMPARE(info->DefaultValues.Value("it's"), QStringLiteral("'x'::text"));
        QCOMPARE(info->DefaultValues.Value("memo"), QString());
        QVERIFY(info->IsPrimaryKey("id"));
        QVERIFY(!info->IsPrimaryKey("code"));
        QCOMPARE(info->PrimaryKeyFlags.Names(), QStringList{"id"});
        // Index columns in index order; the primary key's index records nothing else.
        QCOMPARE(info->IndexColumns.Lines(),
                 (QStringList{"Orders_code_key=code", "Pair Idx=q\"c,a b", "name_idx=Name"}));
        QCOMPARE(info->IndexKinds.Lines(),
                 (QStringList{"Orders_code_key=UNIQUE", "Pair Idx=UNIQUE", "name_idx=NON_UNIQUE"}));
        // No column of Orders is auto-increment, so the map stays empty.
        QVERIFY(info->AutoIncrementFlags.IsEmpty());
    }

    // Besides the quoted names, this slot checks that the partitioned parent Parted reports its
    // columns like a plain table does.
    void tableInfoWithQuotesAndPartitions() {
        auto info = dict_->GetTableInfo(kOdd, QStringLiteral("it's \"t\""));
        QCOMPARE(info->FieldNames, (QStringList{"c'1", "c\"2"}));
        QVERIFY(info->IsPrimaryKey("c'1"));
        QCOMPARE(info->IndexColumns.Value("odd idx"), QStringLiteral("c\"2,c'1"));
        QCOMPARE(info->IndexKinds.Value("odd idx"), QStringLiteral("NON_UNIQUE"));
        info = dict_->GetTableInfo(kMixed, QStringLiteral("Parted"));
        QCOMPARE(info->FieldNames, (QStringList{"k", "v"}));
        QCOMPARE(info->NotNullFlags.Value("k"), QStringLiteral("-1"));
    }

    void uniqueKeyColumns() {
        // Orders_code_key sorts before Orders_pkey, so code comes before id. A table without such
        // a key, like the twin's orders, gives an empty list.
        QCOMPARE(dict_->GetUniqueKeyColumns(kMixed, QStringLiteral("Orders")), (QStringList{"code", "id"})); // by index name
        QCOMPARE(dict_->GetUniqueKeyColumns(kOdd, QStringLiteral("it's \"t\"")), (QStringList{"c\"2", "c'1"}));
        QCOMPARE(dict_->GetUniqueKeyColumns(kLower, QStringLiteral("orders")), QStringList{});
    }

    // Unlike GetTableInfo, LoadIndexes fills a caller's TableInfo and also lists the primary key's
    // index, Orders_pkey.
    void loadIndexes() {
        TableInfo info;
        dict_->LoadIndexes(kMixed, QStringLiteral("Orders"), info);
        QCOMPARE(info.IndexKinds.Lines(), (QStringList{"Orders_code_key=UNIQUE", "Orders_pkey=UNIQUE",
                                                       "Pair Idx=UNIQUE", "name_idx=NON_UNIQUE"}));
        QCOMPARE(info.IndexColumns.Value("Pair Idx"), QStringLiteral("q\"c,a b"));
        QCOMPARE(info.IndexColumns.Value("Orders_pkey"), QStringLiteral("id"));
    }

    // Every name part is double-quoted with inner double quotes doubled, and a blank schema leaves
    // the table unqualified.
    void fixedStatements() {
        QCOMPARE(dict_->GetDropTableSql("public", "t"), QStringLiteral("drop table \"public\".\"t\""));
        QCOMPARE(dict_->GetSelectAllSql(" ", "t"), QStringLiteral("select * from \"t\""));
        QCOMPARE(dict_->GetCountSql(kOdd, "it's \"t\""),
                 QStringLiteral("select count(1) from \"Cat O'Hare \"\"x\"\"\".\"it's \"\"t\"\"\""));
        // The statements run as built.
        QCOMPARE(conn_.QueryValue(dict_->GetCountSql(kOdd, "it's \"t\"")), QStringLiteral("0"));
    }

    void fieldNames() {
        test::CaptureLog log;
        // GetFieldNames reads the columns by running a zero-row select. On a missing table the
        // error is logged and swallowed, and an empty list comes back.
        QCOMPARE(dict_->GetFieldNames(kOdd, "it's \"t\""), (QStringList{"c'1", "c\"2"}));
        QCOMPARE(dict_->GetFieldNames("public", "nosuch"), QStringList{});
        QVERIFY(log.Has(
            QStringLiteral("[info]\tTDBDictionary.GetFieldNames: select * from \"public\".\"nosuch\" where 1=0")));
        // The connection is still usable after the swallowed error.
        QCOMPARE(conn_.QueryValue(QStringLiteral("select 1")), QStringLiteral("1"));
    }

    // An unknown schema in search_path yields an empty default, and a quoted one yields its exact
    // case. Resetting search_path here keeps later slots on the server default.
    void defaultSchema() {
        QCOMPARE(dict_->GetDefaultSchema(), QStringLiteral("public"));
        conn_.Exec(QStringLiteral("set search_path to nosuch"));
        QCOMPARE(dict_->GetDefaultSchema(), QString());
        conn_.Exec(QStringLiteral("set search_path to \"CatSales\""));
        QCOMPARE(dict_->GetDefaultSchema(), kMixed);
        conn_.Exec(QStringLiteral("reset search_path"));
        // This connection never connects, so every query fails.
        pg::Connection closed;
        PostgresDBDictionary offline;
        offline.Bind(&closed);
        QCOMPARE(offline.GetDefaultSchema(), QStringLiteral("public")); // errors leave "public"
    }

    // Runs after the slots that read the odd table, since it drops it.
    void dropTable() {
        conn_.Exec(dict_->GetDropTableSql(kOdd, "it's \"t\""));
        QCOMPARE(dict_->GetTables(kOdd), QStringList{});
    }

    void cleanupTestCase() {
        // Skipped when conn_ never connected. Cascade removes every table and view inside each
        // schema.
        if (conn_.IsConnected())
            conn_.Exec(QStringLiteral("drop schema if exists \"CatSales\" cascade; drop schema if exists catsales "
                                      "cascade; drop schema if exists \"Cat O'Hare \"\"x\"\"\" cascade"));
    }
};

LORVANE_TEST_MAIN(DictionaryTest)
#include "tst_dictionary.moc"
