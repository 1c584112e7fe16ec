/*
 * Pins the date and time format code: the detector of named formats, the base parser that reads a
 * value into a QDateTime, and the Postgres parser. The Postgres parser maps names to to_timestamp
 * text, rewrites values before they reach the server and detects formats per record. Further tests
 * cover the locale translator for month and AM/PM words and the column matchers. A line-based
 * table in the test data folder gives, for each named format, its example, the parsed stamp and
 * the Postgres text, and the table tests walk it in order. The current locale is process-wide
 * state: init sets the plain locale before every test, tests that need another set their own, and
 * cleanupTestCase restores C.
 */
#include "support/test_env.h"

#include "values/date_format_matcher.h"
#include "values/postgres_date_format_parser.h"

#include <QFile>
#include <QSet>

using namespace lorvane;

namespace {

LocaleSettings dotLocale() {
    // The baseline every test starts from, and the locale of rows whose comma flag is false.
    return LocaleSettings::C();
}

// A decimal-comma locale with its own month names and no AM/PM designators, as de_DE has.
LocaleSettings commaLocale() {
    LocaleSettings s = LocaleSettings::C();
    s.name = QStringLiteral("de_DE.UTF-8");
    s.decimalSeparator = u',';
    s.thousandSeparator = u'.';
    // Only Mär, Mai, Okt and Dez differ from the English short names, so these are the ones that
    // need translating. The empty AM/PM texts are why a 12-hour value passes through ConvertValue
    // unchanged in this locale.
    s.shortMonthNames = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    s.amText.clear();
    s.pmText.clear();
    return s;
}

// One table line, name|example|parsed|postgres, where parsed is the stamp() text of what
// ParseDateTime gives for the example.
struct FormatSample {
    QString name, example, parsed, postgres;
};

// A missing file gives an empty list. Lines that do not have exactly four fields are dropped
// without a word, so a malformed line only shows up as a count other than 88.
QList<FormatSample> loadSamples() {
    QFile f(test::DataDir() + QStringLiteral("/values/date_formats.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<FormatSample> samples;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList parts = line.split(u'|');
        if (parts.size() == 4)
            samples.append({parts[0], parts[1], parts[2], parts[3]});
    }
    return samples;
}

// Millisecond precision, so every comparison through stamp sees the time to the millisecond and
// nothing finer.
QString stamp(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace

class DateFormatsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { LocaleSettings::SetCurrent(dotLocale()); }
    void cleanupTestCase() { LocaleSettings::SetCurrent(LocaleSettings::C()); }

    // One table: every named format, in order, detects and reads its own example and has its
    // to_timestamp text.
    void everyFormatDetectsAndParsesItsExample() {
        const QList<FormatSample> samples = loadSamples();
        PostgresDateFormatParser parser;
        const auto& entries = parser.Detector().Entries();
        QCOMPARE(samples.size(), 88);
        QCOMPARE(int(entries.size()), 88);
        // Index i pairs the i-th table line with the i-th detector entry, so the order of the
        // entries is checked too, not just which entries exist.
        for (int i = 0; i < 88; ++i) {
            const FormatSample& s = samples[i];
            const QByteArray where = QStringLiteral("#%1 %2").arg(i + 1).arg(s.name).toUtf8();
            QVERIFY2(entries[i].regex.isValid(), where);
            QVERIFY2(entries[i].name == s.name, where);
            // No pattern options means no case-insensitive flag, so any case folding has to happen
            // to the value before matching.
            QVERIFY2(entries[i].regex.patternOptions() == QRegularExpression::NoPatternOption, where);
            // Detect must return this very name, so no other entry may win for this example.
            QCOMPARE(parser.Detector().Detect(s.example), s.name);
            QCOMPARE(stamp(parser.ParseDateTime(s.example, s.name)), s.parsed);
            QCOMPARE(parser.ToDBFormat(s.name), s.postgres);
        }
    }

    void detect_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("iso date-time") << "2021-03-04 10:20:30"
                                       << "yyyy-mm-dd hh24:mi:ss";
        // 03/04/2021 reads either way, and month first is pinned; 25 cannot be a month, so the
        // next row must read day first.
        QTest::newRow("month first wins") << "03/04/2021"
                                          << "mm/dd/yyyy";
        QTest::newRow("day first when it must") << "25/04/2021"
                                                << "dd/mm/yyyy";
        // Surrounding blanks and single quotes are stripped before matching; the next row strips a
        // double-quote layer and then a single-quote layer.
        QTest::newRow("blanks and quotes") << "  'jan 5, 2020' "
                                           << "mon dd, yyyy";
        QTest::newRow("double then single quotes") << "\"'2021-03-04'\""
                                                   << "yyyy-mm-dd";
        QTest::newRow("yyyymmdd") << "20210304"
                                  << "yyyymmdd";
        // Both of these values have six digits: 210304 is pinned as yymmdd and 202103 as yyyymm,
        // whose middle pair, 21, is no month.
        QTest::newRow("yymmdd") << "210304"
                                << "yymmdd";
        // Plain numbers read as spreadsheet serials: a whole number is a date, a fraction at or
        // above 1 a date-time, and a fraction below 1 a time.
        QTest::newRow("excel date") << "12345"
                                    << "Excel Date";
        QTest::newRow("excel datetime") << "44197.5"
                                        << "Excel DateTime";
        QTest::newRow("excel time") << "0.25"
                                    << "Excel Time";
        QTest::newRow("year-month") << "202103"
                                    << "yyyymm";
        QTest::newRow("web log") << "10/Oct/2000:13:55:36 -0700"
                                 << "dd/mon/yyyy:hh24:mi:ss TZR";
        QTest::newRow("isodate") << "ISODate(\"2020-01-01T10:00:00.000Z\")"
                                 << "ISODate";
        QTest::newRow("lower-case month matches upper-cased") << "05 oct 2020"
                                                              << "dd mon yyyy";
        QTest::newRow("word") << "hello"
                              << "Cannot Detect";
        // An empty value gets the same answer as a word: Cannot Detect.
        QTest::newRow("empty") << ""
                               << "Cannot Detect";
        QTest::newRow("pipe admitted by [1|2]") << "|5/04/2021"
                                                << "dd/mm/yyyy";
    }
    void detect() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        DateFormatDetector detector;
        QCOMPARE(detector.Detect(value), expected);
    }

