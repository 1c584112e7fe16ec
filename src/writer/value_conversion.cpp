#include "writer/value_conversion.h"

#include "app/log.h"
#include "db/db_helper.h"
#include "values/date_format_parser.h"
#include "values/to_timestamp_reader.h"
#include "platform/code_pages.h"
#include "platform/error.h"
#include "platform/strings.h"
#include "values/number_format_parser.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lorvane {

FieldClass FieldClassOf(FieldType type) {
    switch (type) {
    case FieldType::ftDate:
    case FieldType::ftTime:
    case FieldType::ftDateTime:
    case FieldType::ftTimeStamp:
    case FieldType::ftTimeStampOffset:
        return FieldClass::Date;
    case FieldType::ftSmallint:
    case FieldType::ftInteger:
    case FieldType::ftWord:
    case FieldType::ftFloat:
    case FieldType::ftCurrency:
    case FieldType::ftBCD:
    case FieldType::ftAutoInc:
    case FieldType::ftLargeint:
    case FieldType::ftShortint:
        return FieldClass::Numeric;
    case FieldType::ftVarBytes:
    case FieldType::ftBlob:
    case FieldType::ftGraphic:
    case FieldType::ftOraBlob:
        return FieldClass::BinaryLob;
    case FieldType::ftMemo:
    case FieldType::ftFmtMemo:
    case FieldType::ftOraClob:
    case FieldType::ftWideMemo:
        return FieldClass::TextLob;
    case FieldType::ftBoolean:
        return FieldClass::Boolean;
    default:
        return FieldClass::Other;
    }
}

bool IsLargeObjectClass(FieldClass c) { return c == FieldClass::BinaryLob || c == FieldClass::TextLob; }

bool IsIntegerFieldType(FieldType type) {
    switch (type) {
    case FieldType::ftSmallint:
    case FieldType::ftInteger:
    case FieldType::ftWord:
    case FieldType::ftAutoInc:
    case FieldType::ftLargeint:
    case FieldType::ftShortint:
        return true;
    default:
        return false;
    }
}

namespace {

// libpq texts end at NUL; a value holding one would be stored cut short on some paths.
void refuseNul(const QString& text) {
    if (text.contains(QChar(u'\0')))
        throw Error(QStringLiteral("A text value contains the character NUL (U+0000), which PostgreSQL cannot store"));
}

// True when the text holds a quote, CR or LF (the characters the value rules rewrite) or NUL.
bool hasRewritable(const QString& value) {
    const char16_t* p = reinterpret_cast<const char16_t*>(value.utf16());
    const qsizetype n = value.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    // Eight units at a time: every value passes here, most hold none of the four.
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('\'')), _mm_cmpeq_epi16(v, _mm_set1_epi16('\r'))),
            _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('\n')), _mm_cmpeq_epi16(v, _mm_setzero_si128())));
        if (_mm_movemask_epi8(hit) != 0)
            return true;
    }
#endif
    for (; i < n; ++i) {
        const char16_t u = p[i];
        if (u == u'\'' || u == u'\r' || u == u'\n' || u == 0)
            return true;
    }
    return false;
}

QString reduceQuoteAmpersand(const QString& value) {
    if (!value.contains(QStringLiteral("'&")))
        return value;
    QString s = value;
    s.replace(QStringLiteral("'&"), QStringLiteral("&"));
    return s;
}

QString lineBreaksToBlanks(QString s) {
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    return s;
}

// The value with "'&" reduced to "&" and, when asked, line breaks turned into blanks; for a value
// hasRewritable holds for.
QString rewrite(const QString& value, bool lineBreaks) {
    QString s = reduceQuoteAmpersand(value);
    return lineBreaks ? lineBreaksToBlanks(std::move(s)) : s;
}

// Already the text numeric input would give back: no "+", no needless leading zero, a fraction
// after any point, no sign on zero, and for whole-number columns no fraction. Digits, sign and
// point are ASCII, so UTF-16 and UTF-8 texts are read alike.
template <class Char>
bool isCanonicalUnits(std::basic_string_view<Char> s, bool toInteger) {
    const size_t n = s.size();
    size_t i = 0;
    const bool negative = n > 0 && s[0] == '-';
    if (negative)
        ++i;
    if (i >= n || s[i] == '.' || s[i] == '+')
        return false;
    if (s[i] == '0' && i + 1 < n && s[i + 1] != '.')
        return false;
    bool point = false, nonZero = false;
    for (; i < n; ++i) {
        const Char c = s[i];
        if (c == '.') {
            if (point || toInteger || i + 1 == n)
                return false;
            point = true;
        } else if (c >= '0' && c <= '9') {
            nonZero = nonZero || c != '0';
        } else {
            return false;
        }
    }
    return nonZero || !negative;
}

