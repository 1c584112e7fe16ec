/*
 * Data-driven Qt Test cases for NumberFormatParser and the free boolean helpers. Each `_data` slot
 * fills a table of rows, and the slot of the same name without `_data` fetches the columns for
 * each row. That slot either sets the current locale's decimal separator or builds a parser with
 * an explicit one, then checks format detection, conversion in "SQL" and "DB" modes, the fit check
 * or the error message. An empty expected text, or -1, marks a row whose conversion must throw
 * Error. The boolean tests call ParseBooleanText, ConvertBooleanText and NumberTextToBoolean
 * directly, without a parser.
 */
#include "support/test_env.h"

#include "platform/locale_settings.h"
#include "values/number_format_parser.h"

using namespace lorvane;

// Registers NumberFormat with QMetaType so QTest::addColumn<NumberFormat> and QFETCH can store and
// read it in the test tables.
Q_DECLARE_METATYPE(lorvane::NumberFormat)

class NumberFormatTest : public QObject {
    Q_OBJECT
private slots:
    // Restores the C locale after each test, because convert sets the current decimal separator
    // and a default-constructed parser reads it, so a "," row would otherwise leak into later
    // tests.
    void cleanup() { LocaleSettings::SetCurrent(LocaleSettings::C()); }

    // Detection and conversion in both modes; an empty result column means the value raises.
    void convert_data() {
        // separator is the locale decimal separator in effect when the parser is built; format is
        // both the expected detection result and the format handed to ConvertNumber.
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("value");
        QTest::addColumn<NumberFormat>("format");
        QTest::addColumn<QString>("expected");
        using NF = NumberFormat;
        const QChar dot = u'.', comma = u',';
        // With a "." separator, a single comma followed by exactly three digits reads as grouping,
        // so "1,234" is 1234 here but 1.234 in the "," locale row below.
        QTest::newRow("thousands") << dot << "1,234" << NF::nfNormal << "1234";
        // One or two digits after the only comma can only be decimals, so detection picks
        // nfNethedland.
        QTest::newRow("decimal comma") << dot << "1,5" << NF::nfNethedland << "1.5";
        QTest::newRow("decimal comma, two places") << dot << "12,75" << NF::nfNethedland << "12.75";
        // Three places after the comma still count as decimals when the whole part is 0, since
        // "0,125" cannot be a grouped thousand.
        QTest::newRow("zero comma three places") << dot << "0,125" << NF::nfNethedland << "0.125";
        QTest::newRow("two groups") << dot << "1,234,567" << NF::nfNormal << "1234567";
        QTest::newRow("groups and fraction") << dot << "1,234,567.8" << NF::nfNormal << "1234567.8";
        // The dots are dropped as grouping, the comma becomes a point, and the trailing minus
        // moves to the front: "1.234,56-" gives -1234.56.
        QTest::newRow("trailing minus") << dot << "1.234,56-" << NF::nfNethedland << "-1234.56";
        QTest::newRow("yes") << dot << "Yes" << NF::nfBoolean << "1";
        QTest::newRow("no") << dot << " no " << NF::nfBoolean << "0";
        QTest::newRow("shi") << dot << "是" << NF::nfBoolean << "1";
        QTest::newRow("fou") << dot << "否" << NF::nfBoolean << "0";
        // The wrapper is stripped and all 13 digits are kept, even though the value does not fit
        // in 32 bits.
        QTest::newRow("number long") << dot << "NumberLong(1234567890123)" << NF::nfNumberLong
                                     << "1234567890123";
        QTest::newRow("number int") << dot << "NumberInt(7)" << NF::nfNumberInt << "7";
        QTest::newRow("us dollar") << dot << "US$ 12" << NF::nfDollar << "12";
        QTest::newRow("single quotes") << dot << "'42'" << NF::nfNormal << "42";
        QTest::newRow("double quotes") << dot << "\"42\"" << NF::nfNormal << "42";
        // Only upper-case letters mark hex; "ABC" is 10*256 + 11*16 + 12 = 2748.
        QTest::newRow("hex ABC") << dot << "ABC" << NF::nfHex << "2748";
        QTest::newRow("hex FF") << dot << "FF" << NF::nfHex << "255";
        // Sixteen F digits are the largest unsigned 64-bit value; the next row, with a seventeenth
        // digit, must throw instead of wrapping.
        QTest::newRow("hex 64 bits") << dot << "FFFFFFFFFFFFFFFF" << NF::nfHex << "18446744073709551615";
        QTest::newRow("hex beyond 64 bits") << dot << "1FFFFFFFFFFFFFFFF" << NF::nfHex << "";
        // Lower-case letters are not detected as hex, so "abc" falls to nfNormal and fails there.
        QTest::newRow("lower-case is no hex") << dot << "abc" << NF::nfNormal << "";
        QTest::newRow("digits are no hex") << dot << "123" << NF::nfNormal << "123";
        QTest::newRow("negative") << dot << "-17.25" << NF::nfNormal << "-17.25";
        QTest::newRow("exponent with sign") << dot << "2.5e-3" << NF::nfNormal << "2.5e-3";
        // Mends: grouping with a fraction is no decimal comma; dollars lose their grouping;
        // mantissa-exponent texts are decimal; anything else is a value error, never SQL.
        QTest::newRow("us grouping") << dot << "1,234.56" << NF::nfNormal << "1234.56";
        QTest::newRow("dollar grouping") << dot << "$1,234.50" << NF::nfDollar << "1234.50";
        QTest::newRow("exponent") << dot << "1E5" << NF::nfNormal << "1E5";
        // "1E" has no digit after the E, so it is hex (1*16 + 14 = 30), whereas "1E5" above is
        // kept as an exponent text.
        QTest::newRow("hex with E") << dot << "1E" << NF::nfHex << "30";
        // These texts must throw in every mode rather than pass through, and convert also checks
        // that every successful output is a number literal.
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
        // With a "," separator, the dots are grouping: "1.234.567,89" gives 1234567.89.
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
        // A parser built without an argument takes its separator from the current locale set just
        // above.
        QCOMPARE(parser.DecimalSeparator(), separator);
        // Compared through NumberFormatName so that a mismatch prints the two format names.
        QCOMPARE(NumberFormatName(parser.DetectNumberFormat(value)), NumberFormatName(format));
        // Both modes must give the same text for a valid row, and both must throw for an invalid
        // one.
        for (const QString& mode : {QStringLiteral("SQL"), QStringLiteral("DB")}) {
            if (expected.isEmpty()) {
                QVERIFY_THROWS_EXCEPTION(Error, parser.ConvertNumber(value, format, mode));
            } else {
                const QString out = parser.ConvertNumber(value, format, mode);
                QCOMPARE(out, expected);
                // Guards that whatever ConvertNumber returns is accepted by IsNumberLiteral.
                QVERIFY(NumberFormatParser::IsNumberLiteral(out));
            }
        }
    }

