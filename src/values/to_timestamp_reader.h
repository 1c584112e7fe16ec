#pragma once

#include "app/field_type.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QTimeZone>
#include <memory>

namespace lorvane {

// Reads a value as the server's to_timestamp(value, template) reads it, on the client, and gives
// it as ISO text the column's input reads without a template whatever the DateStyle. Only where
// that reading is beyond doubt: every field as wide as the template allows, every separator the
// template's own character, a valid date and time; anything else is declined (empty text) and
// left to the server, which then reads it or refuses it as it always has.
class ToTimestampReader {
public:
    // template: the server's format ("DD.MM.YYYY", "YYYY-MM-DD\"T\"HH24:MI:SS.MS"); type: the
    // column's. A template with a pattern not understood here reads nothing (Usable false).
    ToTimestampReader(const QString& serverTemplate, FieldType type);
    bool Usable() const { return usable_; }
    // The value as the column's input text: "yyyy-mm-dd", "hh:mm:ss[.f]" or
    // "yyyy-mm-dd hh:mm:ss[.f]"; empty when declined. Values on days the zone changes its offset
    // are declined too (zone null: none to care about).
    QString Read(QStringView value, const class ZoneTransitions* zone) const;

private:
    enum class Kind { Year4, Year2, Month, MonthName, Day, Hour24, Hour12, Minute, Second, Millis, Micros, AmPm, Text };
    struct Node {
        Kind kind;
        QString text; // Text: the characters the value must hold there
        int minDigits = 1;
        int maxDigits = 2;
    };
    void compile(const QString& t);

    QList<Node> nodes_;
    FieldType type_;
    bool usable_ = false;
    bool hasDate_ = false;
    bool hasTime_ = false;
};

// The days on which the server's session time zone changes its offset (and the days next to
// them): a local time there may not exist, and to_timestamp moves it where the column's input
// would not. Fixed zones have none; a zone the client does not know has every day.
class ZoneTransitions {
public:
    explicit ZoneTransitions(const QString& serverZone);
    bool Near(const QDate& date) const;

private:
    QTimeZone zone_;
    bool fixed_ = false;
    bool known_ = false;
    mutable QHash<int, QSet<qint64>> days_; // year -> Julian days near a transition
};

} // namespace lorvane