    void columnDetection() {
        PostgresDateFormatParser parser;
        const DateSampleRows rows = {{"x", "03/04/2021"}, {"y", ""}, {"z", "25/04/2021"}};
        // Column 1 is the second field of each row; the empty middle value does not take part in
        // the decision.
        QCOMPARE(parser.DetectColumnFormat(rows, 1), QStringLiteral("dd/mm/yyyy")); // the last value decides
        const DateSampleRows reversed = {rows[2], rows[1], rows[0]};
        QCOMPARE(parser.DetectColumnFormat(reversed, 1), QStringLiteral("mm/dd/yyyy"));
        QCOMPARE(parser.DetectColumnDBFormat(rows, 1), QStringLiteral("DD/MM/YYYY"));

        // Column 1 holds only N/A texts in two cases, and column 0 only empty ones. Neither yields
        // a format: the DB variant answers with the default, and the plain variant gives CANNOT
        // DETECT in capitals.
        const DateSampleRows nothing = {{"", "N/A"}, {"", "n/a"}};
        QCOMPARE(parser.DetectColumnDBFormat(nothing, 1), QStringLiteral("YYYY-MM-DD HH24:MI:SS"));
        QCOMPARE(parser.DetectColumnFormat(nothing, 0), QStringLiteral("CANNOT DETECT"));
        // "Cannot Detect" from the detector is the same answer.
        QCOMPARE(parser.DetectColumnDBFormat({{"hello"}}, 0), QStringLiteral("YYYY-MM-DD HH24:MI:SS"));
        // No rows at all, or a column index past the end of a one-field row, also fall back to the
        // default instead of failing.
        QCOMPARE(parser.DetectColumnDBFormat({}, 0), QStringLiteral("YYYY-MM-DD HH24:MI:SS"));
        QCOMPARE(parser.DetectColumnDBFormat({{"a"}}, 3), QStringLiteral("YYYY-MM-DD HH24:MI:SS"));
        QCOMPARE(parser.DetectDBFormat(QStringLiteral("hello")), QStringLiteral("YYYY-MM-DD HH24:MI:SS"));
        // The T is double-quoted, which is how a to_timestamp format marks literal text.
        QCOMPARE(parser.DetectDBFormat(QStringLiteral("2021-03-04T10:20:30")),
                 QStringLiteral("YYYY-MM-DD\"T\"HH24:MI:SS"));
    }

