/*
 * Detects date and time formats, names them in database terms and prepares values for the
 * database's conversion. The detector names a format for one value, and column detection runs it
 * over sample rows, where the last value that qualifies decides. ensureFormats builds the table of
 * database-format texts on first use through the virtual ToDBFormat. ConvertValue runs the hooks
 * InitFormats, AfterFormatKnown and AdjustValue around each value and keeps the current value,
 * format and name in members the hooks read. DetectDateTime reads one value into date, time and
 * fraction through readParts, and treats spreadsheet serials and the ISODate wrapper separately.
 */
#include "values/date_format_parser.h"

#include "platform/error.h"
#include "platform/strings.h"

#include <QDate>
#include <QTime>
#include <charconv>
#include <cmath>
#include <optional>

namespace lorvane {

namespace {

// Splits a serial's total milliseconds into whole days and a time of day.
constexpr qint64 kMsPerDay = 86400000;

// The three spreadsheet serial names, compared without case; values in these formats are converted
// as numbers, not matched against an expression.
bool isExcelName(const QString& name) {
    return SameText(name, QStringLiteral("Excel DateTime")) || SameText(name, QStringLiteral("Excel Date")) ||
           SameText(name, QStringLiteral("Excel Time"));
}

// Empty text and "N/A" in any case count as no value when a column is scanned for its database
// format.
bool isNoValue(const QString& v) {
    return v.isEmpty() || SameText(v, QStringLiteral("N/A"));
}

// A plain decimal number, independent of the process locale.
std::optional<double> readDecimal(const QString& text, QChar separator) {
    QString s = Trim(text);
    // Swapping the separator for '.' lets from_chars, which ignores the locale, read the text;
    // "1,5" with ',' becomes "1.5".
    if (separator != u'.')
        s.replace(separator, u'.');
    const QByteArray bytes = s.toLatin1();
    // A leading sign is refused, so negative serials count as no number.
    if (bytes.isEmpty() || bytes.front() == '+' || bytes.front() == '-')
        return std::nullopt;
    double v = 0;
    const auto [end, ec] =
        std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), v, std::chars_format::fixed);
    // Trailing characters such as in "1.5x" make the whole text no number.
    if (ec != std::errc() || end != bytes.constData() + bytes.size())
        return std::nullopt;
    return v;
}

QString twoDigits(int n) {
    // Zero-padded to width 2, so 7 gives "07".
    return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0'));
}

// The run of ASCII digits at the start: "10abc" gives "10", and "abc" gives an empty string.
QString leadingDigits(const QString& s) {
    qsizetype n = 0;
    while (n < s.size() && s[n] >= u'0' && s[n] <= u'9')
        ++n;
    return s.left(n);
}

QString dateText(const QDate& d) {
    // The year is padded to four digits, so year 99 gives "0099".
    return QStringLiteral("%1-%2-%3").arg(d.year(), 4, 10, QChar(u'0')).arg(twoDigits(d.month()), twoDigits(d.day()));
}

QString timeText(const QTime& t) {
    return twoDigits(t.hour()) + u':' + twoDigits(t.minute()) + u':' + twoDigits(t.second());
}

// One pair of quotes is removed only when both ends carry the same quote character; "'x" stays as
// it is.
QString unquoteOnce(const QString& s, QChar quote) {
    if (s.size() >= 2 && s.front() == quote && s.back() == quote)
        return s.mid(1, s.size() - 2);
    return s;
}

// A spreadsheet serial: days and milliseconds since 1899-12-30 (0 when the text is no number).
struct Serial {
    double days = 0;
    qint64 totalMs = 0;
    bool hasFraction = false;
    bool isNumber = false;
};

Serial readSerial(const QString& value) {
    // The detector only accepts "." serials, so "." is read first whatever the locale; a value
    // given with the locale's own separator is read as well.
    const QChar localeSeparator = LocaleSettings::Current().decimalSeparator;
    Serial s;
    // Any written '.' counts as a fraction even when it is zero, so "2.0" later gets a time as
    // well as a date.
    s.hasFraction = value.contains(u'.');
    std::optional<double> serial = readDecimal(value, u'.');
    if (!serial && localeSeparator != u'.') {
        serial = readDecimal(value, localeSeparator);
        s.hasFraction = s.hasFraction || value.contains(localeSeparator);
    }
    // Unreadable or non-finite text gives 0 days, which reads as midnight on day zero.
    s.isNumber = serial && std::isfinite(*serial);
    s.days = s.isNumber ? *serial : 0.0;
    // Rounded to the millisecond: 1.5 days gives 129600000 ms.
    s.totalMs = std::llround(s.days * double(kMsPerDay));
    return s;
}

