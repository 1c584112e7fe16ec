#pragma once

#include "app/class_registry.h"
#include "app/field_type.h"
#include "values/date_format_detector.h"
#include "values/date_locale_translator.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <vector>
#include <QStringList>
#include <QStringView>

namespace lorvane {

// Texts stored in sessions and compared by the statement builder.
inline constexpr QStringView kAutoDetectChoice = u"Auto Detect";
inline constexpr QStringView kAutoDetectFormat = u"auto detect";
inline constexpr QStringView kCannotDetectFormat = u"CANNOT DETECT";
inline constexpr QStringView kDetectPerRecord = u"detect per record";

// Sample rows: one list of value texts per row, columns by position.
using DateSampleRows = QList<QStringList>;

// True for the format choice "detect per record" (any case).
bool IsDetectPerRecord(const QString& format);

// One value read on its own, as "detect per record" asks: the format the detector found, the date
// and time the value stands for, and that date and time in ISO form, which PostgreSQL reads
// without a format whatever its DateStyle.
struct DetectedDateTime {
    enum class Kind { Date, Time, DateTime };

    QString formatName; // the detector's name: "dd/mm/yyyy", "ISODate", "Excel Date", "Cannot Detect"
    Kind kind = Kind::DateTime;
    QDate date;       // for a time of day, the day its format implies: 1900-01-01, or for a
                      // spreadsheet serial the spreadsheet's day zero 1899-12-30
    QTime time;       // whole seconds; the fraction is kept apart
    QString fraction; // fraction-of-second digits as written, at most six (microseconds)
    QString error;    // why the value could not be read; empty when it was

    bool Ok() const { return error.isEmpty(); }
    // "yyyy-mm-dd", "hh:mm:ss[.ffffff]" and "yyyy-mm-dd hh:mm:ss[.ffffff]"; empty when not Ok.
    QString DateText() const;
    QString TimeText() const;
    QString TimestampText() const;
    // By the value's own kind.
    QString Text() const;
    // For a column of that type: ftDate the date (a time of day dropped, as a cast to date does),
    // ftTime the time of day (midnight for a date), any other the timestamp.
    QString TextFor(FieldType type) const;
};

// Detects date formats of values and sample columns, names them in the database's terms and
// prepares each value for the database's text-to-date conversion. This base speaks no dialect:
// database formats are the format names themselves.
class DateFormatParser : public RttiObject {
    LORVANE_RTTI_CLASS(TDateFormatParser)
public:
    DateFormatParser();
    ~DateFormatParser() override;
    DateFormatParser(const DateFormatParser&) = delete;
    DateFormatParser& operator=(const DateFormatParser&) = delete;

    // Hooks, in the order subclasses override them.
    virtual void InitFormats();      // fills the special-handling list; nothing here
    virtual void AfterFormatKnown(); // for names in the special-handling list; nothing here
    virtual void AdjustValue();      // final touch of the current value; nothing here
    virtual QString ToDBFormat(const QString& name) const;
    virtual QString DetectDBFormat(const QString& value);
    virtual QString ToSqlFormat(const QString& format, FieldType fieldType) const;

    // Forgets which formats were seen with locale month names or AM/PM texts.
    void ResetRunState();
    QString DetectFormat(const QString& value);
    // The database format used when nothing can be detected.
    QString DefaultFormat() const;
    // The last non-empty value of the column decides; "CANNOT DETECT" when none.
    QString DetectColumnFormat(const DateSampleRows& rows, int column);
    // As above, skipping "N/A", in the database's terms; DefaultFormat when nothing is detected.
    QString DetectColumnDBFormat(const DateSampleRows& rows, int column);
    // "Auto Detect", then every database format once, in table order.
    QStringList FormatChoices() const;
    // The format name a database format (or a name) stands for; the text itself when unknown.
    QString FormatNameFor(const QString& format) const;

    // Prepares one value for the database's conversion with the given format (a database format,
    // a format name or "detect per record"). Empty stays empty.
    QString ConvertValue(const QString& value, const QString& format);
    // Detects the format of one value and reads it: what "detect per record" sends for each value
    // instead of a format. A value no format fits, or whose parts form no valid date or time,
    // comes back with its error text ("'hello' is not a date or time in any known format").
    DetectedDateTime DetectDateTime(const QString& value) const;

    // Reads a value with a named format. A value that does not fit the format gives 1900-01-01;
    // parts that form no valid date or time raise an Error. The result carries no zone (UTC spec).
    QDateTime ParseDateTime(const QString& value, const QString& formatName) const;
    // A spreadsheet serial (days since 1899-12-30) as date, date-time or time text. Below 1 it is a
    // time of day: "hh:nn:ss", or on day zero ("1899-12-30 hh:nn:ss", "1899-12-30") when the
    // format name is "Excel DateTime" or "Excel Date", so that the text fits the format's template.
    QString ExcelSerialToText(const QString& value, const QString& formatName = QString()) const;

    const DateFormatDetector& Detector() const { return detector_; }
    const DateLocaleTranslator& Translator() const { return translator_; }
    const QString& CurrentValue() const { return currentValue_; }
    const QString& CurrentFormatName() const { return currentName_; }

protected:
    DateFormatDetector detector_;
    DateLocaleTranslator translator_;
    QStringList specialFormats_;
    QStringList monthRunFormats_;
    QStringList amPmRunFormats_;
    QString currentValue_;
    QString currentFormat_;
    QString currentName_;

private:
    // Built on first use: the translation goes through the virtual ToDBFormat, which only
    // dispatches to a subclass once construction is over.
    void ensureFormats() const;
    mutable bool formatsBuilt_ = false;
    mutable QStringList translatedTexts_;               // distinct database formats, table order
    mutable QHash<QString, QString> nameForTranslated_; // database format -> (last) name
    // ConvertValue's formats and what each stands for: a run's columns take turns, each with its
    // own format, so more than the last one is kept.
    struct FormatEntry {
        QString format;
        QString name;
        bool detects = false;
        bool excel = false; // name names a spreadsheet serial format
    };
    std::vector<FormatEntry> formatEntries_;
    const FormatEntry& formatEntry(const QString& format);
};

} // namespace lorvane
