/*
 * Recognises the layout of a date or time string by testing it against a fixed, ordered table of
 * named regular expressions, and exposes that table so a parser can read each format's date parts.
 * The table is compiled once, on first use, into shared DateFormatEntry records. Each record holds
 * the compiled expression, its capture-group texts from CaptureGroupTexts, and one DateToken per
 * group from DateTokenForGroup. Every DateFormatDetector points at that one vector, so creating
 * detectors is cheap and pointers from Find stay valid. Detect normalises the text, returns the
 * first matching name, and otherwise tries the spreadsheet serial forms before giving up.
 */
#include "values/date_format_detector.h"

#include "platform/strings.h"

#include <QHash>

namespace lorvane {

namespace {

// One row of the static table, held as UTF-16 literals so the array needs no construction at
// start-up; buildEntries turns each row into QStrings and compiles it.
struct RawEntry {
    const char16_t* name;
    // Kept verbatim in DateFormatEntry::pattern, where CaptureGroupTexts reads it again, so a
    // group's text must equal a DateTokenForGroup key character for character to get a token.
    const char16_t* pattern;
};

// The patterns stand exactly as they must match: "[1|2]" also admits "|", and entry 26 has an
// unescaped "." on purpose (stored sessions name these formats and expect these results).
// clang-format off
const RawEntry kFormats[] = {
    {u"dd/mon/yyyy:hh24:mi:ss TZR", uR"re(^([1|2][0-9]|3[0-1]|0?[0-9])/([^\d\s\-\\]*)/(\d{4}):(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\s+[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$)re"},
    {u"mon dd yyyy hh:miAM", uR"re(^([^\d\s\-\\]*)\s+([1|2][0-9]|3[0-1]|0?[0-9])\s+(\d{4})\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9])([^\d\s]*)$)re"},
    {u"mm/dd/yyyy", uR"re(^(1[0-2]|0?[0-9])/([1|2][0-9]|3[0-1]|0?[0-9])/(\d{4})$)re"},
    {u"yyyy.mm.dd", uR"re(^(\d{4})\.(1[0-2]|0?[0-9])\.([1|2][0-9]|3[0-1]|0?[0-9])$)re"},
    {u"dd/mm/yyyy", uR"re(^([1|2][0-9]|3[0-1]|0?[0-9])/(1[0-2]|0?[0-9])/(\d{4})$)re"},
    {u"dd.mm.yyyy", uR"re(^([1|2][0-9]|3[0-1]|0?[0-9])\.(1[0-2]|0?[0-9])\.(\d{4})$)re"},
    {u"dd-mm-yyyy", uR"re(^([1|2][0-9]|3[0-1]|0?[0-9])-(1[0-2]|0?[0-9])-(\d{4})$)re"},
    {u"dd mon yyyy", uR"re(^([1|2][0-9]|3[0-1]|0?[0-9])\s+([^\d\s\-\\]*)\s+(\d{4})$)re"},
    {u"mon dd, yyyy", uR"re(^([^\d\s\-\\]*)\s+([1|2][0-9]|3[0-1]|0?[0-9]),\s+(\d{4})$)re"},
    {u"hh24:mi:ss", uR"re(^(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])$)re"},
    {u"mon dd yyyy hh:mi:ss:fffAM", uR"re(^([^\d\s\-\\]*)\s+([1|2][0-9]|3[0-1]|0?[0-9])\s+(\d{4})\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9]):(\d{3})([^\d\s]*)$)re"},
    {u"mm-dd-yyyy", uR"re(^(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])-(\d{4})$)re"},
    {u"yyyy/mm/dd", uR"re(^(\d{4})/(1[0-2]|0?[0-9])/([1|2][0-9]|3[0-1]|0?[0-9])$)re"},
    {u"yyyymmdd", uR"re(^(19|20)(\d{2})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])$)re"},
    {u"yyyymmddhh24miss", uR"re(^(\d{4})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])(2[0-4]|1[0-9]|0?[0-9])([0-5]?[0-9])(0?[0-9]|[1-5][0-9])$)re"},
    {u"dd mon yyyy hh24:mi:ss:fff", uR"re(^([1|2][0-9]|3[0-1]|0?[0-9])\s+([^\d\s\-\\]*)\s+(\d{4})\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9]):(\d{3})$)re"},
    {u"hh24:mi:ss:fff", uR"re(^(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9]):(\d{3})$)re"},
    {u"hh24:mi:ss AM", uR"re(^(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\s+([^\d\s]*)$)re"},
    {u"yyyy-mm-dd hh24:mi:ss", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])$)re"},
    {u"yyyy-mm-dd hh24:mi", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9])$)re"},
    {u"yyyymmdd hh24:mi:ss", uR"re(^(\d{4})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])$)re"},
    {u"yyyy-mm-dd hh24:mi:ss.f", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d)$)re"},
    {u"yyyy-mm-dd hh24:mi:ss.ff", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d{2})$)re"},
    {u"yyyy-mm-dd hh24:mi:ss.fff", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d{3})$)re"},
    {u"yyyy-mm-ddThh24:mi:ss.fff", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])T(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d{3})$)re"},
    {u"yyyy.mm.dd hh24:mi:ss.fff", uR"re(^(\d{4}).(1[0-2]|0?[0-9]).([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d{3})$)re"},
    {u"yyyy mm dd hh24:mi:ss", uR"re(^(\d{4})\s+(1[0-2]|0?[0-9])\s+([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])$)re"},
    {u"mm/dd/yy", uR"re(^(1[0-2]|0?[0-9])/([1|2][0-9]|3[0-1]|0?[0-9])/(\d{2})$)re"},
    {u"yy.mm.dd", uR"re(^(\d{2})\.(1[0-2]|0?[0-9])\.([1|2][0-9]|3[0-1]|0?[0-9])$)re"},
    {u"dd/mm/yy", uR"re(^([1|2][0-9]|3[0-1]|0?[0-9])/(1[0-2]|0?[0-9])/(\d{2})$)re"},
    {u"dd.mm.yy", uR"re(^([1|2][0-9]|3[0-1]|0?[0-9])\.(1[0-2]|0?[0-9])\.(\d{2})$)re"},
    {u"dd-mm-yy", uR"re(^([1|2][0-9]|3[0-1]|0?[0-9])-(1[0-2]|0?[0-9])-(\d{2})$)re"},
    {u"dd mon yy", uR"re(^([1|2][0-9]|3[0-1]|0?[0-9])\s+([^\d\s\-\\]*)\s+(\d{2})$)re"},
    {u"mon dd, yy", uR"re(^([^\d\s\-\\]*)\s+([1|2][0-9]|3[0-1]|0?[0-9]),\s+(\d{2})$)re"},
    {u"mm-dd-yy", uR"re(^(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])-(\d{2})$)re"},
    {u"yy/mm/dd", uR"re(^(\d{2})/(1[0-2]|0?[0-9])/([1|2][0-9]|3[0-1]|0?[0-9])$)re"},
    {u"yymmdd", uR"re(^(\d{2})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])$)re"},
    {u"yyyymm", uR"re(^(\d{4})(1[0-2]|0[0-9])$)re"},
    {u"yyyy-mm", uR"re(^(\d{4})-(1[0-2]|0[0-9])$)re"},
    {u"mm/dd/yy hh:mi:ss AM", uR"re(^(1[0-2]|0?[0-9])/([1|2][0-9]|3[0-1]|0?[0-9])/(\d{2})\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\s+([^\d\s]*)$)re"},
    {u"yyyy-mm-dd", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])$)re"},
    {u"dd/mm/yyyy hh24:mi:ss", uR"re(^([1|2][0-9]|3[0-1]|0?[0-9])/(1[0-2]|0?[0-9])/(\d{4})\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])$)re"},
    {u"mm.dd.yyyy hh24.mi.ss", uR"re(^(1[0-2]|0?[0-9])\.([1|2][0-9]|3[0-1]|0?[0-9])\.(\d{4})\s+(2[0-4]|1[0-9]|0?[0-9])\.([0-5]?[0-9])\.(0?[0-9]|[1-5][0-9])$)re"},
    {u"yyyy/mm/dd hh24:mi", uR"re(^(\d{4})/(1[0-2]|0?[0-9])/([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9])$)re"},
    {u"dd/mm/yyyy hh24:mi", uR"re(^([1|2][0-9]|3[0-1]|0?[0-9])/(1[0-2]|0?[0-9])/(\d{4})\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9])$)re"},
    {u"dd-mon-yy", uR"re(^([1|2][0-9]|3[0-1]|0?[0-9])-([^\d\s\-\\]*)-(\d{2})$)re"},
    {u"yyyy/mm/dd AM hh:mi:ss", uR"re(^(\d{4})/(1[0-2]|0?[0-9])/([1|2][0-9]|3[0-1]|0?[0-9])\s+([^\d\s]*)\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])$)re"},
    {u"yyyy-mm-dd AM hh:mi:ss", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+([^\d\s]*)\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])$)re"},
    {u"yyyy-mm-dd-hh24.mi.ss.ffffff", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])-(2[0-4]|1[0-9]|0?[0-9])\.([0-5]?[0-9])\.(0?[0-9]|[1-5][0-9])\.(\d{6})$)re"},
    {u"yyyy-mm-dd hh24:mi:ss.ffffff", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d{6})$)re"},
    {u"yyyy-mm-dd hh24:mi:ss.fffffff", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d{7})$)re"},
    {u"yyyy-mm-dd hh24:mi:ss.fffffffff", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d{9})$)re"},
    {u"yyyy-mm-dd hh24:mi:ss.fffffff TZR", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d{7})\s+[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$)re"},
    {u"yyyy-mm-dd hh24:mi:ss.ffffffTZR", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d{6})[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$)re"},
    {u"dy, dd mon yyyy", uR"re(^\w{3},\s+([1|2][0-9]|3[0-1]|0?[0-9])\s+([^\d\s\-\\]*)\s+(\d{4})$)re"},
    {u"dy, dd mon yyyy hh24:mi:ss TZR", uR"re(^\w{3},\s+([1|2][0-9]|3[0-1]|0?[0-9])\s+([^\d\s\-\\]*)\s+(\d{4})\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\s+[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$)re"},
    {u"dy mon dd yyyy hh24:mi:ss GMTTZR", uR"re(^\w{3}\s+([^\d\s\-\\]*)\s+([1|2][0-9]|3[0-1]|0?[0-9])\s+(\d{4})\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\s+(GMT)[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$)re"},
    {u"dy mon dd hh24:mi:ss TZR yyyy", uR"re(^\w{3}\s+([^\d\s\-\\]*)\s+([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\s+[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?\s+(\d{4})$)re"},
    {u"ISODate", uR"re(^ISODATE)re"},
    {u"yyyy-mm-dd hh24:mi:ssTZR", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$)re"},
    {u"yyyy-mm-dd hh24:mi:ssZ", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])Z$)re"},
    {u"yyyy-mm-ddThh24:mi:ssZ", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])T(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])Z$)re"},
    {u"yyyy-mm-ddThh24:mi:ss.fffZ", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])T(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d{3})Z$)re"},
    {u"yyyy-mm-ddThh24:mi:ss.ffffffZ", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])T(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d{6})Z$)re"},
    {u"yyyy-mm-ddThh24:mi:ss.ffffff", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])T(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d{6})$)re"},
    {u"yyyy-mm-ddThh24:mi:ss", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])T(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])$)re"},
    {u"yyyy-mm-ddThh24:mi:ssTZR", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])T(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$)re"},
    {u"yyyy-mm-ddThh24:mi:ss.fffTZR", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])T(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d{3})[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$)re"},
    {u"dd.mm.yyyy.", uR"re(^([1|2][0-9]|3[0-1]|0?[0-9])\.(1[0-2]|0?[0-9])\.(\d{4})\.$)re"},
    {u"dd.mm.yyyy. hh24:mi:ss", uR"re(^([1|2][0-9]|3[0-1]|0?[0-9])\.(1[0-2]|0?[0-9])\.(\d{4})\.\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])$)re"},
    {u"dd.mm.yyyy hh24:mi:ss", uR"re(^([1|2][0-9]|3[0-1]|0?[0-9])\.(1[0-2]|0?[0-9])\.(\d{4})\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])$)re"},
    {u"yyyy/mm/dd hh24:mi:ss", uR"re(^(\d{4})/(1[0-2]|0?[0-9])/([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])$)re"},
    {u"mm/dd/yy hh24:mi:ss", uR"re(^(1[0-2]|0?[0-9])/([1|2][0-9]|3[0-1]|0?[0-9])/(\d{2})\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])$)re"},
    {u"dd-mm-yy hh24:mi", uR"re(^(\d{2})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9])$)re"},
    {u"mm/dd/yyyy hh:mi:ss AM", uR"re(^(1[0-2]|0?[0-9])/([1|2][0-9]|3[0-1]|0?[0-9])/(\d{4})\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\s+([^\d\s]*)$)re"},
    {u"dd/mm/yyyy hh:mi:ss AM", uR"re(^([1|2][0-9]|3[0-1]|0?[0-9])/(1[0-2]|0?[0-9])/(\d{4})\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\s+([^\d\s]*)$)re"},
    {u"mm/dd/yy hh:mi AM", uR"re(^(1[0-2]|0?[0-9])/([1|2][0-9]|3[0-1]|0?[0-9])/(\d{2})\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9])\s+([^\d\s]*)$)re"},
    {u"dd/mm/yyyy hh24.mi", uR"re(^([1|2][0-9]|3[0-1]|0?[0-9])/(1[0-2]|0?[0-9])/(\d{4})\s+(2[0-4]|1[0-9]|0?[0-9])\.([0-5]?[0-9])$)re"},
    {u"yyyy_mm_dd_hh24:mi:ss", uR"re(^(\d{4})_(1[0-2]|0?[0-9])_([1|2][0-9]|3[0-1]|0?[0-9])_(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])$)re"},
    {u"yyyy_mm_dd hh24:mi:ss", uR"re(^(\d{4})_(1[0-2]|0?[0-9])_([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])$)re"},
    {u"yyyy_mm_dd hh24_mi_ss", uR"re(^(\d{4})_(1[0-2]|0?[0-9])_([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9])_([0-5]?[0-9])_(0?[0-9]|[1-5][0-9])$)re"},
    {u"yyyy:mm:dd", uR"re(^(\d{4}):(1[0-2]|0?[0-9]):([1|2][0-9]|3[0-1]|0?[0-9])$)re"},
    {u"yyyy:mm:dd hh24:mi:ss", uR"re(^(\d{4}):(1[0-2]|0?[0-9]):([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])$)re"},
    {u"yyyy:mm:dd hh24:mi:ssTZR", uR"re(^(\d{4}):(1[0-2]|0?[0-9]):([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$)re"},
    {u"yyyy-mm-dd hh24:mi:ss UTC", uR"re(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\s+(UTC)$)re"},
    {u"Excel Time", uR"re(^0\.(\d*)$)re"},
    {u"Excel Date", uR"re(^(\d{1,5})$)re"},
    {u"Excel DateTime", uR"re(^(\d{1,5})\.(\d*)$)re"},
};
// clang-format on

