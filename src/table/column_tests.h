#pragma once

#include "platform/locale_settings.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace lorvane {

// The first rows of a source, each a list of value texts by column position.
using SampleRows = QList<QStringList>;

// Tests over one column of the sample rows. Each gives false when there are no rows or the column
// lies beyond the first row; otherwise it skips empty and "N/A" values, stops at the first value
// that fails, and answers the outcome of the last value tested (false when none was tested).

// Every value is a 32-bit signed whole number (decimal digits, optional sign).
bool IsWholeNumberColumn(const SampleRows& rows, int column);
// Every value is a number with "." as decimal point, optional sign and exponent.
bool IsPlainNumberColumn(const SampleRows& rows, int column);
// Every value is a number with the locale's decimal separator, or a 64-bit whole number.
bool IsLocaleNumberColumn(const SampleRows& rows, int column,
                          const LocaleSettings& locale = LocaleSettings::Current());
// Some value, empty ones included, is 256 characters or longer.
bool IsLongTextColumn(const SampleRows& rows, int column);

// Some tested value starts with a zero followed by a digit ("008", "-01"): a code, not a number.
bool HasLeadingZeroValue(const SampleRows& rows, int column);
bool IsLeadingZeroText(const QString& text);

// A detected format name that may type a column as a date: not "CANNOT DETECT", no spreadsheet
// serials, and not the six-digit forms "yyyymm" and "yymmdd".
bool IsUsableDateFormat(const QString& formatName);

// Number texts as the tests read them (exposed for reuse and tests).
bool IsInt32Text(const QString& text);
bool IsInt64Text(const QString& text);
bool IsFloatText(const QString& text, QChar decimalSeparator);

} // namespace lorvane