bool isCanonical(const QString& s, bool toInteger) {
    return isCanonicalUnits(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())), toInteger);
}

bool isCanonicalUtf8(QByteArrayView s, bool toInteger) {
    return isCanonicalUnits(std::string_view(s.data(), size_t(s.size())), toInteger);
}

// The text rule gives the bytes back: no "'&" to reduce, no NUL to refuse, and nothing that is
// not a character once decoded (a surrogate's encoding).
bool plainTextUtf8(QByteArrayView v) {
    const auto* p = reinterpret_cast<const unsigned char*>(v.data());
    const qsizetype n = v.size();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if (c == 0 || (c == '\'' && i + 1 < n && p[i + 1] == '&') || (c == 0xED && i + 1 < n && p[i + 1] >= 0xA0))
            return false;
    }
    return true;
}

// isNullMarker's words, for UTF-8.
bool nullWordUtf8(QByteArrayView v) {
    return (v.size() == 4 && v == QByteArrayView("null")) || (v.size() == 6 && v == QByteArrayView("(null)"));
}

Cell utf8Cell(Cell::Kind kind, Utf8Text bytes) {
    Cell c;
    c.kind = kind;
    c.utf8 = bytes;
    c.inUtf8 = true;
    return c;
}

Cell textCell(Cell::Kind kind, QString text) {
    Cell c;
    c.kind = kind;
    c.text = std::move(text);
    return c;
}

class DateConversion final : public FieldConversion {
public:
    explicit DateConversion(FieldContext context)
        : FieldConversion(std::move(context)), detectPerRecord_(IsDetectPerRecord(context_.dateFormat)) {
        if (context_.nullReplacesExpression && !context_.serverDateFormat.isEmpty()) {
            auto reader = std::make_unique<ToTimestampReader>(context_.serverDateFormat, context_.type);
            if (reader->Usable())
                reader_ = std::move(reader);
        }
    }
    bool ReadsDatesOnClient() const override { return reader_ != nullptr; }
    Cell Convert(const QString& value) override {
        if (isNullMarker(value))
            return Cell::MakeNull();
        const bool rewritable = hasRewritable(value);
        const QString working = Trim(rewritable ? rewrite(value, true) : value);
        if (IsNullDate(working)) // its words compare without case
            return Cell::MakeNull();
        if (detectPerRecord_) {
            // Read on its own and sent in a form the server parses without a format.
            const DetectedDateTime d = context_.dateParser->DetectDateTime(working);
            if (!d.Ok())
                throw Error(d.error);
            return textCell(Cell::Text, d.TextFor(context_.type));
        }
        QString converted = context_.dateParser->ConvertValue(working, context_.dateFormat);
        if (rewritable)
            refuseNul(converted);
        Cell cell = textCell(Cell::Text, std::move(converted));
        if (reader_)
            cell.copyText = reader_->Read(cell.text, context_.zone);
        return cell;
    }

private:
    bool detectPerRecord_; // the field's format is fixed for the run
    std::unique_ptr<ToTimestampReader> reader_;
};

class NumberConversion final : public FieldConversion {
public:
    explicit NumberConversion(FieldContext context)
        : FieldConversion(std::move(context)), toInteger_(IsIntegerFieldType(context_.type)) {}

    Cell Convert(const QString& value) override {
        if (isNullMarker(value))
            return Cell::MakeNull();
        // The common case: a plain decimal, neither a null word nor in parentheses.
        if (IsPlainDecimal(value))
            return textCell(Cell::Number, CanonicalDecimal(parseNumber(value, true), toInteger_));
        QString working = hasRewritable(value) ? rewrite(value, true) : value;
        const QString r = Trim(working).toLower();
        const qsizetype open = r.indexOf(u'(');
        if (open >= 0) {
            const qsizetype close = r.indexOf(u')', open + 1);
            working = r.mid(open + 1, close < 0 ? -1 : close - open - 1);
        }
        if (r == u"null" || r == u"n/a" || r == u"na" || r == u"nan" || r.isEmpty() || r == u"-" || r == u"--")
            return Cell::MakeNull();
        const QString literal = parseNumber(working, IsPlainDecimal(working));
        return textCell(Cell::Number, CanonicalDecimal(literal, toInteger_));
    }
    // A number already in the form numeric input gives back, once the field's number style is
    // known to be the plain one (the first value decides it, as a text).
    bool ConvertUtf8(Utf8Text value, Cell* cell) override {
        if (numberFormat() != NumberFormat::nfNormal || !context_.nullIf.isEmpty() || !isCanonicalUtf8(value.bytes, toInteger_))
            return false;
        *cell = utf8Cell(Cell::Number, value);
        return true;
    }

private:
    bool toInteger_;
};

