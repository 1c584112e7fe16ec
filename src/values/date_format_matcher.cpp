/*
 * Picks a date format to propose for one sample column. Match returns empty unless the matcher is
 * enabled, the field counts as a date field and a parser exists, and only then calls MatchColumn.
 * The base MatchColumn takes the parser's database-format detection, which falls back to a
 * default. The file variant takes raw detection, drops names it cannot rely on and translates the
 * rest.
 */
#include "values/date_format_matcher.h"

#include "platform/strings.h"

namespace lorvane {

QString DateFormatMatcher::MatchColumn(int column, const DateSampleRows& rows) const {
    DateFormatParser* parser = Parser();
    return parser ? parser->DetectColumnDBFormat(rows, column) : QString();
}

QString DateFormatMatcher::Match(const QString& fieldName, int column, const DateSampleRows& rows) const {
    if (!IsEnabled() || !IsDateField(fieldName) || !Parser())
        return QString();
    return MatchColumn(column, rows);
}

QStringList DateFormatMatcher::FormatChoices() const {
    DateFormatParser* parser = Parser();
    return parser ? parser->FormatChoices() : QStringList();
}

bool TableDateFormatMatcher::IsDateField(const QString& fieldName) const {
    // Without a type lookup, no field counts as a date field.
    return fieldTypeOf_ && IsDateTimeFieldType(fieldTypeOf_(fieldName));
}

QString FileDateFormatMatcher::MatchColumn(int column, const DateSampleRows& rows) const {
    if (!parser_)
        return QString();
    const QString name = parser_->DetectColumnFormat(rows, column);
    // Bare numbers are too easily spreadsheet serials or year-months to propose as dates.
    if (SameText(name, kCannotDetectFormat.toString()) || name.toUpper().contains(QStringLiteral("EXCEL")) ||
        name == QStringLiteral("yyyymm"))
        return QString();
    // Only a name that passed the filters above is translated into the database's terms.
    return parser_->ToDBFormat(name);
}

} // namespace lorvane
