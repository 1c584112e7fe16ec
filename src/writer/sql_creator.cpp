/*
 * Turns a bound table structure into the statements, parameter names and per-field value
 * conversions of one run. SetTableStruct binds the structure and creates the dialect helper.
 * Prepare must run before any statement or conversion is used, and it rebuilds the per-field lists
 * in a fixed order, because each step reads the one before it. Statements are templates of text
 * and field slots, rendered with ":" + parameter name markers, "$n" markers or literals from
 * converted cells. RowStatement collects literals one value at a time through SubstituteValue, and
 * the staging builder writes the COPY-based update and upsert of a chunk.
 */
#include "writer/sql_creator.h"

#include "app/class_registry.h"
#include "db/db_helper.h"
#include "platform/error.h"
#include "platform/strings.h"
#include "values/number_format_parser.h"
#include "values/to_timestamp_reader.h"
#include "table/table_struct.h"

namespace lorvane {

namespace {

// Drops line breaks, turns spaces and each listed punctuation character into "_", then cuts at the
// first "/", which is not in the list and so survives until the cut. For example, "Order
// Date/Local" becomes "Order_Date/Local" and then "Order_Date"; a name that starts with "/" gives
// an empty base.
QString paramBase(const QString& fieldName) {
    static const QString replaced = QStringLiteral(".-:\"\\?|`~!@#$%^&*()[]<>'");
    QString s;
    s.reserve(fieldName.size());
    for (QChar c : fieldName) {
        if (c == u'\n' || c == u'\r')
            continue;
        if (c == u' ' || replaced.contains(c))
            s.append(u'_');
        else
            s.append(c);
    }
    const qsizetype slash = s.indexOf(u'/');
    if (slash >= 0)
        s.truncate(slash);
    return s;
}

// Keeps the first 26 characters and reads the rest as "_" plus a counter; the result is the head,
// "_" and the next counter padded to three digits. A 30-character "p_..._0" becomes its first 26
// characters + "_001", and a clash on that gives "_002". A short name such as "p_id_0" is all
// head, so it becomes "p_id_0_001".
QString nextParamName(const QString& used) {
    const QString head = used.left(26);
    const QString rest = used.mid(26);
    int counter = 1;
    if (rest.startsWith(u'_')) {
        bool ok = false;
        const int n = rest.mid(1).toInt(&ok);
        // The counter only advances from a suffix that is entirely a number; any other suffix
        // restarts at 1.
        if (ok && !rest.mid(1).isEmpty())
            counter = n + 1;
    }
    return head + u'_' + QStringLiteral("%1").arg(counter, 3, 10, QChar(u'0'));
}

} // namespace

// Renders nothing without a template. A set slot whose literal is whole replaces the field's value
// expression; any other set slot goes between the expression's prefix and suffix. A field past the
// slots, or not set, gets its expression around ":" + parameter name.
QString RowStatement::Text() const {
    if (!template_)
        return QString();
    QString out;
    template_->RenderTo(out, [this](int field, QString& o) {
        const ValueExpression& e = creator_->GetValueExpression(field);
        if (field < slots_.size() && slots_[field].set) {
            const Slot& s = slots_[field];
            if (s.whole)
                o += s.literal;
            else
                o += e.prefix + s.literal + e.suffix;
        } else {
            o += e.WithMarker(u':' + creator_->GetParamName(field));
        }
    });
    return out;
}

// The one number parser lives as long as the creator; buildConversions hands every field's
// conversion a plain pointer to it.
SqlCreator::SqlCreator() : numberParser_(std::make_unique<NumberFormatParser>()) {}

SqlCreator::~SqlCreator() = default;

void SqlCreator::SetTableStruct(TableStruct* structure) {
    struct_ = structure;
    // A missing structure or empty database type falls back to "Postgres", so a helper is created
    // even without a structure; Prepare still refuses to run then.
    const QString dbType = structure && !structure->DBType.isEmpty() ? structure->DBType : QStringLiteral("Postgres");
    helper_ = RttiUtil::CreateAs<DBHelper>(DBClassName(dbType, QStringLiteral("DBHelper")), QStringLiteral("TDBHelper"));
}

const DBHelper& SqlCreator::Helper() const {
    // Helper throws only when no helper was created, so every statement builder that calls it
    // fails early with this message.
    if (!helper_)
        throw Error(QStringLiteral("TSqlCreator: no table structure"));
    return *helper_;
}

const QStringList& SqlCreator::FieldNames() const {
    // The static empty list keeps the returned reference valid when no structure is bound.
    static const QStringList none;
    return struct_ ? struct_->FieldNames : none;
}

bool SqlCreator::knowsFieldTypes() const { return struct_ && !struct_->FieldTypes.isEmpty(); }

// Needs a bound structure. Tries the exact key first, then any key equal to the name under
// SameText, and answers ftUnknown when neither matches.
FieldType SqlCreator::fieldTypeOf(const QString& name) const {
    const auto exact = struct_->FieldTypes.constFind(name);
    if (exact != struct_->FieldTypes.constEnd())
        return exact.value();
    for (auto it = struct_->FieldTypes.constBegin(); it != struct_->FieldTypes.constEnd(); ++it)
        if (SameText(it.key(), name))
            return it.value();
    return FieldType::ftUnknown;
}

// The steps run in this order because each one indexes the lists of the steps before it: classes
// need names, expressions need names and classes, and conversions need classes and expressions.
// The date parser's run state is reset so nothing detected in the previous run carries over.
void SqlCreator::Prepare() {
    if (!struct_)
        throw Error(QStringLiteral("TSqlCreator: no table structure"));
    // Called only for its throw: a creator without a helper stops here before any list is cleared.
    Helper();
    struct_->DateParser->ResetRunState();
    buildParamNames();
    classifyFields();
    buildValueExpressions();
    buildInsertTemplates();
    buildConversions();
}

// Every list read here is indexed by field position, so conversions_[i] belongs to
// FieldNames()[i].
void SqlCreator::buildConversions() {
    // A new conversion per field and run: the number style is detected again in every run.
    conversions_.clear();
    const QStringList& names = FieldNames();
    for (int i = 0; i < names.size(); ++i) {
        FieldContext c;
        c.name = names[i];
        c.type = fieldTypes_[i];
        c.fieldClass = fieldClasses_[i];
        c.nullIf = struct_->NullIfs.Value(c.name);
        c.dateFormat = struct_->DateFormats.Value(c.name);
        // A field whose expression wraps a date function tells its conversion so;
        // buildValueExpressions sets this flag together with the server date format.
        c.nullReplacesExpression = expressions_[i].dateFunction;
        c.serverDateFormat = expressions_[i].dateFormat;
        c.zone = zone_.get();
        c.dateParser = struct_->DateParser.get();
        c.numberParser = numberParser_.get();
        c.helper = helper_.get();
        conversions_.push_back(FieldConversion::Create(std::move(c)));
    }
}

// Each name is "p_" + paramBase, cut to 28 characters, then "_0"; while the name is already taken
// it is replaced by nextParamName. For example, fields "a b" and "a.b" both give "p_a_b_0", so the
// second becomes "p_a_b_0_001".
void SqlCreator::buildParamNames() {
    paramNames_.clear();
    for (const QString& field : FieldNames()) {
        QString name = QStringLiteral("p_") + paramBase(field);
        if (name.size() > 28)
            name.truncate(28);
        name += QStringLiteral("_0");
        while (IndexOfText(paramNames_, name) >= 0)
            name = nextParamName(name);
        paramNames_.append(name);
    }
}

void SqlCreator::classifyFields() {
    dateFields_.clear();
    numericFields_.clear();
    lobFields_.clear();
    hasBinaryLobs_ = false;
    fieldTypes_.clear();
    fieldClasses_.clear();
    const QStringList& names = FieldNames();
    // Without field types every type is ftUnknown and no field counts as a large object. A date
    // format makes a field a date, and only then is the numeric list consulted.
    if (!knowsFieldTypes()) {
        // A non-empty list from SetNumericTypes replaces the structure's numeric fields entirely;
        // it does not add to them.
        const QStringList& numeric = !explicitNumeric_.isEmpty() ? explicitNumeric_ : struct_->NumericFields;
        for (const QString& name : names) {
            fieldTypes_.push_back(FieldType::ftUnknown);
            if (!struct_->DateFormats.Value(name).isEmpty()) {
                dateFields_.append(name);
                fieldClasses_.push_back(FieldClass::Date);
            } else if (IndexOfText(numeric, name) >= 0) {
                numericFields_.append(name);
                fieldClasses_.push_back(FieldClass::Numeric);
            } else {
                fieldClasses_.push_back(FieldClass::Other);
            }
        }
        return;
    }
    for (const QString& name : names) {
        const FieldType type = fieldTypeOf(name);
        const FieldClass c = FieldClassOf(type);
        fieldTypes_.push_back(type);
        fieldClasses_.push_back(c);
        if (c == FieldClass::Date)
            dateFields_.append(name);
        else if (c == FieldClass::Numeric)
            numericFields_.append(name);
        else if (IsLargeObjectClass(c))
            lobFields_.append(name);
        // Kept apart from lobFields_, which takes every large-object class; only the binary class
        // sets this flag.
        if (c == FieldClass::BinaryLob)
            hasBinaryLobs_ = true;
    }
}

namespace {
// Splits at the first marker: for "f(:p_a_0)" and ":p_a_0" the prefix is "f(" and the suffix is
// ")". Without the marker the whole text becomes the prefix and the suffix stays empty.
ValueExpression splitAtMarker(const QString& expression, const QString& marker) {
    ValueExpression e;
    const qsizetype at = expression.indexOf(marker);
    if (at < 0) {
        e.prefix = expression;
        return e;
    }
    e.prefix = expression.left(at);
    e.suffix = expression.mid(at + marker.size());
    return e;
}
} // namespace

void SqlCreator::buildValueExpressions() {
    expressions_.clear();
    const DBHelper& helper = Helper();
    const QStringList& names = FieldNames();
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        const QString& p = paramNames_[i];
        const QString marker = u':' + p;
        const QString dbType = struct_->FieldDBTypes.Value(name);
        const FieldClass c = fieldClasses_[i];
        if (IsLargeObjectClass(c)) {
            // Without a database type the expression is the bare marker, so both the prefix and
            // the suffix come out empty.
            expressions_.append(splitAtMarker(dbType.isEmpty() ? marker : helper.LobValueMarker(p, dbType), marker));
            continue;
        }
        if (c == FieldClass::Date && helper.UsesDateFunction()) {
            // With no known field types a date field is converted as a date-time.
            const FieldType type = knowsFieldTypes() ? fieldTypes_[i] : FieldType::ftDateTime;
            const QString format = struct_->DateParser->ToSqlFormat(struct_->DateFormats.Value(name), type);
            // A blank format, "auto detect" or per-record detection leaves the field without a
            // date function; it falls through to the number or bare-marker expression below.
            if (!Trim(format).isEmpty() && format.toLower() != QStringLiteral("auto detect") &&
                !IsDetectPerRecord(struct_->DateFormats.Value(name))) {
                static const QString paramWord = QStringLiteral("ParamName");
                // A format containing "ParamName" is used as the expression itself, split around
                // that word, and is not marked as a date function.
                const qsizetype at = format.indexOf(paramWord);
                ValueExpression e;
                if (at >= 0) {
                    // A format written as an expression of its own around the value.
                    e.prefix = format.left(at);
                    e.suffix = format.mid(at + paramWord.size());
                } else {
                    // Otherwise the value goes inside the helper's string-to-date function with
                    // the escaped format. Its flag and format are recorded so buildConversions can
                    // pass them on.
                    e.prefix = helper.GetStringToDateFunction(type) + u'(';
                    e.suffix = QStringLiteral(",'") + helper.EscapeString(format) + QStringLiteral("')");
                    e.dateFunction = true;
                    e.dateFormat = format;
                }
                expressions_.append(e);
                continue;
            }
        }
        expressions_.append(splitAtMarker(dbType.isEmpty() ? marker : helper.NumberValueMarker(p, dbType), marker));
    }
}