std::vector<DateFormatEntry> buildEntries() {
    // Keeps the table's order, which Detect relies on because the first matching entry wins;
    // reserving the table's size up front means push_back never reallocates.
    std::vector<DateFormatEntry> entries;
    entries.reserve(std::size(kFormats));
    for (const RawEntry& raw : kFormats) {
        DateFormatEntry e;
        e.name = QString::fromUtf16(raw.name);
        e.pattern = QString::fromUtf16(raw.pattern);
        // Case-sensitive, default options: \d, \s and \w stay ASCII.
        e.regex = QRegularExpression(e.pattern);
        // Q_ASSERT is active only in debug builds, so every pattern must compile there; a release
        // build does not check.
        Q_ASSERT(e.regex.isValid());
        // Groups are read from the pattern text, not the compiled expression: for yyyy-mm-dd they
        // are "(\d{4})", "(1[0-2]|0?[0-9])" and "([1|2][0-9]|3[0-1]|0?[0-9])", giving tokens
        // Year4, MonthDigit and Day.
        e.groups = CaptureGroupTexts(e.pattern);
        for (const QString& group : e.groups)
            e.tokens.append(DateTokenForGroup(group));
        entries.push_back(std::move(e));
    }
    return entries;
}

const std::vector<DateFormatEntry>& sharedEntries() {
    // A function-local static is built once, on the first call, and C++ makes that initialisation
    // thread-safe; every caller gets the same vector.
    static const std::vector<DateFormatEntry> entries = buildEntries();
    return entries;
}

