/*
 * Unit tests for SqlCreator, which turns a Postgres target structure into SQL statement texts and
 * literal values. Target fills a TableStruct with fields, types and load type, then hands it to a
 * creator. Each test calls Prepare before asking for names, statements or converted values.
 * insertWith builds one insert row by substituting values into the statement template. Free
 * functions CanonicalDecimal and IsNullDate are also checked directly.
 */
#include "support/test_env.h"

#include "db/postgres_db_helper.h"
#include "support/capture_log.h"
#include "support/table_struct_support.h"
#include "writer/sql_creator.h"

using namespace lorvane;

namespace {

// A target structure as the catalogue would fill it: fields with their types, formats, NULLIFs.
struct Target {
    // The creator is given &ts, so later edits to t.ts (LoadType, UpdateKey, DateFormats, NullIfs)
    // reach it without another SetTableStruct.
    TableStruct ts;
    SqlCreator creator;

    Target(const QStringList& fields, const QList<FieldType>& types, const QString& loadType = "Append") {
        test::FillPostgresTarget(ts, fields, types, loadType);
        creator.SetTableStruct(&ts);
    }
    // Calls Prepare on every use, so per-run state starts over; the template is local and the row
    // text is returned while it still exists.
    QString insertWith(const QStringList& values) {
        creator.Prepare();
        const StatementTemplate t = creator.StatementTemplateFor(QStringLiteral("insert"));
        RowStatement row = creator.NewRowStatement(&t);
        for (int i = 0; i < values.size(); ++i)
            creator.SubstituteValue(row, i, values[i]);
        return row.Text();
    }
};

// Every multi-line expected statement joins its lines with CRLF.
const QString CRLF = QStringLiteral("\r\n");

} // namespace

class SqlCreatorTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RegisterValueClasses(); }

    // Seven fields: three repeats of one name, names with punctuation, a 40-character name, and
    // one with a quote, CRLF and parentheses.
    void parameterNames() {
        const QString forty = QString(40, u'x');
        Target t({"order id", "order id", "order id", "a.b-c", "x/y", forty, "it's\r\n(1)"}, {});
        t.creator.Prepare();
        QCOMPARE(t.creator.GetParamName(0), QStringLiteral("p_order_id_0"));
        // A repeated name gets "_001" appended once per earlier clash, so the third copy ends in
        // "_001_001".
        QCOMPARE(t.creator.GetParamName(1), QStringLiteral("p_order_id_0_001"));
        QCOMPARE(t.creator.GetParamName(2), QStringLiteral("p_order_id_0_001_001"));
        QCOMPARE(t.creator.GetParamName(3), QStringLiteral("p_a_b_c_0"));
        // Everything after the slash is dropped from the name.
        QCOMPARE(t.creator.GetParamName(4), QStringLiteral("p_x_0"));
        // The 40 x's are cut to 26, so "p_" + 26 + "_0" makes 30 characters.
        QCOMPARE(t.creator.GetParamName(5), QStringLiteral("p_") + QString(26, u'x') + QStringLiteral("_0"));
        QCOMPARE(t.creator.GetParamName(6), QStringLiteral("p_it_s_1__0"));
    }

    void statementTexts() {
        Target t({"a", "b"}, {FieldType::ftInteger, FieldType::ftString});
        t.creator.Prepare();
        QCOMPARE(t.creator.BuildInsertSql(),
                 QStringLiteral("insert into \"public\".\"t\" (\"a\",\"b\") ") + CRLF + "  values (:p_a_0,:p_b_0) ");
        // The parameter form names the markers by plain field name instead of the p_ markers.
        QCOMPARE(t.creator.BuildParamInsertSql(),
                 QStringLiteral("insert into \"public\".\"t\" (\"a\",\"b\") ") + CRLF + "  values (:a,:b) ");
        QCOMPARE(t.creator.GetTruncateSql(), QStringLiteral("truncate table \"public\".\"t\""));
        QCOMPARE(t.creator.GetDeleteSql(), QStringLiteral("delete from \"public\".\"t\""));

        // Switching LoadType on the same structure changes what BuildStatement produces; the key
        // column goes to WHERE, the others to SET.
        t.ts.LoadType = QStringLiteral("Update");
        t.ts.UpdateKey = QStringLiteral("A"); // the key compares without case
        QCOMPARE(t.creator.BuildStatement(),
                 QStringLiteral("update \"public\".\"t\" set \"b\"=:p_b_0") + CRLF + "where \"a\"=:p_a_0 ");

        // The load type is matched without case, as "upsert" shows.
        t.ts.LoadType = QStringLiteral("upsert");
        t.ts.UpdateKey = QStringLiteral("a");
        QCOMPARE(t.creator.BuildStatement(),
                 QStringLiteral("WITH upsert AS (UPDATE \"public\".\"t\" SET \"b\"=:p_b_0 WHERE \"a\"=:p_a_0 "
                                "RETURNING *)") +
                     CRLF +
                     "INSERT INTO \"public\".\"t\" (\"a\",\"b\") SELECT :p_a_0,:p_b_0 WHERE NOT EXISTS (SELECT * "
                     "FROM upsert)");
    }

    // A key not among the written fields, two names in one key, and an empty key must all be
    // refused.
    void updateKeyMustBeWritten_data() {
        QTest::addColumn<QString>("loadType");
        QTest::addColumn<QString>("key");
        QTest::newRow("update, unmapped key") << "Update" << "id";
        QTest::newRow("upsert, unmapped key") << "Upsert" << "id";
        QTest::newRow("update, two names typed") << "Update" << "a,b";
        QTest::newRow("update, no key") << "Update" << "";
    }
    void updateKeyMustBeWritten() {
        QFETCH(QString, loadType);
        QFETCH(QString, key);
        Target t({"a", "b"}, {}, loadType);
        t.ts.UpdateKey = key;
        try {
            t.creator.CheckUpdateKey();
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("Please check Update Key: ") + key);
        }
        // BuildStatement runs the same check and throws too.
        QVERIFY_THROWS_EXCEPTION(Error, t.creator.BuildStatement());
    }

    void substituteValue_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("nullIf");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expression");
        // Types travel as int through the data table and are cast back to FieldType in
        // substituteValue.
        const int date = int(FieldType::ftDateTime), num = int(FieldType::ftFloat), integer = int(FieldType::ftInteger),
                  text = int(FieldType::ftString), boolean = int(FieldType::ftBoolean), memo = int(FieldType::ftMemo);
        const QString fmt = QStringLiteral("yyyy-mm-dd hh24:mi:ss");
        // Zero or placeholder dates become SQL null rather than a timestamp.
        QTest::newRow("zero date") << date << fmt << "" << "1900-01-01" << "null";
        QTest::newRow("zero date time") << date << fmt << "" << "1899-12-31 00:00:00" << "null";
        QTest::newRow("date dash") << date << fmt << "" << "--" << "null";
        QTest::newRow("date N/A") << date << fmt << "" << "n/a" << "null";
        // The format is uppercased in the to_timestamp call.
        QTest::newRow("date") << date << fmt << "" << "2021-03-04 10:00:00"
                              << "to_timestamp('2021-03-04 10:00:00','YYYY-MM-DD HH24:MI:SS')";
        // Without a format a date is passed as a quoted literal, with any quote doubled.
        QTest::newRow("date without format") << date << "" << "" << "2021-03-04" << "'2021-03-04'";
        QTest::newRow("date with quote") << date << "" << "" << "2021'03" << "'2021''03'";
        QTest::newRow("parenthesised") << num << "" << "" << "(1,234.50)" << "1234.50";
        QTest::newRow("nan") << num << "" << "" << "nan" << "null";
        QTest::newRow("N/A") << num << "" << "" << "N/A" << "null";
        QTest::newRow("na") << num << "" << "" << "na" << "null";
        QTest::newRow("hyphen") << num << "" << "" << "-" << "null";
        QTest::newRow("two hyphens") << num << "" << "" << "--" << "null";
        QTest::newRow("empty number") << num << "" << "" << "" << "null";
        // The exponent is applied: 1.50e2 gives 150.
        QTest::newRow("exponent") << num << "" << "" << "1.50e2" << "150";
        QTest::newRow("negative zero") << num << "" << "" << "-0.0" << "0.0";
        // Integers round half away from zero: -2.5 gives -3.
        QTest::newRow("integer rounds half away") << integer << "" << "" << "-2.5" << "-3";
        QTest::newRow("NumberLong") << integer << "" << "" << "NumberLong(12345678901)" << "12345678901";
        QTest::newRow("O'Brien") << text << "" << "" << "O'Brien" << "'O''Brien'";
        QTest::newRow("quote ampersand") << text << "" << "" << "a'&b" << "'a&b'";
        // Lowercase "null" and "(null)" mean null, but "NULL" stays text.
        QTest::newRow("null") << text << "" << "" << "null" << "null";
        QTest::newRow("(null)") << text << "" << "" << "(null)" << "null";
        QTest::newRow("NULL is text") << text << "" << "" << "NULL" << "'NULL'";
        QTest::newRow("backslash stays") << memo << "" << "" << "a\\b" << "'a\\b'";
        // NULLIF matches without case: "none" catches "NONE", also on a number column.
        QTest::newRow("nullif") << text << "" << "none" << "NONE" << "null";
        QTest::newRow("nullif on a number") << num << "" << "x" << "X" << "null";
        QTest::newRow("boolean yes") << boolean << "" << "" << "yes" << "True";
        QTest::newRow("boolean 0") << boolean << "" << "" << "0" << "False";
        QTest::newRow("boolean empty") << boolean << "" << "" << "" << "null";
        QTest::newRow("boolean N/A") << boolean << "" << "" << "N/A" << "null";
    }
    void substituteValue() {
        QFETCH(int, type);
        QFETCH(QString, format);
        QFETCH(QString, nullIf);
        QFETCH(QString, value);
        QFETCH(QString, expression);
        // The second column k always takes 1, closing every expected values list with ",1".
        Target t({"v", "k"}, {FieldType(type), FieldType::ftInteger});
        if (!format.isEmpty())
            t.ts.DateFormats.SetValue("v", format);
        if (!nullIf.isEmpty())
            t.ts.NullIfs.SetValue("v", nullIf);
        QCOMPARE(t.insertWith({value, "1"}),
                 QStringLiteral("insert into \"public\".\"t\" (\"v\",\"k\") ") + CRLF + "  values (" + expression +
                     ",1) ");
    }

    void valuesNeverReachOtherMarkers() {
        // A value holding another field's marker, and a parameter name that begins another one.
        Target t({"a", "b", "a_0b"}, {});
        // Each marker is replaced once and whole, so a value holding ":p_b_0" is not substituted
        // again and "p_a_0b_0" is not taken for "p_a_0"; quotes are doubled.
        QCOMPARE(t.insertWith({":p_b_0 :p_a_0b_0", "x'); drop table t; --", "z"}),
                 QStringLiteral("insert into \"public\".\"t\" (\"a\",\"b\",\"a_0b\") ") + CRLF +
                     "  values (':p_b_0 :p_a_0b_0','x''); drop table t; --','z') ");
    }

    void numericValuesAreValidated() {
        Target t({"n"}, {FieldType::ftInteger});
        // A value that does not parse as a number throws instead of being pasted unquoted.
        QVERIFY_THROWS_EXCEPTION(Error, t.insertWith({"1); drop table t; --"}));
    }

    void formatIsEscaped() {
        Target t({"d"}, {FieldType::ftDateTime});
        // The format's quote is doubled inside the to_timestamp literal, while the value stays the
        // :p_d_0 marker.
        t.ts.DateFormats.SetValue("d", "yyyy'); drop table t; --");
        t.creator.Prepare();
        QCOMPARE(t.creator.BuildInsertSql(), QStringLiteral("insert into \"public\".\"t\" (\"d\") ") + CRLF +
                                                 "  values (to_timestamp(:p_d_0,'YYYY''); DROP TABLE T; --')) ");
    }

    void numberFormatCachedPerColumn() {
        Target t({"amount"}, {FieldType::ftFloat});
        t.creator.Prepare();
        test::CaptureLog log;
        // "1,5" sets the column's number format on first use, so "2,25" reads as 2.25 too; the log
        // line names the column.
        QCOMPARE(t.creator.ConvertValue(0, "1,5").text, QStringLiteral("1.5"));
        QCOMPARE(t.creator.ConvertValue(0, "2,25").text, QStringLiteral("2.25"));
        QVERIFY(log.Messages().join("\n").contains("In TSqlCreator.ParseNumber, amount => nfNethedland"));
        // A new run detects again.
        t.creator.Prepare();
        // After the new Prepare, "1,234.5" is read with a comma as thousands separator, giving
        // 1234.5.
        QCOMPARE(t.creator.ConvertValue(0, "1,234.5").text, QStringLiteral("1234.5"));
    }

    void booleanWordsWhateverTheFirstValue() {
        Target t({"b"}, {FieldType::ftBoolean});
        t.creator.Prepare();
        // The first value does not fix one word set: "1" and "no" still convert, and an unknown
        // word throws.
        QCOMPARE(t.creator.ConvertValue(0, "true").text, QStringLiteral("True"));
        QCOMPARE(t.creator.ConvertValue(0, "1").text, QStringLiteral("True"));
        QCOMPARE(t.creator.ConvertValue(0, "no").text, QStringLiteral("False"));
        QVERIFY_THROWS_EXCEPTION(Error, t.creator.ConvertValue(0, "maybe"));
    }

    void nulCharacterRefused() {
        Target t({"s"}, {FieldType::ftString});
        t.creator.Prepare();
        // A value containing a NUL character is rejected with Error.
        QVERIFY_THROWS_EXCEPTION(Error, t.creator.ConvertValue(0, QStringLiteral("a") + QChar(0) + "b"));
    }

    void untypedStructureForScripts() {
        // No field types: dates by format, numbers by the explicit numeric names.
        Target t({"d", "n", "s"}, {});
        t.ts.FieldTypes.clear();
        t.ts.DateFormats.SetValue("d", "yyyy-mm-dd");
        // "s" is listed as ftString, so only "n" counts as numeric.
        t.creator.SetNumericTypes(NameValueList{{"n", "ftInteger"}, {"s", "ftString"}});
        t.creator.Prepare();
        QCOMPARE(t.creator.DateFields(), QStringList{"d"});
        QCOMPARE(t.creator.NumericFields(), QStringList{"n"});
        // With FieldTypes cleared, each field's type reads as ftUnknown.
        QCOMPARE(t.creator.GetFieldType(0), FieldType::ftUnknown);
        QVERIFY(!t.creator.HasLobFields());
        QCOMPARE(t.insertWith({"2020-01-02", "7", "x"}),
                 QStringLiteral("insert into \"public\".\"t\" (\"d\",\"n\",\"s\") ") + CRLF +
                     "  values (to_timestamp('2020-01-02','YYYY-MM-DD'),7,'x') ");
    }

    void lobClasses() {
        Target t({"m", "b", "s"}, {FieldType::ftMemo, FieldType::ftBlob, FieldType::ftString});
        t.creator.Prepare();
        // A memo counts as a LOB; only the blob makes HasBinaryLobFields true.
        QVERIFY(t.creator.HasLobFields());
        QVERIFY(t.creator.HasBinaryLobFields());
        // The bytes a row statement binds, as a bytea literal.
        QCOMPARE(t.insertWith({"x", "AB", "y"}),
                 QStringLiteral("insert into \"public\".\"t\" (\"m\",\"b\",\"s\") ") + CRLF +
                     "  values ('x','\\x4142','y') ");
    }

    // toInteger rounds to a whole number; otherwise the scale of the literal is kept, as in "7.50"
    // and "10.0".
    void canonicalDecimal_data() {
        QTest::addColumn<QString>("literal");
        QTest::addColumn<bool>("toInteger");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "12" << false << "12";
        QTest::newRow("plus and zeros") << "+007.50" << false << "7.50";
        QTest::newRow("leading point") << ".5" << false << "0.5";
        QTest::newRow("trailing point") << "5." << false << "5";
        QTest::newRow("exponent scale") << "1.5e-3" << false << "0.0015";
        QTest::newRow("exponent up") << "15e-1" << false << "1.5";
        QTest::newRow("scale kept") << "100e-1" << false << "10.0";
        QTest::newRow("negative zero") << "-0" << false << "0";
        // Thirty digits come back unchanged, beyond what a double holds exactly.
        QTest::newRow("large") << "123456789012345678901234567890" << false << "123456789012345678901234567890";
        // 99.5 rounds half away to 100; -0.4 rounds to 0, never "-0".
        QTest::newRow("round up carry") << "99.5" << true << "100";
        QTest::newRow("round down") << "1.49" << true << "1";
        QTest::newRow("round negative") << "-0.4" << true << "0";
        QTest::newRow("exponent integer") << "1e3" << true << "1000";
    }
    void canonicalDecimal() {
        QFETCH(QString, literal);
        QFETCH(bool, toInteger);
        QFETCH(QString, expected);
        QCOMPARE(CanonicalDecimal(literal, toInteger), expected);
    }

    void isNullDate() {
        for (const char* s : {"", "-", "--", "null", "NULL", "N/A", "n/a", "1899-12-31", "1900-01-01 00:00:00",
                              "0000-00-00 00:00:00.0", "00-00-0000", "0/0/0 0:0:0.0"})
            QVERIFY2(IsNullDate(QString::fromUtf8(s)), s);
        // A real date and a leading space are not null dates; trailing spaces, "nul" and
        // "01/01/1900" are not either.
        QVERIFY(!IsNullDate("1900-01-02"));
        QVERIFY(!IsNullDate(" 1900-01-01"));
        for (const char* s : {"2021-03-04", "2021-03-04 00:00:00", "nul", "N/A ", "01/01/1900", "+"})
            QVERIFY2(!IsNullDate(QString::fromUtf8(s)), s);
    }
};

LORVANE_TEST_MAIN(SqlCreatorTest)
#include "tst_sql_creator.moc"
