#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <vector>

namespace lorvane {

// The capture groups of a format's expression that carry a date or time part.
enum class DateToken {
    None,
    Year4,      // (\d{4})
    Year2,      // (\d{2})
    MonthDigit, // (1[0-2]|0?[0-9])
    MonthDigit2,
    MonthWord, // ([^\d\s\-\\]*)
    Day,
    Day2,
    Hour,
    Minute,
    Second,
    Fraction3,
    Fraction6,
    Fraction7,
    Fraction9,
};

// The token a capture group's text stands for ("(\d{4})" is a four-digit year); None for the others.
DateToken DateTokenForGroup(const QString& groupText);
// Token names as the parser's table calls them ("YEAR_4_REG"); empty for None.
QString DateTokenName(DateToken token);

struct DateFormatEntry {
    QString name;
    QString pattern;
    QRegularExpression regex;
    QStringList groups;      // capture-group texts, in order
    QList<DateToken> tokens; // one per capture group, in order
};

// The fixed, ordered table of named date and time formats; the first matching entry wins.
class DateFormatDetector {
public:
    static constexpr const char16_t* CannotDetect = u"Cannot Detect";

    DateFormatDetector();

    // Name of the first format whose expression matches the text (trimmed, upper-cased, one layer of
    // double and then single quotes removed), else "Cannot Detect".
    QString Detect(const QString& text) const;

    const std::vector<DateFormatEntry>& Entries() const { return *entries_; }
    // Entry by name, compared without regard to case; nullptr when unknown.
    const DateFormatEntry* Find(const QString& name) const;

private:
    const std::vector<DateFormatEntry>* entries_;
};

// Capture-group texts of an expression: each "(" up to the next ")" with no "(" between.
QStringList CaptureGroupTexts(const QString& pattern);

} // namespace lorvane
