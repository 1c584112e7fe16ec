#include "support/test_env.h"

#include "platform/locale_settings.h"
#include "values/number_format_parser.h"

using namespace lorvane;

Q_DECLARE_METATYPE(lorvane::NumberFormat)

class NumberFormatTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { LocaleSettings::SetCurrent(LocaleSettings::C()); }

    // Detection and conversion in both modes; an empty result column means the value raises.
    void convert_data() {
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("value");
        QTest::addColumn<NumberFormat>("format");
        QTest::addColumn<QString>("expected");
        using NF = NumberFormat;
        const QChar dot = u'.', comma = u',';
        QTest::newRow("thousands") << dot << "1,234" << NF::nfNormal << "1234";
        QTest::newRow("decimal comma") << dot << "1,5" << NF::nfNethedland << "1.5";
        QTest::newRow("decimal comma, two places") << dot << "12,75" << NF::nfNethedland << "12.75";
        QTest::newRow("zero comma three places") << dot << "0,125" << NF::nfNethedland << "0.125";
        QTest::newRow("two groups") << dot << "1,234,567" << NF::nfNormal << "1234567";
        QTest::newRow("groups and fraction") << dot << "1,234,567.8" << NF::nfNormal << "1234567.8";
        QTest::newRow("trailing minus") << dot << "1.234,56-" << NF::nfNethedland << "-1234.56";
        QTest::newRow("yes") << dot << "Yes" << NF::nfBoolean << "1";
        QTest::newRow("no") << dot << " no " << NF::nfBoolean << "0";
        QTest::newRow("shi") << dot << "是" << NF::nfBoolean << "1";
        QTest::newRow("fou") << dot << "否" << NF::nfBoolean << "0";
        QTest::newRow("number long") << dot << "NumberLong(1234567890123)" << NF::nfNumberLong
                                     << "1234567890123";
        QTest::newRow("number int") << dot << "NumberInt(7)" << NF::nfNumberInt << "7";
        QTest::newRow("us dollar") << dot << "US$ 12" << NF::nfDollar << "12";
        QTest::newRow("single quotes") << dot << "'42'" << NF::nfNormal << "42";
        QTest::newRow("double quotes") << dot << "\"42\"" << NF::nfNormal << "42";
        QTest::newRow("hex ABC") << dot << "ABC" << NF::nfHex << "2748";
        QTest::newRow("hex FF") << dot << "FF" << NF::nfHex << "255";
        QTest::newRow("hex 64 bits") << dot << "FFFFFFFFFFFFFFFF" << NF::nfHex << "18446744073709551615";
        QTest::newRow("hex beyond 64 bits") << dot << "1FFFFFFFFFFFFFFFF" << NF::nfHex << "";
        QTest::newRow("lower-case is no hex") << dot << "abc" << NF::nfNormal << "";
        QTest::newRow("digits are no hex") << dot << "123" << NF::nfNormal << "123";
        QTest::newRow("negative") << dot << "-17.25" << NF::nfNormal << "-17.25";
        QTest::newRow("exponent with sign") << dot << "2.5e-3" << NF::nfNormal << "2.5e-3";
        // Mends: grouping with a fraction is no decimal comma; dollars lose their grouping;
        // mantissa-exponent texts are decimal; anything else is a value error, never SQL.
        QTest::newRow("us grouping") << dot << "1,234.56" << NF::nfNormal << "1234.56";
        QTest::newRow("dollar grouping") << dot << "$1,234.50" << NF::nfDollar << "1234.50";
        QTest::newRow("exponent") << dot << "1E5" << NF::nfNormal << "1E5";
        QTest::newRow("hex with E") << dot << "1E" << NF::nfHex << "30";
        QTest::newRow("injection") << dot << "0); delete from t; --" << NF::nfNethedland << "";
        QTest::newRow("injection, no comment") << dot << "0); delete from t; select (1" << NF::nfNormal << "";
        QTest::newRow("quote injection") << dot << "1' or '1'='1" << NF::nfNormal << "";
        QTest::newRow("newline") << dot << "1\n2" << NF::nfNormal << "";
        QTest::newRow("word") << dot << "twelve" << NF::nfNormal << "";
        QTest::newRow("infinity") << dot << "Infinity" << NF::nfNormal << "";
        QTest::newRow("dollar junk") << dot << "$1;drop" << NF::nfDollar << "";
        QTest::newRow("number int junk") << dot << "NumberInt(7) or 1" << NF::nfNumberInt << "";
        // The "," locale: three places after the comma are decimals too; literals keep ".".
        QTest::newRow("comma locale: 1,234") << comma << "1,234" << NF::nfNethedland << "1.234";
        QTest::newRow("comma locale: 1,5") << comma << "1,5" << NF::nfNethedland << "1.5";
        QTest::newRow("comma locale: dot stays") << comma << "3.5" << NF::nfNormal << "3.5";
        QTest::newRow("comma locale: us grouping") << comma << "1,234.56" << NF::nfNormal << "1234.56";
        QTest::newRow("comma locale: grouped") << comma << "1.234.567,89" << NF::nfNethedland << "1234567.89";
    }
    void convert() {
        QFETCH(QChar, separator);
        QFETCH(QString, value);
        QFETCH(NumberFormat, format);
        QFETCH(QString, expected);
        LocaleSettings locale = LocaleSettings::C();
        locale.decimalSeparator = separator;
        LocaleSettings::SetCurrent(locale);
        NumberFormatParser parser;
        QCOMPARE(parser.DecimalSeparator(), separator);
        QCOMPARE(NumberFormatName(parser.DetectNumberFormat(value)), NumberFormatName(format));
        for (const QString& mode : {QStringLiteral("SQL"), QStringLiteral("DB")}) {
            if (expected.isEmpty()) {
                QVERIFY_THROWS_EXCEPTION(Error, parser.ConvertNumber(value, format, mode));
            } else {
                const QString out = parser.ConvertNumber(value, format, mode);
                QCOMPARE(out, expected);
                QVERIFY(NumberFormatParser::IsNumberLiteral(out));
            }
        }
    }

    // The format of a column is that of its first value; later values are read in it.
    void laterValuesFollowTheColumnFormat() {
        NumberFormatParser parser(u'.');
        QCOMPARE(parser.ConvertNumber(QStringLiteral("5"), NumberFormat::nfBoolean, QStringLiteral("SQL")),
                 QStringLiteral("0"));
        QCOMPARE(parser.ConvertNumber(QStringLiteral("12"), NumberFormat::nfHex, QStringLiteral("SQL")),
                 QStringLiteral("18"));
        QCOMPARE(
            parser.ConvertNumber(QStringLiteral("3.5"), NumberFormat::nfNethedland, QStringLiteral("SQL")),
            QStringLiteral("35"));
        QCOMPARE(parser.ConvertNumber(QStringLiteral("12"), NumberFormat::nfDollar, QStringLiteral("DB")),
                 QStringLiteral("12"));
        QCOMPARE(parser.ConvertNumber(QStringLiteral("7"), NumberFormat::nfNumberInt, QStringLiteral("DB")),
                 QStringLiteral("7"));
    }

    void errorsNameTheValue() {
        NumberFormatParser parser(u'.');
        try {
            parser.ConvertNumber(QStringLiteral("1;2"), NumberFormat::nfNormal, QStringLiteral("SQL"));
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("'1;2' is not a valid floating point value"));
        }
        try {
            parser.ConvertNumber(QStringLiteral("FFFFFFFFFFFFFFFFF"), NumberFormat::nfHex,
                                 QStringLiteral("SQL"));
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("'FFFFFFFFFFFFFFFFF' is not a valid integer value"));
        }
    }

    void formatNamesAreLogged() {
        QCOMPARE(NumberFormatName(NumberFormat::nfNethedland), QStringLiteral("nfNethedland"));
        QCOMPARE(NumberFormatName(NumberFormat::nfUndefined), QStringLiteral("nfUndefined"));
        QCOMPARE(int(NumberFormat::nfNormal), 7);
    }

    void booleans_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -1 raises
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("-3") << "-3" << 1;
        QTest::newRow("True") << "True" << 1;
        QTest::newRow("false") << "false" << 0;
        QTest::newRow("fraction") << "1.5" << -1;
        QTest::newRow("word") << "maybe" << -1;
    }
    void booleans() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        if (expected < 0) {
            QVERIFY_THROWS_EXCEPTION(Error, NumberTextToBoolean(text));
            return;
        }
        QCOMPARE(NumberTextToBoolean(text), expected == 1);
    }
};

LORVANE_TEST_MAIN(NumberFormatTest)
#include "tst_number_format.moc"
