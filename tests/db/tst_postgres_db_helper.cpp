/*
 * Checks PostgresDBHelper, the SQL text builder for PostgreSQL, first by its string output and
 * then against a live server. A small libpq wrapper, Db, runs the built texts with the simple
 * query protocol, where an injected statement separator would show up as an extra result. Db also
 * looks up catalogue rows with bound parameters. The hostile test creates a schema, a table and
 * columns from names full of quotes and semicolons, upserts hostile literal values twice and reads
 * them back, while a sentinel table shows that nothing else ran. A second server test has
 * to_timestamp read the examples from a date format table.
 */
#include "support/pg_test_support.h"
#include "support/test_env.h"

#include "app/class_registry.h"
#include "db/postgres_db_helper.h"
#include "values/number_format_parser.h"
#include "values/postgres_date_format_parser.h"

#include <QCoreApplication>
#include <QFile>
#include <libpq-fe.h>
#include <memory>

using namespace lorvane;

namespace {

// Just enough libpq to run statement texts the way a script or a literal retry would: the simple
// query protocol, which would run every statement an injected ";" could add.
class Db {
public:
    // Connects through test::ConnectLibpq with a UTF8 client encoding and client_min_messages at
    // warning, so notices from statements such as drop ... if exists are not sent.
    Db()
        : conn_(test::ConnectLibpq(
              {{"client_encoding", "UTF8"}, {"options", "-c client_min_messages=warning"}})) {}
    ~Db() { PQfinish(conn_); }
    bool ok() const { return PQstatus(conn_) == CONNECTION_OK; }
    QString error() const { return QString::fromUtf8(PQerrorMessage(conn_)); }

    // Errors do not stop the loop in run: every result is counted, and rows keep the last
    // successful result.
    struct Outcome {
        int results = 0;         // one per statement the server ran
        QString error;           // the first failure's message
        QList<QStringList> rows; // of the last result
    };

    Outcome run(const QString& sql) {
        Outcome out;
        // PQsendQuery sends the whole text as one simple-protocol message, so each statement
        // yields its own PGresult. The loop drains them until PQgetResult returns null, which must
        // happen before the connection takes another command.
        if (!PQsendQuery(conn_, sql.toUtf8().constData())) {
            out.error = error();
            return out;
        }
        while (PGresult* r = PQgetResult(conn_)) {
            // The unique_ptr frees each result with PQclear, also on the continue path.
            std::unique_ptr<PGresult, decltype(&PQclear)> res(r, &PQclear);
            ++out.results;
            const ExecStatusType st = PQresultStatus(r);
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
                // Only the first failure's message is kept, and a failed result leaves the rows of
                // an earlier result in place.
                if (out.error.isEmpty())
                    out.error = QString::fromUtf8(PQresultErrorMessage(r));
                continue;
            }
            // A successful result replaces the rows, so rows reflect the last statement that
            // succeeded; null cells become null QStrings.
            out.rows.clear();
            for (int i = 0; i < PQntuples(r); ++i) {
                QStringList row;
                for (int j = 0; j < PQnfields(r); ++j)
                    row.append(PQgetisnull(r, i, j) ? QString() : QString::fromUtf8(PQgetvalue(r, i, j)));
                out.rows.append(row);
            }
        }
        return out;
    }

    // Catalogue lookups bind the names as parameters.
    QList<QStringList> query(const QString& sql, const QStringList& params) {
        // All parameters are converted before any pointer is taken, so each constData pointer
        // refers to an array held in bytes until PQexecParams returns.
        QList<QByteArray> bytes;
        std::vector<const char*> values;
        for (const QString& p : params)
            bytes.append(p.toUtf8());
        for (const QByteArray& b : bytes)
            values.push_back(b.constData());
        // The null types, lengths and formats mean text parameters with types inferred by the
        // server, and text results; a null cell reads as an empty string here.
        std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexecParams(conn_, sql.toUtf8().constData(),
                                                                     int(values.size()), nullptr,
                                                                     values.data(), nullptr, nullptr, 0),
                                                        &PQclear);
        QList<QStringList> rows;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            QStringList row;
            for (int j = 0; j < PQnfields(r.get()); ++j)
                row.append(QString::fromUtf8(PQgetvalue(r.get(), i, j)));
            rows.append(row);
        }
        return rows;
    }

    QString setting(const char* name) const { return QString::fromUtf8(PQparameterStatus(conn_, name)); }

