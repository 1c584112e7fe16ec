/*
 * Reads values in Rust-free C++ against a to_timestamp template and writes them as "YYYY-MM-DD
 * HH:MI:SS[.fraction]" text, with the date or time part dropped for time or date fields. compile
 * splits the template into Text and field nodes and sets usable_ only for a consistent mix of the
 * supported patterns. Read matches a value node by node and returns an empty text whenever it
 * cannot read the value exactly. ZoneTransitions lets Read refuse dates within two days of a
 * change in the server zone's offset.
 */
#include "values/to_timestamp_reader.h"

#include <QDateTime>
#include <QTime>

namespace lorvane {

namespace {

const char* const kMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}


} // namespace

ToTimestampReader::ToTimestampReader(const QString& serverTemplate, FieldType type) : type_(type) {
    compile(serverTemplate);
}

void ToTimestampReader::compile(const QString& t) {
    // The patterns a template of the format table uses, longest first where one begins another.
    struct Pattern {
        const char* text;
        Kind kind;
        int minDigits;
        int maxDigits;
    };
    // "YYYY" comes before "YY" and "HH24" or "HH12" before "HH", because the first prefix that
    // matches wins. "HH" reads as a 12-hour clock.
    static const Pattern patterns[] = {
        {"YYYY", Kind::Year4, 4, 4}, {"HH24", Kind::Hour24, 1, 2}, {"HH12", Kind::Hour12, 1, 2},
        {"MON", Kind::MonthName, 0, 0}, {"YY", Kind::Year2, 2, 2},  {"MM", Kind::Month, 1, 2},
        {"MI", Kind::Minute, 1, 2},   {"MS", Kind::Millis, 1, 3},  {"DD", Kind::Day, 1, 2},
        {"HH", Kind::Hour12, 1, 2},   {"SS", Kind::Second, 1, 2},  {"US", Kind::Micros, 1, 6},
        {"AM", Kind::AmPm, 0, 0},     {"PM", Kind::AmPm, 0, 0},
    };
    // Reset first, so every early return below leaves the reader unusable.
    usable_ = false;
    nodes_.clear();
    bool amPm = false;
    for (qsizetype i = 0; i < t.size();) {
        const QChar c = t[i];
        if (c == u'"') {
            // An unclosed quote makes the template unusable; quoted text, such as a "T" from
            // ToDBFormat, must appear verbatim.
            const qsizetype close = t.indexOf(u'"', i + 1);
            if (close < 0)
                return;
            const QString text = t.mid(i + 1, close - i - 1);
            if (!text.isEmpty())
                nodes_.append(Node{Kind::Text, text, 0, 0});
            i = close + 1;
            continue;
        }
        if (isAsciiLetter(c)) {
            const Pattern* found = nullptr;
            for (const Pattern& p : patterns) {
                const QLatin1StringView text(p.text);
                // The patterns are upper case and startsWith here is case-sensitive, so a
                // lower-case letter matches nothing.
                if (QStringView(t).mid(i).startsWith(text)) {
                    found = &p;
                    break;
                }
            }
            // Any other pattern ("SSSS", "DDD", "DY", "TZ", "FM" ...) is the server's to read.
            if (!found)
                return;
            const qsizetype length = qsizetype(qstrlen(found->text));
            // Refuses "SSSS", whose first two letters would otherwise match as a Second field.
            if (found->kind == Kind::Second && QStringView(t).mid(i + length).startsWith(u"SS"))
                return;
            nodes_.append(Node{found->kind, QString(), found->minDigits, found->maxDigits});
            amPm = amPm || found->kind == Kind::AmPm;
            i += length;
            continue;
        }
        if (isDigit(c) || c == u'\\')
            return;
        // Any other character, such as "-", ":" or a space, becomes one-character Text that must
        // appear literally.
        nodes_.append(Node{Kind::Text, QString(c), 0, 0});
        ++i;
    }
    int years = 0, months = 0, days = 0, hours = 0, minutes = 0, seconds = 0, fractions = 0;
    for (const Node& n : nodes_) {
        switch (n.kind) {
        case Kind::Year4:
        case Kind::Year2: ++years; break;
        case Kind::Month:
        case Kind::MonthName: ++months; break;
        case Kind::Day: ++days; break;
        case Kind::Hour24:
        case Kind::Hour12: ++hours; break;
        case Kind::Minute: ++minutes; break;
        case Kind::Second: ++seconds; break;
        case Kind::Millis:
        case Kind::Micros: ++fractions; break;
        default: break;
        }
    }
    // Each field kind may appear once; for example, "YYYY" and "YY" together are refused.
    if (years > 1 || months > 1 || days > 1 || hours > 1 || minutes > 1 || seconds > 1 || fractions > 1)
        return;
    // A 24-hour clock has no AM/PM; a fraction comes after whole seconds.
    for (const Node& n : nodes_)
        if (n.kind == Kind::Hour24 && amPm)
            return;
    if (fractions && !seconds)
        return;
    hasDate_ = years > 0;
    hasTime_ = hours > 0;
    // "MM-DD" alone is refused; "YYYY-MM" is usable and reads day 1.
    if ((years || months || days) && !(years && months))
        return; // a date needs its year and month (a missing day is the 1st)
    if ((minutes || seconds) && !hours)
        return;
    if (amPm && !hours)
        return;
    // A template without a date gives year 1 BC; only a time of day takes that as the server does.
    if (!hasDate_ && (type_ != FieldType::ftTime || !hasTime_))
        return;
    usable_ = true;
}

