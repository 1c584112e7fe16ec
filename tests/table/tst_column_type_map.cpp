/*
 * Qt Test cases for ColumnTypeMap and TableCreateHelper: how field type names map to PostgreSQL
 * column types and when DBImportSettings::DefaultFieldType replaces the string type. They also
 * cover what no database kind or an unknown one gives, the order of the Postgres table, and the
 * proposals with their debug log. The setting is shared static state, so cleanup clears it after
 * each case.
 */
#include "support/test_env.h"

#include "app/app_settings.h"
#include "app/log.h"
#include "db/postgres_db_helper.h"
#include "support/capture_log.h"
#include "table/column_type_map.h"
#include "table/table_create_helper.h"

using namespace lorvane;

class ColumnTypeMapTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterValueClasses(); }
    // Runs after every case and data row, so one row's setting never leaks into the next.
    void cleanup() { DBImportSettings::DefaultFieldType.clear(); }

    void mapFieldType_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("fieldType");
        QTest::addColumn<QString>("expected");
        // An empty setting leaves ftString at varchar(255). The setting replaces only ftString, so
        // ftInteger and ftWideString keep their own entries, and ftGuid falls back to
        // varchar(255).
        QTest::newRow("string") << "" << "ftString" << "varchar(255)";
        QTest::newRow("string with setting") << "text" << "ftString" << "text";
        QTest::newRow("integer ignores setting") << "text" << "ftInteger" << "integer";
        QTest::newRow("memo") << "" << "ftMemo" << "text";
        QTest::newRow("float") << "" << "ftFloat" << "numeric";
        QTest::newRow("datetime") << "" << "ftDateTime" << "timestamp";
        QTest::newRow("timestamp") << "" << "ftTimeStamp" << "timestamp";
        QTest::newRow("largeint") << "" << "ftLargeint" << "bigint";
        QTest::newRow("bytes") << "" << "ftBytes" << "bit(127)";
        QTest::newRow("blob") << "" << "ftBlob" << "bytea";
        QTest::newRow("boolean") << "" << "ftBoolean" << "boolean";
        QTest::newRow("widestring own entry") << "text" << "ftWideString" << "varchar(255)";
        QTest::newRow("guid is unknown") << "" << "ftGuid" << "varchar(255)";
        QTest::newRow("name in any case") << "" << "FTINTEGER" << "integer";
        // A sized type, precision and scale, several words and an array suffix are all used
        // exactly as written.
        QTest::newRow("offered name with (n)") << "bit varying(n)" << "ftString" << "bit varying(n)";
        QTest::newRow("plain sized type") << "varchar(100)" << "ftString" << "varchar(100)";
        QTest::newRow("precision and scale") << "numeric(10, 2)" << "ftString" << "numeric(10, 2)";
        QTest::newRow("words") << "timestamp(3) with time zone" << "ftString" << "timestamp(3) with time zone";
        QTest::newRow("array") << "text[]" << "ftString" << "text[]";
        // Anything that could change the statement is refused; the map decides instead.
        QTest::newRow("injection") << "text); drop table x; --" << "ftString" << "varchar(255)";
        // Like the row above, a quote, a comment opener or a leading blank makes the setting be
        // ignored.
        QTest::newRow("quote") << "varchar(10) default 'a'" << "ftString" << "varchar(255)";
        QTest::newRow("comment") << "text/*" << "ftString" << "varchar(255)";
        QTest::newRow("leading blank") << " text" << "ftString" << "varchar(255)";
    }
    void mapFieldType() {
        QFETCH(QString, setting);
        QFETCH(QString, fieldType);
        QFETCH(QString, expected);
        DBImportSettings::DefaultFieldType = setting;
        ColumnTypeMap map;
        // "PostgreSQL" selects the same table as the "Postgres" used in the other cases.
        map.SelectDBType(QStringLiteral("PostgreSQL"));
        QCOMPARE(map.MapFieldType(fieldType), expected);
    }

    void noTableSelected() {
        ColumnTypeMap map;
        // With no kind selected, every lookup gives an empty string.
        QCOMPARE(map.MapFieldType(QStringLiteral("ftString")), QString());
        map.SelectDBType(QStringLiteral("Oracle"));
        // An unknown kind is still reported by DBType but has no table, so lookups stay empty.
        QCOMPARE(map.DBType(), QStringLiteral("Oracle"));
        QCOMPARE(map.MapFieldType(QStringLiteral("ftString")), QString());
        map.SelectDBType(QStringLiteral("Postgres"));
        map.SelectDBType(QStringLiteral("Oracle")); // unknown kind keeps the current table
        QCOMPARE(map.MapFieldType(QStringLiteral("ftInteger")), QStringLiteral("integer"));
    }

    void settingIsReadAtEachLookup() {
        ColumnTypeMap map;
        map.SelectDBType(QStringLiteral("Postgres"));
        QCOMPARE(map.MapFieldType(QStringLiteral("ftString")), QStringLiteral("varchar(255)"));
        // A change after SelectDBType shows on the next lookup, because the setting is read each
        // time rather than when the kind is chosen.
        DBImportSettings::DefaultFieldType = QStringLiteral("text");
        QCOMPARE(map.MapFieldType(QStringLiteral("ftString")), QStringLiteral("text"));
    }

    void tableOrder() {
        // Names() gives the table's fourteen keys in the table's own order, not sorted;
        // PostgresColumnTypeNames has 31 entries.
        const QStringList keys = ColumnTypeMap::PostgresTable().Names();
        QCOMPARE(keys, (QStringList{"integer", "largeint", "bytes", "boolean", "string", "datetime", "date", "time",
                                    "float", "blob", "widestring", "memo", "unknown", "timestamp"}));
        QCOMPARE(PostgresColumnTypeNames().size(), 31);
    }

    void proposeColumns() {
        test::CaptureLog log;
        DBImportSettings::DefaultFieldType = QStringLiteral("text");
        TableCreateHelper helper;
        NameValueList types;
        types.Add(QStringLiteral("Name"), QStringLiteral("ftString"));
        types.Add(QStringLiteral("Amount"), QStringLiteral("ftFloat"));
        types.Add(QStringLiteral("name"), QStringLiteral("ftInteger")); // same column, other case
        types.Add(QStringLiteral("When"), QStringLiteral("ftTimeStamp"));
        helper.Proposals.SetValue(QStringLiteral("stale"), QStringLiteral("x"));
        // The stale entry is dropped. The later "name" takes the first place of "Name" with its
        // own spelling and type. Amount maps by its float type to numeric although the setting is
        // text.
        helper.ProposeColumns(types, QStringLiteral("Postgres"));
        QCOMPARE(helper.Proposals.Lines(), (QStringList{"name=integer", "Amount=numeric", "When=timestamp"}));
        // Four debug lines: the source kind Query, the incoming list with the duplicate joined by
        // CRLF, the destination kind, then the proposals.
        QCOMPARE(log.Messages(), (QStringList{"[debug]\tSource DB Type: Query",
                                         "[debug]\tName=ftString\r\nAmount=ftFloat\r\nname=ftInteger\r\nWhen=ftTimeStamp",
                                         "[debug]\tDest DB Type: Postgres",
                                         "[debug]\tname=integer\r\nAmount=numeric\r\nWhen=timestamp"}));
    }
};

// Builds the environment before QCoreApplication, with no widgets.
LORVANE_TEST_MAIN(ColumnTypeMapTest)
#include "tst_column_type_map.moc"