// For two fields the row part is " (" slot0 "," slot1 ") ", and the head ends with "values", so
// head plus row is a complete one-row INSERT.
void SqlCreator::buildInsertTemplates() {
    const DBHelper& helper = Helper();
    insertHead_ = QStringLiteral("insert into ") + GetQualifiedTableName() + QStringLiteral(" (") +
                  helper.QuoteNameList(FieldNames()) + QStringLiteral(") ") + QStringLiteral("\r\n") +
                  QStringLiteral("  values");
    insertRow_ = StatementTemplate();
    insertRow_.AddText(QStringLiteral(" ("));
    for (int i = 0; i < FieldCount(); ++i) {
        if (i > 0)
            insertRow_.AddText(QStringLiteral(","));
        insertRow_.AddField(i);
    }
    insertRow_.AddText(QStringLiteral(") "));
}

QString SqlCreator::GetQualifiedTableName() const {
    return Helper().GetQualifiedName(struct_->SchemaName, struct_->TableName);
}

QString SqlCreator::GetTruncateSql() const { return QStringLiteral("truncate table ") + GetQualifiedTableName(); }

QString SqlCreator::GetDeleteSql() const { return QStringLiteral("delete from ") + GetQualifiedTableName(); }

QString SqlCreator::InsertHead() const { return insertHead_; }

