#include "support/test_env.h"
#include "writer/writer_db.h"

#include "app/class_registry.h"
#include "db/db_object_factory.h"
#include "db/postgres_db_helper.h"
#include "support/capture_log.h"
#include "support/pg_test_support.h"
#include "table/catalog_classes.h"
#include "table/db_table_struct.h"
#include "writer/postgres_writer.h"

using namespace lorvane;

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString kSchema = QStringLiteral("Writer Tests");

// What the record loop saw of a run.
struct Outcome {
    QStringList raised;     // messages of failed Write/Flush calls
    QStringList valueErrors;
    int failedRows = 0;     // the writer's failed-row counts, added up
    QString failedRowsText; // the lines for the bad file
    QString errorMessages;
};

// Drives a writer as the record loop does: per record NewRecord, SetValue for each field, Write;
// Flush after the last record of a file when the writer holds a batch.
void feed(UniDBWriter& w, const QList<QStringList>& rows, Outcome& out, bool flush = true) {
    auto failed = [&](const Error& e) {
        out.raised << e.message();
        out.failedRows += w.GetFailedRowCount();
        out.failedRowsText += w.GetFailedRowsText();
        out.errorMessages += w.GetErrorMessages();
    };
    for (const QStringList& row : rows) {
        w.NewRecord();
        bool ok = true;
        for (int i = 0; i < row.size() && ok; ++i) {
            try {
                w.SetValue(i, row[i]);
            } catch (const Error& e) {
                out.valueErrors << e.message();
                ok = false;
            }
        }
        if (!ok)
            continue;
        try {
            w.Write();
        } catch (const Error& e) {
            failed(e);
        }
    }
    if (flush && w.IsBatchMode()) {
        try {
            w.Flush();
        } catch (const Error& e) {
            failed(e);
        }
    }
}

QList<QStringList> numberedRows(int count, const std::function<QStringList(int)>& row) {
    QList<QStringList> rows;
    for (int i = 1; i <= count; ++i)
        rows << row(i);
    return rows;
}

} // namespace

class PostgresWriterTest : public QObject {
    Q_OBJECT
    test::WriterDb db_;
    pg::Connection* c_ = nullptr;
    QList<QPair<BatchTransportKind, int>> batches_;

    void recreate(const QString& table, const QString& columns) {
        c_->Exec(QStringLiteral("drop table if exists \"Writer Tests\".") + table + QStringLiteral("; create table ") +
                   QStringLiteral("\"Writer Tests\".") + table + u'(' + columns + u')');
    }
    QString value(const QString& sql) { return c_->QueryValue(sql); }
    int count(const QString& table) { return value("select count(*) from \"Writer Tests\"." + table).toInt(); }