// Whole days come from integer division: 129600000 ms gives 1 day, so the date is 1899-12-31.
QDate serialDate(const Serial& s) { return QDate(1899, 12, 30).addDays(s.totalMs / kMsPerDay); }
QTime serialTime(const Serial& s) {
    // The remainder is under one day, so it fits an int; the rebuilt QTime drops the milliseconds
    // and keeps whole seconds.
    const QTime t = QTime(0, 0).addMSecs(int(s.totalMs % kMsPerDay));
    return QTime(t.hour(), t.minute(), t.second());
}

// A value's date and time parts read by a format's capture groups.
struct DateParts {
    QDate date;
    QTime time; // whole seconds
    int msec = 0;
    QString fraction; // digits as written
};

// Reads a value with a format's expression. False when the value does not match it; raises when
// the parts form no valid date or time (the message names the value and formatName).
bool readParts(const DateFormatEntry& entry, const QString& value, const QString& formatName,
               const DateLocaleTranslator& translator, DateParts& out) {
    const QRegularExpressionMatch m = entry.regex.match(value);
    if (!m.hasMatch())
        return false;

    const QString invalid =
        QStringLiteral("'%1' is not a valid date and time for the format \"%2\"").arg(value, formatName);
    // These defaults fill the parts a format lacks, so a time-only format lands on 1900-01-01.
    int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0;
    // The first captured year, hour and minute win, and later groups of the same kind are ignored;
    // secondSeen makes later two-digit groups count as fractions.
    bool yearSet = false, hourSet = false, minuteSet = false, secondSeen = false, fractionSet = false;
    int century = -1;
    QString fraction;
    // Only the first fraction counts. The digits are divided by scaleDown and multiplied by
    // scaleUp to give milliseconds: Fraction6 "123456" gives 123, "45" after the seconds gives
    // 450, and a single "7" gives 700. The written digits are kept, cut to six.
    auto setFraction = [&](const QString& digits, int scaleDown, int scaleUp) {
        if (fractionSet)
            return;
        fractionSet = true;
        msec = int(digits.toLongLong() / scaleDown) * scaleUp;
        fraction = digits.left(6);
    };

    for (qsizetype i = 0; i < entry.tokens.size(); ++i) {
        // Capture groups are numbered from 1 and line up with tokens by index; an empty optional
        // group leaves its default.
        const QString g = Trim(m.captured(int(i) + 1));
        if (g.isEmpty())
            continue;
        const QString& groupText = entry.groups[i];
        switch (entry.tokens[i]) {
        case DateToken::Year4:
            if (!yearSet) {
                year = g.toInt();
                yearSet = true;
            }
            break;
        case DateToken::Year2:
            if (secondSeen) { // ".ff" after the seconds is a fraction, not a year
                setFraction(g, 1, 10);
            } else if (!yearSet) {
                // With a captured century, "19" and "85" give 1985; without one, 2000 is added, so
                // "85" gives 2085.
                year = (century >= 0 ? century * 100 : 2000) + g.toInt();
                yearSet = true;
            }
            break;
        case DateToken::MonthDigit:
        case DateToken::MonthDigit2:
            month = g.toInt();
            break;
        case DateToken::MonthWord: {
            // A month name goes through the locale translation to a number, so "OCT" becomes "10";
            // a name with no leading digits raises.
            const QString digits = leadingDigits(translator.MonthsToNumbers(g));
            if (digits.isEmpty())
                throw Error(invalid);
            month = digits.toInt();
            break;
        }
        case DateToken::Day:
        case DateToken::Day2:
            day = g.toInt();
            break;
        case DateToken::Hour:
            if (!hourSet) {
                hour = g.toInt();
                hourSet = true;
            }
            break;
        case DateToken::Minute:
            if (!minuteSet) {
                minute = g.toInt();
                minuteSet = true;
            }
            break;
        case DateToken::Second:
            second = g.toInt();
            secondSeen = true;
            break;
        case DateToken::Fraction3:
            setFraction(g, 1, 1);
            break;
        case DateToken::Fraction6:
            setFraction(g, 1000, 1);
            break;
        case DateToken::Fraction7:
            setFraction(g, 10000, 1);
            break;
        case DateToken::Fraction9:
            setFraction(g, 1000000, 1);
            break;
        case DateToken::None:
            // The "(19|20)" group carries the century that a following two-digit year uses.
            if (groupText == QStringLiteral("(19|20)"))
                century = g.toInt(); // the century of "yyyymmdd" as written
            else if (groupText == QStringLiteral(R"((\d))") && secondSeen)
                setFraction(g, 1, 100);
            break;
        }
    }

    // The 12-hour clock: 12 AM is midnight, 12 PM noon; locale designators count as well.
    const QString upper = translator.TranslateAmPm(value).toUpper();
    if (hourSet && upper.contains(QStringLiteral("PM"))) {
        if (hour < 12)
            hour += 12;
    } else if (hourSet && upper.contains(QStringLiteral("AM")) && hour == 12) {
        hour = 0;
    }

    out.date = QDate(year, month, day);
    out.time = QTime(hour, minute, second);
    out.msec = msec;
    out.fraction = fraction;
    // Parts that match the expression but form no valid date or time, such as 31 April or hour 25,
    // raise with the message built above instead of returning false.
    if (!out.date.isValid() || !out.time.isValid() || !QTime(hour, minute, second, msec).isValid())
        throw Error(invalid);
    return true;
}

