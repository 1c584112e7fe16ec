/*
 * Checks that a Replace load into a Postgres table empties and refills it inside one transaction.
 * Each test seeds table r with rows marked 'old' and builds a writer on its own connection. It
 * writes rows marked 'new', then either cancels the run, kills the session or commits it. The
 * result is read back through the helper connection c_ as one "count,min(v),max(id)" string. Chunk
 * size is fixed at 1000 rows for the whole case, so the row counts in the tests map to whole
 * chunks.
 */
#include "support/test_env.h"
#include "writer/writer_db.h"

#include "db/db_object_factory.h"
#include "db/postgres_db_helper.h"
#include "support/pg_test_support.h"
#include "table/catalog_classes.h"
#include "table/db_table_struct.h"
#include "writer/postgres_writer.h"

using namespace lorvane;

// "Replace" empties the table and loads it in one transaction: the old rows stay unless the run
// ends well, and the chunks of a run that ends well all arrive.
class ReplaceTransactionTest : public QObject {
    Q_OBJECT
    test::WriterDb db_;
    // The helper's connection, used for setup and checks; it is separate from each writer's
    // connection, so terminating the writer's backend leaves it usable.
    pg::Connection* c_ = nullptr;

    // Recreates r and fills ids 1..count with 'old'; after oldRows(1000), table() reads
    // "1000,old,1000".
    void oldRows(int count) {
        c_->Exec("drop table if exists \"Replace Tests\".r; create table \"Replace Tests\".r "
                 "(id int4 primary key, v text)");
        c_->Exec("insert into \"Replace Tests\".r select g, 'old' from generate_series(1, " + QString::number(count) +
                 ") g");
    }
    // coalesce makes an empty table read "0,,0"; since 'new' sorts before 'old', min(v) is 'old'
    // only while every row is old.
    QString table() {
        return c_->QueryValue("select count(*) || ',' || coalesce(min(v), '') || ',' || coalesce(max(id), 0) from "
                              "\"Replace Tests\".r");
    }
    // Members are destroyed in reverse order, so writer goes first, then structure, then the
    // factory that the connection and structure come from.
    struct Writer {
        std::unique_ptr<DBObjectFactory> factory;
        std::unique_ptr<DBTableStruct> structure;
        std::unique_ptr<PostgresWriter> writer;
        pg::Connection* connection = nullptr;
    };
    // Each call makes a new factory and so a new connection, distinct from c_, whose backend PID
    // the termination test can target.
    Writer replaceWriter(bool streams) {
        Writer w;
        w.factory = std::make_unique<DBObjectFactory>(QStringLiteral("Postgres"));
        w.connection = w.factory->GetConnection();
        w.connection->Settings() = test::PgTestSettings();
        w.connection->Connect();
        w.structure = std::make_unique<DBTableStruct>();
        w.structure->SetFactory(w.factory.get());
        w.structure->SchemaName = QStringLiteral("Replace Tests");
        w.structure->TableName = QStringLiteral("r");
        w.structure->FillStruct();
        w.structure->LoadType = QStringLiteral("Replace");
        w.writer = CreatePostgresWriter(w.connection, w.structure.get());
        w.writer->SetStreamChunks(streams);
        return w;
    }
    // Column 0 is id and column 1 is v, the table's column order.
    static void writeRow(UniDBWriter& w, int id, const QString& v = QStringLiteral("new")) {
        w.NewRecord();
        w.SetValue(0, QString::number(id));
        w.SetValue(1, v);
        w.Write();
    }

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        db_.Open(QStringLiteral("Replace Tests"));
        c_ = db_.connection;
        // At 1000 rows per chunk, 2000 written rows make exactly two sent chunks, which
        // LastStoredRow confirms; cleanupTestCase sets it back to 0.
        BatchOperateExecutor::SetChunkRows(1000);
    }
    void cleanupTestCase() { BatchOperateExecutor::SetChunkRows(0); }

    // Shared data: every transport test runs once with chunk streams and once with batches.
    void transports_data() {
        QTest::addColumn<bool>("streams");
        QTest::newRow("chunk streams") << true;
        QTest::newRow("batches") << false;
    }

    // The server ends the session after two chunks went through: nothing of the run stays.
    void terminatedBackendKeepsTheOldRows_data() { transports_data(); }
    void terminatedBackendKeepsTheOldRows() {
        QFETCH(bool, streams);
        oldRows(1000);
        Writer w = replaceWriter(streams);
        w.writer->BeforeWork();
        for (int i = 1; i <= 2000; ++i)
            writeRow(*w.writer, 5000 + i);
        QCOMPARE(w.writer->LastStoredRow(), 2000);
        // Terminates the writer's session from c_; the second argument waits up to 10000 ms for it
        // to end.
        c_->Exec("select pg_terminate_backend($1::int, 10000)", pg::Params{QString::number(w.connection->BackendPid())});
        bool lost = false;
        // The loss shows only when the writer next reaches the server, so rows keep coming until
        // ConnectionLost; rows 2001..3000 fill a third chunk.
        for (int i = 2001; i <= 3000 && !lost; ++i) {
            try {
                writeRow(*w.writer, 5000 + i);
            } catch (const pg::ConnectionLost&) {
                lost = true;
            }
        }
        // If no write raised, Flush sends what is pending and must meet the dead session.
        if (!lost) {
            try {
                w.writer->Flush();
            } catch (const pg::ConnectionLost&) {
                lost = true;
            }
        }
        QVERIFY(lost);
        // CancelWork still reports success on the lost connection, and neither StoredRows nor the
        // table keep anything of the run.
        QVERIFY(w.writer->CancelWork());
        QCOMPARE(w.writer->StoredRows(), 0);
        QCOMPARE(table(), QStringLiteral("1000,old,1000"));
    }

    // A stopped run (the loop cancels the work): the emptying and the chunks sent are undone.
    void stoppedRunKeepsTheOldRows_data() { transports_data(); }
    void stoppedRunKeepsTheOldRows() {
        QFETCH(bool, streams);
        oldRows(1000);
        Writer w = replaceWriter(streams);
        w.writer->BeforeWork();
        for (int i = 1; i <= 2500; ++i)
            writeRow(*w.writer, 5000 + i);
        // Of 2500 rows, 2000 went to the server in two chunks and 500 wait in the writer;
        // CancelWork must undo the sent chunks and the emptying.
        QCOMPARE(w.writer->LastStoredRow(), 2000);
        QVERIFY(w.writer->CancelWork());
        QCOMPARE(table(), QStringLiteral("1000,old,1000"));
        // The connection is usable again, outside any transaction.
        QVERIFY(!w.connection->InTransaction());
        QCOMPARE(w.connection->QueryValue("select count(*) from \"Replace Tests\".r"), QStringLiteral("1000"));
    }

    // A run that ends well commits everything together; rejected rows are found one by one inside
    // the transaction (each row in a savepoint), and the rest of their chunk is kept.
    void rejectedRowsInsideTheTransaction_data() { transports_data(); }
    void rejectedRowsInsideTheTransaction() {
        QFETCH(bool, streams);
        oldRows(1000);
        Writer w = replaceWriter(streams);
        w.writer->BeforeWork();
        QStringList raised;
        int failed = 0;
        // i == 1500 and i == 2400 write id 7, already written at i == 7.
        for (int i = 1; i <= 2500; ++i) {
            try {
                writeRow(*w.writer, i == 1500 || i == 2400 ? 7 : i); // 7 again: a duplicate key
            } catch (const Error& e) {
                raised << e.message();
                // Read after each error and summed; one failed row per duplicate gives 2.
                failed += w.writer->GetFailedRowCount();
            }
        }
        // Rows 2001..2500 are sent only here, so the rejection at 2400 can surface from Flush.
        try {
            w.writer->Flush();
        } catch (const Error& e) {
            raised << e.message();
            failed += w.writer->GetFailedRowCount();
        }
        // The index in each message is the loop counter i of the rejected row.
        QCOMPARE(raised, (QStringList{"Write error at index:  1500", "Write error at index:  2400"}));
        QCOMPARE(failed, 2);
        // The transaction stays open until AfterWork commits it.
        QVERIFY(w.connection->InTransaction());
        w.writer->AfterWork();
        QVERIFY(!w.connection->InTransaction());
        // 2500 rows minus the two duplicates leaves 2498; max id 2500 and min v 'new' show no old
        // row survives.
        QCOMPARE(w.writer->StoredRows(), 2498);
        QCOMPARE(table(), QStringLiteral("2498,new,2500"));
    }

    // The table cannot be truncated but can be emptied by DELETE: still one transaction.
    void deleteInsteadOfTruncateInsideTheTransaction() {
        oldRows(10);
        // The role gets select, insert and delete but no truncate, so the Replace must empty the
        // table by DELETE.
        const QString role = QStringLiteral("lorvane_replace_deleter");
        // Superuser session on the test database, used only to create and drop the role.
        pg::Connection su;
        su.Settings() = test::PgSuperuserSettings();
        su.Settings().Database = test::PgTestSettings().Database;
        su.Connect();
        su.Exec("drop role if exists " + role + "; create role " + role + " login password 'p'");
        su.Exec("grant usage on schema \"Replace Tests\" to " + role +
                "; grant select, insert, delete on \"Replace Tests\".r to " + role);
        // Built like replaceWriter but logged in as the role, and without a SetStreamChunks call.
        Writer w;
        w.factory = std::make_unique<DBObjectFactory>(QStringLiteral("Postgres"));
        w.connection = w.factory->GetConnection();
        w.connection->Settings() = test::PgTestSettings();
        w.connection->Settings().Username = role;
        w.connection->Settings().Password = QStringLiteral("p");
        w.connection->Connect();
        w.structure = std::make_unique<DBTableStruct>();
        w.structure->SetFactory(w.factory.get());
        w.structure->SchemaName = QStringLiteral("Replace Tests");
        w.structure->TableName = QStringLiteral("r");
        w.structure->FillStruct();
        w.structure->LoadType = QStringLiteral("Replace");
        w.writer = CreatePostgresWriter(w.connection, w.structure.get());
        w.writer->BeforeWork();
        writeRow(*w.writer, 42);
        w.writer->Flush();
        // The cancelled run rolls back its DELETE too, so the ten old rows remain.
        QVERIFY(w.writer->CancelWork());
        QCOMPARE(table(), QStringLiteral("10,old,10"));
        // The same writer starts a second run after CancelWork; this one commits.
        w.writer->BeforeWork();
        writeRow(*w.writer, 42);
        w.writer->Flush();
        w.writer->AfterWork();
        // Only the new row 42 remains.
        QCOMPARE(table(), QStringLiteral("1,new,42"));
        // The role's session ends first; "drop owned by" removes its grants so "drop role" can
        // succeed.
        w.connection->Disconnect();
        su.Exec("drop owned by " + role + "; drop role " + role);
    }
};

QTEST_GUILESS_MAIN(ReplaceTransactionTest)
#include "tst_replace_transaction.moc"
