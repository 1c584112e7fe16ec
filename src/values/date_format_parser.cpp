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

constexpr qint64 kMsPerDay = 86400000;

bool isExcelName(const QString& name) {
    return SameText(name, QStringLiteral("Excel DateTime")) || SameText(name, QStringLiteral("Excel Date")) ||
           SameText(name, QStringLiteral("Excel Time"));
}

bool isNoValue(const QString& v) {
    return v.isEmpty() || SameText(v, QStringLiteral("N/A"));
}

// A plain decimal number, independent of the process locale.
std::optional<double> readDecimal(const QString& text, QChar separator) {
    QString s = Trim(text);
    if (separator != u'.')
        s.replace(separator, u'.');
    const QByteArray bytes = s.toLatin1();
    if (bytes.isEmpty() || bytes.front() == '+' || bytes.front() == '-')
        return std::nullopt;
    double v = 0;
    const auto [end, ec] =
        std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || end != bytes.constData() + bytes.size())
        return std::nullopt;
    return v;
}

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0'));
}

QString leadingDigits(const QString& s) {
    qsizetype n = 0;
    while (n < s.size() && s[n] >= u'0' && s[n] <= u'9')
        ++n;
    return s.left(n);
}

} // namespace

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
    const_cast<DateFormatParser*>(this)->InitFormats();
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
    ResetRunState();
    return detector_.Detect(value);
}

QString DateFormatParser::DefaultFormat() const {
    return ToDBFormat(QStringLiteral("yyyy-mm-dd hh24:mi:ss"));
}

QString DateFormatParser::DetectDBFormat(const QString& value) {
    const QString name = DetectFormat(value);
    if (SameText(name, kCannotDetectFormat.toString()))
        return DefaultFormat();
    return ToDBFormat(name);
}

QString DateFormatParser::DetectColumnFormat(const DateSampleRows& rows, int column) {
    QString result = kCannotDetectFormat.toString();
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
    if (result != defaultFormat)
        return ToDBFormat(result);
    return result;
}

QStringList DateFormatParser::FormatChoices() const {
    ensureFormats();
    QStringList choices;
    choices.reserve(translatedTexts_.size() + 1);
    choices.append(kAutoDetectChoice.toString());
    choices.append(translatedTexts_);
    return choices;
}

QString DateFormatParser::FormatNameFor(const QString& format) const {
    ensureFormats();
    return nameForTranslated_.value(format, format);
}

QString DateFormatParser::ConvertValue(const QString& value, const QString& format) {
    ensureFormats();
    currentValue_ = value;
    currentFormat_ = format;
    if (value.isEmpty())
        return QString();
    if (format.toLower() == kDetectPerRecord)
        currentName_ = detector_.Detect(value);
    else
        currentName_ = FormatNameFor(format);
    if (specialFormats_.contains(currentName_))
        AfterFormatKnown();
    if (isExcelName(currentName_))
        currentValue_ = ExcelSerialToText(currentValue_);
    AdjustValue();
    return currentValue_;
}

QString DateFormatParser::ExcelSerialToText(const QString& value) const {
    // The detector only accepts "." serials, so "." is read first whatever the locale; a value
    // given with the locale's own separator is read as well.
    const QChar localeSeparator = LocaleSettings::Current().decimalSeparator;
    bool hasFraction = value.contains(u'.');
    std::optional<double> serial = readDecimal(value, u'.');
    if (!serial && localeSeparator != u'.') {
        serial = readDecimal(value, localeSeparator);
        hasFraction = hasFraction || value.contains(localeSeparator);
    }
    const double days = serial && std::isfinite(*serial) ? *serial : 0.0;
    const qint64 totalMs = std::llround(days * double(kMsPerDay));
    const QTime time = QTime(0, 0).addMSecs(int(totalMs % kMsPerDay));
    const QString timeText =
        twoDigits(time.hour()) + u':' + twoDigits(time.minute()) + u':' + twoDigits(time.second());
    if (days < 1)
        return timeText;
    const QDate date = QDate(1899, 12, 30).addDays(totalMs / kMsPerDay);
    const QString dateText = QStringLiteral("%1-%2-%3")
                                 .arg(date.year(), 4, 10, QChar(u'0'))
                                 .arg(twoDigits(date.month()), twoDigits(date.day()));
    return hasFraction ? dateText + u' ' + timeText : dateText;
}

QDateTime DateFormatParser::ParseDateTime(const QString& value, const QString& formatName) const {
    const QDateTime noDate(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
    const DateFormatEntry* entry = detector_.Find(formatName);
    if (!entry)
        return noDate;
    const QRegularExpressionMatch m = entry->regex.match(value);
    if (!m.hasMatch())
        return noDate;

    const QString invalid =
        QStringLiteral("'%1' is not a valid date and time for the format \"%2\"").arg(value, formatName);
    int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0;
    bool yearSet = false, hourSet = false, minuteSet = false, secondSeen = false, fractionSet = false;
    int century = -1;
    auto setFraction = [&](const QString& digits, int scaleDown, int scaleUp) {
        if (fractionSet)
            return;
        fractionSet = true;
        msec = int(digits.toLongLong() / scaleDown) * scaleUp;
    };

    for (qsizetype i = 0; i < entry->tokens.size(); ++i) {
        const QString g = Trim(m.captured(int(i) + 1));
        if (g.isEmpty())
            continue;
        const QString& groupText = entry->groups[i];
        switch (entry->tokens[i]) {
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
                year = (century >= 0 ? century * 100 : 2000) + g.toInt();
                yearSet = true;
            }
            break;
        case DateToken::MonthDigit:
        case DateToken::MonthDigit2:
            month = g.toInt();
            break;
        case DateToken::MonthWord: {
            const QString digits = leadingDigits(translator_.MonthsToNumbers(g));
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
            if (groupText == QStringLiteral("(19|20)"))
                century = g.toInt(); // the century of "yyyymmdd" as written
            else if (groupText == QStringLiteral(R"((\d))") && secondSeen)
                setFraction(g, 1, 100);
            break;
        }
    }

    // The 12-hour clock: 12 AM is midnight, 12 PM noon; locale designators count as well.
    const QString upper = translator_.TranslateAmPm(value).toUpper();
    if (hourSet && upper.contains(QStringLiteral("PM"))) {
        if (hour < 12)
            hour += 12;
    } else if (hourSet && upper.contains(QStringLiteral("AM")) && hour == 12) {
        hour = 0;
    }

    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    if (!date.isValid() || !time.isValid())
        throw Error(invalid);
    return QDateTime(date, time, Qt::UTC);
}

} // namespace lorvane