    // The format of a column is that of its first value; a later value is read in it only when it
    // is written in it. Anything else is a value error, never another number.
    void laterValuesMustFitTheColumnFormat_data() {
        QTest::addColumn<NumberFormat>("format");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected"); // empty: does not fit
        using NF = NumberFormat;
        QTest::newRow("normal: grouping") << NF::nfNormal << "1,234" << "1234";
        // Detection alone would call "1,5" nfNethedland, but once a column is nfNormal it does not
        // fit and must not silently become 15.
        QTest::newRow("normal: decimal comma") << NF::nfNormal << "1,5" << "";
        QTest::newRow("normal: european grouping") << NF::nfNormal << "1.234,56" << "";
        // Groups after the first comma must have three digits, so "1,2,3" is rejected.
        QTest::newRow("normal: ragged groups") << NF::nfNormal << "1,2,3" << "";
        QTest::newRow("normal: group after the point") << NF::nfNormal << "1.234,567" << "";
        QTest::newRow("normal: whole number") << NF::nfNormal << "12" << "12";
        QTest::newRow("normal: quoted grouping") << NF::nfNormal << "'1,234.5'" << "1234.5";
        QTest::newRow("normal: exponent") << NF::nfNormal << "1.5E3" << "1.5E3";
        QTest::newRow("decimal comma: comma") << NF::nfNethedland << "1,5" << "1.5";
        // A point followed by one or two digits is a decimal point, which a decimal-comma column
        // rejects; a point followed by three digits, as in "1.234" below, is taken as grouping.
        QTest::newRow("decimal comma: point") << NF::nfNethedland << "3.5" << "";
        QTest::newRow("decimal comma: point, two places") << NF::nfNethedland << "1.10" << "";
        QTest::newRow("decimal comma: grouped") << NF::nfNethedland << "1.234,56" << "1234.56";
        QTest::newRow("decimal comma: grouped whole") << NF::nfNethedland << "1.234" << "1234";
        QTest::newRow("decimal comma: us style") << NF::nfNethedland << "1,234.56" << "";
        QTest::newRow("decimal comma: whole number") << NF::nfNethedland << "12" << "12";
        QTest::newRow("decimal comma: trailing minus") << NF::nfNethedland << "5-" << "-5";
        QTest::newRow("decimal comma: leading minus") << NF::nfNethedland << "-0,5" << "-0.5";
        // Only one minus is allowed, leading or trailing; "-5-" fails.
        QTest::newRow("decimal comma: two minus signs") << NF::nfNethedland << "-5-" << "";
        QTest::newRow("hex: letters") << NF::nfHex << "ABC" << "2748";
        // Plain digits are valid hex in principle, but they do not fit a hex column, because
        // detection would never have chosen hex for them.
        QTest::newRow("hex: digits only") << NF::nfHex << "12" << "";
        QTest::newRow("hex: lower case") << NF::nfHex << "ff" << "";
        QTest::newRow("hex: exponent form") << NF::nfHex << "1E5" << "";
        // "1A" is 1*16 + 10 = 26.
        QTest::newRow("hex: 1A") << NF::nfHex << "1A" << "26";
        QTest::newRow("boolean: yes") << NF::nfBoolean << "Yes" << "1";
        // A boolean column takes "1" and "0" but no other number, so "5" fails here.
        QTest::newRow("boolean: a number") << NF::nfBoolean << "5" << "";
        QTest::newRow("boolean: 1") << NF::nfBoolean << "1" << "1";
        QTest::newRow("boolean: off") << NF::nfBoolean << "OFF" << "0";
        QTest::newRow("boolean: f") << NF::nfBoolean << "f" << "0";
        QTest::newRow("boolean: a word") << NF::nfBoolean << "abc" << "";
        QTest::newRow("dollar: grouped") << NF::nfDollar << "$1,234.50" << "1234.50";
        QTest::newRow("dollar: without the sign") << NF::nfDollar << "12" << "12";
        QTest::newRow("dollar: decimal comma") << NF::nfDollar << "$1,5" << "";
        // In a dollar column, the minus may follow the sign but not precede it.
        QTest::newRow("dollar: minus before the sign") << NF::nfDollar << "-$5" << "";
        QTest::newRow("dollar: minus after the sign") << NF::nfDollar << "$-5" << "-5";
        QTest::newRow("number int") << NF::nfNumberInt << "NumberInt(7)" << "7";
        QTest::newRow("number int: plain") << NF::nfNumberInt << "7" << "7";
        // An nfNumberInt column still accepts the NumberLong wrapper, while a comma inside a
        // NumberLong wrapper does not fit.
        QTest::newRow("number int: a long") << NF::nfNumberInt << "NumberLong(8)" << "8";
        QTest::newRow("number long: decimal comma inside") << NF::nfNumberLong << "NumberLong(1,5)" << "";
        QTest::newRow("number long: grouping") << NF::nfNumberLong << "1,234" << "";
    }
    void laterValuesMustFitTheColumnFormat() {
        QFETCH(NumberFormat, format);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // The explicit separator makes these rows independent of the current locale.
        NumberFormatParser parser(u'.');
        // FitsNumberFormat must agree with TryConvertNumber: a value fits exactly when the
        // optional is set, and value_or turns an empty optional into the empty expected text.
        QCOMPARE(parser.FitsNumberFormat(value, format), !expected.isEmpty());
        QCOMPARE(parser.TryConvertNumber(value, format).value_or(QString()), expected);
        for (const QString& mode : {QStringLiteral("SQL"), QStringLiteral("DB")}) {
            if (expected.isEmpty())
                QVERIFY_THROWS_EXCEPTION(Error, parser.ConvertNumber(value, format, mode));
            else
                QCOMPARE(parser.ConvertNumber(value, format, mode), expected);
        }
    }

