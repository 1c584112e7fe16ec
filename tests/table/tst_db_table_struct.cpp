#include "support/test_env.h"

#include "support/pg_test_support.h"

#include "db/db_object_factory.h"
#include "db/pg/connection.h"
#include "db/postgres_db_dictionary.h"
#include "db/postgres_db_helper.h"
#include "support/capture_log.h"
#include "table/catalog_classes.h"
#include "table/db_table_struct.h"

using namespace lorvane;

namespace {

const QString kSchema = QStringLiteral("Cat Struct");
const QString kTable = QStringLiteral("My \"Table\"");
} // namespace

class DBTableStructTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DBObjectFactory> factory_;

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        RegisterValueClasses();
        RegisterCatalogClasses();
        RegisterLogonClasses();
        factory_ = std::make_unique<DBObjectFactory>(QStringLiteral("Postgres"));
        QVERIFY(factory_->GetDictionary());
        factory_->GetConnection()->Settings() = test::PgTestSettings();
        factory_->GetConnection()->Connect();
        factory_->GetConnection()->Exec(QStringLiteral(
            "drop schema if exists \"Cat Struct\" cascade; create schema \"Cat Struct\";"
            "create table \"Cat Struct\".\"My \"\"Table\"\"\" (id int4, \"Name\" varchar(40), price numeric(10,2), "
            "note text, data bytea, made timestamp, ok bool, small int2, big int8, day date, at time, "
            "zoned timestamptz, code char(3), uid uuid, doc jsonb, cash money, ratio float8, \"it's\" int)"));
    }

    void fillStruct() {
        DBTableStruct ts;
        ts.SetFactory(factory_.get());
        QCOMPARE(ts.DBType, QStringLiteral("Postgres"));
        QCOMPARE(ts.DateParser->ClassName(), QStringLiteral("TPostgresDateFormatParser"));
        ts.SchemaName = kSchema;
        ts.TableName = kTable;
        test::CaptureLog log;
        ts.FillStruct();
        const QStringList columns{"id",  "Name", "price", "note",  "data", "made", "ok",   "small", "big",
                                  "day", "at",   "zoned", "code",  "uid",  "doc",  "cash", "ratio", "it's"};
        QCOMPARE(ts.TableFieldNames, columns);
        QCOMPARE(ts.FieldNames, columns);
        QCOMPARE(ts.FieldTypeNames().Lines(),
                 (QStringList{"id=ftInteger",     "Name=ftString",  "price=ftFloat",    "note=ftMemo",
                              "data=ftBlob",      "made=ftDateTime", "ok=ftBoolean",    "small=ftSmallint",
                              "big=ftLargeint",   "day=ftDate",     "at=ftTime",        "zoned=ftDateTime",
                              "code=ftFixedChar", "uid=ftGuid",     "doc=ftMemo",       "cash=ftCurrency",
                              "ratio=ftFloat",    "it's=ftInteger"}));
        QCOMPARE(ts.FieldDBTypes.Value("Name"), QStringLiteral("character varying(40)"));
        QCOMPARE(ts.FieldDBTypes.Value("price"), QStringLiteral("numeric(10,2)"));
        QCOMPARE(ts.FieldDBTypes.Value("made"), QStringLiteral("timestamp without time zone"));
        QCOMPARE(ts.FieldDBTypes.Count(), columns.size());
        QCOMPARE(log.Messages(),
                 (QStringList{"[info]\tTDBTableStruct.FillStruct, DBType: Postgres",
                              "[info]\tTDBTableStruct.FillStruct, GetFieldDBTypes: Cat Struct.My \"Table\"",
                              "[info]\tTDBTableStruct.FillStruct, FetchFieldNamesAndTypes: select * from "
                              "\"Cat Struct\".\"My \"\"Table\"\"\" where 1=0"}));
        QVERIFY(ts.IsDateField("made") && ts.IsDateField("day") && !ts.IsDateField("id"));
    }

    void autoDetectAgainstTheTarget() {
        // The field map writes three of the columns; the sample is projected onto them.
        DBTableStruct ts;
        ts.SetFactory(factory_.get());
        ts.SchemaName = kSchema;
        ts.TableName = kTable;
        ts.FillStruct();
        ts.SetFields({"id", "made", "day"});
        ts.DateFormats.SetValue("made", "auto detect");
        ts.DateFormats.SetValue("day", "auto detect");
        const SampleRows source{{"x", "1", "2021-03-04 10:11:12.5", "2021-03-04"}, {"y", "2", "", "N/A"}};
        ts.ReadSourceSample(ProjectSampleRows(source, {1, 2, 3}));
        QCOMPARE(ts.DateFormats.Lines(), (QStringList{"made=YYYY-MM-DD HH24:MI:SS.MS", "day=YYYY-MM-DD"}));
        QCOMPARE(ts.TableFieldNames.size(), 18); // the table's full column list stays
    }

    void missingTableRaises() {
        DBTableStruct ts;
        ts.SetFactory(factory_.get());
        ts.SchemaName = kSchema;
        ts.TableName = QStringLiteral("nosuch");
        try {
            ts.FillStruct();
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("relation \"Cat Struct.nosuch\" does not exist"));
        }
        DBTableStruct unbound;
        QVERIFY_THROWS_EXCEPTION(Error, unbound.FillStruct());
    }

    void cleanupTestCase() {
        if (factory_ && factory_->GetConnection()->IsConnected())
            factory_->GetConnection()->Exec(QStringLiteral("drop schema if exists \"Cat Struct\" cascade"));
    }
};

LORVANE_TEST_MAIN(DBTableStructTest)
#include "tst_db_table_struct.moc"
