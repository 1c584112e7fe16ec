#pragma once

#include <QString>

namespace lorvane {

// The text style of a numeric or boolean column, detected once per column and run. The names are
// written to the debug log and keep their historic spelling.
enum class NumberFormat {
    nfUndefined,
    nfNethedland, // decimal comma, optional trailing minus: "1.234,56-"
    nfBoolean,    // "true", "yes", "y", "是" and their opposites
    nfHex,        // upper-case hexadecimal digits: "FF"
    nfDollar,     // "$1,234.50", "US$ 12"
    nfNumberInt,  // "NumberInt(7)"
    nfNumberLong, // "NumberLong(1234567890123)"
    nfNormal,
};

QString NumberFormatName(NumberFormat format);

} // namespace lorvane