    // A column's first value fixes its format; the values that followed it once came out as other
    // numbers ("1,234" then "1,5" stored 15). Each is now a value error with the conversion message.
    void columnSequencesNeverGiveAnotherNumber_data() {
        QTest::addColumn<QStringList>("values");
        // A leading "!" keeps an error message apart from a converted text in the same list.
        QTest::addColumn<QStringList>("expected"); // "!" + message for a value error
        QTest::newRow("grouping, then decimal comma")
            << QStringList{"1,234", "1,5"} << QStringList{"1234", "!'1,5' is not a valid floating point value"};
        QTest::newRow("hex, then digits")
            << QStringList{"ABC", "12"} << QStringList{"2748", "!'12' is not a valid floating point value"};
        QTest::newRow("boolean word, then a number")
            << QStringList{"Yes", "5"} << QStringList{"1", "!'5' is not a valid boolean value"};
        QTest::newRow("point, then european grouping")
            << QStringList{"1.10", "1.234,56"} << QStringList{"1.10", "!'1.234,56' is not a valid floating point value"};
        // The third value converts again after the second one failed, so a rejected value leaves
        // the parser's handling of the column unchanged.
        QTest::newRow("decimal comma, then point")
            << QStringList{"1,5", "3.5", "2,25"} << QStringList{"1.5", "!'3.5' is not a valid floating point value", "2.25"};
    }
    void columnSequencesNeverGiveAnotherNumber() {
        QFETCH(QStringList, values);
        QFETCH(QStringList, expected);
        NumberFormatParser parser(u'.');
        // The format is detected from the first value only and then reused for every value, as an
        // importer filling one column would do.
        const NumberFormat format = parser.DetectNumberFormat(values.first());
        for (qsizetype i = 0; i < values.size(); ++i) {
            QString got;
            try {
                got = parser.ConvertNumber(values[i], format, QStringLiteral("SQL"));
            } catch (const Error& e) {
                // The message is recorded instead of failing, so the whole sequence is compared in
                // order.
                got = u'!' + e.message();
            }
            QCOMPARE(got, expected[i]);
        }
    }

