#pragma once

#include "values/date_format_parser.h"

#include <functional>

namespace lorvane {

// Proposes a date format for a column of the field map from its sample values.
class DateFormatMatcher {
public:
    virtual ~DateFormatMatcher() = default;

    virtual DateFormatParser* Parser() const { return nullptr; }
    virtual QString MatchColumn(int column, const DateSampleRows& rows) const;
    virtual bool IsEnabled() const { return false; }
    virtual bool IsDateField(const QString& fieldName) const { return false; }

    // Empty unless enabled, the field is a date field and there is a parser.
    QString Match(const QString& fieldName, int column, const DateSampleRows& rows) const;
    // The parser's format choices; empty without a parser.
    QStringList FormatChoices() const;
};

// Works on a target table: date fields are those of a date or time field type.
class TableDateFormatMatcher final : public DateFormatMatcher {
public:
    // fieldTypeOf gives a field's type by name; the parser is the structure's.
    TableDateFormatMatcher(DateFormatParser* parser, std::function<FieldType(const QString&)> fieldTypeOf)
        : parser_(parser), fieldTypeOf_(std::move(fieldTypeOf)) {}

    DateFormatParser* Parser() const override { return parser_; }
    bool IsEnabled() const override { return true; }
    bool IsDateField(const QString& fieldName) const override;

private:
    DateFormatParser* parser_;
    std::function<FieldType(const QString&)> fieldTypeOf_;
};

// Works on a file source: every field may hold dates; only clearly recognised formats are proposed.
class FileDateFormatMatcher final : public DateFormatMatcher {
public:
    explicit FileDateFormatMatcher(DateFormatParser* parser) : parser_(parser) {}

    DateFormatParser* Parser() const override { return parser_; }
    QString MatchColumn(int column, const DateSampleRows& rows) const override;
    bool IsEnabled() const override { return true; }
    bool IsDateField(const QString&) const override { return true; }

private:
    DateFormatParser* parser_;
};

} // namespace lorvane