QString ToTimestampReader::Read(QStringView v, const ZoneTransitions* zone) const {
    if (!usable_)
        return {};
    // Defaults for absent fields: month and day 1, midnight. Time-only templates validate against
    // year 2000 below.
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool pm = false, hour12 = false;
    QStringView fraction;
    qsizetype p = 0;
    const qsizetype n = v.size();
    for (qsizetype k = 0; k < nodes_.size(); ++k) {
        const Node& node = nodes_[k];
        if (node.kind == Kind::Text) {
            const qsizetype size = node.text.size();
            if (size == 1) {
                if (p >= n || v[p] != node.text[0])
                    return {};
            } else if (!v.mid(p).startsWith(node.text)) {
                return {};
            }
            p += size;
            continue;
        }
        if (node.kind == Kind::MonthName) {
            // Exactly three letters are read; a fourth, as in "June", makes the value unreadable.
            if (p + 3 > n || (p + 3 < n && isAsciiLetter(v[p + 3])))
                return {};
            const QStringView word = v.mid(p, 3);
            month = 0;
            for (int m = 0; m < 12 && month == 0; ++m)
                if (word.compare(QLatin1StringView(kMonths[m]), Qt::CaseInsensitive) == 0)
                    month = m + 1;
            if (month == 0)
                return {};
            p += 3;
            continue;
        }
        if (node.kind == Kind::AmPm) {
            if (p + 2 > n || (p + 2 < n && isAsciiLetter(v[p + 2])))
                return {};
            const QStringView word = v.mid(p, 2);
            if (word == u"AM" || word == u"am")
                pm = false;
            else if (word == u"PM" || word == u"pm")
                pm = true;
            else
                return {};
            p += 2;
            continue;
        }
        // A number. Followed by another field, the server reads it at its full width.
        const bool nextIsField = k + 1 < nodes_.size() && nodes_[k + 1].kind != Kind::Text;
        // For "HH12AM", the hour is followed by a field, so it needs two digits: "07PM" reads,
        // while "7PM" is refused.
        const int minDigits = nextIsField ? node.maxDigits : node.minDigits;
        qsizetype digits = 0;
        while (p + digits < n && isDigit(v[p + digits]))
            ++digits;
        // The whole digit run counts, so a run longer than the field's maximum is refused rather
        // than split.
        if (digits < minDigits || digits > node.maxDigits)
            return {};
        const QStringView text = v.mid(p, digits);
        int value = 0;
        for (QChar c : text)
            value = value * 10 + (c.unicode() - '0');
        p += digits;
        switch (node.kind) {
        case Kind::Year4: year = value; break;
        // 69 gives 2069 and 70 gives 1970.
        case Kind::Year2: year = value < 70 ? 2000 + value : 1900 + value; break;
        case Kind::Month: month = value; break;
        case Kind::Day: day = value; break;
        case Kind::Hour24: hour = value; break;
        case Kind::Hour12:
            hour = value;
            hour12 = true;
            break;
        case Kind::Minute: minute = value; break;
        case Kind::Second: second = value; break;
        case Kind::Millis:
        case Kind::Micros: fraction = text; break;
        default: return {};
        }
    }
    // Leftover characters make the value unreadable.
    if (p != n)
        return {};
    // 12 AM becomes 0, 12 PM stays 12, and 1 PM becomes 13. An hour of 0 or 13 on a 12-hour clock
    // is refused.
    if (hour12) {
        if (hour < 1 || hour > 12)
            return {};
        if (pm && hour < 12)
            hour += 12;
        else if (!pm && hour == 12)
            hour = 0;
    }
    if (hasDate_ && year < 1)
        return {}; // year 0 is 1 BC to the server
    const QDate date(hasDate_ ? year : 2000, month, day);
    // QDate refuses days such as February 30, and hours past 23 are refused here.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return {};
    // Time-only values are checked against the zone at 0001-01-01.
    if (zone && zone->Near(hasDate_ ? date : QDate(1, 1, 1)))
        return {};
    // Written in place: every date of a column passes here.
    const bool withDate = type_ != FieldType::ftTime;
    const bool withTime = type_ != FieldType::ftDate;
    // A date and time with fraction "123" needs 10 + 1 + 8 + 1 + 3 = 23 characters.
    const qsizetype length = (withDate ? 10 : 0) + (withDate && withTime ? 1 : 0) +
                             (withTime ? 8 + (fraction.isEmpty() ? 0 : 1 + fraction.size()) : 0);
    QString out(length, Qt::Uninitialized);
    QChar* o = out.data();
    // Writes digits right to left, zero-padded to width. A year has at most four digits, since
    // Year4 reads four.
    auto digits = [&o](int value, int width) {
        for (int k = width - 1; k >= 0; --k) {
            o[k] = QChar(u'0' + value % 10);
            value /= 10;
        }
        o += width;
    };
    if (withDate) {
        digits(year, 4);
        *o++ = u'-';
        digits(month, 2);
        *o++ = u'-';
        digits(day, 2);
        if (withTime)
            *o++ = u' ';
    }
    if (withTime) {
        digits(hour, 2);
        *o++ = u':';
        digits(minute, 2);
        *o++ = u':';
        digits(second, 2);
        if (!fraction.isEmpty()) {
            *o++ = u'.';
            // The fraction is copied as read, so an MS value of "5" stays ".5".
            for (QChar c : fraction)
                *o++ = c;
        }
    }
    return out;
}

