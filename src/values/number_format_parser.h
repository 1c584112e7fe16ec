#pragma once

#include "values/number_format.h"

#include <QChar>
#include <QString>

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
    // mode "DB" selects the binding conversion, any other text the statement conversion.
    QString ConvertNumber(const QString& value, NumberFormat format, const QString& mode) const;

    // A number literal as ConvertNumber produces it: optional sign, digits with an optional "."
    // fraction, optional exponent.
    static bool IsNumberLiteral(const QString& text);

private:
    QChar decimalSeparator_;
};

// Reads a converted boolean or number text ("1", "0", "True", "-3") as a boolean: non-zero
// integers are true. Raises "'<text>' is not a valid boolean value" for anything else.
bool NumberTextToBoolean(const QString& text);

} // namespace lorvane
