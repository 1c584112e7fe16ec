#include "values/number_format_parser.h"

#include "platform/error.h"
#include "platform/locale_settings.h"
#include "platform/strings.h"

#include <QRegularExpression>
#include <charconv>
#include <cstdint>

namespace lorvane {

namespace {

bool isBooleanWord(const QString& lower) {
    static const QStringList words = {QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("y"),
                                      QStringLiteral("n"),    QStringLiteral("yes"),   QStringLiteral("no"),
                                      QStringLiteral("是"),   QStringLiteral("否")};
    return words.contains(lower);
}

bool isTrueWord(const QString& lower) {
    return lower == QStringLiteral("true") || lower == QStringLiteral("y") ||
           lower == QStringLiteral("yes") || lower == QStringLiteral("是");
}

// Upper-case hexadecimal with at least one letter; "1E5" is a decimal number in exponent form.
bool looksHex(const QString& value) {
    if (value.isEmpty())
        return false;
    bool letter = false;
    for (QChar c : value) {
        if (c >= u'A' && c <= u'F')
            letter = true;
        else if (c < u'0' || c > u'9')
            return false;
    }
    if (!letter)
        return false;
    static const QRegularExpression exponent(QStringLiteral("^[0-9]+E[0-9]+$"));
    return !exponent.match(value).hasMatch();
}

bool isNethedland(const QString& value, QChar decimalSeparator) {
    if (value.endsWith(u'-'))
        return true;
    const qsizetype comma = value.indexOf(u',');
    if (comma < 0)
        return false;
    const QString before = value.left(comma);
    const QString after = value.mid(comma + 1);
    if (after.isEmpty())
        return false;
    if (after.size() == 3)
        return before == QStringLiteral("0") || decimalSeparator == u',';
    // "1,234.56" has a "." after the comma: thousands grouping, not a decimal comma.
    return !after.contains(u',') && !after.contains(u'.');
}

QString hexToDecimal(const QString& value) {
    const QByteArray digits = value.toLatin1();
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(digits.constData(), digits.constData() + digits.size(), n, 16);
    if (digits.isEmpty() || ec != std::errc() || end != digits.constData() + digits.size())
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(value));
    return QString::number(n);
}

QString afterPrefix(const QString& value, const QString& prefix) {
    const qsizetype at = value.indexOf(prefix);
    return at < 0 ? value : value.mid(at + prefix.size());
}

QString unwrap(const QString& value, const QString& prefix) {
    QString s = afterPrefix(Trim(value), prefix);
    if (s.endsWith(u')'))
        s.chop(1);
    return s;
}

QString unquoteOnce(const QString& s, QChar quote) {
    if (s.size() >= 2 && s.front() == quote && s.back() == quote)
        return s.mid(1, s.size() - 2);
    return s;
}

} // namespace

NumberFormatParser::NumberFormatParser() : decimalSeparator_(LocaleSettings::Current().decimalSeparator) {}

NumberFormat NumberFormatParser::DetectNumberFormat(const QString& value) const {
    if (isNethedland(value, decimalSeparator_))
        return NumberFormat::nfNethedland;
    const QString trimmed = Trim(value);
    if (isBooleanWord(trimmed.toLower()))
        return NumberFormat::nfBoolean;
    if (looksHex(value))
        return NumberFormat::nfHex;
    if (trimmed.startsWith(u'$') || trimmed.startsWith(QStringLiteral("US$")))
        return NumberFormat::nfDollar;
    if (trimmed.startsWith(QStringLiteral("NumberInt")))
        return NumberFormat::nfNumberInt;
    if (trimmed.startsWith(QStringLiteral("NumberLong")))
        return NumberFormat::nfNumberLong;
    return NumberFormat::nfNormal;
}

QString NumberFormatParser::ConvertNumber(const QString& value, NumberFormat format, const QString&) const {
    // The modes differ only in where the text goes; PostgreSQL reads "." in both, so both
    // produce the same literal whatever the locale.
    QString s;
    switch (format) {
    case NumberFormat::nfNethedland:
        s = value;
        if (Trim(s).endsWith(u'-'))
            s = u'-' + s.left(s.indexOf(u'-'));
        s.remove(u'.');
        s.replace(u',', u'.');
        break;
    case NumberFormat::nfBoolean:
        s = isTrueWord(Trim(value).toLower()) ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case NumberFormat::nfHex:
        s = hexToDecimal(Trim(value));
        break;
    case NumberFormat::nfDollar:
        // Thousands separators go, as in a plain number: "$1,234.50" is 1234.50.
        s = afterPrefix(value, QStringLiteral("$"));
        s.remove(u',');
        break;
    case NumberFormat::nfNumberInt:
        s = unwrap(value, QStringLiteral("NumberInt("));
        break;
    case NumberFormat::nfNumberLong:
        s = unwrap(value, QStringLiteral("NumberLong("));
        break;
    case NumberFormat::nfUndefined:
    case NumberFormat::nfNormal:
        s = value;
        s.remove(u',');
        break;
    }
    s = Trim(unquoteOnce(unquoteOnce(Trim(s), u'\''), u'"'));
    if (!IsNumberLiteral(s))
        throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(value));
    return s;
}

bool NumberFormatParser::IsNumberLiteral(const QString& text) {
    static const QRegularExpression literal(
        QStringLiteral(R"(^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$)"));
    return literal.match(text).hasMatch();
}

bool NumberTextToBoolean(const QString& text) {
    const std::optional<bool> b = TryStrToBool(Trim(text));
    if (!b)
        throw Error(QStringLiteral("'%1' is not a valid boolean value").arg(text));
    return *b;
}

} // namespace lorvane
