/*
 * Turns a NumberFormat value into text spelled exactly like its enumerator. A value outside the
 * listed enumerators, such as one cast from an unlisted integer, falls through the switch and
 * yields an empty string.
 */
#include "values/number_format.h"

namespace lorvane {

QString NumberFormatName(NumberFormat format) {
    switch (format) {
    case NumberFormat::nfUndefined:
        return QStringLiteral("nfUndefined");
    case NumberFormat::nfNethedland:
        return QStringLiteral("nfNethedland");
    case NumberFormat::nfBoolean:
        return QStringLiteral("nfBoolean");
    case NumberFormat::nfHex:
        return QStringLiteral("nfHex");
    case NumberFormat::nfDollar:
        return QStringLiteral("nfDollar");
    case NumberFormat::nfNumberInt:
        return QStringLiteral("nfNumberInt");
    case NumberFormat::nfNumberLong:
        return QStringLiteral("nfNumberLong");
    case NumberFormat::nfNormal:
        return QStringLiteral("nfNormal");
    }
    return QString();
}

} // namespace lorvane
