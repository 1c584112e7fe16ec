#include "db/postgres_db_helper.h"

#include "platform/strings.h"
#include "values/postgres_date_format_parser.h"

namespace lorvane {

namespace {
// PostgreSQL texts end at NUL; cutting the value there would store something else silently.
void refuseNul(const QString& text, const char* what) {
    const qsizetype at = text.indexOf(QChar(u'\0'));
    if (at < 0)
        return;
    const QString before = text.left(at).right(40);
    throw Error(
        QStringLiteral("%1 contains the character NUL (U+0000), which PostgreSQL cannot store, after \"%2\"")
            .arg(QString::fromLatin1(what), before));
}
} // namespace

bool PostgresDBHelper::IsQuotedIdentifier(const QString& name) {
    if (name.size() < 2 || name.front() != u'"' || name.back() != u'"')
        return false;
    const qsizetype end = name.size() - 1;
    for (qsizetype i = 1; i < end; ++i) {
        if (name[i] != u'"')
            continue;
        if (i + 1 < end && name[i + 1] == u'"')
            ++i; // a doubled quote stands for one
        else
            return false;
    }
    return true;
}

QString PostgresDBHelper::QuoteName(const QString& name) const {
    refuseNul(name, "A name");
    // Names from sessions and the catalogue may come quoted already; any other quote inside a name
    // is part of the name, so it is doubled and can never end the identifier early.
    if (IsQuotedIdentifier(name))
        return name;
    QString inner = name;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QString PostgresDBHelper::EscapeString(const QString& text) const {
    refuseNul(text, "A text value");
    return DBHelper::EscapeString(text);
}

QString PostgresDBHelper::BuildUpsertSql(const QString& schema, const QString& table,
                                         const QStringList& valueExpressions, const QStringList& fieldNames,
                                         const QString& keyField) const {
    const int keyIndex = IndexOfText(fieldNames, keyField);
    if (keyIndex < 0)
        throw Error(QStringLiteral("Upsert key field \"%1\" is not among the written fields (%2)")
                        .arg(keyField, fieldNames.join(QStringLiteral(", "))));
    if (valueExpressions.size() != fieldNames.size())
        throw Error(QStringLiteral("Upsert of %1 fields with %2 value expressions")
                        .arg(fieldNames.size())
                        .arg(valueExpressions.size()));
    QStringList columns, values, assignments;
    for (qsizetype i = 0; i < fieldNames.size(); ++i) {
        const QString q = QuoteName(fieldNames[i]);
        columns.append(q);
        values.append(valueExpressions[i]);
        if (fieldNames[i] != keyField)
            assignments.append(q + u'=' + valueExpressions[i]);
    }
    const QString target = GetQualifiedName(schema, table);
    return QStringLiteral("WITH upsert AS (UPDATE ") + target + QStringLiteral(" SET ") +
           assignments.join(u',') + QStringLiteral(" WHERE ") + QuoteName(keyField) + u'=' +
           valueExpressions[keyIndex] + QStringLiteral(" RETURNING *)") + QStringLiteral("\r\n") +
           QStringLiteral("INSERT INTO ") + target + QStringLiteral(" (") + columns.join(u',') +
           QStringLiteral(") SELECT ") + values.join(u',') +
           QStringLiteral(" WHERE NOT EXISTS (SELECT * FROM upsert)");
}

QString PostgresDBHelper::LimitSql(const QString& sql, int count) const {
    return sql + QStringLiteral(" limit ") + QString::number(count);
}

void RegisterValueClasses() {
    RttiUtil::RegisterRttiClass<PostgresDBHelper>(QStringLiteral("UPostgresDBHelper.TPostgresDBHelper"));
    RttiUtil::RegisterRttiClass<PostgresDateFormatParser>(
        QStringLiteral("UPostgresDateFormatParser.TPostgresDateFormatParser"));
}

} // namespace lorvane