bool matches(const QRegularExpression& re, const QString& s) {
    // Success depends on how each expression is anchored: those ending in $ must cover the whole
    // text, while the ISODATE one has no $ and accepts any text that starts with ISODATE.
    return re.match(s).hasMatch();
}

QString unquoteOnce(const QString& s, QChar quote) {
    // Removes one pair only, and only when the same quote both opens and closes the text: X
    // wrapped in double quotes becomes X, while a lone quote character or mismatched ends are
    // returned unchanged.
    if (s.size() >= 2 && s.front() == quote && s.back() == quote)
        return s.mid(1, s.size() - 2);
    return s;
}

} // namespace

DateToken DateTokenForGroup(const QString& groupText) {
    // Looked up by exact text, so spelling decides the token: in yyyymmdd the leading "(19|20)"
    // has no key and yields None, and the "(\d{2})" after it is counted as Year2.
    static const QHash<QString, DateToken> table = {
        {QStringLiteral(R"((\d{4}))"), DateToken::Year4},
        {QStringLiteral(R"((\d{2}))"), DateToken::Year2},
        {QStringLiteral(R"((1[0-2]|0?[0-9]))"), DateToken::MonthDigit},
        {QStringLiteral(R"((1[0-2]|0[0-9]))"), DateToken::MonthDigit2},
        {QStringLiteral(R"(([^\d\s\-\\]*))"), DateToken::MonthWord},
        {QStringLiteral(R"(([1|2][0-9]|3[0-1]|0?[0-9]))"), DateToken::Day},
        {QStringLiteral(R"(([1|2][0-9]|3[0-1]|0[0-9]))"), DateToken::Day2},
        {QStringLiteral(R"((2[0-4]|1[0-9]|0?[0-9]))"), DateToken::Hour},
        {QStringLiteral(R"(([0-5]?[0-9]))"), DateToken::Minute},
        {QStringLiteral(R"((0?[0-9]|[1-5][0-9]))"), DateToken::Second},
        {QStringLiteral(R"((\d{3}))"), DateToken::Fraction3},
        {QStringLiteral(R"((\d{6}))"), DateToken::Fraction6},
        {QStringLiteral(R"((\d{7}))"), DateToken::Fraction7},
        {QStringLiteral(R"((\d{9}))"), DateToken::Fraction9},
    };
    // QHash::value with a default returns None for a missing key without adding it to the static
    // table.
    return table.value(groupText, DateToken::None);
}