void SqlCreator::CheckUpdateKey() const {
    // The load type is compared case-insensitively, and any type other than update or upsert
    // passes without a check.
    const QString type = struct_->LoadType.toLower();
    if (type != QStringLiteral("update") && type != QStringLiteral("upsert"))
        return;
    if (IndexOfText(FieldNames(), struct_->UpdateKey) < 0)
        throw Error(QStringLiteral("Please check Update Key: ") + struct_->UpdateKey);
}

// For an update or upsert load type, CheckUpdateKey has already refused a key that is not among
// the fields, so keyIndex names a written column.
SqlCreator::StagingStatements SqlCreator::BuildStagingStatements(const QString& stageName, bool upsert) const {
    CheckUpdateKey();
    const DBHelper& h = Helper();
    const QStringList& names = FieldNames();
    const int keyIndex = IndexOfText(names, struct_->UpdateKey);
    const QString table = GetQualifiedTableName();
    const QString stage = h.QuoteName(stageName);
    const QString key = h.QuoteName(names[keyIndex]);
    const QString columns = h.QuoteNameList(names);
    StagingStatements st;
    // The rows of a chunk in the column types of the table, with their row numbers.
    st.create = QStringLiteral("create temp table ") + stage + QStringLiteral(" on commit drop as select ") + columns +
                QStringLiteral(", 0::int8 as lorvane_row from ") + table + QStringLiteral(" where false");
    st.copy = QStringLiteral("copy ") + stage + QStringLiteral(" (") + columns + QStringLiteral(", lorvane_row) from stdin");
    // Null keys are left out, so several rows with a null key do not count as duplicates.
    st.duplicateKeys = QStringLiteral("select exists (select from ") + stage + QStringLiteral(" where ") + key +
                       QStringLiteral(" is not null group by ") + key + QStringLiteral(" having count(*) > 1)");
    QString set;
    QString values;
    for (int i = 0; i < names.size(); ++i) {
        const QString name = h.QuoteName(names[i]);
        values += (i > 0 ? QStringLiteral(",s.") : QStringLiteral("s.")) + name;
        // Skips the key column and any other column that matches it ignoring case. If only the key
        // is written, no UPDATE is added.
        if (i == keyIndex || names[i].toUpper() == names[keyIndex].toUpper())
            continue;
        set += (set.isEmpty() ? QString() : QStringLiteral(",")) + name + QStringLiteral("=s.") + name;
    }
    if (!set.isEmpty())
        st.apply << QStringLiteral("update ") + table + QStringLiteral(" t set ") + set + QStringLiteral(" from ") +
                        stage + QStringLiteral(" s where t.") + key + QStringLiteral("=s.") + key;
    // Inserts only the staged rows whose key is null or missing from the table, in their source
    // order.
    if (upsert)
        st.apply << QStringLiteral("insert into ") + table + QStringLiteral(" (") + columns + QStringLiteral(") select ") +
                        values + QStringLiteral(" from ") + stage + QStringLiteral(" s where s.") + key +
                        QStringLiteral(" is null or not exists (select from ") + table + QStringLiteral(" t where t.") +
                        key + QStringLiteral("=s.") + key + QStringLiteral(") order by s.lorvane_row");
    // Inside a block already open (a savepoint, not a commit) the next chunk makes it again.
    st.apply << QStringLiteral("drop table ") + stage;
    return st;
}

