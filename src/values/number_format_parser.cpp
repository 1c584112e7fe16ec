/*
 * Classifies a column's sample value into a NumberFormat and turns each value of that format into
 * a plain number literal with "." as decimal separator. DetectNumberFormat tries the styles in a
 * fixed order: decimal comma, boolean word, hex, dollar, NumberInt, NumberLong, then normal, and
 * the first that matches wins. convertIn normalizes a value, rewrites it for the given format and
 * checks the result with IsNumberLiteral, so every text it returns has passed that check.
 * ConvertNumber throws Error when convertIn returns nothing, while TryConvertNumber and
 * FitsNumberFormat return nothing or false instead.
 */
#include "values/number_format_parser.h"

#include <string_view>

#include "platform/error.h"
#include "platform/locale_settings.h"
#include "platform/strings.h"

#include <QRegularExpression>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace lorvane {

namespace {

// Expects already lowered text. The word set is smaller than ParseBooleanText's, so "t", "on", "1"
// and "0" never make a column nfBoolean, though converting in nfBoolean accepts them.
bool isBooleanWord(const QString& lower) {
    static const QStringList words = {QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("y"),
                                      QStringLiteral("n"),    QStringLiteral("yes"),   QStringLiteral("no"),
                                      QStringLiteral("是"),   QStringLiteral("否")};
    return words.contains(lower);
}

// Upper-case hexadecimal with at least one letter; "1E5" is a decimal number in exponent form.
bool looksHex(const QString& value) {
    if (value.isEmpty())
        return false;
    // letter records whether any A–F appeared; lower-case a–f fall to the else branch and reject
    // the value.
    bool letter = false;
    for (QChar c : value) {
        if (c >= u'A' && c <= u'F')
            letter = true;
        else if (c < u'0' || c > u'9')
            return false;
    }
    if (!letter)
        return false;
    // "1E5" passes the loop with letter set, then matches here and is refused; "1E5F" does not
    // match and stays hex.
    static const QRegularExpression exponent(QStringLiteral("^[0-9]+E[0-9]+$"));
    return !exponent.match(value).hasMatch();
}

// A trailing minus alone picks the decimal-comma style. Otherwise the text around the first comma
// decides, and the value is not trimmed here. For example, "12,5" gives true, "1,234.56" gives
// false, and "1,234" gives true only with a comma locale.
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
    // Three characters after the comma are ambiguous with thousands grouping, so "0,125" counts,
    // but "1,234" counts only when the locale writes decimal commas.
    if (after.size() == 3)
        return before == QStringLiteral("0") || decimalSeparator == u',';
    // "1,234.56" has a "." after the comma: thousands grouping, not a decimal comma.
    return !after.contains(u',') && !after.contains(u'.');
}

// Empty when the digits exceed 64 bits.
std::optional<QString> hexToDecimal(const QString& value) {
    const QByteArray digits = value.toLatin1();
    std::uint64_t n = 0;
    // from_chars in base 16 reports result_out_of_range past uint64_t, for example seventeen F
    // digits, and a partial parse leaves end short; either case gives nothing.
    const auto [end, ec] = std::from_chars(digits.constData(), digits.constData() + digits.size(), n, 16);
    if (digits.isEmpty() || ec != std::errc() || end != digits.constData() + digits.size())
        return std::nullopt;
    return QString::number(n);
}

QString unquoteOnce(const QString& s, QChar quote) {
    // Only a matching pair is stripped; "'a" stays as it is.
    if (s.size() >= 2 && s.front() == quote && s.back() == quote)
        return s.mid(1, s.size() - 2);
    return s;
}

// The value as the formats read it: trimmed, one layer of single and then of double quotes gone.
QString normalized(const QString& value) { return Trim(unquoteOnce(unquoteOnce(Trim(value), u'\''), u'"')); }