QString DateTokenName(DateToken token) {
    switch (token) {
    case DateToken::None:
        return QString();
    case DateToken::Year4:
        return QStringLiteral("YEAR_4_REG");
    case DateToken::Year2:
        return QStringLiteral("YEAR_2_REG");
    case DateToken::MonthDigit:
        return QStringLiteral("MONTH_D_REG");
    case DateToken::MonthDigit2:
        return QStringLiteral("MONTH_D_2_REG");
    case DateToken::MonthWord:
        return QStringLiteral("MONTH_W_REG");
    case DateToken::Day:
        return QStringLiteral("DAY_REG");
    case DateToken::Day2:
        return QStringLiteral("DAY_2_REG");
    case DateToken::Hour:
        return QStringLiteral("HOUR_REG");
    case DateToken::Minute:
        return QStringLiteral("MINUTE_REG");
    case DateToken::Second:
        return QStringLiteral("SECOND_REG");
    case DateToken::Fraction3:
        return QStringLiteral("F3_REG");
    case DateToken::Fraction6:
        return QStringLiteral("F6_REG");
    case DateToken::Fraction7:
        return QStringLiteral("F7_REG");
    case DateToken::Fraction9:
        return QStringLiteral("F9_REG");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer; it gives
    // the same empty result as None.
    return QString();
}

QStringList CaptureGroupTexts(const QString& pattern) {
    QStringList groups;
    // open holds the index of the latest "(" not yet closed, or -1; a later "(" replaces it, so
    // only innermost groups are collected.
    qsizetype open = -1;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        // A backslash before a bracket is not looked at, so every "(" and ")" in the text takes
        // part.
        if (pattern[i] == u'(') {
            open = i;
        } else if (pattern[i] == u')' && open >= 0) {
            // The text keeps both brackets but not a quantifier after them: "([0-5]?[0-9])?"
            // yields "([0-5]?[0-9])", which DateTokenForGroup maps to Minute.
            groups.append(pattern.mid(open, i - open + 1));
            open = -1;
        }
    }
    return groups;
}

