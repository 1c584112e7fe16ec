#include "table/column_tests.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace lorvane {

namespace {

// Compared in place: a value may be many megabytes, and an upper-case copy would double it.
bool isNoValue(const QString& v) {
    return v.isEmpty() || (v.size() == 3 && v.compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0);
}

template <class Pred> bool testColumn(const SampleRows& rows, int column, Pred pass) {
    if (rows.isEmpty() || column < 0 || column >= rows.first().size())
        return false;
    bool result = false;
    for (const QStringList& row : rows) {
        // A short row has no value here, like an empty cell.
        if (column >= row.size() || isNoValue(row[column]))
            continue;
        result = pass(row[column]);
        if (!result)
            break;
    }
    return result;
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Optional sign, then decimal digits only; the value must fit in T.
template <class T> bool isWholeText(const QString& text) {
    if (text.isEmpty())
        return false;
    QByteArray ascii;
    ascii.reserve(text.size());
    qsizetype i = 0;
    if (text[0] == u'+' || text[0] == u'-') {
        if (text[0] == u'-')
            ascii.append('-');
        i = 1;
    }
    if (i >= text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return false;
        ascii.append(char(text[i].unicode()));
    }
    T value{};
    const auto [end, ec] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), value);
    return ec == std::errc() && end == ascii.constData() + ascii.size();
}

} // namespace

bool IsInt32Text(const QString& text) { return isWholeText<qint32>(text); }
bool IsInt64Text(const QString& text) { return isWholeText<qint64>(text); }

bool IsFloatText(const QString& text, QChar decimalSeparator) {
    // sign? digits* (sep digits*)? with at least one digit, then (e|E sign? digits+)?
    QByteArray ascii;
    ascii.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            ascii.append('-');
        ++i;
    }
    int mantissaDigits = 0;
    while (i < n && isDigit(text[i])) {
        ascii.append(char(text[i++].unicode()));
        ++mantissaDigits;
    }
    if (i < n && text[i] == decimalSeparator) {
        ascii.append('.');
        ++i;
        while (i < n && isDigit(text[i])) {
            ascii.append(char(text[i++].unicode()));
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ascii.append('e');
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ascii.append(char(text[i++].unicode()));
        int exponentDigits = 0;
        while (i < n && isDigit(text[i])) {
            ascii.append(char(text[i++].unicode()));
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    double value = 0;
    const auto [end, ec] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), value);
    return ec == std::errc() && end == ascii.constData() + ascii.size() && std::isfinite(value);
}

bool IsWholeNumberColumn(const SampleRows& rows, int column) { return testColumn(rows, column, IsInt32Text); }

bool IsPlainNumberColumn(const SampleRows& rows, int column) {
    return testColumn(rows, column, [](const QString& v) { return IsFloatText(v, u'.'); });
}

bool IsLocaleNumberColumn(const SampleRows& rows, int column, const LocaleSettings& locale) {
    const QChar sep = locale.decimalSeparator;
    return testColumn(rows, column, [sep](const QString& v) { return IsFloatText(v, sep) || IsInt64Text(v); });
}

bool IsLongTextColumn(const SampleRows& rows, int column) {
    if (rows.isEmpty() || column < 0 || column >= rows.first().size())
        return false;
    for (const QStringList& row : rows)
        if (column < row.size() && row[column].size() >= 256)
            return true;
    return false;
}

bool IsLeadingZeroText(const QString& text) {
    const QString v = text.trimmed();
    const qsizetype i = v.startsWith(u'-') || v.startsWith(u'+') ? 1 : 0;
    return v.size() > i + 1 && v[i] == u'0' && v[i + 1].isDigit();
}

bool HasLeadingZeroValue(const SampleRows& rows, int column) {
    if (rows.isEmpty() || column < 0 || column >= rows.first().size())
        return false;
    for (const QStringList& row : rows)
        if (column < row.size() && IsLeadingZeroText(row[column]))
            return true;
    return false;
}

bool IsUsableDateFormat(const QString& formatName) {
    const QString upper = formatName.toUpper();
    return upper != QLatin1String("CANNOT DETECT") && !upper.contains(QLatin1String("EXCEL")) &&
           formatName != QLatin1String("yyyymm") && formatName != QLatin1String("yymmdd");
}

} // namespace lorvane