// "," only between groups of three digits, "." before the fraction.
const QRegularExpression& normalNumber() {
    // Accepts "1234", "1,234,567.5", ".5" and "-2.5e-3". Rejects "12,34", since each comma group
    // after a one-to-three-digit head must be exactly three digits.
    static const QRegularExpression re(
        QStringLiteral(R"(^[+-]?(?:(?:[0-9]+|[0-9]{1,3}(?:,[0-9]{3})+)(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?$)"));
    return re;
}

// "." only between groups of three digits, "," before the fraction; the minus in front or behind.
const QRegularExpression& decimalCommaNumber() {
    // Two alternatives: a sign in front, or a trailing minus with no leading sign. "-1.234,5" and
    // "1.234,5-" match; "-5-" does not.
    static const QRegularExpression re(QStringLiteral(
        R"(^(?:[+-]?(?:(?:[0-9]+|[0-9]{1,3}(?:\.[0-9]{3})+)(?:,[0-9]*)?|,[0-9]+)|(?:(?:[0-9]+|[0-9]{1,3}(?:\.[0-9]{3})+)(?:,[0-9]*)?|,[0-9]+)-)$)"));
    return re;
}

const QRegularExpression& dollarPrefix() {
    static const QRegularExpression re(QStringLiteral(R"(^(?:US)?\$\s*)"));
    return re;
}

const QRegularExpression& numberWrapper() {
    // The lazy capture with \s* on both sides drops inner spaces, so "NumberInt( 7 )" captures
    // "7".
    static const QRegularExpression re(QStringLiteral(R"(^Number(?:Int|Long)\(\s*(.*?)\s*\)$)"));
    return re;
}

bool matches(const QRegularExpression& re, const QString& s) { return re.match(s).hasMatch(); }

QString notValid(const QString& value, NumberFormat format) {
    return format == NumberFormat::nfBoolean ? QStringLiteral("'%1' is not a valid boolean value").arg(value)
                                             : QStringLiteral("'%1' is not a valid floating point value").arg(value);
}

// The literal for a value in a format; nothing, with the message, when it is not written in it.
std::optional<QString> convertIn(const QString& value, NumberFormat format, QString* error) {
    // Every format reads the normalized value, but error messages quote the caller's original
    // text.
    const QString v = normalized(value);
    std::optional<QString> s;
    switch (format) {
    case NumberFormat::nfNethedland:
        if (matches(decimalCommaNumber(), v)) {
            QString t = v;
            // The trailing minus moves to the front before the dots go: "1.234,5-" becomes
            // "-1.234,5", then "-1234,5", then "-1234.5".
            if (t.endsWith(u'-')) {
                t.chop(1);
                t.prepend(u'-');
            }
            t.remove(u'.');
            t.replace(u',', u'.');
            s = t;
        }
        break;
    case NumberFormat::nfBoolean:
        // ParseBooleanText's wider word set applies here, so "on" or "1" convert although
        // detection never picks nfBoolean for them.
        if (const std::optional<bool> b = ParseBooleanText(v))
            s = *b ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case NumberFormat::nfHex:
        if (looksHex(v)) {
            s = hexToDecimal(v);
            // Only an overflowing hex value gets the integer message; text that does not look hex
            // leaves s empty and falls to the common error below.
            if (!s) {
                *error = QStringLiteral("'%1' is not a valid integer value").arg(value);
                return std::nullopt;
            }
        }
        break;
    case NumberFormat::nfDollar: {
        // Thousands separators go, as in a plain number: "$1,234.50" is 1234.50.
        const QRegularExpressionMatch m = dollarPrefix().match(v);
        // capturedLength includes spaces after the sign, so "US$ 12" leaves "12". Without a prefix
        // the whole value is read as a plain number.
        const QString t = m.hasMatch() ? Trim(v.mid(m.capturedLength())) : v;
        if (matches(normalNumber(), t))
            s = QString(t).remove(u',');
        break;
    }
    case NumberFormat::nfNumberInt:
    case NumberFormat::nfNumberLong: {
        const QRegularExpressionMatch m = numberWrapper().match(v);
        // The wrapped text must itself be a literal, so "NumberInt(1,000)" fits neither wrapper
        // format.
        const QString t = m.hasMatch() ? m.captured(1) : v;
        if (NumberFormatParser::IsNumberLiteral(t))
            s = t;
        break;
    }
    case NumberFormat::nfUndefined:
    case NumberFormat::nfNormal:
        if (matches(normalNumber(), v))
            s = QString(v).remove(u',');
        break;
    }
    // Final gate for every branch. For example, nfNethedland turns "1.234," into "1234.", which
    // passes.
    if (!s || !NumberFormatParser::IsNumberLiteral(*s)) {
        *error = notValid(value, format);
        return std::nullopt;
    }
    return s;
}

} // namespace

