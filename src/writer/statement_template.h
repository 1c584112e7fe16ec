#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace lorvane {

// What stands for one field's value in a statement: the marker with the text around it
// ("to_timestamp(" + marker + ",'YYYY-MM-DD')"). A null value of a date-function field replaces
// the whole expression by null; any other value takes the marker's place only.
struct ValueExpression {
    QString prefix;
    QString suffix;
    bool dateFunction = false;
    QString dateFormat; // the date function's format, unescaped

    bool IsBareMarker() const { return prefix.isEmpty() && suffix.isEmpty(); }
    QString WithMarker(const QString& marker) const { return prefix + marker + suffix; }
};

// A statement kept as text pieces and value slots. Values are put in by concatenation at the
// slots, never by searching rendered text, so a value can neither reach another field's marker
// nor change the statement around it.
class StatementTemplate {
public:
    struct Part {
        QString text;
        int field = -1; // >= 0: the value expression of that written field
    };

    void AddText(const QString& text);
    void AddField(int field);
    void Append(const StatementTemplate& other);
    const QList<Part>& Parts() const { return parts_; }
    bool IsEmpty() const { return parts_.isEmpty(); }

    // Text parts as they are; each slot through slot(field, out).
    template <class Slot> void RenderTo(QString& out, Slot&& slot) const {
        for (const Part& p : parts_) {
            if (p.field < 0)
                out += p.text;
            else
                slot(p.field, out);
        }
    }

    // Builds a template from a text in which value expressions were given as Sentinel(i) (for a
    // statement another component assembles, such as the dialect helper's upsert).
    static QString Sentinel(int field);
    // Raises when a name could hold the sentinel characters.
    static void CheckNoSentinel(const QString& text);
    static StatementTemplate FromSentinelText(const QString& text, int fieldCount);

private:
    QList<Part> parts_;
};

} // namespace lorvane