    void databaseFormatsAndChoices() {
        // Created through the base, as the factory does: the choices must still be translated.
        std::unique_ptr<DateFormatParser> parser = std::make_unique<PostgresDateFormatParser>();
        const QStringList choices = parser->FormatChoices();
        QCOMPARE(choices.size(), 85);
        QCOMPARE(choices.first(), QStringLiteral("Auto Detect"));
        // A set the same size as the list means no choice text appears twice.
        QCOMPARE(QSet<QString>(choices.begin(), choices.end()).size(), 85);
        QCOMPARE(choices[1], QStringLiteral("DD/MON/YYYY:HH24:MI:SS TZR"));
        QVERIFY(choices.contains(QStringLiteral("YYYY-MM-DD\"T\"HH24:MI:SS.MS")));
        // Even the T inside UTC and GMT is quoted, because the translation quotes each T it meets.
        QVERIFY(choices.contains(QStringLiteral("YYYY-MM-DD HH24:MI:SS U\"T\"C")));
        QVERIFY(choices.contains(QStringLiteral("DY MON DD YYYY HH24:MI:SS GM\"T\"TZR")));
        // Names without any pattern letters are simply upper-cased.
        QCOMPARE(parser->ToDBFormat(QStringLiteral("Excel DateTime")), QStringLiteral("EXCEL DATETIME"));
        QCOMPARE(parser->ToDBFormat(QStringLiteral("Auto Detect")), QStringLiteral("AUTO DETECT"));
        // Shared texts stand for the later name and keep the first position.
        QCOMPARE(parser->FormatNameFor(QStringLiteral("YYYY-MM-DD HH24:MI:SS.MS")),
                 QStringLiteral("yyyy-mm-dd hh24:mi:ss.fff"));
        QCOMPARE(parser->FormatNameFor(QStringLiteral("YYYY-MM-DD HH24:MI:SS.US")),
                 QStringLiteral("yyyy-mm-dd hh24:mi:ss.fffffffff"));
        QVERIFY(choices.indexOf(QStringLiteral("YYYY-MM-DD HH24:MI:SS.MS")) <
                choices.indexOf(QStringLiteral("YYYY-MM-DD HH24:MI:SS.US")));
        QCOMPARE(parser->DefaultFormat(), QStringLiteral("YYYY-MM-DD HH24:MI:SS"));

        DateFormatParser plain;
        QCOMPARE(plain.ClassName(), QStringLiteral("TDateFormatParser"));
        QCOMPARE(parser->ClassName(), QStringLiteral("TPostgresDateFormatParser"));
        // The base class offers 89 choices against the 85 of the Postgres parser, defaults to the
        // lower-case name, and its ToSqlFormat returns the name unchanged.
        QCOMPARE(plain.FormatChoices().size(), 89);
        QCOMPARE(plain.DefaultFormat(), QStringLiteral("yyyy-mm-dd hh24:mi:ss"));
        QCOMPARE(plain.ToSqlFormat(QStringLiteral("dd/mm/yyyy"), FieldType::ftDate),
                 QStringLiteral("dd/mm/yyyy"));
    }