class BooleanConversion final : public FieldConversion {
public:
    using FieldConversion::FieldConversion;
    Cell Convert(const QString& value) override {
        if (isNullMarker(value) || value.isEmpty())
            return Cell::MakeNull();
        const QString word = Trim(value);
        if (word.compare(u"n/a", Qt::CaseInsensitive) == 0)
            return Cell::MakeNull();
        // Each value by its own words: a column's first value must not decide what later ones mean.
        const bool b = ConvertBooleanText(word);
        return textCell(Cell::Boolean, b ? QStringLiteral("True") : QStringLiteral("False"));
    }
};

class TextConversion final : public FieldConversion {
public:
    using FieldConversion::FieldConversion;
    Cell Convert(const QString& value) override {
        if (isNullMarker(value))
            return Cell::MakeNull();
        if (!hasRewritable(value))
            return textCell(Cell::Text, value);
        QString text = rewrite(value, false);
        refuseNul(text);
        return textCell(Cell::Text, std::move(text));
    }
    bool ConvertUtf8(Utf8Text value, Cell* cell) override {
        if (!context_.nullIf.isEmpty() || nullWordUtf8(value.bytes) || !plainTextUtf8(value.bytes))
            return false;
        *cell = utf8Cell(Cell::Text, value);
        return true;
    }
};

class BinaryConversion final : public FieldConversion {
public:
    using FieldConversion::FieldConversion;
    Cell Convert(const QString& value) override {
        if (isNullMarker(value))
            return Cell::MakeNull();
        return textCell(Cell::Binary, value);
    }
};

} // namespace

bool FieldConversion::isNullMarker(const QString& value) const {
    // Sized first: most values are neither word, and comparing by length costs nothing.
    const qsizetype n = value.size();
    if ((n == 4 && QStringView(value) == QStringView(u"null")) || (n == 6 && QStringView(value) == QStringView(u"(null)")))
        return true;
    return !context_.nullIf.isEmpty() && SameText(value, context_.nullIf);
}

QString FieldConversion::parseNumber(const QString& value, bool plainDecimal) {
    if (numberFormat_ == NumberFormat::nfUndefined) {
        numberFormat_ = context_.numberParser->DetectNumberFormat(value);
        Log::Global().Debug(QStringLiteral("In TSqlCreator.ParseNumber, ") + context_.name + QStringLiteral(" => ") +
                            NumberFormatName(numberFormat_));
    }
    // A plain decimal comes back from the parser unchanged.
    if (plainDecimal && numberFormat_ == NumberFormat::nfNormal)
        return value;
    return context_.numberParser->ConvertNumber(value, numberFormat_, kNumberModeSql.toString());
}

QString FieldConversion::Literal(const Cell& cell, bool* wholeExpression) const {
    *wholeExpression = false;
    switch (cell.kind) {
    case Cell::Null:
        *wholeExpression = context_.nullReplacesExpression;
        return QStringLiteral("null");
    case Cell::Number:
    case Cell::Boolean:
        return cell.text;
    case Cell::Binary:
        // The bytes the row statement binds, spelled as a bytea hex literal.
        return QStringLiteral("'\\x") + QString::fromLatin1(EncodeAnsi(cell.text).toHex()) + u'\'';
    case Cell::Text:
        break;
    }
    return u'\'' + context_.helper->EscapeString(cell.text) + u'\'';
}

std::unique_ptr<FieldConversion> FieldConversion::Create(FieldContext context) {
    switch (context.fieldClass) {
    case FieldClass::Date:
        return std::make_unique<DateConversion>(std::move(context));
    case FieldClass::Numeric:
        return std::make_unique<NumberConversion>(std::move(context));
    case FieldClass::Boolean:
        return std::make_unique<BooleanConversion>(std::move(context));
    case FieldClass::BinaryLob:
        return std::make_unique<BinaryConversion>(std::move(context));
    case FieldClass::TextLob:
    case FieldClass::Other:
        break;
    }
    return std::make_unique<TextConversion>(std::move(context));
}