StatementTemplate SqlCreator::StatementTemplateFor(const QString& loadType) const {
    const QString type = loadType.toLower();
    const QStringList& names = FieldNames();
    const DBHelper& helper = Helper();
    if (type == QStringLiteral("update") || type == QStringLiteral("upsert")) {
        const QString& key = struct_->UpdateKey;
        const int keyIndex = IndexOfText(names, key);
        if (keyIndex < 0)
            throw Error(QStringLiteral("Please check Update Key: ") + key);
        // The helper's upsert text is built with sentinel placeholders that FromSentinelText turns
        // back into field slots. Schema, table and field names are checked first so that a
        // sentinel can appear only where a value belongs.
        if (type == QStringLiteral("upsert")) {
            // The key as the field list spells it: it matched without regard to case.
            QStringList sentinels;
            StatementTemplate::CheckNoSentinel(struct_->SchemaName);
            StatementTemplate::CheckNoSentinel(struct_->TableName);
            for (int i = 0; i < names.size(); ++i) {
                StatementTemplate::CheckNoSentinel(names[i]);
                sentinels.append(StatementTemplate::Sentinel(i));
            }
            const QString text = helper.BuildUpsertSql(struct_->SchemaName, struct_->TableName, sentinels, names,
                                                      names[keyIndex]);
            return StatementTemplate::FromSentinelText(text, int(names.size()));
        }
        // Builds "update t set a=slot,... \r\nwhere key=slot ", leaving out the key and any column
        // that matches it ignoring case.
        StatementTemplate t;
        t.AddText(QStringLiteral("update ") + GetQualifiedTableName() + QStringLiteral(" set "));
        bool first = true;
        for (int i = 0; i < names.size(); ++i) {
            if (i == keyIndex || names[i].toUpper() == key.toUpper())
                continue;
            if (!first)
                t.AddText(QStringLiteral(","));
            first = false;
            t.AddText(helper.QuoteName(names[i]) + u'=');
            t.AddField(i);
        }
        t.AddText(QStringLiteral("\r\n") + QStringLiteral("where ") + helper.QuoteName(names[keyIndex]) + u'=');
        t.AddField(keyIndex);
        t.AddText(QStringLiteral(" "));
        return t;
    }
    // Any other load type, including an empty one, gets the one-row INSERT.
    StatementTemplate t;
    t.AddText(insertHead_);
    t.Append(insertRow_);
    return t;
}