// Whether a format's groups carry a date, and a time of day.
bool hasDateToken(const DateFormatEntry& e) {
    for (DateToken t : e.tokens) {
        switch (t) {
        case DateToken::Year4:
        case DateToken::MonthDigit:
        case DateToken::MonthDigit2:
        case DateToken::MonthWord:
        case DateToken::Day:
        case DateToken::Day2: return true;
        default: break;
        }
    }
    return false;
}

// Only an hour group makes a format carry a time of day; minutes or seconds alone do not.
bool hasTimeToken(const DateFormatEntry& e) { return e.tokens.contains(DateToken::Hour); }

} // namespace

// Lower-casing the choice makes the comparison case-insensitive, since kDetectPerRecord is already
// lower case.
bool IsDetectPerRecord(const QString& format) { return format.toLower() == kDetectPerRecord; }

QString DetectedDateTime::DateText() const { return Ok() ? dateText(date) : QString(); }

QString DetectedDateTime::TimeText() const {
    if (!Ok())
        return {};
    // The fraction digits are appended as written, for example "12:30:05.25".
    return fraction.isEmpty() ? timeText(time) : timeText(time) + u'.' + fraction;
}

QString DetectedDateTime::TimestampText() const { return Ok() ? DateText() + u' ' + TimeText() : QString(); }

QString DetectedDateTime::Text() const {
    switch (kind) {
    case Kind::Date: return DateText();
    case Kind::Time: return TimeText();
    case Kind::DateTime: break;
    }
    // DateTime falls through to the full timestamp.
    return TimestampText();
}

QString DetectedDateTime::TextFor(FieldType type) const {
    switch (type) {
    case FieldType::ftDate: return DateText();
    case FieldType::ftTime: return TimeText();
    default: return TimestampText();
    }
}

DateFormatParser::DateFormatParser() = default;
DateFormatParser::~DateFormatParser() = default;

void DateFormatParser::InitFormats() {}
void DateFormatParser::AfterFormatKnown() {}
void DateFormatParser::AdjustValue() {}

QString DateFormatParser::ToDBFormat(const QString& name) const {
    return name;
}

QString DateFormatParser::ToSqlFormat(const QString& format, FieldType) const {
    return format;
}

void DateFormatParser::ensureFormats() const {
    if (formatsBuilt_)
        return;
    formatsBuilt_ = true;
    // The flag is set before InitFormats, so a nested call from a hook returns at once; the cast
    // is needed because InitFormats is not const.
    const_cast<DateFormatParser*>(this)->InitFormats();
    // Each database text is listed once, in table order, while the map keeps the last name for it.
    // Two names that both translate to "X" list "X" once, and the map gives the second name.
    for (const DateFormatEntry& e : detector_.Entries()) {
        const QString text = ToDBFormat(e.name);
        if (!nameForTranslated_.contains(text))
            translatedTexts_.append(text);
        // A shared text keeps its first position and stands for the later name.
        nameForTranslated_.insert(text, e.name);
    }
}

void DateFormatParser::ResetRunState() {
    monthRunFormats_.clear();
    amPmRunFormats_.clear();
}

QString DateFormatParser::DetectFormat(const QString& value) {
    // Each detection starts with the month and AM/PM run lists emptied.
    ResetRunState();
    return detector_.Detect(value);
}

QString DateFormatParser::DefaultFormat() const {
    return ToDBFormat(QStringLiteral("yyyy-mm-dd hh24:mi:ss"));
}

