#pragma once

#include "app/field_type.h"
#include "platform/utf8.h"
#include "values/number_format.h"

#include <QString>
#include <memory>

namespace lorvane {

// How a written field's values are rendered, by its reported field type.
enum class FieldClass { Other, Date, Numeric, BinaryLob, TextLob, Boolean };

FieldClass FieldClassOf(FieldType type);
bool IsLargeObjectClass(FieldClass c);
// Field types whose columns hold whole numbers (int2, int4, int8 and the like).
bool IsIntegerFieldType(FieldType type);

// One converted value, ready for any path: a literal in statement text, a parameter, or a COPY
// field. Every path renders the same cell, so a stored value never depends on the path.
struct Cell {
    enum Kind : quint8 { Null, Text, Number, Boolean, Binary };
    Kind kind = Null;
    // Text: the string; Number: a plain decimal literal; Boolean: "True"/"False";
    // Binary: the text whose "ANSI" bytes are stored. A date its field's function reads is the
    // text that function is given.
    QString text;
    // A date its field's function reads, read on the client: the text COPY sends instead (empty
    // when the client left it to the server).
    QString copyText;
    // Text or Number held as the source's UTF-8 bytes instead of text (only while a row streams
    // into a COPY chunk: the bytes are the reader's, valid until it moves on).
    Utf8Text utf8;
    bool inUtf8 = false;

    static Cell MakeNull() { return Cell{}; }
    bool IsNull() const { return kind == Null; }
};

class DBHelper;
class DateFormatParser;
class ToTimestampReader;
class ZoneTransitions;
class NumberFormatParser;

// What converting one field's values needs, fixed when a run is prepared, so a conversion never
// looks anything up per value.
struct FieldContext {
    QString name;
    FieldType type = FieldType::ftUnknown;
    FieldClass fieldClass = FieldClass::Other;
    QString nullIf;                       // the field's NULLIF text; empty when none
    QString dateFormat;                   // date fields: the format values are prepared for
    bool nullReplacesExpression = false;  // a null stands for the whole value expression (a date function)
    QString serverDateFormat;             // a date function's format, as the server reads it
    const ZoneTransitions* zone = nullptr; // the server session's time zone (not owned; null: none known)
    DateFormatParser* dateParser = nullptr;           // the structure's (not owned)
    const NumberFormatParser* numberParser = nullptr; // shared by the run's fields (not owned)
    const DBHelper* helper = nullptr;                 // the dialect's literal escaping (not owned)
};

// The one value conversion of a field class. Convert raises the parsers' errors for values they
// cannot read; Literal renders a cell for statement text.
class FieldConversion {
public:
    explicit FieldConversion(FieldContext context) : context_(std::move(context)) {}
    virtual ~FieldConversion() = default;

    virtual Cell Convert(const QString& value) = 0;
    // The same conversion of a value given as UTF-8, when the cell is those bytes unchanged: false
    // (and nothing set) otherwise, and the caller converts the value as a text.
    virtual bool ConvertUtf8(Utf8Text value, Cell* cell) {
        (void)value;
        (void)cell;
        return false;
    }
    // wholeExpression: the literal replaces the field's whole value expression, not its marker.
    virtual QString Literal(const Cell& cell, bool* wholeExpression) const;
    const FieldContext& Context() const { return context_; }
    // True when the field's values are read on the client as its date function would read them
    // (Cell::copyText), so a row may go by COPY whatever the function.
    virtual bool ReadsDatesOnClient() const { return false; }

    static std::unique_ptr<FieldConversion> Create(FieldContext context);

protected:
    // "null", "(null)" and the field's NULLIF text stand for no value in every class.
    bool isNullMarker(const QString& value) const;
    // The number parser's conversion with the style detected from the field's first number of
    // the run (a new conversion is made for every run).
    QString parseNumber(const QString& value, bool plainDecimal);
    NumberFormat numberFormat() const { return numberFormat_; }

    FieldContext context_;

private:
    NumberFormat numberFormat_ = NumberFormat::nfUndefined;
};

// The texts a date field stores as null: empty, "-", "--", "null", "N/A" (without regard to
// case) and the zero dates some sources write.
bool IsNullDate(const QString& text);

// "12", "-3.50", "+.5": an optional sign, digits and at most one ".", nothing else.
bool IsPlainDecimal(const QString& text);

// The text a number literal stands for, as PostgreSQL's numeric input reads it: no exponent,
// no "+" and no leading zeros, the scale numeric input gives it (max(0, fraction digits -
// exponent)), no sign on zero. With toInteger it is rounded half away from zero to a whole
// number, as the server rounds a numeric stored into an integer column. Raises for an exponent
// beyond +/-1000, which the server refuses.
QString CanonicalDecimal(const QString& literal, bool toInteger);

} // namespace lorvane
