/*
 * Maps a locale's AM/PM designators and short month names to the English texts the database reads.
 * Each replacement changes only the first occurrence of a text. Empty locale texts are skipped, so
 * a locale without designators or names leaves text unchanged. MonthsToNumbers first turns locale
 * names into English abbreviations and then turns those into month numbers.
 */
#include "values/date_locale_translator.h"

namespace lorvane {

namespace {
QString replaceFirst(QString text, const QString& what, const QString& with) {
    if (what.isEmpty())
        return text;
    const qsizetype at = text.indexOf(what);
    if (at >= 0)
        text.replace(at, what.size(), with);
    return text;
}

bool containsText(const QString& text, const QString& what) {
    return !what.isEmpty() && text.contains(what);
}
} // namespace

DateLocaleTranslator::DateLocaleTranslator() : DateLocaleTranslator(LocaleSettings::Current()) {}

DateLocaleTranslator::DateLocaleTranslator(const LocaleSettings& locale)
    : am_(locale.amText), pm_(locale.pmText), localeMonths_(locale.shortMonthNames) {
    // Padding to twelve lets TranslateMonths index all twelve slots, and an empty padded name
    // never matches.
    while (localeMonths_.size() < 12)
        localeMonths_.append(QString());
}

const QStringList& DateLocaleTranslator::EnglishMonths() {
    static const QStringList names = {QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
                                      QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                                      QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
                                      QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    return names;
}

bool DateLocaleTranslator::HasLocaleAmPm(const QString& text) const {
    return containsText(text, am_) || containsText(text, pm_);
}

QString DateLocaleTranslator::TranslateAmPm(const QString& text) const {
    // AM is replaced before PM, and each only once.
    return replaceFirst(replaceFirst(text, am_, QStringLiteral("AM")), pm_, QStringLiteral("PM"));
}

bool DateLocaleTranslator::HasLocaleMonth(const QString& text) const {
    for (const QString& m : localeMonths_) {
        if (containsText(text, m))
            return true;
    }
    return false;
}

QString DateLocaleTranslator::TranslateMonths(const QString& text) const {
    QString s = text;
    for (int i = 0; i < 12; ++i)
        s = replaceFirst(s, localeMonths_[i], EnglishMonths()[i]);
    return s;
}

QString DateLocaleTranslator::MonthsToNumbers(const QString& text) const {
    QString s = TranslateMonths(text);
    for (int i = 0; i < 12; ++i)
        s = replaceFirst(s.toLower(), EnglishMonths()[i], QString::number(i + 1));
    return s;
}

} // namespace lorvane
