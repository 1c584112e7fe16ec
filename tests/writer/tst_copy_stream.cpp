#include "support/test_env.h"

#include "db/db_object_factory.h"
#include "db/postgres_db_helper.h"
#include "support/capture_log.h"
#include "support/pg_test_support.h"
#include "table/catalog_classes.h"
#include "table/db_table_struct.h"
#include "writer/postgres_writer.h"

using namespace lorvane;

// The COPY stream of a chunk: what the server keeps when the connection goes in the middle of
// one, and what the writer then tells.
class CopyStreamWriterTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DBObjectFactory> factory_;
    pg::Connection* c_ = nullptr;

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        RegisterValueClasses();
        RegisterCatalogClasses();
        RegisterWriterClasses();
        RegisterLogonClasses();
        factory_ = std::make_unique<DBObjectFactory>(QStringLiteral("Postgres"));
        c_ = factory_->GetConnection();
        c_->Settings() = test::PgTestSettings();
        c_->Connect();
        c_->Exec("drop schema if exists \"Stream Tests\" cascade; create schema \"Stream Tests\"");
        BatchOperateExecutor::SetChunkRows(1000);
    }
    void cleanupTestCase() { BatchOperateExecutor::SetChunkRows(0); }

    // A chunk is stored whole or not at all: after a cut, the rows of the chunk that was open are
    // the failed rows (none tried again), and the last stored row is the end of the chunk before.
    void cutConnectionLosesTheOpenChunkOnly_data() {
        QTest::addColumn<QString>("loadType");
        QTest::addColumn<int>("textLength");
        for (const char* type : {"Append", "Upsert", "Update"}) {
            QTest::addRow("%s, chunk ends at its row limit", type) << QString::fromLatin1(type) << 1;
            QTest::addRow("%s, parts leave before the chunk ends", type) << QString::fromLatin1(type) << 2000;
        }
    }
    void cutConnectionLosesTheOpenChunkOnly() {
        QFETCH(QString, loadType);
        QFETCH(int, textLength);
        c_->Exec("drop table if exists \"Stream Tests\".cut; create table \"Stream Tests\".cut (id int4, v text)");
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
        if (loadType == u"Update")
            c_->Exec("insert into \"Stream Tests\".cut select g, 'old' from generate_series(1, 2000) g");
        auto w = CreatePostgresWriter(&c, ts.get());
        w->SetStreamChunks(true);
        test::CaptureLog log;
        w->BeforeWork();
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
        QVERIFY(failedAt > 1000);
        if (textLength == 1)
            QCOMPARE(failedAt, 2000);
        QVERIFY2(message == QStringLiteral("terminating connection due to administrator command") ||
                     message.contains(QStringLiteral("server closed the connection unexpectedly")) ||
                     message.contains(QStringLiteral("connection")),
                 qPrintable(message));
        QCOMPARE(w->LastStoredRow(), 1000);
        QCOMPARE(w->GetFailedRowCount(), failedAt - 1000);
        QCOMPARE(w->GetFailedRowsText().count("\r\n"), failedAt - 1000);
        QVERIFY(w->GetFailedRowsText().startsWith("\r\n1001,'" + text + "'\r\n1002,'"));
        QCOMPARE(w->GetErrorMessages(), QString()); // no row was tried alone
        QVERIFY(!log.Messages().join('\n').contains("At: "));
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
        c.Settings().UseUnicode = false;
        c.Connect();
        QCOMPARE(c.ClientEncoding(), QStringLiteral("WIN1252"));
        c.Exec("drop table if exists chars; create table chars (id int4 primary key, label text, note varchar(5))");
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
        const pg::Result r = c.Exec("select label, note from chars order by id");
        QCOMPARE(r.Rows(), int(texts.size()));
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(r.Value(i, 0), texts[i]);
            QCOMPARE(r.Value(i, 1), QStringLiteral("n%1").arg(i));
        }
    }

    // With an error limit no chunk stream is used: no row past the limit may be sent.
    void errorLimitSendsBatches() {
        c_->Exec("drop table if exists \"Stream Tests\".lim; create table \"Stream Tests\".lim (id int4)");
        auto ts = std::make_unique<DBTableStruct>();
        ts->SetFactory(factory_.get());
        ts->SchemaName = QStringLiteral("Stream Tests");
        ts->TableName = QStringLiteral("lim");
        ts->FillStruct();
        ts->LoadType = QStringLiteral("Append");
        auto w = CreatePostgresWriter(c_, ts.get());
        w->SetStreamChunks(true);
        w->SetErrorLimit(5);
        w->BeforeWork();
        auto* batch = dynamic_cast<BatchOperateExecutor*>(w->Executor());
        QVERIFY(batch && !batch->Streams());
        w->AfterWork();
    }
};

LORVANE_TEST_MAIN(CopyStreamWriterTest)
#include "tst_copy_stream.moc"
