#include "support/test_env.h"

#include "support/pg_test_support.h"

#include "db/pg/connection.h"
#include "db/pg/result.h"
#include "db/postgres_db_dictionary.h"
#include "db/postgres_db_helper.h"
#include "db/sql_executor.h"
#include "db/table_info.h"
#include "table/postgres_table_creator.h"

using namespace lorvane;

// Tables created on the test server, checked in its catalogue.
class TableCreatorDBTest : public QObject {
    Q_OBJECT
    std::unique_ptr<pg::Connection> db_;
    std::unique_ptr<SqlExecutor> executor_;
    PostgresDBDictionary dictionary_;

    QString value(const QString& sql, const pg::Params& params = {}) { return db_->QueryValue(sql, params); }

    bool indexExists(const QString& name) {
        return value(QStringLiteral("select count(*) from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                                    "where n.nspname = 'tc' and c.relkind = 'i' and c.relname = $1"),
                     {name}) == QLatin1String("1");
    }

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        RegisterValueClasses();
        db_ = test::OpenTestDatabase();
        db_->Exec(QStringLiteral("drop schema if exists tc cascade"));
        db_->Exec(QStringLiteral("create schema tc"));
        executor_ = std::make_unique<SqlExecutor>(db_.get());
        dictionary_.Bind(db_.get());
    }

    void createdTableInTheCatalogue() {
        PostgresTableCreator creator;
        creator.SetSqlExecutor(executor_.get());
        TableInfo info(QStringLiteral("tc"), creator.CleanTableName(QStringLiteral("Order Details (2021)")));
        const QStringList sourceColumns{"Orders.Order.Id", "Name", "Created", "Code", "a", "b", "Amount", "amount"};
        for (const QString& column : sourceColumns)
            info.FieldNames.append(creator.CleanFieldName(column));
        info.FieldTypes.SetValue("order_id", "integer");
        info.SetPrimaryKey("order_id", true);
        info.DefaultValues.SetValue("name", "O'Brien; drop table tc.x --");
        info.FieldTypes.SetValue("created", "timestamp");
        info.DefaultValues.SetValue("created", "whatever");
        info.FieldTypes.SetValue("code", "varchar(20)");
        info.FieldTypes.SetValue("amount", "numeric(10,2)");
        info.AddIndexColumn("u_code", "code");
        info.IndexKinds.SetValue("u_code", "UNIQUE");
        info.AddIndexColumn("ix_ab", "a");
        info.AddIndexColumn("ix_ab", "b");
        creator.SetTableInfo(&info);
        QVERIFY(creator.CreateTable());

        const QString table = QStringLiteral("order_details_2021");
        QCOMPARE(info.TableName, table);
        const std::unique_ptr<TableInfo> found = dictionary_.GetTableInfo(QStringLiteral("tc"), table);
        QCOMPARE(found->FieldNames,
                 (QStringList{"order_id", "name", "created", "code", "a", "b", "amount", "amount_2"}));
        QCOMPARE(found->FieldTypes.Value("order_id"), QStringLiteral("integer"));
        QCOMPARE(found->FieldTypes.Value("name"), QStringLiteral("character varying(255)"));
        QCOMPARE(found->FieldTypes.Value("created"), QStringLiteral("timestamp without time zone"));
        QCOMPARE(found->FieldTypes.Value("amount_2"), QStringLiteral("numeric(10,2)"));
        QVERIFY(found->IsPrimaryKey("order_id"));
        QVERIFY(found->IsNotNull("order_id"));
        QVERIFY(found->IsNotNull("code"));
        QVERIFY(!found->IsNotNull("name"));
        QCOMPARE(found->IndexColumns.Value("u_code_order_details_2021"), QStringLiteral("code"));
        QCOMPARE(found->IndexKinds.Value("u_code_order_details_2021"), QStringLiteral("UNIQUE"));
        QCOMPARE(found->IndexColumns.Value("ix_ab_order_details_2021"), QStringLiteral("a,b"));
        QCOMPARE(value(QStringLiteral("select conname from pg_constraint where contype = 'p' and conrelid = "
                                      "'tc.order_details_2021'::regclass")),
                 QStringLiteral("pk_order_details_2021"));

        // The defaults work: the text as it was typed, and now() for the timestamp.
        db_->Exec(QStringLiteral("insert into tc.order_details_2021 (order_id, code) values (1, 'c')"));
        QCOMPARE(value(QStringLiteral("select name from tc.order_details_2021")),
                 QStringLiteral("O'Brien; drop table tc.x --"));
        QCOMPARE(value(QStringLiteral("select created is not null from tc.order_details_2021")), QStringLiteral("t"));
    }

