/*
 * Exercises the Postgres writer's chunk streams. The tests cover a connection cut in the middle of
 * a chunk, a WIN1252 client encoding, the state a run leaves on its connection, a chunk's byte cap
 * and its row limit in whole batches, upsert through a staging table with null keys, and an error
 * limit that turns streaming off. Most tests describe a table in "Stream Tests" with a
 * DBTableStruct, create a writer with CreatePostgresWriter, then call BeforeWork,
 * NewRecord/SetValue/Write for each row, Flush and AfterWork in that order. initTestCase sets the
 * static chunk row setting to 1000, and the tests that change it set it back to 1000. Several
 * tests give the writer its own connection from a DBObjectFactory, while c_ prepares the table and
 * checks it.
 */
#include "support/test_env.h"
#include "writer/writer_db.h"

#include "db/db_object_factory.h"
#include "db/postgres_db_helper.h"
#include "support/capture_log.h"
#include "support/pg_test_support.h"
#include "table/catalog_classes.h"
#include "table/db_table_struct.h"
#include "writer/postgres_writer.h"

#include <QRegularExpression>

using namespace lorvane;

// The COPY stream of a chunk: what the server keeps when the connection goes in the middle of
// one, and what the writer then tells.
class CopyStreamWriterTest : public QObject {
    Q_OBJECT
    test::WriterDb db_;
    // The shared connection from db_, used to set up and inspect tables and, in the cut test, to
    // terminate the writer's own backend.
    pg::Connection* c_ = nullptr;

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        db_.Open(QStringLiteral("Stream Tests"));
        c_ = db_.connection;
        // The cut test relies on this value: its first chunk ends at row 1000.
        BatchOperateExecutor::SetChunkRows(1000);
    }
    void cleanupTestCase() { BatchOperateExecutor::SetChunkRows(0); }

    // A chunk is stored whole or not at all: after a cut, the rows of the chunk that was open are
    // the failed rows (none tried again), and the last stored row is the end of the chunk before.
    void cutConnectionLosesTheOpenChunkOnly_data() {
        QTest::addColumn<QString>("loadType");
        QTest::addColumn<int>("textLength");
        // Each load type runs twice. With one-character texts, nothing of the open chunk reaches
        // the server before its row limit, so the cut shows only at row 2000. With 2000-character
        // texts, parts leave earlier, so the cut can show at any row after 1000.
        for (const char* type : {"Append", "Upsert", "Update"}) {
            QTest::addRow("%s, chunk ends at its row limit", type) << QString::fromLatin1(type) << 1;
            QTest::addRow("%s, parts leave before the chunk ends", type) << QString::fromLatin1(type) << 2000;
        }
    }
    void cutConnectionLosesTheOpenChunkOnly() {
        QFETCH(QString, loadType);
        QFETCH(int, textLength);
        c_->Exec("drop table if exists \"Stream Tests\".cut; create table \"Stream Tests\".cut (id int4, v text)");
        // The writer gets a connection of its own, so that connection can be terminated while c_
        // stays up to do the terminating and to check the table.
        DBObjectFactory f(QStringLiteral("Postgres"));
        pg::Connection& c = *f.GetConnection();
        c.Settings() = test::PgTestSettings();
        c.Connect();
        auto ts = std::make_unique<DBTableStruct>();
        ts->SetFactory(&f);
        ts->SchemaName = QStringLiteral("Stream Tests");
        ts->TableName = QStringLiteral("cut");
        ts->FillStruct();
        ts->LoadType = loadType;
        ts->UpdateKey = QStringLiteral("id");
        // For Update, ids 1 to 2000 exist as 'old' beforehand, and the final check counts only the
        // rows changed away from 'old'.
        if (loadType == u"Update")
            c_->Exec("insert into \"Stream Tests\".cut select g, 'old' from generate_series(1, 2000) g");
        auto w = CreatePostgresWriter(&c, ts.get());
        w->SetStreamChunks(true);
        test::CaptureLog log;
        w->BeforeWork();
        // Append must give a BatchOperateExecutor that streams; any other load type must give a
        // OneByOneExecutor in Bulk mode.
        if (auto* batch = dynamic_cast<BatchOperateExecutor*>(w->Executor()))
            QVERIFY(batch->Streams());
        else
            QVERIFY(dynamic_cast<OneByOneExecutor&>(*w->Executor()).Bulk());
        const QString text(textLength, u'v');
        auto writeRow = [&](int i) {
            w->NewRecord();
            w->SetValue(0, QString::number(i));
            w->SetValue(1, text);
            w->Write();
        };
        for (int i = 1; i <= 1000; ++i)
            writeRow(i); // the first chunk ends at row 1000
        // The first chunk is stored whole before the cut.
        QCOMPARE(w->LastStoredRow(), 1000);
        // Terminates the writer connection's backend by its pid and waits up to 10000 ms for it to
        // end.
        c_->Exec("select pg_terminate_backend($1::int, 10000)", pg::Params{QString::number(c.BackendPid())});
        QString message;
        int failedAt = 0;
        // Rows are written until the first ConnectionLost, and failedAt records the row that
        // raised it, which also stops the loop.
        for (int i = 1001; i <= 2000 && failedAt == 0; ++i) {
            try {
                writeRow(i);
            } catch (const pg::ConnectionLost& e) {
                message = e.message();
                failedAt = i;
            }
        }
        QVERIFY(failedAt > 1000);
        if (textLength == 1)
            QCOMPARE(failedAt, 2000);
        QVERIFY2(message == QStringLiteral("terminating connection due to administrator command") ||
                     message.contains(QStringLiteral("server closed the connection unexpectedly")) ||
                     message.contains(QStringLiteral("connection")),
                 qPrintable(message));
        QCOMPARE(w->LastStoredRow(), 1000);
        // The failed rows are those of the open chunk up to the failure. For example, a failure at
        // row 2000 gives 1000 failed rows, 1001 to 2000, each preceded by CRLF in the failed text,
        // with its text value in single quotes.
        QCOMPARE(w->GetFailedRowCount(), failedAt - 1000);
        QCOMPARE(w->GetFailedRowsText().count("\r\n"), failedAt - 1000);
        QVERIFY(w->GetFailedRowsText().startsWith("\r\n1001,'" + text + "'\r\n1002,'"));
        QCOMPARE(w->GetErrorMessages(), QString()); // no row was tried alone
        QVERIFY(!log.Messages().join('\n').contains("At: "));
        // AfterWork does not retry the lost rows: the stored row count and the table still end at
        // row 1000.
        w->AfterWork();
        QCOMPARE(w->LastStoredRow(), 1000);
        if (loadType == u"Update")
            QCOMPARE(c_->QueryValue("select count(*) || ',' || max(id) from \"Stream Tests\".cut where v <> 'old'"),
                     QStringLiteral("1000,1000"));
        else
            QCOMPARE(c_->QueryValue("select count(*) || ',' || max(id) from \"Stream Tests\".cut"),
                     QStringLiteral("1000,1000"));
    }

    // A client encoding other than UTF-8: the chunk's parts are converted as they leave, and a
    // failed chunk read back gives the very texts again (escapes, non-ASCII).
    void nonUtf8ClientThroughChunks_data() {
        QTest::addColumn<QString>("loadType");
        QTest::addColumn<bool>("failChunk");
        QTest::newRow("Append") << QStringLiteral("Append") << false;
        QTest::newRow("Append, chunk fails") << QStringLiteral("Append") << true;
        QTest::newRow("Upsert") << QStringLiteral("Upsert") << false;
        QTest::newRow("Upsert, chunk fails") << QStringLiteral("Upsert") << true;
    }
    void nonUtf8ClientThroughChunks() {
        QFETCH(QString, loadType);
        QFETCH(bool, failChunk);
        // The WIN1252 database is created only when it is missing, through a superuser connection,
        // and is reused afterwards. template0 is used because a new database may only take an
        // encoding other than the default template's when copied from template0.
        const QString database = QStringLiteral("lorvane_stream_win1252");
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
        // With UseUnicode off, the client encoding must come out as WIN1252, so every part of the
        // chunk is converted as it is sent.
        c.Settings().UseUnicode = false;
        c.Connect();
        QCOMPARE(c.ClientEncoding(), QStringLiteral("WIN1252"));
        c.Exec("drop table if exists chars; create table chars (id int4 primary key, label text, note varchar(5))");
        // The texts hold tabs, line breaks, backslashes and a literal \N, characters WIN1252 has
        // outside ASCII, and an empty one; each must read back unchanged.
        const QStringList texts = {QStringLiteral("tab\there\t"), QStringLiteral("\nline\r\nbreaks\r"),
                                   QStringLiteral("back\\slash \\N \\\\ \\r"), QStringLiteral("é ü ß ÿ € Š œ ‰"),
                                   QStringLiteral("mixed é\t\\€\n\r…"), QString()};
        auto ts = std::make_unique<DBTableStruct>();
        ts->SetFactory(&f);
        ts->SchemaName = QStringLiteral("public");
        ts->TableName = QStringLiteral("chars");
        ts->FillStruct();
        ts->LoadType = loadType;
        ts->UpdateKey = QStringLiteral("id");
        auto w = CreatePostgresWriter(&c, ts.get());
        w->SetStreamChunks(true);
        w->BeforeWork();
        QStringList raised;
        auto write = [&](int id, const QString& label, const QString& note) {
            w->NewRecord();
            w->SetValue(0, QString::number(id));
            w->SetValue(1, label);
            w->SetValue(2, note);
            try {
                w->Write();
            } catch (const Error& e) {
                raised << e.message();
            }
        };
        for (int i = 0; i < texts.size(); ++i)
            write(i, texts[i], QStringLiteral("n%1").arg(i));
        // The note "far too long" exceeds varchar(5), so row 99 fails, and the chunk holding it
        // fails with it. The other rows of that chunk must still be stored, and only row 99
        // appears in the failed text.
        if (failChunk)
            write(99, QStringLiteral("é"), QStringLiteral("far too long")); // fails on its own
        try {
            w->Flush();
        } catch (const Error& e) {
            raised << e.message();
        }
        QCOMPARE(raised, failChunk ? QStringList{QStringLiteral("Write error at index:  7")} : QStringList{});
        if (failChunk)
            QVERIFY2(w->GetFailedRowsText().startsWith(QStringLiteral("\r\n99,'é','far too long'")),
                     qPrintable(w->GetFailedRowsText()));
        w->AfterWork();
        // Only the six ids 0 to 5 are stored, with their texts as written; row 99 is absent.
        const pg::Result r = c.Exec("select label, note from chars order by id");
        QCOMPARE(r.Rows(), int(texts.size()));
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(r.Value(i, 0), texts[i]);
            QCOMPARE(r.Value(i, 1), QStringLiteral("n%1").arg(i));
        }
    }

    // What a run leaves on its connection between chunks and after them: no prepared statement,
    // no staging table, no open transaction, so a pooler may hand the connection to another client
    // at any of those points; and no two runs use the same staging table name.
    void chunksLeaveNoConnectionState_data() {
        QTest::addColumn<QString>("loadType");
        QTest::addColumn<bool>("copy");
        for (const char* type : {"Append", "Update", "Upsert"}) {
            QTest::addRow("%s, chunks", type) << QString::fromLatin1(type) << true;
            QTest::addRow("%s, statements", type) << QString::fromLatin1(type) << false;
        }
    }
    void chunksLeaveNoConnectionState() {
        QFETCH(QString, loadType);
        QFETCH(bool, copy);
        c_->Exec("drop table if exists \"Stream Tests\".st; create table \"Stream Tests\".st (id int4 primary key, v text)");
        c_->Exec("insert into \"Stream Tests\".st select g, 'old' from generate_series(1, 3000, 2) g");
        DBObjectFactory f(QStringLiteral("Postgres"));
        pg::Connection& c = *f.GetConnection();
        c.Settings() = test::PgTestSettings();
        c.Connect();
        // Returns "prepared statements,relations in the session's temp schema"; "0,0" means the
        // run left neither behind.
        auto state = [&c] {
            return c.QueryValue("select (select count(*) from pg_prepared_statements) || ',' || "
                                "(select count(*) from pg_class where relnamespace = pg_my_temp_schema())");
        };
        QStringList stages;
        // Two runs share one connection, so the second run also shows that nothing from the first
        // run remains; the staging table names of the two runs are compared afterwards.
        for (int run = 0; run < 2; ++run) {
            auto ts = std::make_unique<DBTableStruct>();
            ts->SetFactory(&f);
            ts->SchemaName = QStringLiteral("Stream Tests");
            ts->TableName = QStringLiteral("st");
            ts->FillStruct();
            ts->LoadType = loadType;
            ts->UpdateKey = QStringLiteral("id");
            auto w = CreatePostgresWriter(&c, ts.get());
            w->SetStreamChunks(true);
            w->SetCopyAllowed(copy);
            test::CaptureLog log;
            w->BeforeWork();
            QCOMPARE(state(), QStringLiteral("0,0"));
            for (int i = 1; i <= 2500; ++i) {
                w->NewRecord();
                // Write failures are swallowed here; only the connection state and the final count
                // matter.
                w->SetValue(0, QString::number(i == 2200 ? 1 : i)); // a repeated key: a chunk goes by groups
                w->SetValue(1, QStringLiteral("new"));
                try {
                    w->Write();
                } catch (const Error&) {
                }
                // Every 1000 rows, that is between chunks, the connection must hold no open
                // transaction, no prepared statement and no temp table.
                if (i % 1000 == 0) {
                    QVERIFY(!c.InTransaction());
                    QCOMPARE(state(), QStringLiteral("0,0"));
                }
            }
            try {
                w->Flush();
            } catch (const Error&) {
            }
            w->AfterWork();
            QCOMPARE(state(), QStringLiteral("0,0"));
            // The staging table name is taken from the log; for a non-Append load with COPY, each
            // run must log one, and the two names must differ.
            static const QRegularExpression stage(QStringLiteral("lorvane_stage_[0-9a-f]+"));
            const auto m = stage.match(log.Messages().join('\n'));
            if (m.hasMatch())
                stages << m.captured(0);
        }
        if (copy && loadType != u"Append") {
            QCOMPARE(stages.size(), 2);
            QVERIFY(stages[0] != stages[1]);
        }
        // The table starts with the odd ids 1 to 2999. Append can only add the even ids 2 to 2500
        // other than 2200, which is replaced by key 1: 1249 rows. Update changes the odd ids up to
        // 2499: 1250 rows. Upsert sets ids 1 to 2500 except 2200: 2499 rows.
        QCOMPARE(c_->QueryValue("select count(*) from \"Stream Tests\".st where v = 'new'"),
                 loadType == u"Append" ? QStringLiteral("1249")
                 : loadType == u"Update" ? QStringLiteral("1250")
                                         : QStringLiteral("2499"));
    }

    // A chunk of large rows ends at the byte cap, at a whole batch, long before its row limit: the
    // memory it holds stays bounded, and the table is the same as with small chunks.
    void chunkEndsAtTheByteCap() {
        c_->Exec("drop table if exists \"Stream Tests\".big; create table \"Stream Tests\".big (id int4, v text)");
        auto ts = std::make_unique<DBTableStruct>();
        ts->SetFactory(db_.factory.get());
        ts->SchemaName = QStringLiteral("Stream Tests");
        ts->TableName = QStringLiteral("big");
        ts->FillStruct();
        ts->LoadType = QStringLiteral("Append");
        // With a row limit of 50000, only the byte cap can end a chunk among these 12000 rows.
        BatchOperateExecutor::SetChunkRows(50000);
        auto w = CreatePostgresWriter(c_, ts.get());
        w->SetStreamChunks(true);
        w->BeforeWork();
        auto* batch = dynamic_cast<BatchOperateExecutor*>(w->Executor());
        QVERIFY(batch && batch->Streams());
        // Weight 6 (text counts 5): batches of 1000 rows of 5 KB, 5 MB a batch.
        const QString text(5000, u'x');
        QList<int> stored;
        for (int i = 1; i <= 12000; ++i) {
            w->NewRecord();
            w->SetValue(0, QString::number(i));
            w->SetValue(1, text);
            w->Write();
            // Collects each distinct LastStoredRow value: it starts at 0 and only moves when a
            // chunk is stored.
            if (stored.isEmpty() || stored.back() != w->LastStoredRow())
                stored << w->LastStoredRow();
            QVERIFY(batch->ChunkBytes() <= BatchOperateExecutor::kChunkBytes + 1000 * 5010);
        }
        w->Flush();
        w->AfterWork();
        // The chunk row setting is restored before the comparisons, so a failed comparison cannot
        // leave 50000 in place for later tests.
        BatchOperateExecutor::SetChunkRows(1000);
        // 16 MB are reached within the fourth batch of 5 MB: chunks of 4000 rows, not 50,000.
        QCOMPARE(stored, (QList<int>{0, 4000, 8000, 12000}));
        // 12000 rows of 5000 characters each make a total length of 60000000, and every id is
        // present exactly once.
        QCOMPARE(c_->QueryValue("select count(*) || ',' || sum(length(v)) || ',' || count(distinct id) from "
                                "\"Stream Tests\".big"),
                 QStringLiteral("12000,60000000,12000"));
    }

    // A chunk holds whole batches: its row limit is rounded up to them, never down.
    void chunkRowLimitInWholeBatches() {
        // With 2500 chunk rows, the limit becomes whole batches, rounded up: batches of 1000 give
        // 3 batches (3000), batches of 600 give 5 (3000), batches of 800 give 4 (3200), and
        // batches of 2500 give exactly 2500. With 10 chunk rows, one batch of 1000 is the limit.
        BatchOperateExecutor::SetChunkRows(2500);
        QCOMPARE(BatchOperateExecutor::ChunkRowLimit(1000), 3000);
        QCOMPARE(BatchOperateExecutor::ChunkRowLimit(600), 3000);
        QCOMPARE(BatchOperateExecutor::ChunkRowLimit(800), 3200);
        QCOMPARE(BatchOperateExecutor::ChunkRowLimit(2500), 2500);
        BatchOperateExecutor::SetChunkRows(10);
        QCOMPARE(BatchOperateExecutor::ChunkRowLimit(1000), 1000);
        BatchOperateExecutor::SetChunkRows(1000);
    }

    // Upsert through the staging table inserts every key the table lacks, null keys included
    // (a null key matches no row): keys null in the file, null in the table, and all new.
    void upsertInsertsNewAndNullKeys_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("after");
        // before lists the table's k:v rows, keys gives the file's keys, whose values are new1,
        // new2 and so on in order, and after is the table ordered by k with nulls last, then by v.
        QTest::newRow("null keys in the file") << "1:old" << QStringList{"1", "", "2", ""}
                                               << "1:new1,2:new3,null:new2,null:new4";
        QTest::newRow("null keys in the table") << "1:old,null:old" << QStringList{"1", "3"}
                                                << "1:new1,3:new2,null:old";
        QTest::newRow("every key new") << "" << QStringList{"5", "6", "7"} << "5:new1,6:new2,7:new3";
    }
    void upsertInsertsNewAndNullKeys() {
        QFETCH(QString, before);
        QFETCH(QStringList, keys);
        QFETCH(QString, after);
        c_->Exec("drop table if exists \"Stream Tests\".up; create table \"Stream Tests\".up (k int4 unique, v text)");
        // Each before entry is built into an insert, and a key of null becomes an SQL null.
        for (const QString& entry : before.split(',', Qt::SkipEmptyParts)) {
            const QStringList kv = entry.split(':');
            c_->Exec("insert into \"Stream Tests\".up values (" + (kv[0] == u"null" ? QStringLiteral("null") : kv[0]) +
                     ", '" + kv[1] + "')");
        }
        auto ts = std::make_unique<DBTableStruct>();
        ts->SetFactory(db_.factory.get());
        ts->SchemaName = QStringLiteral("Stream Tests");
        ts->TableName = QStringLiteral("up");
        ts->FillStruct();
        ts->LoadType = QStringLiteral("Upsert");
        ts->UpdateKey = QStringLiteral("k");
        auto w = CreatePostgresWriter(c_, ts.get());
        w->SetStreamChunks(true);
        w->BeforeWork();
        // Upsert with chunk streams runs through a OneByOneExecutor in Bulk mode, that is, through
        // the staging table.
        QVERIFY(dynamic_cast<OneByOneExecutor&>(*w->Executor()).Bulk());
        for (int i = 0; i < keys.size(); ++i) {
            w->NewRecord();
            w->SetValue(0, keys[i]);
            w->SetValue(1, QStringLiteral("new%1").arg(i + 1));
            w->Write();
        }
        w->Flush();
        // Every written row counts as stored, null keys included.
        QCOMPARE(w->StoredRows(), int(keys.size()));
        w->AfterWork();
        QCOMPARE(c_->QueryValue("select string_agg(coalesce(k::text, 'null') || ':' || v, ',' order by k nulls last, v) "
                                "from \"Stream Tests\".up"),
                 after);
    }

    // With an error limit no chunk stream is used: no row past the limit may be sent.
    void errorLimitSendsBatches() {
        c_->Exec("drop table if exists \"Stream Tests\".lim; create table \"Stream Tests\".lim (id int4)");
        auto ts = std::make_unique<DBTableStruct>();
        ts->SetFactory(db_.factory.get());
        ts->SchemaName = QStringLiteral("Stream Tests");
        ts->TableName = QStringLiteral("lim");
        ts->FillStruct();
        ts->LoadType = QStringLiteral("Append");
        auto w = CreatePostgresWriter(c_, ts.get());
        w->SetStreamChunks(true);
        // With an error limit set, the executor must be a batch executor that does not stream,
        // even though chunk streams were requested.
        w->SetErrorLimit(5);
        w->BeforeWork();
        auto* batch = dynamic_cast<BatchOperateExecutor*>(w->Executor());
        QVERIFY(batch && !batch->Streams());
        w->AfterWork();
    }
};

LORVANE_TEST_MAIN(CopyStreamWriterTest)
#include "tst_copy_stream.moc"