    // The structure as the target options fill it: catalogue, then the field map.
    static std::unique_ptr<DBTableStruct> targetOn(DBObjectFactory& factory, const QString& schema,
                                                   const QString& table, const QString& loadType,
                                                   const QStringList& fields = {}, const QString& key = {}) {
        auto ts = std::make_unique<DBTableStruct>();
        ts->SetFactory(&factory);
        ts->SchemaName = schema;
        ts->TableName = table;
        ts->FillStruct();
        if (!fields.isEmpty())
            ts->FieldNames = fields;
        ts->LoadType = loadType;
        ts->UpdateKey = key;
        return ts;
    }
    std::unique_ptr<DBTableStruct> target(const QString& table, const QString& loadType, const QStringList& fields = {},
                                          const QString& key = {}) {
        return targetOn(*db_.factory, kSchema, table, loadType, fields, key);
    }
    Outcome run(UniDBWriter& w, const QList<QStringList>& rows) {
        Outcome out;
        w.BeforeWork();
        feed(w, rows, out);
        w.AfterWork();
        return out;
    }
    QList<int> batchSizes() const {
        QList<int> sizes;
        for (const auto& b : batches_)
            sizes << b.second;
        return sizes;
    }

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        db_.Open(QStringLiteral("Writer Tests"));
        c_ = db_.connection;
        BatchOperateExecutor::SetBatchObserver([this](BatchTransportKind k, int n) { batches_ << qMakePair(k, n); });
    }
    void init() { batches_.clear(); }
    void cleanupTestCase() { BatchOperateExecutor::SetBatchObserver({}); }

    void registeredByName() {
        auto w = RttiUtil::CreateAs<DataWriter>("UPostgresWriter.TPostgresWriter", "TDataWriter");
        QCOMPARE(w->ClassName(), QStringLiteral("TPostgresWriter"));
    }

    void transports_data() {
        QTest::addColumn<bool>("copy");
        QTest::newRow("copy") << true;
        QTest::newRow("insert") << false;
    }

    void batchesOf1000_data() { transports_data(); }
    void batchesOf1000() {
        QFETCH(bool, copy);
        recreate("plain", "id int4 primary key, name varchar(20), amount numeric(12,2), ok bool, big int8");
        auto ts = target("plain", "Append");
        auto w = CreatePostgresWriter(c_, ts.get());
        w->SetCopyAllowed(copy);
        QCOMPARE(w->Describe(), QStringLiteral("To Table: \"Writer Tests\".\"plain\""));
        QVERIFY(!w->NeedsInitBySourceTableStruct());
        const Outcome out = run(*w, numberedRows(2500, [](int i) {
                                    return QStringList{QString::number(i), "n" + QString::number(i), "1,5", "yes",
                                                       "9007199254740993"};
                                }));
        QCOMPARE(w->ExecutorKind(), kBatchOperateExecutor);
        QVERIFY(out.raised.isEmpty());
        QCOMPARE(batchSizes(), (QList<int>{1000, 1000, 500}));
        QCOMPARE(batches_.front().first, copy ? BatchTransportKind::Copy : BatchTransportKind::Insert);
        QCOMPARE(count("plain"), 2500);
        // Large integers are stored exactly, numbers in the column's own style.
        QCOMPARE(value("select count(*) from \"Writer Tests\".plain where big = 9007199254740993 and amount = 1.5 "
                       "and ok and name = 'n' || id"),
                 QStringLiteral("2500"));

        batches_.clear();
        recreate("plain", "id int4 primary key, name varchar(20), amount numeric(12,2), ok bool, big int8");
        run(*w, {});
        QVERIFY(batches_.isEmpty());
        QCOMPARE(count("plain"), 0);
    }

    void batchSizeFromWeights() {
        QCOMPARE(BatchOperateExecutor::BatchSizeForWeight(19), 1000);
        QCOMPARE(BatchOperateExecutor::BatchSizeForWeight(20), 800);
        QCOMPARE(BatchOperateExecutor::BatchSizeForWeight(29), 600);
        QCOMPARE(BatchOperateExecutor::BatchSizeForWeight(30), 500);
        QCOMPARE(BatchOperateExecutor::BatchSizeForWeight(44), 300);
        QCOMPARE(BatchOperateExecutor::BatchSizeForWeight(49), 200);
        QCOMPARE(BatchOperateExecutor::BatchSizeForWeight(50), 100);
        // Ten dates and five strings weigh 25.
        QStringList columns;
        for (int i = 0; i < 10; ++i)
            columns << QStringLiteral("d%1 timestamp").arg(i);
        for (int i = 0; i < 5; ++i)
            columns << QStringLiteral("s%1 varchar(10)").arg(i);
        recreate("wide", columns.join(','));
        auto ts = target("wide", "Append");
        auto w = CreatePostgresWriter(c_, ts.get());
        const Outcome out = run(*w, numberedRows(1300, [](int) {
                                    QStringList r;
                                    for (int i = 0; i < 10; ++i)
                                        r << "2020-01-02 03:04:05";
                                    for (int i = 0; i < 5; ++i)
                                        r << "x";
                                    return r;
                                }));
        QVERIFY(out.raised.isEmpty());
        QCOMPARE(batchSizes(), (QList<int>{600, 600, 100}));
        QCOMPARE(count("wide"), 1300);
    }

    void badRowIsRetriedAlone_data() {
        QTest::addColumn<bool>("copy");
        QTest::addColumn<int>("badRow");
        QTest::newRow("copy, full batch") << true << 1003;
        QTest::newRow("insert, full batch") << false << 1003;
        QTest::newRow("copy, last partial batch") << true << 2401;
        QTest::newRow("insert, last partial batch") << false << 2401;
    }
    void badRowIsRetriedAlone() {
        QFETCH(bool, copy);
        QFETCH(int, badRow);
        recreate("keyed", "id int4 primary key, name text not null");
        auto ts = target("keyed", "Append");
        auto w = CreatePostgresWriter(c_, ts.get());
        w->SetCopyAllowed(copy);
        test::CaptureLog log;
        const Outcome out = run(*w, numberedRows(2500, [badRow](int i) {
                                    return QStringList{QString::number(i == badRow ? 5 : i), "it's " + QString::number(i)};
                                }));
        QCOMPARE(count("keyed"), 2499);
        QCOMPARE(out.raised, QStringList{"Write error at index:  " + QString::number(badRow)});
        QCOMPARE(out.failedRows, 1);
        const QString statement = "insert into \"Writer Tests\".\"keyed\" (\"id\",\"name\") " + CRLF + "  values" +
                                  CRLF + " (5,'it''s " + QString::number(badRow) + "') ";
        QVERIFY2(out.errorMessages.startsWith("At: " + QString::number(badRow) + ", " + statement + CRLF +
                                              "duplicate key value violates unique constraint"),
                 qPrintable(out.errorMessages));
        QVERIFY(out.errorMessages.endsWith(CRLF + statement));
        QCOMPARE(out.failedRowsText, CRLF + "5,'it''s " + QString::number(badRow) + "'");
        QVERIFY(log.Messages().join('\n').contains("TBatchOperateExecutor.ExecureBatch \r\n"));
        // The rows of the failed batch went in once each.
        QCOMPARE(value("select count(distinct id) from \"Writer Tests\".keyed"), QStringLiteral("2499"));
    }

    void errorMessagesCappedAt50() {
        recreate("capped", "id int4 check (id > 0)");
        auto ts = target("capped", "Append");
        auto w = CreatePostgresWriter(c_, ts.get());
        w->BeforeWork();
        Outcome out;
        feed(*w, numberedRows(1200, [](int i) { return QStringList{QString::number(i <= 60 ? -i : i)}; }), out);
        const QStringList lines = w->GetErrorMessages().split(CRLF);
        QCOMPARE(w->GetErrorMessages().count("At: "), 50);
        QCOMPARE(lines.count("Write Error Count>50"), 1);
        QCOMPARE(out.failedRows, 60);
        w->AfterWork();
        QCOMPARE(count("capped"), 1140);
    }

    void noStaleValues() {
        recreate("stale", "id int4, n int4");
        auto ts = target("stale", "Append");
        auto w = CreatePostgresWriter(c_, ts.get());
        run(*w, numberedRows(2000, [](int i) { return QStringList{QString::number(i), i <= 1000 ? "7" : ""}; }));
        QCOMPARE(value("select count(*) from \"Writer Tests\".stale where n is null"), QStringLiteral("1000"));
        QCOMPARE(value("select n from \"Writer Tests\".stale where id = 1001"), QString());
    }

    void noRowSentTwice_data() { transports_data(); }
    void noRowSentTwice() {
        QFETCH(bool, copy);
        recreate("folder", "id int4 primary key");
        auto ts = target("folder", "Append");
        auto w = CreatePostgresWriter(c_, ts.get());
        w->SetCopyAllowed(copy);
        // A folder session: one BeforeWork, a flush after every file, one AfterWork.
        w->BeforeWork();
        Outcome out;
        feed(*w, numberedRows(1500, [](int i) { return QStringList{QString::number(i)}; }), out);
        feed(*w, numberedRows(300, [](int i) { return QStringList{QString::number(10000 + i)}; }), out);
        // A failed full batch, then more rows.
        feed(*w, numberedRows(1000, [](int i) { return QStringList{QString::number(i == 1 ? 1 : 20000 + i)}; }), out,
             false);
        feed(*w, numberedRows(10, [](int i) { return QStringList{QString::number(30000 + i)}; }), out);
        w->AfterWork();
        QCOMPARE(out.raised, QStringList{"Write error at index:  1801"});
        QCOMPARE(count("folder"), 1500 + 300 + 999 + 10);
        QCOMPARE(batchSizes(), (QList<int>{1000, 500, 300, 1000, 10}));
    }

    void sameValueOnEveryPath_data() {
        QTest::addColumn<QString>("loadType");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<bool>("failBatch");
        QTest::newRow("copy batch") << "Append" << true << false;
        QTest::newRow("insert batch") << "Append" << false << false;
        QTest::newRow("literal retry") << "Append" << true << true;
        QTest::newRow("row statements") << "Upsert" << true << false;
    }
    void sameValueOnEveryPath() {
        QFETCH(QString, loadType);
        QFETCH(bool, copy);
        QFETCH(bool, failBatch);
        recreate("parity", "id int4 primary key, day date, zero date, flag bool, yes bool, amount numeric, whole int4, "
                           "ratio float8, label text, big int8, stamp timestamp, at time, u int4 unique");
        // Two value sets, one with a dd/mm/yyyy date (to_timestamp), one plain (COPY can take it).
        for (bool formatted : {true, false}) {
            c_->Exec("truncate \"Writer Tests\".parity");
            auto ts = target("parity", loadType, {}, "id");
            if (formatted)
                ts->DateFormats.SetValue("day", "dd/mm/yyyy");
            auto w = CreatePostgresWriter(c_, ts.get());
            w->SetCopyAllowed(copy);
            QList<QStringList> rows = {{"1", formatted ? "03/04/2021" : "2021-04-03", "1900-01-01", "", "yes",
                                        "(1,234.50)", "12.5", "-0", "a'&b", "NumberLong(9223372036854775807)",
                                        "2021-04-03 10:11:12", "10:11:12", "1"}};
            if (failBatch)
                rows << QStringList{"2", "", "", "", "", "", "", "", "", "", "", "", "1"}; // unique u again
            const Outcome out = run(*w, rows);
            QCOMPARE(out.raised.size(), failBatch ? 1 : 0);
            QCOMPARE(value("select concat_ws('|', day, coalesce(zero::text, 'null'), coalesce(flag::text, 'null'), "
                           "yes, amount, whole, ratio, label, big, stamp, at, u) from \"Writer Tests\".parity where id = 1"),
                     QStringLiteral("2021-04-03|null|null|t|1234.50|13|0|a&b|9223372036854775807|2021-04-03 10:11:12|10:11:12|1"));
            if (!failBatch && loadType == "Append")
                // A date with a format is read on the client and goes by COPY as well.
                QCOMPARE(batches_.back().first, copy ? BatchTransportKind::Copy : BatchTransportKind::Insert);
        }
    }

    // Booleans are read by their own words whatever the column's first value was, and "detect
    // per record" reads each date on its own; a value that is neither is refused, never guessed.
    void valuesReadOnTheirOwn() {
        QFETCH(QString, loadType);
        QFETCH(bool, copy);
        QFETCH(bool, failBatch);
        recreate("own", "id int4 primary key, flag bool, day timestamp, u int4 unique");
        auto ts = target("own", loadType, {}, "id");
        ts->DateFormats.SetValue("day", "detect per record");
        auto w = CreatePostgresWriter(c_, ts.get());
        w->SetCopyAllowed(copy);
        QList<QStringList> rows = {{"1", "yes", "25/04/2021", "1"},        {"2", "F", "2021-04-25 10:11:12", "2"},
                                   {"3", "f", "2021-04-25", "3"},          {"4", "OFF", "25/04/2021 10:11", "4"},
                                   {"5", "abc", "2021-04-25", "5"},        {"6", "5", "2021-04-25", "6"},
                                   {"7", "t", "not a date", "7"},          {"8", "On", "04/25/2021", "8"}};
        if (failBatch)
            rows << QStringList{"9", "1", "2021-04-25", "1"}; // unique u again: the batch is retried
        const Outcome out = run(*w, rows);
        QCOMPARE(out.valueErrors.size(), 3); // "abc", "5", "not a date"
        QCOMPARE(value("select string_agg(id || '=' || flag || '@' || day, ' ' order by id) from \"Writer Tests\".own"),
                 QStringLiteral("1=true@2021-04-25 00:00:00 2=false@2021-04-25 10:11:12 3=false@2021-04-25 00:00:00 "
                                "4=false@2021-04-25 10:11:00 8=true@2021-04-25 00:00:00"));
    }
    void valuesReadOnTheirOwn_data() { sameValueOnEveryPath_data(); }

    // Texts arrive whole on both transports: COPY escapes, line breaks, characters of two, three
    // and four UTF-8 bytes, also next to each other and at the ends of a value.
    void textKeepsEveryCharacter_data() {
        QTest::addColumn<QString>("loadType");
        QTest::addColumn<bool>("copy");
        QTest::newRow("copy batch") << "Append" << true;
        QTest::newRow("insert batch") << "Append" << false;
        QTest::newRow("row statements") << "Upsert" << true;
    }
    void textKeepsEveryCharacter() {
        QFETCH(QString, loadType);
        QFETCH(bool, copy);
        recreate("chars", "id int4 primary key, label text, note varchar(40)");
        const QStringList texts = {QStringLiteral("back\\slash \\N \\\\"), QStringLiteral("tab\there\t"),
                                   QStringLiteral("\nline\r\nbreaks\r"), QStringLiteral("é ü ß ÿ"),
                                   QStringLiteral("€ 中文 ﻿"), QStringLiteral("😀 astral 𝄞"),
                                   QStringLiteral("mixed é\t\\😀\n€"), QStringLiteral("\x01 control \x1f"),
                                   QStringLiteral(" ")};
        auto ts = target("chars", loadType, {}, "id");
        auto w = CreatePostgresWriter(c_, ts.get());
        w->SetCopyAllowed(copy);
        QList<QStringList> rows;
        for (int i = 0; i < texts.size(); ++i)
            rows << QStringList{QString::number(i), texts[i], texts[texts.size() - 1 - i]};
        test::CaptureLog log;
        const Outcome out = run(*w, rows);
        QVERIFY(out.raised.isEmpty());
        // The batch went through as it was sent: a retry would hide a bad escape.
        QVERIFY(!log.Messages().join('\n').contains("TBatchOperateExecutor.ExecureBatch"));
        if (loadType == "Append")
            QCOMPARE(batches_.back().first, copy ? BatchTransportKind::Copy : BatchTransportKind::Insert);
        const pg::Result r = c_->Exec("select label, note from \"Writer Tests\".chars order by id");
        QCOMPARE(r.Rows(), int(texts.size()));
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(r.Value(i, 0), texts[i]);
            QCOMPARE(r.Value(i, 1), texts[texts.size() - 1 - i]);
        }
    }

    // An empty text is a text: the server holds '' for it, never null, whichever way the row
    // went (COPY batch, INSERT batch, literal retry, row statement). Only the null words stand
    // for null.
    void emptyTextIsNotNull_data() { sameValueOnEveryPath_data(); }
    void emptyTextIsNotNull() {
        QFETCH(QString, loadType);
        QFETCH(bool, copy);
        QFETCH(bool, failBatch);
        recreate("empties", "id int4 primary key, t text, v varchar(10), c char(3), u int4 unique");
        auto ts = target("empties", loadType, {}, "id");
        auto w = CreatePostgresWriter(c_, ts.get());
        w->SetCopyAllowed(copy);
        QList<QStringList> rows = {{"1", "", "", "", "1"}, {"2", "null", "(null)", "null", "2"}};
        if (failBatch)
            rows << QStringList{"3", "x", "x", "x", "1"}; // unique u again: the batch fails
        test::CaptureLog log;
        const Outcome out = run(*w, rows);
        QCOMPARE(out.raised.size(), failBatch ? 1 : 0);
        QCOMPARE(log.Messages().join('\n').contains("TBatchOperateExecutor.ExecureBatch"), failBatch);
        QCOMPARE(value("select concat_ws(',', t = '', v = '', c = '') from \"Writer Tests\".empties where id = 1"),
                 QStringLiteral("t,t,t"));
        QCOMPARE(value("select concat_ws(',', t is null, v is null, c is null) from \"Writer Tests\".empties "
                       "where id = 2"),
                 QStringLiteral("t,t,t"));
    }

    // A client encoding other than UTF-8 ("UseUnicode" off on a WIN1252 database): COPY's
    // escapes and the text conversion meet, and every character arrives as it was, on every
    // transport, without a COPY batch having to be retried.
    void nonUtf8ClientKeepsEveryCharacter_data() { sameValueOnEveryPath_data(); }
    void nonUtf8ClientKeepsEveryCharacter() {
        QFETCH(QString, loadType);
        QFETCH(bool, copy);
        QFETCH(bool, failBatch);
        const QString database = QStringLiteral("lorvane_writer_win1252");
        {
            pg::Connection su;
            su.Settings() = test::PgSuperuserSettings();
            su.Connect();
            if (su.QueryValue("select count(*) from pg_database where datname = $1", pg::Params{database}) == u"0")
                su.Exec("create database " + su.EscapeIdentifier(database) +
                        " encoding 'WIN1252' lc_collate 'C' lc_ctype 'C' template template0 owner " +
                        su.EscapeIdentifier(test::PgTestSettings().Username));
        }
        DBObjectFactory f(QStringLiteral("Postgres"));
        pg::Connection& c = *f.GetConnection();
        c.Settings() = test::PgTestSettings();
        c.Settings().Database = database;
        c.Settings().UseUnicode = false;
        c.Connect();
        QCOMPARE(c.ClientEncoding(), QStringLiteral("WIN1252"));
        c.Exec("drop table if exists chars; create table chars (id int4 primary key, label text, note varchar(40))");
        const QStringList texts = {QStringLiteral("tab\there\t"),
                                   QStringLiteral("\nline\r\nbreaks\r"),
                                   QStringLiteral("cr\ronly"),
                                   QStringLiteral("back\\slash \\N \\\\ \\r"),
                                   QStringLiteral("é ü ß ÿ € Š œ ‰"),
                                   QStringLiteral("mixed é\t\\€\n\r…"),
                                   QStringLiteral("\x01 control \x1f"),
                                   QString()};
        auto ts = targetOn(f, QStringLiteral("public"), QStringLiteral("chars"), loadType, {}, QStringLiteral("id"));
        auto w = CreatePostgresWriter(&c, ts.get());
        w->SetCopyAllowed(copy);
        QList<QStringList> rows;
        for (int i = 0; i < texts.size(); ++i)
            rows << QStringList{QString::number(i), texts[i], texts[texts.size() - 1 - i]};
        if (failBatch)
            rows << QStringList{"0", "again", "again"}; // the same key again: the batch fails
        test::CaptureLog log;
        const Outcome out = run(*w, rows);
        QCOMPARE(out.raised.size(), failBatch ? 1 : 0);
        QCOMPARE(log.Messages().join('\n').contains("TBatchOperateExecutor.ExecureBatch"), failBatch);
        if (loadType == "Append")
            QCOMPARE(batches_.back().first, copy ? BatchTransportKind::Copy : BatchTransportKind::Insert);
        const pg::Result r = c.Exec("select label, note, label is null, note is null from chars order by id");
        QCOMPARE(r.Rows(), int(texts.size()));
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(r.Value(i, 0), texts[i]);
            QCOMPARE(r.Value(i, 1), texts[texts.size() - 1 - i]);
            QCOMPARE(r.Value(i, 2), QStringLiteral("f"));
            QCOMPARE(r.Value(i, 3), QStringLiteral("f"));
        }
        // The server holds the characters themselves, not their UTF-8 bytes read as WIN1252.
        QCOMPARE(c.QueryValue("select count(*) from chars where label = " + c.EscapeLiteral(texts[4]) +
                              " and octet_length(label) = " + QString::number(texts[4].size())),
                 QStringLiteral("1"));
    }

    // A lost connection ends the sending: nothing is retried on it, the error carries the
    // server's message, the rows not stored are the failed ones, and the writer knows the last
    // row the server stored.
    void lostConnectionIsNotRetried_data() { textKeepsEveryCharacter_data(); }
    void lostConnectionIsNotRetried() {
        QFETCH(QString, loadType);
        QFETCH(bool, copy);
        recreate("lost", "id int4 primary key, v text");
        DBObjectFactory f(QStringLiteral("Postgres"));
        pg::Connection& c = *f.GetConnection();
        c.Settings() = test::PgTestSettings();
        c.Connect();
        auto ts = targetOn(f, kSchema, QStringLiteral("lost"), loadType, {}, QStringLiteral("id"));
        auto w = CreatePostgresWriter(&c, ts.get());
        w->SetCopyAllowed(copy);
        test::CaptureLog log;
        w->BeforeWork();
        auto writeRow = [&](int i) {
            w->NewRecord();
            w->SetValue(0, QString::number(i));
            w->SetValue(1, QStringLiteral("v"));
            w->Write();
        };
        for (int i = 1; i <= 1000; ++i)
            writeRow(i); // the first batch or group goes at row 1000
        QCOMPARE(w->LastStoredRow(), 1000);
        c_->Exec("select pg_terminate_backend($1::int, 10000)", pg::Params{QString::number(c.BackendPid())});
        QString message;
        int failedAt = 0;
        for (int i = 1001; i <= 2000 && failedAt == 0; ++i) {
            try {
                writeRow(i);
            } catch (const pg::ConnectionLost& e) {
                message = e.message();
                failedAt = i;
            }
        }
        QCOMPARE(failedAt, 2000);
        QCOMPARE(message, QStringLiteral("terminating connection due to administrator command"));
        QCOMPARE(w->LastStoredRow(), 1000);
        QCOMPARE(w->GetFailedRowCount(), 1000);
        QCOMPARE(w->GetFailedRowsText().count("\r\n"), 1000);
        QVERIFY(w->GetFailedRowsText().startsWith("\r\n1001,'v'\r\n1002,'v'"));
        QCOMPARE(w->GetErrorMessages(), QString()); // no row was tried alone
        QVERIFY(!log.Messages().join('\n').contains("At: "));
        w->AfterWork();
        QCOMPARE(w->LastStoredRow(), 1000);
        QCOMPARE(count("lost"), 1000);
    }

    void replaceEmptiesTheTable() {
        recreate("repl", "id int4");
        c_->Exec("insert into \"Writer Tests\".repl values (1), (2)");
        auto ts = target("repl", "Replace");
        auto w = CreatePostgresWriter(c_, ts.get());
        run(*w, {{"7"}});
        QCOMPARE(value("select string_agg(id::text, ',') from \"Writer Tests\".repl"), QStringLiteral("7"));
    }

    void replaceFallsBackToDelete() {
        recreate("guarded", "id int4");
        c_->Exec("insert into \"Writer Tests\".guarded values (1), (2)");
        // A role that may delete but not truncate, and one that may do neither.
        pg::Connection su;
        su.Settings() = test::PgSuperuserSettings();
        su.Settings().Database = test::PgServer::FromEnv().database;
        su.Connect();
        su.Exec("drop role if exists writer_deleter; drop role if exists writer_inserter;"
                "create role writer_deleter login password 'del-pw'; create role writer_inserter login password 'ins-pw';"
                "grant usage on schema \"Writer Tests\" to writer_deleter, writer_inserter;"
                "grant select, insert, delete on \"Writer Tests\".guarded to writer_deleter;"
                "grant select, insert on \"Writer Tests\".guarded to writer_inserter");
        for (const QString role : {"writer_deleter", "writer_inserter"}) {
            DBObjectFactory f(QStringLiteral("Postgres"));
            pg::Connection& c = *f.GetConnection();
            c.Settings() = test::PgTestSettings();
            c.Settings().Username = role;
            c.Settings().Password = role == "writer_deleter" ? "del-pw" : "ins-pw";
            c.Connect();
            DBTableStruct ts;
            ts.SetFactory(&f);
            ts.SchemaName = kSchema;
            ts.TableName = "guarded";
            ts.FillStruct();
            ts.LoadType = "Replace";
            auto w = CreatePostgresWriter(&c, &ts);
            if (role == "writer_deleter") {
                run(*w, {{"9"}});
                QCOMPARE(value("select string_agg(id::text, ',') from \"Writer Tests\".guarded"), QStringLiteral("9"));
            } else {
                // The table is emptied only when the first rows are about to be sent.
                w->BeforeWork();
                try {
                    w->NewRecord();
                    w->SetValue(0, QStringLiteral("5"));
                    w->Write();
                    w->Flush();
                    QFAIL("no error");
                } catch (const Error& e) {
                    QCOMPARE(e.message(), "delete from \"Writer Tests\".\"guarded\"" + CRLF +
                                              "permission denied for table guarded");
                }
                QCOMPARE(value("select string_agg(id::text, ',') from \"Writer Tests\".guarded"), QStringLiteral("9"));
            }
        }
        su.Exec("drop owned by writer_deleter; drop owned by writer_inserter; drop role writer_deleter; "
                "drop role writer_inserter");
    }

    void updateAndUpsertByKey() {
        const QString table = "\"Mixed \"\"Case\"\"\"";
        recreate(table, "\"Key\" int4 primary key, \"Its \"\"Name\"\"\" varchar(20) not null, "
                        "\"Score\" numeric check (\"Score\" >= 0)");
        c_->Exec("insert into \"Writer Tests\"." + table + " values (1, 'one', 1), (2, 'two', 2)");
        const QStringList fields{"Key", "Its \"Name\"", "Score"};
        {
            auto ts = target("Mixed \"Case\"", "Update", fields, "Key");
            auto w = CreatePostgresWriter(c_, ts.get());
            const Outcome out = run(*w, {{"1", "uno", "10"}, {"3", "tres", "30"}, {"2", "dos", "-1"}});
            QCOMPARE(w->ExecutorKind(), kOneByOneExecutor);
            QCOMPARE(out.raised, QStringList{"Write error at index:  3"});
            QVERIFY(out.errorMessages.contains("violates check constraint"));
        }
        QCOMPARE(value("select string_agg(concat_ws(':', \"Key\", \"Its \"\"Name\"\"\", \"Score\"), ',' order by "
                       "\"Key\") from \"Writer Tests\"." + table),
                 QStringLiteral("1:uno:10,2:two:2"));
        {
            auto ts = target("Mixed \"Case\"", "Upsert", fields, "key");
            auto w = CreatePostgresWriter(c_, ts.get());
            const Outcome out = run(*w, {{"2", "zwei", "20"}, {"3", "drei", "30"}, {"4", "null", "40"}});
            QCOMPARE(out.raised, QStringList{"Write error at index:  3"});
            QVERIFY(out.errorMessages.contains("null value in column"));
            QCOMPARE(out.failedRowsText, CRLF + "4,null,40");
        }
        QCOMPARE(value("select string_agg(concat_ws(':', \"Key\", \"Its \"\"Name\"\"\", \"Score\"), ',' order by "
                       "\"Key\") from \"Writer Tests\"." + table),
                 QStringLiteral("1:uno:10,2:zwei:20,3:drei:30"));
    }

    void rowGroupsRetriedInOrder() {
        recreate("grouped", "id int4 primary key, v text not null");
        auto ts = target("grouped", "Upsert", {}, "id");
        auto w = CreatePostgresWriter(c_, ts.get());
        // Groups of 1000 rows: row 1003 fails; a key repeated around it keeps its last value.
        const Outcome out = run(*w, numberedRows(2500, [](int i) {
                                    if (i == 1002 || i == 1004)
                                        return QStringList{"5", "v" + QString::number(i)};
                                    return QStringList{QString::number(i), i == 1003 ? "null" : "v"};
                                }));
        QCOMPARE(out.raised, QStringList{"Write error at index:  1003"});
        QCOMPARE(out.failedRows, 1);
        QCOMPARE(count("grouped"), 2497);
        QCOMPARE(value("select v from \"Writer Tests\".grouped where id = 5"), QStringLiteral("v1004"));
    }

    void unmappedKeyRefusedBeforeAnything() {
        recreate("unkeyed", "id int4, v text");
        c_->Exec("insert into \"Writer Tests\".unkeyed values (1, 'a')");
        for (const QString type : {"Update", "Upsert"}) {
            auto ts = target("unkeyed", type, {"v"}, "id");
            auto w = CreatePostgresWriter(c_, ts.get());
            try {
                w->BeforeWork();
                QFAIL("no error");
            } catch (const Error& e) {
                QCOMPARE(e.message(), QStringLiteral("Please check Update Key: id"));
            }
        }
        QCOMPARE(value("select v from \"Writer Tests\".unkeyed"), QStringLiteral("a"));
    }

    void rowExecutorIntegers() {
        recreate("ints", "id int4 primary key, n int4, big int8");
        auto ts = target("ints", "Upsert", {}, "id");
        auto w = CreatePostgresWriter(c_, ts.get());
        test::CaptureLog log;
        const Outcome out = run(*w, {{"1", "12345678901", "1"}, {"2", "5", "12345678901234567"}});
        QCOMPARE(out.raised, QStringList{"Write error at index:  1"});
        QVERIFY2(out.errorMessages.contains("out of range for type integer"), qPrintable(out.errorMessages));
        QVERIFY(out.errorMessages.startsWith("At: 1, WITH upsert AS (UPDATE"));
        QCOMPARE(value("select big from \"Writer Tests\".ints where id = 2"), QStringLiteral("12345678901234567"));
        QCOMPARE(count("ints"), 1);
    }

    void rowExecutorDateDiagnostics() {
        recreate("dated", "id int4 primary key, d date");
        auto ts = target("dated", "Update", {}, "id");
        ts->DateFormats.SetValue("d", "yyyy-mm-dd");
        auto w = CreatePostgresWriter(c_, ts.get());
        test::CaptureLog log;
        const Outcome out = run(*w, {{"x1", "2020-01-01"}});
        QVERIFY(out.raised.isEmpty());
        QCOMPARE(out.valueErrors.size(), 1);
        QVERIFY(out.valueErrors.front().startsWith("TOneByOneExecutor.SetValue id\r\n"));
        c_->Exec("insert into \"Writer Tests\".dated values (1, null)");
        const Outcome bad = run(*w, {{"1", "2020-13-45"}});
        QCOMPARE(bad.raised.size(), 1);
        QVERIFY(log.Messages().join('\n').contains("In TUniDBWriter.Write, All Date: d=>\"2020-13-45\"    "));
    }

    void byteaWrittenRowByRow() {
        recreate("blobs", "id int4, data bytea");
        auto ts = target("blobs", "Append");
        auto w = CreatePostgresWriter(c_, ts.get());
        run(*w, {{"1", "AB\\x"}, {"2", "null"}});
        QCOMPARE(w->ExecutorKind(), kOneByOneExecutor);
        QCOMPARE(value("select encode(data, 'hex') from \"Writer Tests\".blobs where id = 1"),
                 QStringLiteral("41425c78"));
        QCOMPARE(value("select count(*) from \"Writer Tests\".blobs where data is null"), QStringLiteral("1"));
    }

    void viewsAndRulesGoByInsert() {
        recreate("based", "id int4, v text");
        c_->Exec("create or replace view \"Writer Tests\".over as select * from \"Writer Tests\".based");
        auto ts = target("over", "Append");
        auto w = CreatePostgresWriter(c_, ts.get());
        const Outcome out = run(*w, {{"1", "x"}});
        QVERIFY(out.raised.isEmpty());
        QCOMPARE(batches_.front().first, BatchTransportKind::Insert);
        QCOMPARE(count("based"), 1);
    }

    void fieldNamesRequired() {
        recreate("empty", "id int4");
        auto ts = target("empty", "Append");
        ts->FieldNames.clear();
        auto w = CreatePostgresWriter(c_, ts.get());
        try {
            w->BeforeWork();
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("FieldNames is not init."));
        }
    }

    // Columns the table lacks are named once, before anything is sent, whatever the load type.
    void missingColumnsRefusedBeforeAnyRow_data() {
        QTest::addColumn<QString>("loadType");
        for (const char* type : {"Append", "Replace", "Update", "Upsert"})
            QTest::newRow(type) << QString::fromLatin1(type);
    }
    void missingColumnsRefusedBeforeAnyRow() {
        QFETCH(QString, loadType);
        recreate("lacking", "id int4 primary key, name text");
        c_->Exec("insert into \"Writer Tests\".lacking values (1, 'old')");
        auto ts = target("lacking", loadType, {"id", "naem", "name", "Qty"}, "id");
        auto w = CreatePostgresWriter(c_, ts.get());
        try {
            w->BeforeWork();
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("The table \"Writer Tests\".\"lacking\" has no columns \"naem\", \"Qty\": "
                                                 "nothing was written."));
        }
        QCOMPARE(value("select string_agg(id || name, ',') from \"Writer Tests\".lacking"), QStringLiteral("1old"));
        QVERIFY(!c_->InTransaction());
    }

    void needsSourceSampleForAutoDetect() {
        recreate("auto", "id int4, d timestamp");
        auto ts = target("auto", "Append");
        auto w = CreatePostgresWriter(c_, ts.get());
        QVERIFY(!w->NeedsSourceSample());
        ts->DateFormats.SetValue("d", "Auto Detect");
        QVERIFY(w->NeedsSourceSample());
        w->ReadSourceSample({{"1", "2021-03-04 10:00:00"}});
        QCOMPARE(ts->DateFormats.Value("d"), QStringLiteral("YYYY-MM-DD HH24:MI:SS"));
        const Outcome out = run(*w, {{"1", "2021-03-04 10:00:00"}});
        QVERIFY(out.raised.isEmpty());
        QCOMPARE(value("select d from \"Writer Tests\".auto"), QStringLiteral("2021-03-04 10:00:00"));
    }
};

LORVANE_TEST_MAIN(PostgresWriterTest)
#include "tst_postgres_writer.moc"