QString DateFormatParser::DetectDBFormat(const QString& value) {
    const QString name = DetectFormat(value);
    // The detector's cannot-detect answer becomes the default database format and is not
    // translated.
    if (SameText(name, kCannotDetectFormat.toString()))
        return DefaultFormat();
    return ToDBFormat(name);
}

QString DateFormatParser::DetectColumnFormat(const DateSampleRows& rows, int column) {
    QString result = kCannotDetectFormat.toString();
    // The column index is checked against the first row only; shorter later rows are skipped in
    // the loop.
    if (rows.isEmpty() || column < 0 || column >= rows.front().size())
        return result;
    for (const QStringList& row : rows) {
        if (column < row.size() && !row[column].isEmpty())
            result = DetectFormat(row[column]);
    }
    return result;
}

QString DateFormatParser::DetectColumnDBFormat(const DateSampleRows& rows, int column) {
    const QString defaultFormat = DefaultFormat();
    QString result = defaultFormat;
    if (rows.isEmpty() || column < 0 || column >= rows.front().size())
        return result;
    for (const QStringList& row : rows) {
        if (column < row.size() && !isNoValue(row[column]))
            result = DetectFormat(row[column]);
    }
    // "Cannot Detect" from the detector is the same answer as "CANNOT DETECT".
    if (SameText(result, kCannotDetectFormat.toString()))
        return defaultFormat;
    // A result equal to the default is already in database terms, so only other detector names are
    // translated.
    if (result != defaultFormat)
        return ToDBFormat(result);
    return result;
}

QStringList DateFormatParser::FormatChoices() const {
    ensureFormats();
    QStringList choices;
    choices.reserve(translatedTexts_.size() + 1);
    // "Auto Detect" always comes first, which is why one extra slot is reserved.
    choices.append(kAutoDetectChoice.toString());
    choices.append(translatedTexts_);
    return choices;
}

QString DateFormatParser::FormatNameFor(const QString& format) const {
    ensureFormats();
    return nameForTranslated_.value(format, format);
}

const DateFormatParser::FormatEntry& DateFormatParser::formatEntry(const QString& format) {
    // Most often the very text of a column's context: the same characters, no compare needed.
    for (const FormatEntry& e : formatEntries_)
        if (e.format.size() == format.size() && (e.format.constData() == format.constData() || e.format == format))
            return e;
    // At most 16 formats are cached; the next new format clears them all before it is added. The
    // returned reference holds only until the next call, because clear and push_back can move
    // entries.
    if (formatEntries_.size() >= 16)
        formatEntries_.clear();
    FormatEntry e;
    e.format = format;
    e.detects = format.toLower() == kDetectPerRecord;
    // Detect-per-record has no fixed name; any other format maps back to its name, or keeps its
    // own text when unknown.
    e.name = e.detects ? QString() : FormatNameFor(format);
    e.excel = !e.detects && isExcelName(e.name);
    formatEntries_.push_back(std::move(e));
    return formatEntries_.back();
}

QString DateFormatParser::ConvertValue(const QString& value, const QString& format) {
    ensureFormats();
    currentValue_ = value;
    currentFormat_ = format;
    // The current value and format are recorded before this check, so CurrentValue reports the
    // empty value after an empty call.
    if (value.isEmpty())
        return QString();
    const FormatEntry& entry = formatEntry(format);
    const bool detects = entry.detects;
    if (detects)
        currentName_ = detector_.Detect(value);
    else
        currentName_ = entry.name;
    // AfterFormatKnown runs only for names that InitFormats placed in specialFormats_.
    if (specialFormats_.contains(currentName_))
        AfterFormatKnown();
    if (detects ? isExcelName(currentName_) : entry.excel)
        currentValue_ = ExcelSerialToText(currentValue_, currentName_);
    AdjustValue();
    return currentValue_;
}

QString DateFormatParser::ExcelSerialToText(const QString& value, const QString& formatName) const {
    const Serial serial = readSerial(value);
    const QString time = timeText(serialTime(serial));
    // "0.25" gives "06:00:00" in general, "1899-12-30 06:00:00" for Excel DateTime, and
    // "1899-12-30" for Excel Date.
    if (serial.days < 1) {
        // A time of day; a date or date-time format puts it on the spreadsheet's day zero. (Text
        // that is no number at all stays the time 00:00:00 it always gave.)
        if (!serial.isNumber)
            return time;
        if (SameText(formatName, QStringLiteral("Excel DateTime")))
            return dateText(serialDate(serial)) + u' ' + time;
        if (SameText(formatName, QStringLiteral("Excel Date")))
            return dateText(serialDate(serial));
        return time;
    }
    const QString date = dateText(serialDate(serial));
    // From one day up, the time is added only when a separator was written: "2" gives
    // "1900-01-01", and "2.0" gives "1900-01-01 00:00:00".
    return serial.hasFraction ? date + u' ' + time : date;
}