    void errorsNameTheValue() {
        NumberFormatParser parser(u'.');
        try {
            // For nfNormal, the message calls the text a floating point value and quotes it
            // unchanged.
            parser.ConvertNumber(QStringLiteral("1;2"), NumberFormat::nfNormal, QStringLiteral("SQL"));
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("'1;2' is not a valid floating point value"));
        }
        try {
            // Seventeen F digits exceed 64 bits, and the hex path reports an integer value rather
            // than a floating point one.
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
        // Pins the enumerator's integer value, so reordering NumberFormat makes this test fail.
        QCOMPARE(int(NumberFormat::nfNormal), 7);
    }

    // Boolean columns: each known word has its own meaning whatever came before it; any other
    // text is a value error.
    void booleanWords_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -1: not a boolean
        // Surrounding spaces are trimmed, so " yes " counts as true; "\tf\n" in the false list
        // shows that tabs and newlines are trimmed too.
        for (const char* t : {"true", "TRUE", "True", "y", "Y", "yes", "YES", "是", "t", "T", "on", "On", "1", " yes "})
            QTest::newRow(t) << QString::fromUtf8(t) << 1;
        for (const char* f : {"false", "FALSE", "n", "N", "no", "No", "否", "f", "F", "off", "OFF", "0", "\tf\n"})
            QTest::newRow(f) << QString::fromUtf8(f) << 0;
        // The empty and all-space texts, "00", "10" and "1.0" are not booleans, although "1" and
        // "0" are.
        for (const char* x : {"abc", "5", "2", "-1", "10", "00", "yes please", "", "  ", "1.0", "o", "nein"})
            QTest::newRow(x) << QString::fromUtf8(x) << -1;
        // Short ASCII words are compared without building a lowered text: mixed case, near misses
        // and letters whose case folding (not lowering) would give a word stay as they were.
        QTest::newRow("tRuE") << QStringLiteral("tRuE") << 1;
        QTest::newRow("fAlSe") << QStringLiteral("fAlSe") << 0;
        for (const char* x : {"tru", "yess", "offf", "falsee", "trüe", "ye\u017f", "\u212a", "o n"})
            QTest::newRow(x) << QString::fromUtf8(x) << -1;
    }
    void booleanWords() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        // ParseBooleanText returns an empty optional for a non-boolean; ConvertBooleanText must
        // throw for the same texts, quoting the text as given, spaces included.
        const std::optional<bool> b = ParseBooleanText(text);
        QCOMPARE(b.has_value(), expected >= 0);
        if (expected < 0) {
            try {
                ConvertBooleanText(text);
                QFAIL("no error");
            } catch (const Error& e) {
                QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid boolean value").arg(text));
            }
            return;
        }
        QCOMPARE(*b, expected == 1);
        QCOMPARE(ConvertBooleanText(text), expected == 1);
    }

    // The order of values never changes what a word means.
    void booleanWordsWhateverCameFirst() {
        // "F" and "f" both mean false, and "T" means true, whatever values came before them, so no
        // state carries over between calls.
        const QStringList column{"yes", "F", "f", "1", "off", "true", "0", "是", "否", "T"};
        QList<bool> got;
        for (const QString& v : column)
            got << ConvertBooleanText(v);
        QCOMPARE(got, (QList<bool>{true, false, false, true, false, true, false, true, false, true}));
        QVERIFY_THROWS_EXCEPTION(Error, ConvertBooleanText(QStringLiteral("abc")));
    }

    void booleans_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -1 raises
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("0") << "0" << 0;
        // NumberTextToBoolean makes any nonzero integer true, including -3, accepts the boolean
        // words as well, and rejects fractions such as "1.5".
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