    void sqlFormat_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name") << "yyyy-mm-dd hh24:mi:ss"
                              << "YYYY-MM-DD HH24:MI:SS";
        // Text already in DB form goes through the translation again, and each quote in it is
        // doubled.
        QTest::newRow("choice translated again") << "YYYY-MM-DD\"T\"HH24:MI:SS"
                                                 << "YYYY-MM-DD\"\"T\"\"HH24:MI:SS";
        // TZR goes together with the blank before it, and also when it is glued to the seconds, so
        // both rows end at SS.
        QTest::newRow("zone dropped") << "DD/MON/YYYY:HH24:MI:SS TZR"
                                      << "DD/MON/YYYY:HH24:MI:SS";
        QTest::newRow("zone glued") << "yyyy-mm-dd hh24:mi:ssTZR"
                                    << "YYYY-MM-DD HH24:MI:SS";
        // The spreadsheet names map to the ISO shapes into which ConvertValue rewrites serial
        // numbers, so the server reads the rewritten text with these formats.
        QTest::newRow("excel datetime") << "EXCEL DATETIME"
                                        << "YYYY-MM-DD HH24:MI:SS";
        QTest::newRow("excel date") << "EXCEL DATE"
                                    << "YYYY-MM-DD";
        QTest::newRow("excel time") << "EXCEL TIME"
                                    << "HH24:MI:SS";
        QTest::newRow("isodate") << "ISODATE"
                                 << "YYYY-MM-DD\"T\"HH24:MI:SS.MS";
        // Seven f's map to US; ConvertValue then cuts longer fractions to six digits to fit it.
        QTest::newRow("micro") << "yyyy-mm-dd hh24:mi:ss.fffffff"
                               << "YYYY-MM-DD HH24:MI:SS.US";
    }
    void sqlFormat() {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        PostgresDateFormatParser parser;
        QCOMPARE(parser.ToSqlFormat(format, FieldType::ftDateTime), expected);
    }

    void convertValue_data() {
        QTest::addColumn<bool>("comma");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // The English month becomes lower case and the -0700 offset is cut, but the blank before
        // it stays, which leaves a trailing space.
        QTest::newRow("month translated, offset cut, blank kept") << false << "10/Oct/2000:13:55:36 -0700"
                                                                  << "DD/MON/YYYY:HH24:MI:SS TZR"
                                                                  << "10/oct/2000:13:55:36 ";
        // Day 44197 counted from 1899-12-30 is 2021-01-01, and .5 of a day is 12:00. The two
        // comma-locale rows show that both 44197.5 and 44197,5 read the same there.
        QTest::newRow("excel datetime") << false << "44197.5"
                                        << "EXCEL DATETIME"
                                        << "2021-01-01 12:00:00";
        QTest::newRow("excel datetime, comma locale") << true << "44197.5"
                                                      << "EXCEL DATETIME"
                                                      << "2021-01-01 12:00:00";
        QTest::newRow("excel datetime, locale comma") << true << "44197,5"
                                                      << "EXCEL DATETIME"
                                                      << "2021-01-01 12:00:00";
        QTest::newRow("excel time") << false << "0.25"
                                    << "EXCEL TIME"
                                    << "06:00:00";
        QTest::newRow("excel date") << false << "44197"
                                    << "EXCEL DATE"
                                    << "2021-01-01";
        // A serial that is not a number gives 00:00:00, not an error, even under EXCEL DATE.
        QTest::newRow("excel, not a number") << false << "abc"
                                             << "EXCEL DATE"
                                             << "00:00:00";
        // 0.9999999999 of a day falls short of midnight by about 1e-10 × 86400000 ms ≈ 0.0000086
        // ms, far less than a millisecond, and comes out as the next day.
        QTest::newRow("excel, nearly midnight rounds up") << false << "44197.9999999999"
                                                          << "EXCEL DATETIME"
                                                          << "2021-01-02 00:00:00";
        // Per record, 44197.25 is at least 1 and has a fraction, so it is read as a date and a
        // time; .25 of a day is 06:00.
        QTest::newRow("excel per record") << false << "44197.25"
                                          << "detect per record"
                                          << "2021-01-01 06:00:00";
        // The locale month Mär is turned into the English lower-case mar.
        QTest::newRow("german month") << true << "05 Mär 2020"
                                      << "DD MON YYYY"
                                      << "05 mar 2020";
        QTest::newRow("no AM/PM texts: untouched") << true << "1:05:00 PM"
                                                   << "HH24:MI:SS AM"
                                                   << "1:05:00 PM";
        QTest::newRow("empty") << false << ""
                               << "YYYY-MM-DD"
                               << "";
        // The ISODate wrapper is removed and a trailing Z stays; an explicit +01:00 offset is cut
        // instead, and the next row also accepts the name in mixed case.
        QTest::newRow("isodate") << false << "ISODate(\"2020-01-01T10:00:00.000Z\")"
                                 << "ISODATE"
                                 << "2020-01-01T10:00:00.000Z";
        QTest::newRow("isodate with offset") << false << "ISODate(\"2020-01-01T10:00:00.000+01:00\")"
                                             << "ISODate"
                                             << "2020-01-01T10:00:00.000";
        // GMT+0100 is cut as the offset, and the blank before it stays.
        QTest::newRow("GMT cut") << false << "Thu Mar 04 2021 10:20:30 GMT+0100"
                                 << "DY MON DD YYYY HH24:MI:SS GM\"T\"TZR"
                                 << "Thu mar 04 2021 10:20:30 ";
        // to_timestamp's "US" reads six digits at most; the year after the offset is kept.
        QTest::newRow("seven fraction digits") << false << "2021-03-04 10:20:30.1234567"
                                               << "YYYY-MM-DD HH24:MI:SS.US"
                                               << "2021-03-04 10:20:30.123456";
        // The nine fraction digits are cut to six, and the +01:00 offset goes while its blank
        // stays.
        QTest::newRow("nine fraction digits, offset") << false << "2021-03-04 10:20:30.123456789 +01:00"
                                                      << "yyyy-mm-dd hh24:mi:ss.fffffff TZR"
                                                      << "2021-03-04 10:20:30.123456 ";
        // Exactly six digits are left alone; the glued offset goes, and there is no blank to keep.
        QTest::newRow("six fraction digits untouched") << false << "2021-03-04 10:20:30.123456+01:00"
                                                       << "YYYY-MM-DD HH24:MI:SS.USTZR"
                                                       << "2021-03-04 10:20:30.123456";
        // The offset in the middle is removed but the blanks on both sides stay, hence the double
        // space before 2021.
        QTest::newRow("offset before the year") << false << "Thu Mar 04 10:20:30 +0100 2021"
                                                << "DY MON DD HH24:MI:SS TZR YYYY"
                                                << "Thu mar 04 10:20:30  2021";
        QTest::newRow("plain format leaves the value") << false << "2021-03-04"
                                                       << "YYYY-MM-DD"
                                                       << "2021-03-04";
        // A format text the parser does not know leaves the value unchanged.
        QTest::newRow("unknown format text") << false << "x"
                                             << "nonsense"
                                             << "x";
    }
    void convertValue() {
        QFETCH(bool, comma);
        QFETCH(QString, value);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        LocaleSettings::SetCurrent(comma ? commaLocale() : dotLocale());
        PostgresDateFormatParser parser;
        QCOMPARE(parser.ConvertValue(value, format), expected);
    }

    // A spreadsheet serial below 1 is a time of day; in a date or date-time format it lies on the
    // spreadsheet's day zero, never in year 6.
    void excelSerialBelowOne_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("datetime") << "0.25" << "EXCEL DATETIME" << "1899-12-30 06:00:00";
        QTest::newRow("datetime, zero") << "0" << "EXCEL DATETIME" << "1899-12-30 00:00:00";
        QTest::newRow("datetime, name") << "0.5" << "Excel DateTime" << "1899-12-30 12:00:00";
        QTest::newRow("date") << "0.75" << "EXCEL DATE" << "1899-12-30";
        QTest::newRow("time stays a time") << "0.25" << "EXCEL TIME" << "06:00:00";
        // 1.5 is one day past day zero plus half a day: 1899-12-31 12:00:00.
        QTest::newRow("one and more as before") << "1.5" << "EXCEL DATETIME" << "1899-12-31 12:00:00";
        QTest::newRow("per record, a time") << "0.25" << "detect per record" << "06:00:00";
    }
    void excelSerialBelowOne() {
        QFETCH(QString, value);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        PostgresDateFormatParser parser;
        QCOMPARE(parser.ConvertValue(value, format), expected);
        // What the database's conversion gets: the value's shape is the format's.
        const QString sql = parser.ToSqlFormat(format, FieldType::ftDateTime);
        // Only for formats whose SQL text starts with a full date and a 24-hour time: the
        // rewritten value must then be 19 characters, such as 1899-12-30 06:00:00.
        if (sql.startsWith(QStringLiteral("YYYY-MM-DD HH24")))
            QCOMPARE(expected.size(), 19);
    }

    // "detect per record": each value on its own, sent as ISO text the server reads without a format.
    void detectDateTime_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("format");   // the detector's name
        QTest::addColumn<QString>("text");     // by the value's own kind
        QTest::addColumn<QString>("timestamp"); // for a date-time column
        QTest::newRow("day first") << "25/04/2021" << "dd/mm/yyyy" << "2021-04-25" << "2021-04-25 00:00:00";
        // 03/04/2021 fits both orders, and per record the month-first reading is kept.
        QTest::newRow("month first wins a tie") << "03/04/2021" << "mm/dd/yyyy" << "2021-03-04" << "2021-03-04 00:00:00";
        QTest::newRow("iso date") << "2021-03-04" << "yyyy-mm-dd" << "2021-03-04" << "2021-03-04 00:00:00";
        QTest::newRow("iso date-time") << "2021-03-04 10:20:30" << "yyyy-mm-dd hh24:mi:ss" << "2021-03-04 10:20:30"
                                       << "2021-03-04 10:20:30";
        QTest::newRow("iso with T and millis") << "2021-03-04T10:20:30.123" << "yyyy-mm-ddThh24:mi:ss.fff"
                                               << "2021-03-04 10:20:30.123" << "2021-03-04 10:20:30.123";
        QTest::newRow("iso with Z") << "2021-03-04T10:20:30Z" << "yyyy-mm-ddThh24:mi:ssZ" << "2021-03-04 10:20:30"
                                    << "2021-03-04 10:20:30";
        QTest::newRow("lower-case t and z") << "2021-03-04t10:20:30z" << "yyyy-mm-ddThh24:mi:ssZ"
                                            << "2021-03-04 10:20:30" << "2021-03-04 10:20:30";
        QTest::newRow("microseconds kept") << "2021-03-04 10:20:30.123456" << "yyyy-mm-dd hh24:mi:ss.ffffff"
                                           << "2021-03-04 10:20:30.123456" << "2021-03-04 10:20:30.123456";
        // Nine fraction digits are cut, not rounded, to six.
        QTest::newRow("nine digits cut to six") << "2021-03-04 10:20:30.123456789" << "yyyy-mm-dd hh24:mi:ss.fffffffff"
                                                << "2021-03-04 10:20:30.123456" << "2021-03-04 10:20:30.123456";
        QTest::newRow("two fraction digits") << "2021-03-04 10:20:30.45" << "yyyy-mm-dd hh24:mi:ss.ff"
                                             << "2021-03-04 10:20:30.45" << "2021-03-04 10:20:30.45";
        // The +01:00 offset is dropped without shifting the time, which stays 10:20:30.
        QTest::newRow("offset as written") << "2021-03-04T10:20:30+01:00" << "yyyy-mm-ddThh24:mi:ssTZR"
                                           << "2021-03-04 10:20:30" << "2021-03-04 10:20:30";
        QTest::newRow("month word, quoted") << "  'jan 5, 2020' " << "mon dd, yyyy" << "2020-01-05" << "2020-01-05 00:00:00";
        QTest::newRow("upper-case month") << "05 MAR 2020" << "dd mon yyyy" << "2020-03-05" << "2020-03-05 00:00:00";
        QTest::newRow("12-hour clock") << "03/04/2021 10:20:30 PM" << "mm/dd/yyyy hh:mi:ss AM" << "2021-03-04 22:20:30"
                                       << "2021-03-04 22:20:30";
        // A bare time gets the date 1900-01-01 in its timestamp, while a spreadsheet time below
        // gets 1899-12-30, the spreadsheet's day zero.
        QTest::newRow("time of day") << "10:20:30" << "hh24:mi:ss" << "10:20:30" << "1900-01-01 10:20:30";
        QTest::newRow("compact") << "20210304" << "yyyymmdd" << "2021-03-04" << "2021-03-04 00:00:00";
        QTest::newRow("compact, last century") << "19990304" << "yyyymmdd" << "1999-03-04" << "1999-03-04 00:00:00";
        // A year and a month alone get day 01.
        QTest::newRow("year and month") << "2021-03" << "yyyy-mm" << "2021-03-01" << "2021-03-01 00:00:00";
        QTest::newRow("rfc 822") << "Thu, 04 Mar 2021 10:20:30 +0100" << "dy, dd mon yyyy hh24:mi:ss TZR"
                                 << "2021-03-04 10:20:30" << "2021-03-04 10:20:30";
        // The wrapped time keeps its three fraction digits, and its T becomes a blank.
        QTest::newRow("document-database wrapper") << "ISODate(\"2020-01-01T10:00:00.000Z\")" << "ISODate"
                                                   << "2020-01-01 10:00:00.000" << "2020-01-01 10:00:00.000";
        QTest::newRow("spreadsheet date") << "44197" << "Excel Date" << "2021-01-01" << "2021-01-01 00:00:00";
        QTest::newRow("spreadsheet date-time") << "44197.25" << "Excel DateTime" << "2021-01-01 06:00:00"
                                               << "2021-01-01 06:00:00";
        QTest::newRow("spreadsheet time") << "0.25" << "Excel Time" << "06:00:00" << "1899-12-30 06:00:00";
        QTest::newRow("spreadsheet date, quoted") << "'44197'" << "Excel Date" << "2021-01-01" << "2021-01-01 00:00:00";
    }
    void detectDateTime() {
        QFETCH(QString, value);
        QFETCH(QString, format);
        QFETCH(QString, text);
        QFETCH(QString, timestamp);
        PostgresDateFormatParser parser;
        const DetectedDateTime d = parser.DetectDateTime(value);
        QVERIFY2(d.Ok(), qPrintable(d.error));
        QCOMPARE(d.formatName, format);
        QCOMPARE(d.Text(), text);
        QCOMPARE(d.TimestampText(), timestamp);
        // The column type picks the text: a date-time column takes the whole timestamp, a date
        // column its first ten characters ("2021-03-04") and a time column what follows the blank
        // at index 10 ("10:20:30").
        QCOMPARE(d.TextFor(FieldType::ftDateTime), timestamp);
        QCOMPARE(d.TextFor(FieldType::ftDate), timestamp.left(10));
        QCOMPARE(d.TextFor(FieldType::ftTime), timestamp.mid(11));
    }

    void detectDateTimeFailures_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("no format") << "hello" << "'hello' is not a date or time in any known format";
        // The value fits the shape of dd/mm/yyyy, but February has no 31st, so the message names
        // the format that was found.
        QTest::newRow("no such day") << "31/02/2021"
                                     << "'31/02/2021' is not a valid date and time for the format \"dd/mm/yyyy\"";
        QTest::newRow("not a month") << "05 Foo 2021" << "'05 Foo 2021' is not a valid date and time for the format \"dd mon yyyy\"";
        QTest::newRow("hour 24") << "24:00:00" << "'24:00:00' is not a valid date and time for the format \"hh24:mi:ss\"";
        // An ISODate wrapper around a non-date matches no format at all.
        QTest::newRow("empty wrapper") << "ISODate(\"x\")" << "'ISODate(\"x\")' is not a date or time in any known format";
    }
    void detectDateTimeFailures() {
        QFETCH(QString, value);
        QFETCH(QString, error);
        PostgresDateFormatParser parser;
        const DetectedDateTime d = parser.DetectDateTime(value);
        QVERIFY(!d.Ok());
        QCOMPARE(d.error, error);
        // A failure gives an empty timestamp text rather than a default date.
        QCOMPARE(d.TimestampText(), QString());
    }

    // Every named format's own example reads per record to the date and time ParseDateTime gives.
    void detectDateTimeReadsEveryExample() {
        PostgresDateFormatParser parser;
        for (const FormatSample& s : loadSamples()) {
            const DetectedDateTime d = parser.DetectDateTime(s.example);
            QVERIFY2(d.Ok(), qPrintable(s.name + u' ' + d.error));
            QCOMPARE(d.formatName, s.name);
            if (s.parsed.startsWith(QStringLiteral("1900-01-01 00:00:00")))
                continue; // the wrappers and serials, read apart above
            // Compares to the second first, then the fraction as milliseconds: the fraction digits
            // are padded with zeros and cut to three, so 45 becomes 450 and 123456 becomes 123.
            QCOMPARE(d.TimestampText().left(19), s.parsed.left(19));
            const QString millis = (d.fraction + QStringLiteral("000")).left(3);
            QCOMPARE(millis, s.parsed.right(3));
        }
    }

    // A locale's own month names and AM/PM texts read per record as well.
    void detectDateTimeWithLocaleTexts() {
        LocaleSettings s = commaLocale();
        // German AM/PM texts on top of the comma locale, so both the month word and the 12-hour
        // word come from the locale; nachm. reads as PM, so 10:20:30 becomes 22:20:30.
        s.amText = QStringLiteral("vorm.");
        s.pmText = QStringLiteral("nachm.");
        LocaleSettings::SetCurrent(s);
        PostgresDateFormatParser parser;
        QCOMPARE(parser.DetectDateTime(QStringLiteral("05 Mär 2020")).Text(), QStringLiteral("2020-03-05"));
        QCOMPARE(parser.DetectDateTime(QStringLiteral("10:20:30 nachm.")).Text(), QStringLiteral("22:20:30"));
    }

    void runListsRememberLocaleTexts() {
        LocaleSettings s = dotLocale();
        s.amText = QStringLiteral("vorm.");
        s.pmText = QStringLiteral("nachm.");
        LocaleSettings::SetCurrent(s);
        PostgresDateFormatParser parser;
        // Both locale words are translated to the English ones, nachm. to PM before ResetRunState
        // and vorm. to AM after it.
        QCOMPARE(parser.ConvertValue(QStringLiteral("10:20:30 nachm."), QStringLiteral("HH24:MI:SS AM")),
                 QStringLiteral("10:20:30 PM"));
        parser.ResetRunState();
        QCOMPARE(parser.ConvertValue(QStringLiteral("10:20:30 vorm."), QStringLiteral("HH24:MI:SS AM")),
                 QStringLiteral("10:20:30 AM"));
    }

    void translatorIgnoresEmptyLocaleTexts() {
        LocaleSettings s = commaLocale();
        // Index 4 is Mai. Together with the comma locale's empty AM/PM texts, this checks that
        // empty entries match nothing, so 10:00 has no locale word and passes unchanged.
        s.shortMonthNames[4].clear();
        DateLocaleTranslator t(s);
        QVERIFY(!t.HasLocaleAmPm(QStringLiteral("10:00")));
        QCOMPARE(t.TranslateAmPm(QStringLiteral("10:00")), QStringLiteral("10:00"));
        QVERIFY(!t.HasLocaleMonth(QStringLiteral("10:00")));
        QCOMPARE(t.TranslateMonths(QStringLiteral("1 Okt 2020")), QStringLiteral("1 oct 2020"));
        // Locale and English month names are both accepted, in any case, and become numbers
        // without a leading zero: Dez gives 12 and MAR gives 3.
        QCOMPARE(t.MonthsToNumbers(QStringLiteral("Dez")), QStringLiteral("12"));
        QCOMPARE(t.MonthsToNumbers(QStringLiteral("MAR")), QStringLiteral("3"));
    }

    void parseDateTime_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // empty = raises
        QTest::newRow("plain") << "2021-03-04 10:20:30"
                               << "yyyy-mm-dd hh24:mi:ss"
                               << "2021-03-04 10:20:30.000";
        QTest::newRow("name without case") << "2021-03-04"
                                           << "YYYY-MM-DD"
                                           << "2021-03-04 00:00:00.000";
        // A value the format does not fit, or an unknown name, yields the 1900-01-01 default; only
        // a value that fits but names an impossible date or time throws.
        QTest::newRow("no fit") << "hello"
                                << "yyyy-mm-dd"
                                << "1900-01-01 00:00:00.000";
        QTest::newRow("unknown name") << "2021-03-04"
                                      << "nonsense"
                                      << "1900-01-01 00:00:00.000";
        QTest::newRow("no such day") << "2021-02-31"
                                     << "yyyy-mm-dd"
                                     << "";
        QTest::newRow("hour 24") << "24:00:00"
                                 << "hh24:mi:ss"
                                 << "";
        // .45 reads as 450 ms, not 45 ms.
        QTest::newRow("two-digit fraction keeps the year") << "2021-03-04 10:20:30.45"
                                                           << "yyyy-mm-dd hh24:mi:ss.ff"
                                                           << "2021-03-04 10:20:30.450";
        // The 12-hour rule: 12 PM stays 12, 12 AM becomes 00, and 1 pm becomes 13 whatever its
        // case.
        QTest::newRow("12 PM is noon") << "12:05:00 PM"
                                       << "hh24:mi:ss AM"
                                       << "1900-01-01 12:05:00.000";
        QTest::newRow("12 AM is midnight") << "12:05:00 AM"
                                           << "hh24:mi:ss AM"
                                           << "1900-01-01 00:05:00.000";
        QTest::newRow("1 pm any case") << "1:05:00 pm"
                                       << "hh24:mi:ss AM"
                                       << "1900-01-01 13:05:00.000";
        QTest::newRow("century as written") << "19990304"
                                            << "yyyymmdd"
                                            << "1999-03-04 00:00:00.000";
        // .999999999 s is cut to 999 ms, not rounded up to the next second.
        QTest::newRow("nanoseconds scaled") << "2021-03-04 10:20:30.999999999"
                                            << "yyyy-mm-dd hh24:mi:ss.fffffffff"
                                            << "2021-03-04 10:20:30.999";
        // The +05:45 offset does not shift the time.
        QTest::newRow("offset does not overwrite") << "2021-03-04 10:20:30+05:45"
                                                   << "yyyy-mm-dd hh24:mi:ssTZR"
                                                   << "2021-03-04 10:20:30.000";
        QTest::newRow("month word") << "May 4, 2021"
                                    << "mon dd, yyyy"
                                    << "2021-05-04 00:00:00.000";
        QTest::newRow("not a month") << "Foo 4, 2021"
                                     << "mon dd, yyyy"
                                     << "";
    }
    void parseDateTime() {
        QFETCH(QString, value);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        DateFormatParser parser;
        if (expected.isEmpty()) {
            // An empty expected value marks a row that must throw Error.
            QVERIFY_THROWS_EXCEPTION(Error, parser.ParseDateTime(value, name));
            return;
        }
        QCOMPARE(stamp(parser.ParseDateTime(value, name)), expected);
    }

    void parseDateTimeErrorNamesValueAndFormat() {
        DateFormatParser parser;
        try {
            parser.ParseDateTime(QStringLiteral("2021-02-31"), QStringLiteral("yyyy-mm-dd"));
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(
                e.message(),
                QStringLiteral("'2021-02-31' is not a valid date and time for the format \"yyyy-mm-dd\""));
        }
    }

    void germanMonthsParse() {
        LocaleSettings::SetCurrent(commaLocale());
        DateFormatParser parser;
        // Mär and Okt are read through the comma locale's month list as months 3 and 10.
        QCOMPARE(stamp(parser.ParseDateTime(QStringLiteral("05 Mär 2020"), QStringLiteral("dd mon yyyy"))),
                 QStringLiteral("2020-03-05 00:00:00.000"));
        QCOMPARE(stamp(parser.ParseDateTime(QStringLiteral("05 Okt 2020"), QStringLiteral("dd mon yyyy"))),
                 QStringLiteral("2020-10-05 00:00:00.000"));
    }

    void matchers() {
        PostgresDateFormatParser parser;
        FileDateFormatMatcher file(&parser);
        // Each call gives a one-row sample whose column 1 holds the value; the field name passed
        // to Match is the first argument.
        auto column = [](const QString& v) { return DateSampleRows{{QStringLiteral("a"), v}}; };
        QCOMPARE(file.Match(QStringLiteral("any"), 1, column(QStringLiteral("2021-03-04"))),
                 QStringLiteral("YYYY-MM-DD"));
        // The file matcher returns a DB format only for an ordinary detected pattern; an
        // undetectable value, a spreadsheet serial and a bare yyyymm all give an empty answer.
        QCOMPARE(file.Match(QStringLiteral("any"), 1, column(QStringLiteral("hello"))), QString());
        QCOMPARE(file.Match(QStringLiteral("any"), 1, column(QStringLiteral("44197.5"))), QString());
        QCOMPARE(file.Match(QStringLiteral("any"), 1, column(QStringLiteral("202103"))), QString());
        QCOMPARE(file.FormatChoices().size(), 85);

        // The callback supplies each field's type: only born is a date field.
        TableDateFormatMatcher table(&parser, [](const QString& f) {
            return f == QStringLiteral("born") ? FieldType::ftDate : FieldType::ftString;
        });
        QCOMPARE(table.Match(QStringLiteral("born"), 1, column(QStringLiteral("25/04/2021"))),
                 QStringLiteral("DD/MM/YYYY"));
        // A column that is not a date gives no format; a date column with an undetectable value
        // gets the default format.
        QCOMPARE(table.Match(QStringLiteral("name"), 1, column(QStringLiteral("25/04/2021"))), QString());
        QCOMPARE(table.Match(QStringLiteral("born"), 1, column(QStringLiteral("hello"))),
                 QStringLiteral("YYYY-MM-DD HH24:MI:SS"));

        DateFormatMatcher none;
        // The base matcher matches nothing and offers no choices.
        QCOMPARE(none.Match(QStringLiteral("born"), 1, column(QStringLiteral("2021-03-04"))), QString());
        QVERIFY(none.FormatChoices().isEmpty());
    }
};

LORVANE_TEST_MAIN(DateFormatsTest)
#include "tst_date_formats.moc"
