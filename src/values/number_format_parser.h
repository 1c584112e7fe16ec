#pragma once

#include "values/number_format.h"

#include <QChar>
#include <QString>
#include <optional>

namespace lorvane {

// Conversion modes: a literal for statement text, or a text to bind to a parameter.
inline constexpr QStringView kNumberModeSql = u"SQL";
inline constexpr QStringView kNumberModeDb = u"DB";

// Detects the text style of a numeric or boolean column and converts its values. Both modes give
// the same result: a plain number literal with "." as decimal separator, which PostgreSQL reads
// whatever its locale; anything that does not come out as such a literal raises an Error, so no
// source text can reach a statement as SQL.
class NumberFormatParser final {
public:
    NumberFormatParser(); // reads the decimal separator of LocaleSettings::Current()
    explicit NumberFormatParser(QChar decimalSeparator) : decimalSeparator_(decimalSeparator) {}

    QChar DecimalSeparator() const { return decimalSeparator_; }

    // Never nfUndefined.
    NumberFormat DetectNumberFormat(const QString& value) const;
    // mode "DB" selects the binding conversion, any other text the statement conversion. A value
    // that is not written in the format (see FitsNumberFormat) raises the conversion error
    // ("'<value>' is not a valid floating point value", or "... boolean value" for nfBoolean)
    // rather than being read as some other number.
    QString ConvertNumber(const QString& value, NumberFormat format, const QString& mode) const;
    // The value read in the format, or nothing when it is not written in it (the caller's value
    // error). The literal is the same in both modes.
    std::optional<QString> TryConvertNumber(const QString& value, NumberFormat format) const;
    // Whether the value (trimmed, one layer of single and then double quotes removed) is written in
    // the format, so that reading it in that format gives the number it shows:
    //   nfNormal      "1234.5", "1,234.5", "-2.5e-3" ("," only between groups of three digits)
    //   nfNethedland  "1234,5", "1.234,5", "5-" ("." only between groups of three digits)
    //   nfBoolean     the words of ParseBooleanText
    //   nfHex         upper-case hexadecimal with at least one letter (plain digits are ambiguous)
    //   nfDollar      "$" or "US$" before a nfNormal number, or a nfNormal number alone
    //   nfNumberInt, nfNumberLong  "NumberInt(7)", "NumberLong(7)" or a plain number literal
    // A whole number without separators ("12") fits every format but nfHex.
    bool FitsNumberFormat(const QString& value, NumberFormat format) const;

    // A number literal as ConvertNumber produces it: optional sign, digits with an optional "."
    // fraction, optional exponent.
    static bool IsNumberLiteral(const QString& text);

private:
    QChar decimalSeparator_;
};

// The boolean a text stands for, trimmed and in any case: "true", "t", "y", "yes", "on", "1", "是"
// are true; "false", "f", "n", "no", "off", "0", "否" are false; anything else is nothing.
std::optional<bool> ParseBooleanText(const QString& text);
// As ParseBooleanText; anything else raises "'<text>' is not a valid boolean value".
bool ConvertBooleanText(const QString& text);

// Reads a converted boolean or number text ("1", "0", "True", "-3") as a boolean: non-zero
// integers are true. Raises "'<text>' is not a valid boolean value" for anything else.
bool NumberTextToBoolean(const QString& text);

} // namespace lorvane