// The separator is copied once; an existing parser keeps it whatever the locale later says.
NumberFormatParser::NumberFormatParser() : decimalSeparator_(LocaleSettings::Current().decimalSeparator) {}

NumberFormat NumberFormatParser::DetectNumberFormat(const QString& value) const {
    // isNethedland and looksHex see the untrimmed value, so " FF" falls through to nfNormal. Any
    // value ending in "-" is nfNethedland before other tests run.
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
    QString error;
    std::optional<QString> s = convertIn(value, format, &error);
    if (!s)
        throw Error(error);
    return *s;
}

// The message is discarded; ConvertNumber is the path that reports it.
std::optional<QString> NumberFormatParser::TryConvertNumber(const QString& value, NumberFormat format) const {
    QString error;
    return convertIn(value, format, &error);
}

bool NumberFormatParser::FitsNumberFormat(const QString& value, NumberFormat format) const {
    return TryConvertNumber(value, format).has_value();
}

// Unlike normalNumber, commas are not allowed. "5." and ".5" pass, while "." alone does not.
bool NumberFormatParser::IsNumberLiteral(const QString& text) {
    static const QRegularExpression literal(
        QStringLiteral(R"(^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$)"));
    return literal.match(text).hasMatch();
}

std::optional<bool> ParseBooleanText(const QString& text) {
    static const QStringList trueWords = {QStringLiteral("true"), QStringLiteral("t"),  QStringLiteral("y"),
                                          QStringLiteral("yes"),  QStringLiteral("on"), QStringLiteral("1"),
                                          QStringLiteral("是")};
    static const QStringList falseWords = {QStringLiteral("false"), QStringLiteral("f"),   QStringLiteral("n"),
                                           QStringLiteral("no"),    QStringLiteral("off"), QStringLiteral("0"),
                                           QStringLiteral("否")};
    const QString word0 = Trim(text);
    // The common case, a short ASCII word, is lowered and compared without building a text.
    if (word0.size() <= 5) {
        char lower[6];
        qsizetype n = 0;
        for (const QChar c : word0) {
            const char16_t u = c.unicode();
            if (u == 0 || u >= 0x80)
                break;
            // Adding 32 maps 'A'..'Z' to lower case; other ASCII is kept.
            lower[n++] = char(u >= 'A' && u <= 'Z' ? u + 32 : u);
        }
        if (n == word0.size()) {
            const std::string_view w(lower, size_t(n));
            for (std::string_view t : {"true", "t", "y", "yes", "on", "1"})
                if (w == t)
                    return true;
            for (std::string_view f : {"false", "f", "n", "no", "off", "0"})
                if (w == f)
                    return false;
            // An all-ASCII short word that matches neither list is nothing without reaching the
            // slower path.
            return std::nullopt;
        }
    }
    const QString word = word0.toLower();
    if (trueWords.contains(word))
        return true;
    if (falseWords.contains(word))
        return false;
    return std::nullopt;
}

bool ConvertBooleanText(const QString& text) {
    const std::optional<bool> b = ParseBooleanText(text);
    if (!b)
        throw Error(QStringLiteral("'%1' is not a valid boolean value").arg(text));
    return *b;
}

bool NumberTextToBoolean(const QString& text) {
    // Trimmed before TryStrToBool, but the message quotes the text as given.
    const std::optional<bool> b = TryStrToBool(Trim(text));
    if (!b)
        throw Error(QStringLiteral("'%1' is not a valid boolean value").arg(text));
    return *b;
}

} // namespace lorvane