// Taking the address of the shared table builds it when the first detector is constructed.
DateFormatDetector::DateFormatDetector() : entries_(&sharedEntries()) {}

QString DateFormatDetector::Detect(const QString& text) const {
    // Upper-casing matters because the expressions are case-sensitive and spell T, Z, GMT, UTC and
    // ISODATE in capitals: "2020-01-02t03:04:05z" becomes "2020-01-02T03:04:05Z" and matches
    // yyyy-mm-ddThh24:mi:ssZ. Double quotes are stripped before single ones, one pair of each.
    const QString s = unquoteOnce(unquoteOnce(Trim(text).toUpper(), u'"'), u'\'');
    // Order decides ambiguous text: "05/06/2020" matches mm/dd/yyyy, the earlier entry, while
    // "13/06/2020" fails it because 13 is not a month there and falls to dd/mm/yyyy. Likewise
    // "202001" fails yymmdd and is named yyyymm, and "12345" reaches only Excel Date near the end.
    for (const DateFormatEntry& e : *entries_) {
        if (matches(e.regex, s))
            return e.name;
    }
    // The spreadsheet serials once more on the text as given.
    static const QRegularExpression excelDateTime(QStringLiteral(R"(^(\d{1,5})\.(\d*)$)"));
    static const QRegularExpression excelDate(QStringLiteral(R"(^(\d{1,5})$)"));
    static const QRegularExpression excelTime(QStringLiteral(R"(^0\.(\d*)$)"));
    if (matches(excelDateTime, text))
        return QStringLiteral("Excel DateTime");
    if (matches(excelDate, text))
        return QStringLiteral("Excel Date");
    if (matches(excelTime, text))
        return QStringLiteral("Excel Time");
    // When no form matches, the CannotDetect text is returned; an empty or all-space input ends
    // here, since every expression needs at least one character.
    return QString::fromUtf16(CannotDetect);
}

const DateFormatEntry* DateFormatDetector::Find(const QString& name) const {
    // Linear search in table order that ignores case in names; the returned pointer refers into
    // the shared static table and stays valid for as long as the program runs.
    for (const DateFormatEntry& e : *entries_) {
        if (SameText(e.name, name))
            return &e;
    }
    return nullptr;
}

} // namespace lorvane