bool IsNullDate(const QString& text) {
    // Each null word and zero date below starts with one of these; most dates do not.
    if (!text.isEmpty()) {
        const char16_t first = text.front().unicode();
        if (first != u'-' && first != u'n' && first != u'N' && first != u'0' && first != u'1')
            return false;
    }
    if (text.isEmpty() || text == u"-" || text == u"--" || SameText(text, QStringLiteral("null")) ||
        SameText(text, QStringLiteral("N/A")))
        return true;
    static const QStringList zeroDates = {
        QStringLiteral("1899-12-31"),          QStringLiteral("1899-12-31 00:00:00"),
        QStringLiteral("1900-01-01"),          QStringLiteral("1900-01-01 00:00:00"),
        QStringLiteral("0000-00-00 00:00:00.0"), QStringLiteral("00-00-0000"),
        QStringLiteral("0/0/0 0:0:0.0")};
    return zeroDates.contains(text);
}

bool IsPlainDecimal(const QString& s) {
    const qsizetype n = s.size();
    qsizetype i = 0;
    if (i < n && (s[i] == u'-' || s[i] == u'+'))
        ++i;
    qsizetype digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c == u'.' && !point)
            point = true;
        else
            return false;
    }
    return digits > 0;
}

QString CanonicalDecimal(const QString& literal, bool toInteger) {
    if (isCanonical(literal, toInteger))
        return literal;
    const qsizetype n = literal.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (literal[i] == u'-' || literal[i] == u'+'))
        negative = literal[i++] == u'-';
    QString digits;
    digits.reserve(n);
    qsizetype fraction = 0;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = literal[i];
        if (c.isDigit() && c.unicode() < 128) {
            digits.append(c);
            if (point)
                ++fraction;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    long exponent = 0;
    if (i < n && (literal[i] == u'e' || literal[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (literal[i] == u'-' || literal[i] == u'+'))
            expNegative = literal[i++] == u'-';
        qsizetype expDigits = 0;
        for (; i < n && literal[i].unicode() >= '0' && literal[i].unicode() <= '9'; ++i, ++expDigits) {
            exponent = exponent * 10 + (literal[i].unicode() - '0');
            if (exponent > 1000)
                throw Error(QStringLiteral("'%1' is out of the range a number can hold").arg(literal));
        }
        if (expDigits == 0)
            throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(literal));
        if (expNegative)
            exponent = -exponent;
    }
    if (digits.isEmpty() || i != n)
        throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(literal));

    // The decimal point sits after intDigits + exponent digits; the scale is what numeric
    // input keeps: max(0, fraction digits - exponent).
    const qsizetype intDigits = digits.size() - fraction;
    const qsizetype pointAt = intDigits + exponent;
    const qsizetype scale = std::max<qsizetype>(0, fraction - exponent);
    QString whole, frac;
    if (pointAt <= 0) {
        whole = QStringLiteral("0");
        frac = QString(-pointAt, u'0') + digits;
    } else if (pointAt >= digits.size()) {
        whole = digits + QString(pointAt - digits.size(), u'0');
    } else {
        whole = digits.left(pointAt);
        frac = digits.mid(pointAt);
    }
    frac.truncate(scale); // never longer; a shorter fraction cannot occur
    qsizetype lead = 0;
    while (lead + 1 < whole.size() && whole[lead] == u'0')
        ++lead;
    whole.remove(0, lead);

    if (toInteger) {
        if (!frac.isEmpty() && frac[0].unicode() >= '5') {
            // Add one to the whole part, carrying to the left.
            qsizetype k = whole.size() - 1;
            while (k >= 0 && whole[k] == u'9') {
                whole[k] = u'0';
                --k;
            }
            if (k < 0)
                whole.prepend(u'1');
            else
                whole[k] = QChar(whole[k].unicode() + 1);
        }
        frac.clear();
    }
    bool zero = true;
    for (QChar c : whole)
        zero = zero && c == u'0';
    for (QChar c : frac)
        zero = zero && c == u'0';
    QString out;
    out.reserve(whole.size() + frac.size() + 2);
    if (negative && !zero)
        out.append(u'-');
    out.append(whole);
    if (!frac.isEmpty()) {
        out.append(u'.');
        out.append(frac);
    }
    return out;
}

} // namespace lorvane