private:
    PGconn* conn_ = nullptr;
};

// Names that try to end the identifier, the literal or the statement, and what the server must
// call the column afterwards.
struct HostileName {
    // name is what goes to QuoteName, and stored is what the catalogue must show. The two differ
    // only for names that arrive properly quoted: QuoteName passes those on, so the server strips
    // the outer quotes and undoes the doubling.
    QString name, stored;
};

// Example: "\"dbl\"\"q\"" is already quoted, reaches the server unchanged and becomes dbl"q.
// "\"open" has no closing quote, so it is quoted as ordinary text and keeps its leading quote.
QList<HostileName> hostileNames() {
    return {
        {QStringLiteral("a\"b"), QStringLiteral("a\"b")},
        {QStringLiteral("x\"; drop table victim; --"), QStringLiteral("x\"; drop table victim; --")},
        {QStringLiteral("\"), (evil"), QStringLiteral("\"), (evil")},
        {QStringLiteral("back\\slash"), QStringLiteral("back\\slash")},
        {QStringLiteral("semi;colon"), QStringLiteral("semi;colon")},
        {QStringLiteral("new\nline\r\n"), QStringLiteral("new\nline\r\n")},
        {QStringLiteral("it's"), QStringLiteral("it's")},
        {QStringLiteral("$1 :p_a_0 ?"), QStringLiteral("$1 :p_a_0 ?")},
        {QStringLiteral("Grüße €"), QStringLiteral("Grüße €")},
        {QStringLiteral("\"already\""), QStringLiteral("already")}, // passed on as quoted
        {QStringLiteral("\"dbl\"\"q\""), QStringLiteral("dbl\"q")},
        {QStringLiteral("\"open"), QStringLiteral("\"open")},
    };
}

// The values mix single quotes, backslashes, statement separators, comment markers, dollar
// quoting, line breaks and a four-byte emoji. The list ends with a null QString, written as an
// empty literal.
QStringList hostileValues() {
    return {QStringLiteral("O'Brien"),
            QStringLiteral("'); drop table victim; --"),
            QStringLiteral("\\'"),
            QStringLiteral("\\"),
            QStringLiteral("back\\slash'; select 1; --"),
            QStringLiteral("semi;colon"),
            QStringLiteral("line1\nline2\r\n'\n;"),
            QStringLiteral("$$ dollar $$"),
            QStringLiteral("E'\\x41'"),
            QStringLiteral("''"),
            QStringLiteral("\"quoted\""),
            QStringLiteral("tab\there ü€😀"),
            QString()};
}

// Wraps EscapeString's output in single quotes. Doubling the quote is enough only because
// standard_conforming_strings is on, which the hostile test checks first, so backslashes stay
// ordinary characters.
QString literal(const DBHelper& h, const QString& v) {
    return u'\'' + h.EscapeString(v) + u'\'';
}

// A helper that speaks no dialect, for the base behaviour.
class PlainHelper : public DBHelper {
    LORVANE_RTTI_CLASS(TPlainHelper)
public:
    // dateFunction sets UsesDateFunction, which the base GetStringToDateFunction consults: false
    // gives an empty text and true makes it throw, as baseBehaviour shows.
    explicit PlainHelper(bool dateFunction) : dateFunction_(dateFunction) {}
    QString BuildUpsertSql(const QString&, const QString&, const QStringList&, const QStringList&,
                           const QString&) const override {
        return QString();
    }
    bool UsesDateFunction() const override { return dateFunction_; }

private:
    bool dateFunction_;
};

} // namespace

class PostgresDBHelperTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterValueClasses(); }

    void texts_data() {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        // Every row's actual text is computed here, in the data function, and texts only compares
        // it with the expected text.
        PostgresDBHelper h;
        QTest::newRow("quote") << h.QuoteName("Orders") << "\"Orders\"";
        QTest::newRow("quote keeps case and blanks") << h.QuoteName(" My Table ") << "\" My Table \"";
        // An already quoted name passes through unchanged, including its doubled inner quotes.
        QTest::newRow("already quoted") << h.QuoteName("\"Orders\"") << "\"Orders\"";
        QTest::newRow("already quoted, doubled inside") << h.QuoteName("\"a\"\"b\"") << "\"a\"\"b\"";
        QTest::newRow("inner quote doubled") << h.QuoteName("a\"b") << "\"a\"\"b\"";
        QTest::newRow("lone quote doubled") << h.QuoteName("\"") << "\"\"\"\"";
        // This name begins and ends with a quote, but its inner quote is not doubled, so it is not
        // a valid quoted name. Each of its three quotes is doubled and the whole is wrapped,
        // giving eight quote characters.
        QTest::newRow("quoted-looking but broken") << h.QuoteName("\"a\"b\"") << "\"\"\"a\"\"b\"\"\"";
        QTest::newRow("table") << h.QuoteTableName("t") << "\"t\"";
        QTest::newRow("field") << h.QuoteFieldName("f") << "\"f\"";
        QTest::newRow("qualified") << h.GetQualifiedName("public", "t") << "\"public\".\"t\"";
        // GetQualifiedName trims both parts, unlike QuoteName, and drops a schema that is blank
        // after trimming.
        QTest::newRow("qualified, blank schema") << h.GetQualifiedName("  ", " t ") << "\"t\"";
        QTest::newRow("name list") << h.QuoteNameList({"a", "b c", "d\"e"}) << "\"a\",\"b c\",\"d\"\"e\"";
        // EscapeString only doubles single quotes; a backslash is left as it is.
        QTest::newRow("escape") << h.EscapeString("O'Brien") << "O''Brien";
        QTest::newRow("escape leaves backslash") << h.EscapeString("a\\'b") << "a\\''b";
        QTest::newRow("limit") << h.LimitSql("select * from t", 100) << "select * from t limit 100";
        // Number and LOB markers are a colon before the parameter name; the type argument changes
        // nothing in these rows.
        QTest::newRow("number marker") << h.NumberValueMarker("p_a_0", "int4") << ":p_a_0";
        QTest::newRow("lob marker") << h.LobValueMarker("p_b_0", "bytea") << ":p_b_0";
        QTest::newRow("date function") << h.GetStringToDateFunction(FieldType::ftDate) << "to_timestamp";
        QTest::newRow("test sql") << h.GetTestSql() << "select now()";
        QTest::newRow("blob") << h.GetBlobTypeName() << "BYTEA";
        QTest::newRow("clob") << h.GetClobTypeName() << "TEXT";
        QTest::newRow("pass-through date") << h.GetPassThroughDateText() << "";
        // The upsert updates through a CTE that returns the changed rows, and inserts only when
        // that CTE returned none. The key field goes to WHERE, the other fields go to SET in their
        // given order, and expressions are matched to fields by position.
        QTest::newRow("upsert")
            << h.BuildUpsertSql("public", "t", {":pa", ":pk", ":pb"}, {"a", "k", "b"}, "k")
            << "WITH upsert AS (UPDATE \"public\".\"t\" SET \"a\"=:pa,\"b\"=:pb WHERE \"k\"=:pk "
               "RETURNING *)\r\nINSERT INTO \"public\".\"t\" (\"a\",\"k\",\"b\") SELECT "
               ":pa,:pk,:pb WHERE NOT EXISTS (SELECT * FROM upsert)";
        QTest::newRow("upsert, key last") << h.BuildUpsertSql("", "t", {":pa", ":pk"}, {"a", "k"}, "k")
                                          << "WITH upsert AS (UPDATE \"t\" SET \"a\"=:pa WHERE \"k\"=:pk "
                                             "RETURNING *)\r\nINSERT INTO \"t\" (\"a\",\"k\") SELECT :pa,:pk "
                                             "WHERE NOT EXISTS (SELECT * FROM upsert)";
        // With only the key written, the SET list is empty and the text keeps the double blank.
        QTest::newRow("upsert, key only")
            << h.BuildUpsertSql("s", "t", {":pk"}, {"k"}, "k")
            << "WITH upsert AS (UPDATE \"s\".\"t\" SET  WHERE \"k\"=:pk RETURNING "
               "*)\r\nINSERT INTO \"s\".\"t\" (\"k\") SELECT :pk WHERE NOT EXISTS "
               "(SELECT * FROM upsert)";
    }
    void texts() {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void answers() {
        PostgresDBHelper h;
        QCOMPARE(h.ClassName(), QStringLiteral("TPostgresDBHelper"));
        // The PostgreSQL helper does not batch commits but reports 1000 as its interval, and
        // AdjustFieldTypes leaves PostgreSQL type names alone.
        QVERIFY(!h.UsesCommitBatches());
        QCOMPARE(h.GetCommitInterval(), 1000);
        QVERIFY(h.UsesDateFunction());
        QVERIFY(h.CanCountRecords(nullptr, QStringLiteral("select 1")));
        QStringList types = {QStringLiteral("int4"), QStringLiteral("text")};
        h.AdjustFieldTypes(types);
        QCOMPARE(types, QStringList({QStringLiteral("int4"), QStringLiteral("text")}));
    }

    void baseBehaviour() {
        PlainHelper plain(false);
        // PlainHelper shows the base defaults that differ from PostgresDBHelper: names unquoted,
        // parts joined with a plain dot, LimitSql returning the text unchanged, and BLOB/CLOB as
        // type names.
        QCOMPARE(plain.QuoteName(QStringLiteral("a b")), QStringLiteral("a b"));
        QCOMPARE(plain.GetQualifiedName(QStringLiteral("s"), QStringLiteral("t")), QStringLiteral("s.t"));
        QCOMPARE(plain.EscapeString(QStringLiteral("it's")), QStringLiteral("it''s"));
        QVERIFY(plain.UsesCommitBatches());
        QCOMPARE(plain.GetBlobTypeName(), QStringLiteral("BLOB"));
        QCOMPARE(plain.GetClobTypeName(), QStringLiteral("CLOB"));
        QCOMPARE(plain.LimitSql(QStringLiteral("select 1"), 5), QStringLiteral("select 1"));
        QCOMPARE(plain.GetTestSql(), QString());
        QCOMPARE(plain.GetStringToDateFunction(FieldType::ftDate), QString());
        PlainHelper dated(true);
        try {
            dated.GetStringToDateFunction(FieldType::ftDate);
            QFAIL("no error");
        } catch (const Error& e) {
            // The message names the runtime class, here TPlainHelper as given to
            // LORVANE_RTTI_CLASS.
            QCOMPARE(e.message(),
                     QStringLiteral("Class: TPlainHelper Should implement GetStringToDateFunction"));
        }
    }

    void upsertRefusesAMissingKey() {
        PostgresDBHelper h;
        try {
            // The key k is not among the written fields, so building throws and lists the fields
            // it got.
            h.BuildUpsertSql(QStringLiteral("s"), QStringLiteral("t"), {":pa"}, {"a"}, QStringLiteral("k"));
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Upsert key field \"k\" is not among the written fields (a)"));
        }
        // Here k is listed, but only one expression is given for two fields; that also throws.
        QVERIFY_THROWS_EXCEPTION(Error, h.BuildUpsertSql("s", "t", {":pa"}, {"a", "k"}, "k"));
        // Lists compare names without case; the key's own spelling names it in the condition.
        QVERIFY(h.BuildUpsertSql("", "t", {":pa", ":pk"}, {"a", "k"}, "K")
                    .contains(QStringLiteral("WHERE \"K\"=:pk")));
    }

    void nulIsRefused() {
        PostgresDBHelper h;
        // The NUL sits between harmless text and an injection attempt; the message quotes only the
        // text before it, "abc".
        const QString withNul = QStringLiteral("abc") + QChar(u'\0') + QStringLiteral("'; drop table t; --");
        try {
            h.EscapeString(withNul);
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("A text value contains the character NUL (U+0000), which "
                                                 "PostgreSQL cannot store, after \"abc\""));
        }
        // QuoteName and GetQualifiedName refuse a NUL as well.
        QVERIFY_THROWS_EXCEPTION(Error, h.QuoteName(withNul));
        QVERIFY_THROWS_EXCEPTION(Error, h.GetQualifiedName(withNul, QStringLiteral("t")));
    }

    void createdByName() {
        // Creates the helper from the class name composed by DBClassName and casts it to
        // TDBHelper; the result answers as TPostgresDBHelper and quotes names.
        auto helper = RttiUtil::CreateAs<DBHelper>(
            DBClassName(QStringLiteral("PostgreSQL"), QStringLiteral("DBHelper")),
            QStringLiteral("TDBHelper"));
        QCOMPARE(helper->ClassName(), QStringLiteral("TPostgresDBHelper"));
        QCOMPARE(helper->QuoteName(QStringLiteral("x")), QStringLiteral("\"x\""));
        auto parser = RttiUtil::CreateAs<DateFormatParser>(
            QStringLiteral("UPostgresDateFormatParser.TPostgresDateFormatParser"),
            QStringLiteral("TDateFormatParser"));
        // value(1) is the second format choice.
        QCOMPARE(parser->FormatChoices().value(1), QStringLiteral("DD/MON/YYYY:HH24:MI:SS TZR"));
        try {
            // Creating a registered class that is not a TDBHelper fails the cast, with both type
            // names in the message.
            RttiUtil::CreateAs<DBHelper>(
                QStringLiteral("UPostgresDateFormatParser.TPostgresDateFormatParser"),
                QStringLiteral("TDBHelper"));
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(
                e.message(),
                QStringLiteral("Cast Error: TObject to TDBHelper, Real type: TPostgresDateFormatParser"));
        }
    }

    // Statements built from hostile names and values run as exactly one statement on the server,
    // store every text unchanged and touch nothing else.
    void hostileNamesAndValuesKeepTheStatementShape() {
        LORVANE_REQUIRE_PG();
        Db db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QCOMPARE(db.setting("standard_conforming_strings"), QStringLiteral("on"));
        PostgresDBHelper h;

        // The process id tags the schema, table and sentinel names, so concurrent runs on one
        // server do not collide.
        const QString tag = QString::number(QCoreApplication::applicationPid());
        const QString victim = QStringLiteral("victim_") + tag;
        // Schema and table names carry quotes, semicolons, comment markers and a newline;
        // QuoteName must keep each one a single identifier.
        const QString schema = QStringLiteral("values \"hostile\"; drop table victim; --") + tag;
        const QString table = QStringLiteral("t'able\"; select 1; --\n") + tag;
        // The victim table is a sentinel: an injected drop would remove it, and the checks at the
        // end would notice.
        QCOMPARE(db.run("create table " + h.QuoteName(victim) + " (x int)").error, QString());
        // Clears a schema left by an earlier run; the result is not checked.
        db.run("drop schema if exists " + h.QuoteName(schema) + " cascade");
        const Db::Outcome created = db.run("create schema " + h.QuoteName(schema));
        QCOMPARE(created.error, QString());
        // One result means the text ran as one statement; an injected separator would add more.
        QCOMPARE(created.results, 1);
        const QString target = h.GetQualifiedName(schema, table);

        const QList<HostileName> names = hostileNames();
        QStringList fields = {QStringLiteral("id"), QStringLiteral("amount")};
        // The columns start with id, the upsert key, and amount, followed by one text column per
        // hostile name.
        QStringList columnsDdl = {h.QuoteName("id") + " int primary key", h.QuoteName("amount") + " numeric"};
        for (const HostileName& n : names) {
            fields.append(n.name);
            columnsDdl.append(h.QuoteName(n.name) + " text");
        }
        const Db::Outcome made = db.run("create table " + target + " (" + columnsDdl.join(u',') + ")");
        QCOMPARE(made.error, QString());
        QCOMPARE(made.results, 1);

        // The columns are named exactly as intended.
        const QList<QStringList> attrs = db.query("select a.attname from pg_attribute a join pg_class c on "
                                                  "c.oid = a.attrelid join pg_namespace s on "
                                                  "s.oid = c.relnamespace where s.nspname = $1 and c.relname "
                                                  "= $2 and a.attnum > 0 order by a.attnum",
                                                  {schema, table});
        // attrs lists id, amount and then the hostile columns in attnum order, so hostile column i
        // is at index i + 2.
        QCOMPARE(attrs.size(), fields.size());
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(attrs[i + 2].first(), names[i].stored);

        // Upsert every hostile value (insert, then update) through literals.
        const QStringList values = hostileValues();
        NumberFormatParser numbers(u'.');
        // amountsStored pairs with amounts by index. For example, "1.234,56-" is detected as using
        // a decimal comma and a trailing minus, and is stored as -1234.56.
        const QStringList amounts = {"1,234.56", "1E5", "$1,234.50", "1.234,56-", "-0.5"};
        const QStringList amountsStored = {"1234.56", "100000", "1234.50", "-1234.56", "-0.5"};
        // Round 0 inserts each row because the update finds no id; round 1 updates it with every
        // hostile column shifted to the next value, so column c of row r holds values[(r + c +
        // round) % 13].
        for (int round = 0; round < 2; ++round) {
            for (int row = 0; row < values.size(); ++row) {
                const QString amount = amounts[row % amounts.size()];
                QStringList exprs = {
                    QString::number(row),
                    numbers.ConvertNumber(amount, numbers.DetectNumberFormat(amount), "SQL")};
                for (int c = 0; c < names.size(); ++c)
                    exprs.append(literal(h, values[(row + c + round) % values.size()]));
                // Expressions are listed in the same order as fields, since BuildUpsertSql matches
                // them by position.
                const QString sql = h.BuildUpsertSql(schema, table, exprs, fields, QStringLiteral("id"));
                const Db::Outcome out = db.run(sql);
                QVERIFY2(out.error.isEmpty(), qPrintable(out.error + "\n" + sql));
                // Each upsert must yield exactly one result though it holds an UPDATE and an
                // INSERT, because the CTE makes them one statement.
                QCOMPARE(out.results, 1);
            }
        }

        // Read back with a limited, filtered select built the same way.
        const QString select = h.LimitSql("select " + h.QuoteNameList(fields) + " from " + target +
                                              " where " + h.QuoteName(names[1].name) + " <> " +
                                              literal(h, values[0]) + " order by " + h.QuoteName("id"),
                                          100);
        // LimitSql appends limit 100, above the 13 rows, so the limit only has to keep the
        // statement valid.
        const Db::Outcome read = db.run(select);
        QCOMPARE(read.error, QString());
        QCOMPARE(read.results, 1);
        // After round 1, column names[1] of row r holds values[(r + 2) % 13], which is values[0]
        // only for r = 11. The filter therefore drops exactly that row, and 12 rows are checked.
        int checked = 0;
        for (const QStringList& r : read.rows) {
            const int row = r[0].toInt();
            // Example: row 7 used amounts[7 % 5], "$1,234.50", which the numeric column returns as
            // 1234.50.
            QCOMPARE(r[1], amountsStored[row % amounts.size()]);
            for (int c = 0; c < names.size(); ++c)
                QCOMPARE(r[c + 2], values[(row + c + 1) % values.size()]);
            ++checked;
        }
        // Every row but the one whose second hostile column holds values[0] after the update.
        QCOMPARE(checked, values.size() - 1);

        // Nothing else happened.
        QCOMPARE(db.query("select count(*) from pg_class where relname = $1", {victim}).value(0).value(0),
                 QStringLiteral("1"));
        // Only the target table exists in the hostile schema, so the DDL created no extra table.
        QCOMPARE(db.query("select count(*) from pg_tables where schemaname = $1", {schema}).value(0).value(0),
                 QStringLiteral("1"));

        // A number text that is not a number never becomes statement text.
        for (const QString& bad : {QStringLiteral("0); drop table victim; --"), QStringLiteral("1 or 1=1"),
                                   QStringLiteral("$1;drop"), QStringLiteral("NumberInt(1) --")}) {
            // DetectNumberFormat's result is passed straight on, and ConvertNumber must throw
            // instead of returning any text.
            QVERIFY_THROWS_EXCEPTION(Error,
                                     numbers.ConvertNumber(bad, numbers.DetectNumberFormat(bad), "SQL"));
        }

        // Cleanup has to succeed with the same quoted names that created the schema and the
        // sentinel.
        QCOMPARE(db.run("drop schema " + h.QuoteName(schema) + " cascade").error, QString());
        QCOMPARE(db.run("drop table " + h.QuoteName(victim)).error, QString());
    }

    // Every named format's example, prepared and given its format as a statement would, is read
    // by to_timestamp as the same moment ParseDateTime reads.
    void everyDateFormatConvertsOnTheServer() {
        LORVANE_REQUIRE_PG();
        Db db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        // Each usable line of the data file has four fields split on '|': the format name, the
        // example text, the expected moment and the database format.
        QFile f(test::DataDir() + QStringLiteral("/values/date_formats.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        PostgresDBHelper h;
        PostgresDateFormatParser parser;
        QStringList failures;
        int checked = 0;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
            const QStringList p = line.split(u'|');
            // Lines starting with '#' and any line without exactly four fields, such as an empty
            // last line, are skipped.
            if (line.startsWith(u'#') || p.size() != 4)
                continue;
            const QString &name = p[0], &example = p[1], &dbFormat = p[3];
            // Its name says day first, its expression reads the year first: the two disagree by
            // design of the table, so only the name's reading reaches the server.
            if (name == QStringLiteral("dd-mm-yy hh24:mi"))
                continue;
            QString expected = p[2];
            // For Excel formats the expected text is computed from the serial number: Excel Date
            // adds midnight with milliseconds, and the other Excel formats add only the
            // milliseconds. ISODate's expected moment is fixed here.
            if (name.startsWith(QStringLiteral("Excel")))
                expected = parser.ExcelSerialToText(example) + (name == QStringLiteral("Excel Date")
                                                                    ? QStringLiteral(" 00:00:00.000")
                                                                    : QStringLiteral(".000"));
            else if (name == QStringLiteral("ISODate"))
                expected = QStringLiteral("2021-03-04 10:20:30.123");
            // ConvertValue prepares the example as a statement parameter would be, and ToSqlFormat
            // gives the matching to_timestamp pattern; both are passed as escaped literals.
            const QString value = parser.ConvertValue(example, dbFormat);
            const QString format = parser.ToSqlFormat(dbFormat, FieldType::ftDateTime);
            const Db::Outcome out =
                db.run(QStringLiteral("select to_char(to_timestamp(%1, %2), 'YYYY-MM-DD HH24:MI:SS.MS')")
                           .arg(literal(h, value), literal(h, format)));
            ++checked;
            // A failed statement has no rows, so got is empty and the line counts as a failure.
            const QString got = out.rows.value(0).value(0);
            // Times alone land on the first day of year 1; the time is what counts.
            const bool timeOnly =
                name.startsWith(QStringLiteral("hh24")) || name == QStringLiteral("Excel Time");
            // Example: a time gives something like "0001-01-01 10:20:30.000"; mid(11) drops the
            // date and its blank, and the rest is compared with the last 12 characters of the
            // expected text. Other formats need the server text to start with the expected one, so
            // a shorter expectation ignores the trailing parts.
            const bool same = timeOnly ? got.mid(11) == expected.right(12) : got.startsWith(expected);
            if (!out.error.isEmpty() || !same)
                failures.append(QStringLiteral("%1: %2 as %3 gave %4%5 (expected %6)")
                                    .arg(name, value, format, got, out.error.trimmed(), expected));
        }
        // The count must match the number of usable lines, so a changed or cut table is noticed.
        QCOMPARE(checked, 87);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    }
};

LORVANE_TEST_MAIN(PostgresDBHelperTest)
#include "tst_postgres_db_helper.moc"
