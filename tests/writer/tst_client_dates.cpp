/*
 * Checks that date, timestamp and time values given with a format are read on the client exactly
 * as the server's to_timestamp reads them. It also checks that loading the same rows through COPY
 * or through statements leaves the same table and the same failure reports. initTestCase opens the
 * test database and sets the static chunk row setting on BatchOperateExecutor, which holds for
 * every test here until cleanupTestCase sets it back to 0. clientReadsAsTheServerDoes crosses
 * every value with every format and column type against the live server.
 * commonFormatsReadOnTheClient pins a few exact readings. copyAndStatementsAgree runs one row set
 * twice, with COPY allowed and with it forbidden, and compares the outcomes.
 */
#include "support/test_env.h"
#include "writer/writer_db.h"

#include "db/db_object_factory.h"
#include "db/postgres_db_helper.h"
#include "support/pg_test_support.h"
#include "table/catalog_classes.h"
#include "table/db_table_struct.h"
#include "values/postgres_date_format_parser.h"
#include "values/to_timestamp_reader.h"
#include "writer/postgres_writer.h"

using namespace lorvane;

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Values in the shapes sources write dates in: every family of the format table, the edges of the
// server's reading (two-digit years, the 12-hour clock, fractions, missing parts) and values that
// fit no shape or form no date.
const QStringList kValues = {
    "2021-03-04 10:20:30", "2021-3-4 1:2:3", "2021-03-04", "2021-3-4", "04.03.2021", "4.3.2021", "31.12.1999",
    "29.02.2020", "29.02.2021", "31.04.2021", "00.03.2021", "04.13.2021", "03/04/2021", "25/04/2021", "03/04/21",
    "03/04/69", "03/04/70", "03/04/99", "03/04/00", "05 Mar 2020", "5 mar 2020", "05 MAR 2020", "05 Mrz 2020",
    "Mar 05, 2020", "mar 5, 2020", "2021-03-04T10:20:30.123", "2021-03-04T10:20:30", "2021-03-04 10:20:30.5",
    "2021-03-04 10:20:30.12", "2021-03-04 10:20:30.123456", "2021-03-04 10:20:30.1234567",
    "03/04/2021 12:05:06 AM", "03/04/2021 12:05:06 PM", "03/04/2021 01:05:06 PM", "03/04/2021 13:05:06 PM",
    "03/04/2021 00:05:06 AM", "44197.5", "44197", "0.25", "20210304", "19991231", "202103", "2021-03",
    "10:20:30", "1:2:3", "10:20:30.5", "2021-03-04 24:00:00", "2021-03-04 23:59:60", "2021-13-01", "0000-01-01",
    "0999-01-01", "2021.03.04", "2021/03/04 10:20", "04-03-2021", "04-03-2021 10:20", "2021-03-04 10:20:30+02",
    "2021-03-04 10:20:30Z", "Thu, 04 Mar 2021", "20210304 10:20:30", "210304", "04.03.2021.", "hello", "",
    " 2021-03-04", "2021-03-04 ", "2021-03-04  10:20:30", "2021-03-04x", "2021-03-04 10:20:30 extra"};

// Formats users pick or the wizard detects, as stored (the format choices' texts) and as typed.
const QStringList kFormats = {
    "YYYY-MM-DD HH24:MI:SS", "YYYY-MM-DD", "DD.MM.YYYY", "DD/MM/YYYY", "MM/DD/YYYY", "MM/DD/YY", "DD/MM/YY",
    "DD MON YYYY", "MON DD, YYYY", "YYYY-MM-DD\"T\"HH24:MI:SS.MS", "YYYY-MM-DD HH24:MI:SS.MS",
    "YYYY-MM-DD HH24:MI:SS.US", "MM/DD/YYYY HH:MI:SS AM", "EXCEL DATETIME", "EXCEL DATE", "EXCEL TIME",
    "YYYYMMDD", "YYYYMM", "YYYY-MM", "HH24:MI:SS", "YYYY.MM.DD", "YYYY/MM/DD HH24:MI", "DD-MM-YYYY",
    "YYYY-MM-DD HH24:MI:SSTZR", "DY, DD MON YYYY", "YYYYMMDD HH24:MI:SS", "YYMMDD", "DD.MM.YYYY.",
    "dd.mm.yyyy", "yyyy-mm-dd hh24:mi:ss", "yyyy-mm-ddThh24:mi:ss.fff", "mm/dd/yyyy hh:mi:ss AM",
    "auto detect", "detect per record"};

} // namespace