ZoneTransitions::ZoneTransitions(const QString& serverZone) {
    static const QStringList fixedNames = {QStringLiteral("UTC"),     QStringLiteral("Etc/UTC"),
                                           QStringLiteral("GMT"),     QStringLiteral("Etc/GMT"),
                                           QStringLiteral("UCT"),     QStringLiteral("Etc/UCT"),
                                           QStringLiteral("Zulu"),    QStringLiteral("Etc/Zulu"),
                                           QStringLiteral("Universal"), QStringLiteral("Etc/Universal")};
    // Common UTC names, in any case, are fixed without a QTimeZone lookup. Any other name is fixed
    // only when Qt knows it and reports no transitions.
    if (fixedNames.contains(serverZone, Qt::CaseInsensitive)) {
        fixed_ = known_ = true;
        return;
    }
    zone_ = QTimeZone(serverZone.toUtf8());
    known_ = zone_.isValid();
    fixed_ = known_ && !zone_.hasTransitions();
}

bool ZoneTransitions::Near(const QDate& date) const {
    if (fixed_)
        return false;
    // An unknown zone makes every date near, so Read refuses every value it checks.
    if (!known_)
        return true;
    const int year = date.year();
    auto it = days_.find(year);
    // Each year's near days are collected once and cached in days_. The window reaches two days
    // past each year end so changes at the boundary count.
    if (it == days_.end()) {
        QSet<qint64> near;
        const QDateTime from(QDate(year, 1, 1).addDays(-2), QTime(0, 0), Qt::UTC);
        const QDateTime to(QDate(year, 12, 31).addDays(2), QTime(0, 0), Qt::UTC);
        for (const QTimeZone::OffsetData& t : zone_.transitions(from, to)) {
            // The local days on both sides of the change, and one more each way.
            const qint64 utcDay = t.atUtc.date().toJulianDay();
            // Each transition marks five Julian days, from two days before its UTC day to two days
            // after.
            for (qint64 d = utcDay - 2; d <= utcDay + 2; ++d)
                near.insert(d);
        }
        it = days_.insert(year, near);
    }
    return it->contains(date.toJulianDay());
}

} // namespace lorvane