QString SqlCreator::BuildStatement() {
    Prepare();
    return RenderNamed(StatementTemplateFor(struct_->LoadType));
}

QString SqlCreator::BuildInsertSql() const { return RenderNamed(StatementTemplateFor(QStringLiteral("insert"))); }

// The markers are ":" + raw field name, not the parameter names, and carry no value expressions.
QString SqlCreator::BuildParamInsertSql() {
    Prepare();
    QStringList markers;
    for (const QString& name : FieldNames())
        markers.append(u':' + name);
    return insertHead_ + QStringLiteral(" (") + markers.join(u',') + QStringLiteral(") ");
}

QString SqlCreator::RenderNamed(const StatementTemplate& t) const {
    QString out;
    t.RenderTo(out, [this](int field, QString& o) { o += expressions_[field].WithMarker(u':' + paramNames_[field]); });
    return out;
}

// Numbers count from 1 plus the offset: with offset 4, field index 1 renders "$6". The prefix and
// suffix of the field's expression surround the number.
void SqlCreator::RenderPositional(QString& out, const StatementTemplate& t, int offset) const {
    t.RenderTo(out, [this, offset](int field, QString& o) {
        const ValueExpression& e = expressions_[field];
        o += e.prefix;
        o += u'$';
        o += QString::number(offset + field + 1);
        o += e.suffix;
    });
}

QString SqlCreator::Literal(int fieldIndex, const Cell& cell, bool* wholeExpression) const {
    return conversions_.at(fieldIndex)->Literal(cell, wholeExpression);
}

