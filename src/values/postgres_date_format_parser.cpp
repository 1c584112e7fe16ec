/*
 * Turns the format names used by the program into to_timestamp templates, and rewrites each value
 * so to_timestamp can read it. ToSqlFormat builds on ToDBFormat, which maps fraction runs, expands
 * ISODate and Excel names, and quotes literal T separators. AdjustValue edits currentValue_ for
 * currentName_, using marks cached per name in marksByName_. The run-wide lists amPmRunFormats_
 * and monthRunFormats_ make sure that once a name has needed translation, every later value in
 * that name is translated too.
 */
#include "values/postgres_date_format_parser.h"

#include <QRegularExpression>

namespace lorvane {

namespace {

// runs[n] matches exactly n consecutive 'f' characters; n must be in 0..12.
const QRegularExpression& fractionRun(int n) {
    static const QList<QRegularExpression> runs = [] {
        QList<QRegularExpression> list;
        for (int i = 0; i <= 12; ++i)
            list.append(QRegularExpression(QStringLiteral("(f{%1})").arg(i)));
        return list;
    }();
    return runs[n];
}

const QRegularExpression& zoneOffset() {
    // Anchored at the end: an optional sign, an hour from 0 to 24, then an optional colon and
    // minutes, as in "+05:30" or "-0800".
    static const QRegularExpression re(QStringLiteral(R"([+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$)"));
    return re;
}

// In "dy mon dd hh24:mi:ss TZR yyyy" the year ends the value; the offset is the text before it.
const QRegularExpression& zoneOffsetBeforeYear() {
    static const QRegularExpression re(
        QStringLiteral(R"([+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?(?=\s+\d{4}$))"));
    return re;
}

// to_timestamp reads at most six fraction digits ("US"); more make every value fail.
const QRegularExpression& longFraction() {
    // "12:00:00.1234567" becomes "12:00:00.123456".
    static const QRegularExpression re(QStringLiteral(R"((\.\d{6})\d+)"));
    return re;
}

// Cuts only when value ends with suffix, and keeps the text before it: "10:00 UTC" becomes "10:00
// ".
QString cutBeforeFirst(const QString& value, const QString& suffix) {
    if (!value.endsWith(suffix))
        return value;
    return value.left(value.indexOf(suffix));
}

} // namespace

QString PostgresDateFormatParser::ToDBFormat(const QString& name) const {
    QString s = name;
    // Longest runs first, so "ffffff" becomes one "US" rather than two "MS".
    for (int n = 12; n >= 1; --n)
        s.replace(fractionRun(n), n < 4 ? QStringLiteral("MS") : QStringLiteral("US"));
    // Lowered first so the T of "TZ" or "TZR" escapes the quoting below, and toUpper restores it.
    // For example, "yyyy-mm-ddThh24:mi:ss" becomes YYYY-MM-DD"T"HH24:MI:SS, while "TZR" survives
    // as TZR.
    s.replace(QStringLiteral("TZ"), QStringLiteral("tz"));
    s.replace(QStringLiteral("Time"), QStringLiteral("time"));
    if (!s.toUpper().contains(QStringLiteral("DETECT")))
        s.replace(QStringLiteral("T"), QStringLiteral("\"T\""));
    return s.toUpper();
}

QString PostgresDateFormatParser::ToSqlFormat(const QString& format, FieldType) const {
    QString s = format;
    // Excel names skip ToDBFormat and are replaced by fixed templates afterwards.
    if (!s.toUpper().contains(QStringLiteral("EXCEL"))) {
        if (s.toUpper().contains(QStringLiteral("ISODATE")))
            s = QStringLiteral("yyyy-mm-ddThh24:mi:ss.fffTZR");
        // Applied again to a text that already is a database format (the format choices): a
        // quoted "T" then becomes ""T"", which to_timestamp still reads.
        s = ToDBFormat(s);
    }
    s.replace(QStringLiteral("EXCEL DATETIME"), QStringLiteral("YYYY-MM-DD HH24:MI:SS"));
    s.replace(QStringLiteral("EXCEL DATE"), QStringLiteral("YYYY-MM-DD"));
    s.replace(QStringLiteral("EXCEL TIME"), QStringLiteral("HH24:MI:SS"));
    // " TZR" goes before "TZR" so the space goes with it. AdjustValue removes offsets from values
    // of names holding TZR.
    s.remove(QStringLiteral(" TZR"));
    s.remove(QStringLiteral("TZR"));
    return s;
}

// A size check and then a shared-data pointer check let the same QString instance skip a character
// compare. The cache holds at most 16 names and is emptied whole when full.
int PostgresDateFormatParser::marksOf(const QString& name) {
    // The marks of a name are looked for once: a run converts each column's values with one format.
    for (const NameMarks& m : marksByName_)
        if (m.name.size() == name.size() && (m.name.constData() == name.constData() || m.name == name))
            return m.marks;
    const QString upper = name.toUpper();
    int marks = 0;
    // "AM", "ISODate", "fffffff" and "TZR" are matched case-sensitively; only "MON" is checked in
    // any case.
    if (name.contains(QStringLiteral("AM")))
        marks |= AmPm;
    if (upper.contains(QStringLiteral("MON")))
        marks |= Month;
    if (name.contains(QStringLiteral("ISODate")))
        marks |= IsoDate;
    if (name.contains(QStringLiteral("fffffff")))
        marks |= LongFraction;
    if (name.contains(QStringLiteral("TZR")))
        marks |= Zone;
    if (name.endsWith(QStringLiteral("TZR yyyy")))
        marks |= YearLast;
    if (marksByName_.size() >= 16)
        marksByName_.clear();
    marksByName_.push_back({name, marks});
    return marks;
}

void PostgresDateFormatParser::AdjustValue() {
    const QString& name = currentName_;
    if (name.isEmpty())
        return; // no format: every rule below needs a name that holds its marks
    const int marks = marksOf(name);
    if (marks == 0)
        return;
    // A name already in the list is translated even when this value shows no locale AM/PM text.
    if (amPmRunFormats_.contains(name) ||
        ((marks & AmPm) && translator_.HasLocaleAmPm(currentValue_))) {
        if (!amPmRunFormats_.contains(name))
            amPmRunFormats_.append(name);
        currentValue_ = translator_.TranslateAmPm(currentValue_);
    }
    if (monthRunFormats_.contains(name) || ((marks & Month) && translator_.HasLocaleMonth(currentValue_))) {
        if (!monthRunFormats_.contains(name))
            monthRunFormats_.append(name);
        currentValue_ = translator_.TranslateMonths(currentValue_);
    }
    const bool isoDate = marks & IsoDate;
    if (isoDate) {
        static const QString open = QStringLiteral("ISODate(\"");
        static const QString close = QStringLiteral("\")");
        // ISODate("2020-01-01T00:00:00Z") becomes 2020-01-01T00:00:00Z. Without the closing quote
        // and parenthesis, everything after the opening is kept.
        const qsizetype start = currentValue_.indexOf(open);
        if (start >= 0) {
            const qsizetype from = start + open.size();
            const qsizetype end = currentValue_.indexOf(close, from);
            currentValue_ = currentValue_.mid(from, end < 0 ? -1 : end - from);
        }
    }
    if (marks & LongFraction) {
        const QRegularExpressionMatch m = longFraction().match(currentValue_);
        if (m.hasMatch())
            currentValue_.replace(m.capturedStart(0), m.capturedLength(0), m.captured(1));
    }
    // ISODate values pass here even without TZR. With YearLast, "Mon Jan 05 10:00:00 +0100 2020"
    // loses "+0100".
    if (isoDate || (marks & Zone)) {
        const bool yearLast = marks & YearLast;
        const QRegularExpressionMatch m =
            (yearLast ? zoneOffsetBeforeYear() : zoneOffset()).match(currentValue_);
        if (m.hasMatch()) {
            const QString offset = m.captured(0);
            currentValue_.remove(currentValue_.indexOf(offset), offset.size());
        }
        currentValue_ = cutBeforeFirst(currentValue_, QStringLiteral("GMT"));
        currentValue_ = cutBeforeFirst(currentValue_, QStringLiteral("UTC"));
    }
}

} // namespace lorvane