    void hostileNamesStayNames() {
        db_->Exec(QStringLiteral("create table tc.victim (v int)"));
        PostgresTableCreator creator;
        creator.SetSqlExecutor(executor_.get());
        TableInfo info(QStringLiteral("tc"), QStringLiteral("t\"; drop table tc.victim; --"));
        info.FieldNames = QStringList{QStringLiteral("c\"); drop table tc.victim; --"), QStringLiteral("v")};
        info.SetPrimaryKey(info.FieldNames[0], true);
        info.AddIndexColumn(QStringLiteral("i\" on tc.victim (v); --"), QStringLiteral("v"));
        info.DefaultValues.SetValue(QStringLiteral("v"), QStringLiteral("'); drop table tc.victim; --"));
        creator.SetTableInfo(&info);
        QVERIFY(creator.CreateTable());
        QCOMPARE(value(QStringLiteral("select count(*) from pg_tables where schemaname = 'tc' and tablename = $1"),
                       {info.TableName}),
                 QStringLiteral("1"));
        QCOMPARE(value(QStringLiteral("select count(*) from tc.victim")), QStringLiteral("0"));
        const std::unique_ptr<TableInfo> found = dictionary_.GetTableInfo(QStringLiteral("tc"), info.TableName);
        QCOMPARE(found->FieldNames, info.FieldNames);
        QCOMPARE(found->IndexColumns.Count(), 1);
        QCOMPARE(found->IndexColumns.ValueFromIndex(0), QStringLiteral("v"));
        QVERIFY(found->IndexColumns.Name(0).startsWith(QStringLiteral("i\"ontc_victim(v);--_t\";droptabletc_victim;--")));
    }

    void failuresStopAndKeepWhatRan() {
        PostgresTableCreator creator;
        creator.SetSqlExecutor(executor_.get());
        TableInfo info(QStringLiteral("tc"), QStringLiteral("twice"));
        info.FieldNames = QStringList{"a", "b"};
        info.AddIndexColumn("first", "a");
        info.AddIndexColumn("second", "nosuchcolumn");
        info.AddIndexColumn("third", "b");
        creator.SetTableInfo(&info);
        // An index fails: the table and the index before it stay, the one after it is not run.
        QVERIFY_THROWS_EXCEPTION(SqlExecuteError, creator.CreateTable());
        QCOMPARE(value(QStringLiteral("select count(*) from pg_tables where schemaname = 'tc' and tablename = 'twice'")),
                 QStringLiteral("1"));
        QVERIFY(indexExists("first_twice"));
        QVERIFY(!indexExists("third_twice"));

        // The table exists now: CREATE fails with the server's message and no index is tried.
        info.IndexColumns.Clear();
        info.AddIndexColumn("fourth", "b");
        try {
            creator.CreateTable();
            QFAIL("no error");
        } catch (const SqlExecuteError& e) {
            QVERIFY2(e.DatabaseMessage().contains("already exists"), qPrintable(e.message()));
            QVERIFY(e.Statement().startsWith("create table \"tc\".\"twice\""));
        }
        QVERIFY(!indexExists("fourth_twice"));
    }
};

LORVANE_TEST_MAIN(TableCreatorDBTest)
#include "tst_table_creator_db.moc"
