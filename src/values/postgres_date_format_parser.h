#pragma once

#include "values/date_format_parser.h"

#include <vector>

namespace lorvane {

// Date formats in to_timestamp's terms ("YYYY-MM-DD HH24:MI:SS"), and values prepared for it:
// locale month names and AM/PM texts in English, zone offsets and the ISODate wrapper removed.
class PostgresDateFormatParser : public DateFormatParser {
    LORVANE_RTTI_CLASS(TPostgresDateFormatParser)
public:
    void AdjustValue() override;
    QString ToDBFormat(const QString& name) const override;
    QString ToSqlFormat(const QString& format, FieldType fieldType) const override;

private:
    enum Mark { AmPm = 1, Month = 2, IsoDate = 4, LongFraction = 8, Zone = 16, YearLast = 32 };
    // The marks of each name met (a run's columns take turns, each with its own format).
    struct NameMarks {
        QString name;
        int marks = 0;
    };
    std::vector<NameMarks> marksByName_;
    int marksOf(const QString& name);
};

} // namespace lorvane