QDateTime DateFormatParser::ParseDateTime(const QString& value, const QString& formatName) const {
    const QDateTime noDate(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
    const DateFormatEntry* entry = detector_.Find(formatName);
    DateParts parts;
    // An unknown name and a non-matching value both give 1900-01-01 00:00 UTC, not an invalid
    // date-time.
    if (!entry || !readParts(*entry, value, formatName, translator_, parts))
        return noDate;
    return QDateTime(parts.date, parts.time.addMSecs(parts.msec), Qt::UTC);
}

DetectedDateTime DateFormatParser::DetectDateTime(const QString& value) const {
    DetectedDateTime d;
    d.formatName = detector_.Detect(value);
    // Clears the parts so that an error result carries only the format name and the message, and
    // returns a copy of d.
    auto failed = [&](const QString& error) {
        d.error = error;
        d.date = {};
        d.time = {};
        d.fraction.clear();
        return d;
    };
    const QString unknown = QStringLiteral("'%1' is not a date or time in any known format").arg(value);
    if (SameText(d.formatName, kCannotDetectFormat.toString()))
        return failed(unknown);

    if (SameText(d.formatName, QStringLiteral("ISODate"))) {
        // The date inside the document-database wrapper, read on its own.
        static const QString open = QStringLiteral("ISODate(\"");
        static const QString close = QStringLiteral("\")");
        const qsizetype start = value.indexOf(open, 0, Qt::CaseInsensitive);
        // The closing quote and parenthesis are searched after the opening text, so
        // ISODate("2020-01-02") gives the inner value 2020-01-02.
        const qsizetype end = start < 0 ? -1 : value.indexOf(close, start + open.size());
        if (end < 0)
            return failed(unknown);
        const QString inner = value.mid(start + open.size(), end - start - open.size());
        const QString innerName = detector_.Detect(inner);
        // An inner value detected again as ISODate is refused, which keeps the recursive call
        // below from nesting further.
        if (SameText(innerName, kCannotDetectFormat.toString()) || SameText(innerName, d.formatName))
            return failed(unknown);
        DetectedDateTime in = DetectDateTime(inner);
        if (!in.Ok())
            return failed(in.error);
        // The outer format name is reported, while kind, date, time and fraction come from the
        // inner value.
        in.formatName = d.formatName;
        return in;
    }

    // The detector matched the text trimmed, unquoted and in upper case; read it as close to the
    // value as the expression allows (locale month names keep their case).
    const QString text = unquoteOnce(unquoteOnce(Trim(value), u'"'), u'\'');
    if (isExcelName(d.formatName)) {
        const Serial serial = readSerial(text);
        d.date = serialDate(serial);
        d.time = serialTime(serial);
        // The kind follows the serial's format name; text that is no number gives midnight on day
        // zero.
        d.kind = SameText(d.formatName, QStringLiteral("Excel Date"))   ? DetectedDateTime::Kind::Date
                 : SameText(d.formatName, QStringLiteral("Excel Time")) ? DetectedDateTime::Kind::Time
                                                                        : DetectedDateTime::Kind::DateTime;
        return d;
    }

    const DateFormatEntry* entry = detector_.Find(d.formatName);
    if (!entry)
        return failed(unknown);
    DateParts parts;
    try {
        // The value's own case is tried first so that locale month names match as written; the
        // upper-case retry covers expressions that match only upper-case text.
        if (!readParts(*entry, text, d.formatName, translator_, parts) &&
            !readParts(*entry, text.toUpper(), d.formatName, translator_, parts))
            return failed(unknown);
    } catch (const Error& e) {
        return failed(e.message());
    }
    const bool hasDate = hasDateToken(*entry);
    const bool hasTime = hasTimeToken(*entry);
    // A format with both date groups and an hour group gives DateTime, one with only an hour gives
    // Time, and any other gives Date.
    d.kind = hasDate && hasTime ? DetectedDateTime::Kind::DateTime
             : hasTime          ? DetectedDateTime::Kind::Time
                                : DetectedDateTime::Kind::Date;
    d.date = parts.date;
    d.time = parts.time;
    d.fraction = parts.fraction;
    return d;
}

} // namespace lorvane