// Needs one cell for each field index the template names, looked up by that index.
void SqlCreator::RenderLiteral(QString& out, const StatementTemplate& t, const QList<Cell>& cells) const {
    t.RenderTo(out, [this, &cells](int field, QString& o) {
        bool whole = false;
        const QString literal = Literal(field, cells.at(field), &whole);
        if (whole) {
            o += literal;
        } else {
            const ValueExpression& e = expressions_[field];
            o += e.prefix;
            o += literal;
            o += e.suffix;
        }
    });
}

Cell SqlCreator::ConvertValue(int fieldIndex, const QString& value) { return conversions_.at(fieldIndex)->Convert(value); }

// The slots are sized to the field count, so every field starts unset and Text renders its named
// marker until it is filled.
RowStatement SqlCreator::NewRowStatement(const StatementTemplate* tmpl) const {
    RowStatement s(tmpl);
    s.creator_ = this;
    s.slots_.resize(FieldCount());
    return s;
}

// Also takes a default-built statement: it attaches this creator, which Text needs for the
// expressions, and grows the slots when they are too few.
void SqlCreator::SubstituteValue(RowStatement& statement, int fieldIndex, const QString& value) {
    statement.creator_ = this;
    if (statement.slots_.size() < FieldCount())
        statement.slots_.resize(FieldCount());
    const Cell cell = ConvertValue(fieldIndex, value);
    RowStatement::Slot& slot = statement.slots_[fieldIndex];
    slot.literal = Literal(fieldIndex, cell, &slot.whole);
    slot.set = true;
}

// An empty zone clears it. buildConversions passes the current pointer to each conversion, so the
// zone has to be set before Prepare.
void SqlCreator::SetServerTimeZone(const QString& zone) {
    zone_ = zone.isEmpty() ? nullptr : std::make_unique<ZoneTransitions>(zone);
}

// A binary large object is excluded outright. Any other field qualifies when its expression is the
// bare marker, or when its conversion reads dates on the client.
bool SqlCreator::FieldGoesByCopy(int fieldIndex) const {
    if (GetFieldClass(fieldIndex) == FieldClass::BinaryLob)
        return false;
    return expressions_.at(fieldIndex).IsBareMarker() || conversions_.at(fieldIndex)->ReadsDatesOnClient();
}

// Answers true when there are no fields.
bool SqlCreator::RowsGoByCopy() const {
    for (int i = 0; i < FieldCount(); ++i)
        if (!FieldGoesByCopy(i))
            return false;
    return true;
}

std::vector<char> SqlCreator::ClientReadDateFields() const {
    std::vector<char> fields(size_t(FieldCount()), 0);
    for (int i = 0; i < FieldCount(); ++i)
        fields[size_t(i)] = conversions_.at(i)->ReadsDatesOnClient() ? 1 : 0;
    return fields;
}

// Range-checked and answers ftUnknown outside the range, whereas GetFieldClass uses at().
FieldType SqlCreator::GetFieldType(int fieldIndex) const {
    if (fieldIndex < 0 || fieldIndex >= int(fieldTypes_.size()))
        return FieldType::ftUnknown;
    return fieldTypes_[fieldIndex];
}

FieldClass SqlCreator::GetFieldClass(int fieldIndex) const { return fieldClasses_.at(fieldIndex); }

// Answers an empty name for an index outside the list.
QString SqlCreator::GetParamName(int fieldIndex) const { return paramNames_.value(fieldIndex); }

const ValueExpression& SqlCreator::GetValueExpression(int fieldIndex) const { return expressions_.at(fieldIndex); }

// Keeps only the names whose type name maps to the numeric class. They take effect at the next
// Prepare, and only when the structure knows no field types.
void SqlCreator::SetNumericTypes(const NameValueList& typeMap) {
    explicitNumeric_.clear();
    for (const auto& entry : typeMap)
        if (FieldClassOf(FieldTypeFromName(entry.Value)) == FieldClass::Numeric)
            explicitNumeric_.append(entry.Name);
}

// Replaces dateFields_ with the fields that got a date format; the next Prepare rebuilds the list
// through classifyFields.
void SqlCreator::ReadSampleForFile(const SampleRows& sampleRows) {
    struct_->ReadSourceSampleForToFile(sampleRows);
    dateFields_ = struct_->DateFormats.Names();
}

} // namespace lorvane