// Dates with a format are read on the client and sent as ISO text where the client reads them as
// the server's to_timestamp would; everything else is left to the server.
class ClientDatesTest : public QObject {
    Q_OBJECT
    test::WriterDb db_;
    // The shared connection of db_, null until initTestCase sets it; every query and check in this
    // class goes through it.
    pg::Connection* c_ = nullptr;

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        db_.Open(QStringLiteral("Client Dates"));
        c_ = db_.connection;
        // SetChunkRows is static, so this value also governs writers built by later tests in this
        // class until cleanupTestCase resets it.
        BatchOperateExecutor::SetChunkRows(20);
    }
    void cleanupTestCase() { BatchOperateExecutor::SetChunkRows(0); }

    // Every value with every format, for date, timestamp and time columns: what the client reads
    // is what the server's function gives, and a value the server refuses is never read.
    void clientReadsAsTheServerDoes_data() {
        // One zone without summer time and one with it, so the three values added below at the
        // start and end of summer time are also compared where local clock times are skipped or
        // repeated.
        QTest::addColumn<QString>("zone");
        QTest::newRow("UTC") << QStringLiteral("UTC");
        QTest::newRow("a zone with summer time") << QStringLiteral("Europe/Berlin");
    }
    void clientReadsAsTheServerDoes() {
        QFETCH(QString, zone);
        // The session zone is set first, and ZoneTransitions is built from the TimeZone the server
        // reports, so the client reads in the same zone that to_timestamp uses in this session.
        c_->Exec("set timezone to " + c_->EscapeLiteral(zone));
        const ZoneTransitions transitions(c_->ParameterStatus("TimeZone"));
        PostgresDateFormatParser parser;
        int read = 0, compared = 0;
        QStringList mismatches;
        const QList<QPair<FieldType, QString>> types = {
            {FieldType::ftDate, "date"}, {FieldType::ftDateTime, "timestamp"}, {FieldType::ftTime, "time"}};
        QStringList values = kValues;
        values << "2021-03-28 02:30:00" << "28.03.2021" << "2021-10-31 02:30:00"; // summer time begins, ends
        // Formats by column types by values: compared counts every triple, read counts only those
        // the client accepted.
        for (const QString& format : kFormats) {
            for (const auto& [type, typeName] : types) {
                // The user's format becomes one server format per column type, and the reader is
                // built from that same text, so the client and the server work from an identical
                // pattern.
                const QString serverFormat = parser.ToSqlFormat(format, type);
                const ToTimestampReader reader(serverFormat, type);
                for (const QString& value : values) {
                    // The value is trimmed and passed through ConvertValue with the user's format,
                    // not the server one; both sides then receive this prepared text, never the
                    // raw value.
                    const QString prepared = parser.ConvertValue(value.trimmed(), format);
                    // An empty result means the client declines the value; that pair is left to
                    // the server and is not compared (see the continue below).
                    const QString client = reader.Read(prepared, &transitions);
                    QString server;
                    bool refused = false;
                    // A PgError marks the value as refused by the server; that only matters when
                    // the client did read the value.
                    try {
                        server = c_->QueryValue("select to_timestamp($1, $2)::" + typeName + "::text",
                                                pg::Params{prepared, serverFormat});
                    } catch (const pg::PgError&) {
                        refused = true;
                    }
                    ++compared;
                    if (client.isEmpty())
                        continue;
                    ++read;
                    // The client's ISO text is cast to the column type and back to text by the
                    // server, so both results are compared in the server's own text form rather
                    // than as raw strings.
                    const QString stored = refused ? QString()
                                                   : c_->QueryValue("select $1::" + typeName + "::text",
                                                                    pg::Params{client});
                    // A mismatch is either a value the server refuses but the client read, or
                    // differing texts; all of them are gathered and reported together below.
                    if (refused || stored != server)
                        mismatches << QStringLiteral("%1 with %2 as %3: client %4, server %5")
                                          .arg(value, serverFormat, typeName, client,
                                               refused ? QStringLiteral("refuses it") : server);
                }
            }
        }
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join('\n')));
        // Most pairs do not fit (a value has one shape); those that do are read.
        QVERIFY2(read >= 200, qPrintable(QStringLiteral("%1 of %2 read").arg(read).arg(compared)));
        // The zone goes back to UTC so later tests do not inherit the zone of the last data row.
        c_->Exec("set timezone to 'UTC'");
    }

    // The formats a session carries for its date columns are read on the client.
    void commonFormatsReadOnTheClient() {
        // Each case gives a format, a column type, an input value and the ISO text Read must
        // return. For example, "03/04/99 12:05:06 AM" with MM/DD/YY is month 03, day 04, year
        // 1999, and 12 AM is hour 0, giving 1999-03-04 00:05:06.
        const struct {
            const char* format;
            FieldType type;
            const char* value;
            const char* text;
        } cases[] = {
            {"DD.MM.YYYY", FieldType::ftDate, "04.03.2021", "2021-03-04"},
            {"YYYY-MM-DD", FieldType::ftDate, "2021-03-04", "2021-03-04"},
            {"YYYY-MM-DD HH24:MI:SS", FieldType::ftDateTime, "2021-03-04 10:20:30", "2021-03-04 10:20:30"},
            {"YYYY-MM-DD\"T\"HH24:MI:SS.MS", FieldType::ftDateTime, "2021-03-04T10:20:30.5", "2021-03-04 10:20:30.5"},
            {"MM/DD/YY HH:MI:SS AM", FieldType::ftDateTime, "03/04/99 12:05:06 AM", "1999-03-04 00:05:06"},
            {"DD MON YYYY", FieldType::ftDate, "05 mar 2020", "2020-03-05"},
            {"HH24:MI:SS", FieldType::ftTime, "10:20:30", "10:20:30"},
        };
        // In UTC no transition applies, so the expected texts carry no zone shift.
        const ZoneTransitions utc(QStringLiteral("UTC"));
        for (const auto& c : cases) {
            // Unlike the test above, the format goes to the reader directly, without ToSqlFormat,
            // and each one must be usable.
            const ToTimestampReader reader(QString::fromLatin1(c.format), c.type);
            QVERIFY2(reader.Usable(), c.format);
            QCOMPARE(reader.Read(QString::fromLatin1(c.value), &utc), QString::fromLatin1(c.text));
        }
    }

    // The same rows through COPY (dates read on the client) and through statements (dates read by
    // the server's function): the same table, the same rejects, messages and failed lines.
    void copyAndStatementsAgree_data() {
        // loadType selects the writer's load type; streams switches chunk streams on or off for
        // both runs.
        QTest::addColumn<QString>("loadType");
        QTest::addColumn<bool>("streams");
        QTest::newRow("Append, chunk streams") << QStringLiteral("Append") << true;
        QTest::newRow("Append, batches") << QStringLiteral("Append") << false;
        QTest::newRow("Upsert, chunk streams") << QStringLiteral("Upsert") << true;
        QTest::newRow("Update, chunk streams") << QStringLiteral("Update") << true;
    }
    void copyAndStatementsAgree() {
        QFETCH(QString, loadType);
        QFETCH(bool, streams);
        // Valid dates are mixed with impossible ones (31.02.2020, 00.01.2000), other shapes, an
        // empty value and plain text. Row i takes days[i % 10] and stamps[i % 7]; for example, row
        // 3 gets "04-03-2021" and "2021-3-4 1:2:3", which the final check expects stored as
        // 2021-03-04 and 2021-03-04 01:02:03.
        const QStringList days = {"04.03.2021", "4.3.2021", "31.02.2020", "04-03-2021", "", "1900-01-01",
                                  "29.02.2020", "hello", "31.12.1999", "00.01.2000"};
        const QStringList stamps = {"2021-03-04 10:20:30", "2021-03-04 25:00:00", "2021-03-04T10:20:30",
                                    "2021-3-4 1:2:3", "N/A", "2021-03-04 10:20", "2021-03-04 10:20:30.5"};
        QList<QStringList> rows;
        // Ids run from 1 to 70 and are unique, which matches the primary key on id.
        for (int i = 1; i <= 70; ++i)
            rows << QStringList{QString::number(i), days[i % days.size()], stamps[i % stamps.size()]};
        // One run's outcome: the table as text, every raised message, and the writer's failed
        // count, failed row text, error messages and the transports its batches used.
        struct Result {
            QString table;
            QStringList raised;
            int failed = 0;
            QString failedText;
            QString messages;
            QList<BatchTransportKind> transports;
        };
        // Each run drops and recreates the table, so both runs start from the same state. For
        // Update and Upsert, the odd ids 1 to 69 (35 rows) are inserted first with null dates, so
        // those loads have rows to match.
        auto runWith = [&](bool copy) {
            c_->Exec("drop table if exists \"Client Dates\".d; create table \"Client Dates\".d "
                     "(id int4 primary key, day date, stamp timestamp)");
            if (loadType != u"Append")
                c_->Exec("insert into \"Client Dates\".d select g, null, null from generate_series(1, 70, 2) g");
            auto ts = std::make_unique<DBTableStruct>();
            ts->SetFactory(db_.factory.get());
            ts->SchemaName = QStringLiteral("Client Dates");
            ts->TableName = QStringLiteral("d");
            ts->FillStruct();
            ts->LoadType = loadType;
            ts->UpdateKey = QStringLiteral("id");
            // These per-column formats are what the client reads with when COPY is used.
            ts->DateFormats.SetValue("day", "DD.MM.YYYY");
            ts->DateFormats.SetValue("stamp", "YYYY-MM-DD HH24:MI:SS");
            auto w = CreatePostgresWriter(c_, ts.get());
            // This flag is the only difference between the two runs.
            w->SetCopyAllowed(copy);
            w->SetStreamChunks(streams);
            Result r;
            QList<BatchTransportKind> seen;
            // The observer records the transport kind of each batch. It is static and captures
            // seen by reference, so it is cleared after AfterWork, before seen goes out of scope.
            BatchOperateExecutor::SetBatchObserver([&](BatchTransportKind k, int) { seen << k; });
            w->BeforeWork();
            // A non-Append load with COPY must run through a OneByOneExecutor in Bulk mode.
            // QVERIFY returns from the function it is in, which cannot compile inside runWith
            // because runWith returns a Result, so the check sits in a lambda that is called at
            // once.
            if (copy && loadType != u"Append")
                [&] { QVERIFY(dynamic_cast<OneByOneExecutor&>(*w->Executor()).Bulk()); }();
            // Takes the message and the writer's failure counts, text and messages after a throw,
            // then keeps draining NextFailure, since one Write or Flush can leave more failures
            // pending.
            auto failed = [&](const Error& e) {
                r.raised << e.message();
                r.failed += w->GetFailedRowCount();
                r.failedText += w->GetFailedRowsText();
                r.messages += w->GetErrorMessages();
                QString next;
                while (w->NextFailure(&next)) {
                    r.raised << next;
                    r.failed += w->GetFailedRowCount();
                    r.failedText += w->GetFailedRowsText();
                    r.messages += w->GetErrorMessages();
                }
            };
            for (const QStringList& row : rows) {
                w->NewRecord();
                for (int i = 0; i < row.size(); ++i)
                    w->SetValue(i, row[i]);
                try {
                    w->Write();
                } catch (const Error& e) {
                    failed(e);
                }
            }
            try {
                // Flush sends the rows still held, and its failures are gathered the same way as
                // those of Write.
                w->Flush();
            } catch (const Error& e) {
                failed(e);
            }
            w->AfterWork();
            BatchOperateExecutor::SetBatchObserver({});
            r.transports = seen;
            // The table becomes one string of id|day|stamp entries ordered by id. concat_ws skips
            // nulls, so a row with both dates null shows as its id alone.
            r.table = c_->QueryValue("select string_agg(concat_ws('|', id, day, stamp), ' ' order by id) from "
                                     "\"Client Dates\".d");
            return r;
        };
        const Result byCopy = runWith(true);
        const Result byStatements = runWith(false);
        QCOMPARE(byCopy.table, byStatements.table);
        QCOMPARE(byCopy.failed, byStatements.failed);
        // At least one row must fail, so the comparisons of failure counts, text and messages
        // above are not trivially equal.
        QVERIFY(byCopy.failed > 0);
        QCOMPARE(byCopy.failedText, byStatements.failedText);
        QCOMPARE(byCopy.messages, byStatements.messages);
        // The transport is only checked for Append: COPY must appear when it is allowed and never
        // when it is forbidden.
        if (loadType == u"Append") {
            QVERIFY(byCopy.transports.contains(BatchTransportKind::Copy));
            QVERIFY(!byStatements.transports.contains(BatchTransportKind::Copy));
        }
        // The table holds the dates as the server's function reads them.
        QVERIFY2(byCopy.table.contains("3|2021-03-04|2021-03-04 01:02:03 "), qPrintable(byCopy.table));
    }
};

QTEST_GUILESS_MAIN(ClientDatesTest)
#include "tst_client_dates.moc"
