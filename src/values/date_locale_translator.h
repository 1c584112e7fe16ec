#pragma once

#include "platform/locale_settings.h"

#include <QString>
#include <QStringList>

namespace lorvane {

// Turns the user's locale month names and AM/PM texts into the English ones PostgreSQL reads.
// The locale is read once, when the translator is created.
class DateLocaleTranslator {
public:
    DateLocaleTranslator(); // from LocaleSettings::Current()
    explicit DateLocaleTranslator(const LocaleSettings& locale);

    // An empty locale text never matches: some locales have no AM/PM designators.
    bool HasLocaleAmPm(const QString& text) const;
    QString TranslateAmPm(const QString& text) const;
    bool HasLocaleMonth(const QString& text) const;
    QString TranslateMonths(const QString& text) const;
    // "Oct" (or the locale's name for it) becomes "10"; the text is lower-cased on the way.
    QString MonthsToNumbers(const QString& text) const;

    const QString& AmText() const { return am_; }
    const QString& PmText() const { return pm_; }
    const QStringList& LocaleMonths() const { return localeMonths_; }
    static const QStringList& EnglishMonths();

private:
    QString am_, pm_;
    QStringList localeMonths_;
};

} // namespace lorvane
