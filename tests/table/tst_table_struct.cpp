#include "support/test_env.h"
#include "support/test_util.h"

#include "app/class_registry.h"
#include "values/postgres_date_format_parser.h"
#include "table/column_tests.h"
#include "table/table_struct.h"

using namespace lorvane;

namespace {
LocaleSettings localeWith(QChar decimal) {
    LocaleSettings s = LocaleSettings::C();
    s.decimalSeparator = decimal;
    s.thousandSeparator = decimal == u',' ? u'.' : u',';
    return s;
}

// One sample column as rows of one value each.
SampleRows column(const QStringList& values) {
    SampleRows rows;
    for (const QString& v : values)
        rows << QStringList{v};
    return rows;
}
} // namespace

class TableStructTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        RttiUtil::RegisterRttiClass<PostgresDateFormatParser>(
            QStringLiteral("UPostgresDateFormatParser.TPostgresDateFormatParser"));
    }
    void cleanup() { LocaleSettings::SetCurrent(LocaleSettings::C()); }

    void fieldTypesFromSample_data() {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QChar>("decimal");
        QTest::addColumn<QString>("expected");
        const QString long256(256, u'x');
        QTest::newRow("whole numbers with a gap") << QStringList{"12", "", "7"} << QChar('.') << "ftInteger";
        QTest::newRow("negative and plus") << QStringList{"-12", "+7"} << QChar('.') << "ftInteger";
        QTest::newRow("dot decimal, dot locale") << QStringList{"12", "7.5"} << QChar('.') << "ftFloat";
        QTest::newRow("dot decimal, comma locale") << QStringList{"12", "7.5"} << QChar(',') << "ftString";
        QTest::newRow("comma decimal, comma locale") << QStringList{"12", "7,5"} << QChar(',') << "ftFloat";
        QTest::newRow("64-bit whole number") << QStringList{"3000000000"} << QChar('.') << "ftFloat";
        QTest::newRow("64-bit whole, comma locale") << QStringList{"3000000000"} << QChar(',') << "ftFloat";
        QTest::newRow("grouping is text") << QStringList{"1.234,5"} << QChar(',') << "ftString";
        QTest::newRow("exponent") << QStringList{"1e5", "2.5E-3"} << QChar('.') << "ftFloat";
        QTest::newRow("hex is text") << QStringList{"$FF"} << QChar('.') << "ftString";
        QTest::newRow("blanks are text") << QStringList{" 12"} << QChar('.') << "ftString";
        QTest::newRow("one 256-char value") << QStringList{"1", long256, "2"} << QChar('.') << "ftMemo";
        QTest::newRow("255 chars") << QStringList{QString(255, u'x')} << QChar('.') << "ftString";
        QTest::newRow("yyyymm is not a date") << QStringList{"202103", "202104"} << QChar('.') << "ftInteger";
        QTest::newRow("yyyymmdd is a date") << QStringList{"20210304", "20210305"} << QChar('.') << "ftDateTime";
        QTest::newRow("date") << QStringList{"2021-03-04"} << QChar('.') << "ftDateTime";
        QTest::newRow("date time") << QStringList{"2021-03-04 10:11:12"} << QChar('.') << "ftDateTime";
        QTest::newRow("fractions decide at the end")
            << QStringList{"2021-03-04", "", "2021-03-04 10:11:12.123"} << QChar('.') << "ftTimeStamp";
        QTest::newRow("excel serial is a number") << QStringList{"12345"} << QChar('.') << "ftInteger";
        QTest::newRow("all empty or N/A") << QStringList{"", "n/a", "N/A"} << QChar('.') << "ftString";
        QTest::newRow("text stops the tests") << QStringList{"1", "abc", "2"} << QChar('.') << "ftString";
        QTest::newRow("a leading zero is a code") << QStringList{"8", "008"} << QChar('.') << "ftString";
        QTest::newRow("a signed leading zero is a code") << QStringList{"-01.5"} << QChar('.') << "ftString";
        QTest::newRow("zero alone and zero point are numbers") << QStringList{"0", "0.5"} << QChar('.') << "ftFloat";
    }
    void fieldTypesFromSample() {
        QFETCH(QStringList, values);
        QFETCH(QChar, decimal);
        QFETCH(QString, expected);
        LocaleSettings::SetCurrent(localeWith(decimal));
        TableStruct ts;
        ts.SetFields({QStringLiteral("c")});
        ts.ReadSourceSampleForFieldTypes(column(values));
        QCOMPARE(FieldTypeName(ts.FieldTypeOf(QStringLiteral("c"))), expected);
    }

    // Types fitted to every value of a source given row by row: a late value decides as much as
    // an early one.
    void fieldTypesFitEveryValue_data() {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("expected");
        QStringList late(20, QStringLiteral("7"));
        QTest::newRow("whole numbers") << late << "ftInteger";
        QTest::newRow("a late fraction") << (late + QStringList{"7.5"}) << "ftFloat";
        QTest::newRow("a late word") << (late + QStringList{"VK_FORMAT_R8_UNORM"}) << "ftString";
        QTest::newRow("a late leading zero") << (late + QStringList{"008"}) << "ftString";
        QTest::newRow("a late long text") << (late + QStringList{QString(256, u'x')}) << "ftMemo";
        QTest::newRow("dates") << QStringList{"2021-03-04", "", "N/A", "2021-03-05"} << "ftDateTime";
        QTest::newRow("a late non-date") << QStringList{"2021-03-04", "2021-03-05", "soon"} << "ftString";
        QTest::newRow("nothing to test") << QStringList{"", "n/a"} << "ftString";
    }
    void fieldTypesFitEveryValue() {
        QFETCH(QStringList, values);
        QFETCH(QString, expected);
        LocaleSettings::SetCurrent(localeWith(QChar('.')));
        TableStruct ts;
        ts.SetFields({QStringLiteral("c"), QStringLiteral("n")});
        qsizetype next = 0;
        ts.FitFieldTypes([&](QStringList& row) {
            if (next >= values.size())
                return false;
            row = QStringList{values[next++], QStringLiteral("1")};
            return true;
        });
        QCOMPARE(FieldTypeName(ts.FieldTypeOf(QStringLiteral("c"))), expected);
        QCOMPARE(FieldTypeName(ts.FieldTypeOf(QStringLiteral("n"))), QStringLiteral("ftInteger"));
    }

    void fieldTypesUsePositionsAndRaiseBeyondSample() {
        TableStruct ts;
        ts.SetFields({"a", "b", "c"});
        ts.ReadSourceSampleForFieldTypes({}); // no rows: every field is text
        QCOMPARE(ts.FieldTypeNames().Lines(), (QStringList{"a=ftString", "b=ftString", "c=ftString"}));
        const SampleRows rows{{"1", "x"}, {"2", "y"}};
        QCOMPARE(test::ErrorOf([&] { ts.ReadSourceSampleForFieldTypes(rows); }),
                 QStringLiteral("TTableStruct.ReadSourceSampleForFieldTypes, FieldName: c FieldIndex: 2 >  "
                                "Source Column Count: 2 - 1"));
        // The fields before the failing one keep their types.
        QCOMPARE(ts.FieldTypeOf("a"), FieldType::ftInteger);
        QCOMPARE(ts.FieldTypeOf("b"), FieldType::ftString);
    }

    void fieldTypeNamesAndLookups() {
        TableStruct ts;
        ts.SetFields({"Name", "Amount", "name"});
        ts.FieldTypes.insert("Name", FieldType::ftString);
        ts.FieldTypes.insert("Amount", FieldType::ftFloat);
        ts.FieldTypes.insert("name", FieldType::ftDateTime);
        QCOMPARE(ts.FieldTypeNames().Lines(), (QStringList{"name=ftDateTime", "Amount=ftFloat"}));
        QVERIFY(ts.IsDateField("name"));
        QVERIFY(!ts.IsDateField("Name"));
        // Keys compare exactly.
        QCOMPARE(test::ErrorOf([&] { ts.IsDateField("NAME"); }), QStringLiteral("Item not found"));
        ts.FieldNames << "missing";
        QCOMPARE(test::ErrorOf([&] { ts.FieldTypeNames(); }), QStringLiteral("Item not found"));
    }

    void clearKeepsTypeAndParser() {
        TableStruct ts;
        ts.SetDBType("Postgres");
        const DateFormatParser* parser = ts.DateParser.get();
        ts.SchemaName = "s";
        ts.TableName = "t";
        ts.LoadType = "Append";
        ts.UpdateKey = "id";
        ts.SetFields({"a"});
        ts.FieldTypes.insert("a", FieldType::ftInteger);
        ts.DateFormats.SetValue("a", "auto detect");
        ts.NullIfs.SetValue("a", "0");
        ts.NumericFields << "a";
        ts.TableFieldNames << "a";
        ts.FieldDBTypes.SetValue("a", "integer");
        ts.Clear();
        QCOMPARE(ts.LoadType, QStringLiteral("Replace"));
        QVERIFY(ts.SchemaName.isEmpty() && ts.TableName.isEmpty() && ts.UpdateKey.isEmpty());
        QVERIFY(ts.FieldNames.isEmpty() && ts.FieldTypes.isEmpty() && ts.DateFormats.IsEmpty());
        QVERIFY(ts.NullIfs.IsEmpty() && ts.NumericFields.isEmpty() && ts.TableFieldNames.isEmpty());
        QVERIFY(ts.FieldDBTypes.IsEmpty());
        QCOMPARE(ts.DBType, QStringLiteral("Postgres"));
        QCOMPARE(ts.DateParser.get(), parser);
    }

    void setDBTypeChoosesParser() {
        TableStruct ts;
        QCOMPARE(ts.DateParser->ClassName(), QStringLiteral("TDateFormatParser"));
        ts.SetDBType("Postgres");
        QCOMPARE(ts.DateParser->ClassName(), QStringLiteral("TPostgresDateFormatParser"));
        const DateFormatParser* parser = ts.DateParser.get();
        ts.SetDBType("Postgres"); // same name: parser kept
        QCOMPARE(ts.DateParser.get(), parser);
        ts.SetDBType("");
        QCOMPARE(ts.DateParser->ClassName(), QStringLiteral("TDateFormatParser"));
        QCOMPARE(test::ErrorOf([&] { ts.SetDBType("Nosuch"); }),
                 QStringLiteral("Can not find class type: UNosuchDateFormatParser.TNosuchDateFormatParser"));
    }

    void readSourceSampleResolvesOnlyAutoDetect() {
        TableStruct ts;
        ts.SetDBType("Postgres");
        ts.SetFields({"id", "born", "seen", "fixed"});
        ts.DateFormats.SetValue("born", "auto detect");
        ts.DateFormats.SetValue("seen", "Auto Detect");
        ts.DateFormats.SetValue("fixed", "DD/MM/YYYY");
        ts.DateFormats.SetValue("ghost", "auto detect"); // no such field: left alone
        QVERIFY(ts.HasAutoDetectFormats());
        const SampleRows rows{{"1", "2021-03-04", "", "x"}, {"2", "2021-03-05", "hello", "y"}};
        ts.ReadSourceSample(rows);
        QCOMPARE(ts.DateFormats.Lines(), (QStringList{"born=YYYY-MM-DD", "seen=YYYY-MM-DD HH24:MI:SS",
                                                      "fixed=DD/MM/YYYY", "ghost=auto detect"}));
        // Nothing auto-detected left to resolve besides the unknown name.
        ts.DateFormats.Remove("ghost");
        QVERIFY(!ts.HasAutoDetectFormats());
    }

    void readSourceSampleSkipsWithoutRowsAndRaisesBeyondSample() {
        TableStruct ts;
        ts.SetFields({"a", "b", "c"});
        ts.DateFormats.SetValue("c", "auto detect");
        ts.ReadSourceSample({});
        QCOMPARE(ts.DateFormats.Value("c"), QStringLiteral("auto detect"));
        QCOMPARE(test::ErrorOf([&] {
                     ts.ReadSourceSample({{"1", "2"}});
                 }),
                 QStringLiteral("TTableStruct.ReadSourceSample, FieldName: c FieldIndex: 2 >  "
                                "Source Column Count: 2 - 1"));
    }

    void readSourceSampleForToFile() {
        LocaleSettings::SetCurrent(localeWith(u','));
        TableStruct ts;
        ts.SetDBType("Postgres");
        ts.SetFields({"amount", "day", "code", "month", "name"});
        ts.DateFormats.SetValue("name", "DD/MM/YYYY"); // earlier results are replaced
        ts.NumericFields << "stale";
        const SampleRows rows{{"1.5", "2021-03-01", "7", "202103", "x"},
                              {"2", "2021-03-04", "N/A", "202104", "y"}};
        ts.ReadSourceSampleForToFile(rows);
        QCOMPARE(ts.DateFormats.Lines(), QStringList{"day=YYYY-MM-DD"});
        QCOMPARE(ts.NumericFields, (QStringList{"amount", "code", "month"}));
        ts.ReadSourceSampleForToFile({}); // no rows: results stay
        QCOMPARE(ts.NumericFields.size(), 3);
        ts.FieldNames << "extra";
        QVERIFY(test::ErrorOf([&] {
                    ts.ReadSourceSampleForToFile(rows);
                }).startsWith("TTableStruct.ReadSourceSampleForToFile, FieldName: extra FieldIndex: 5 > "));
    }

    void columnTests_data() {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<bool>("longText");
        QTest::newRow("no rows") << QStringList{} << 0 << false << false << false;
        QTest::newRow("beyond first row") << QStringList{"1"} << 1 << false << false << false;
        QTest::newRow("only empty") << QStringList{"", "N/A"} << 0 << false << false << false;
        QTest::newRow("int32 max") << QStringList{"2147483647"} << 0 << true << true << false;
        QTest::newRow("int32 overflow") << QStringList{"2147483648"} << 0 << false << true << false;
        QTest::newRow("int32 min") << QStringList{"-2147483648"} << 0 << true << true << false;
        QTest::newRow("leading dot") << QStringList{".5"} << 0 << false << true << false;
        QTest::newRow("trailing dot") << QStringList{"5."} << 0 << false << true << false;
        QTest::newRow("lone sign") << QStringList{"-"} << 0 << false << false << false;
        QTest::newRow("exponent without digits") << QStringList{"1e"} << 0 << false << false << false;
        QTest::newRow("inf") << QStringList{"inf"} << 0 << false << false << false;
        QTest::newRow("overflow") << QStringList{"1e400"} << 0 << false << false << false;
    }
    void columnTests() {
        QFETCH(QStringList, values);
        QFETCH(int, column);
        QFETCH(bool, whole);
        QFETCH(bool, plain);
        QFETCH(bool, longText);
        const SampleRows rows = ::column(values);
        QCOMPARE(IsWholeNumberColumn(rows, column), whole);
        QCOMPARE(IsPlainNumberColumn(rows, column), plain);
        QCOMPARE(IsLongTextColumn(rows, column), longText);
    }

    void shortRowsCountAsEmpty() {
        const SampleRows rows{{"a", "1"}, {"b"}, {"c", "2"}};
        QVERIFY(IsWholeNumberColumn(rows, 1));
        QVERIFY(!IsLongTextColumn(rows, 1));
    }

    void projectSampleRows() {
        const SampleRows rows{{"a", "b", "c"}, {"d", "e"}};
        QCOMPARE(ProjectSampleRows(rows, {2, 0}), (SampleRows{{"c", "a"}, {"", "d"}}));
    }
};

LORVANE_TEST_MAIN(TableStructTest)
#include "tst_table_struct.moc"
