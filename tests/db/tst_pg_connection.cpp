/*
 * Exercises the PostgreSQL Connection and CopyIn wrappers against a live server. The test slots
 * open their own Connection from the shared test settings, run statements, and check results,
 * error fields and that the session returns to libpq's idle transaction state after successes and
 * failures. Failing paths come from broken connect settings, invalid COPY data, aborted or
 * abandoned CopyIn objects, and a second admin connection that terminates the first one's backend.
 * A separate LATIN1 database, created and dropped with superuser settings, covers client encodings
 * other than UTF8.
 */
#include "support/test_env.h"

#include "support/pg_test_support.h"

#include "db/pg/connection.h"
#include "db/pg/copy_in.h"

#include <libpq-fe.h>

using namespace lorvane;
using namespace lorvane::pg;

namespace {

// Returns the text of the PgError that Connect throws. It returns an empty string if Connect
// succeeds, and "still connected" if it throws yet leaves the connection open, so the caller's
// contains() check fails in both odd cases.
QString connectError(const ConnectSettings& settings) {
    Connection c;
    c.Settings() = settings;
    try {
        c.Connect();
    } catch (const PgError& e) {
        if (c.IsConnected())
            return QStringLiteral("still connected");
        return e.message();
    }
    return QString();
}

// PQTRANS_IDLE means no command is in progress and no transaction block is open; an aborted
// transaction or an unfinished COPY reports a different state.
bool idle(const Connection& c) { return PQtransactionStatus(c.Handle()) == PQTRANS_IDLE; }

} // namespace

class TestPgConnection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { LORVANE_REQUIRE_PG(); }

    void connectsWithPasswordAndSetsUp() {
        Connection c;
        c.Settings() = test::PgTestSettings();
        c.Connect();
        QVERIFY(c.IsConnected());
        // ServerVersionNumber follows libpq's major*10000 scheme, so any 15.x server gives at
        // least 150000.
        QVERIFY(c.ServerVersion().startsWith(u"15."));
        QVERIFY(c.ServerVersionNumber() >= 150000);
        QCOMPARE(c.ParameterStatus(QStringLiteral("standard_conforming_strings")), QStringLiteral("on"));
        QCOMPARE(c.ClientEncoding(), QStringLiteral("UTF8"));
        QCOMPARE(c.QueryValue(QStringLiteral("select current_user")), test::PgTestSettings().Username);
        c.Disconnect();
        QVERIFY(!c.IsConnected());
    }

    void connectFailures_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");
        // Each row names the setting that connectFailures breaks and a fragment the connect error
        // must contain.
        QTest::newRow("wrong password") << "password" << "password authentication failed";
        QTest::newRow("unknown database") << "database" << "does not exist";
        QTest::newRow("server down") << "port" << "Connection refused";
        // A database value is a name, never connection text that could point elsewhere.
        QTest::newRow("conninfo in database") << "inject" << "database \"x host=10.9.9.9";
        QTest::newRow("uri in database") << "uri" << "does not exist";
    }
    void connectFailures() {
        QFETCH(QString, what);
        QFETCH(QString, expected);
        ConnectSettings s = test::PgTestSettings();
        // Starts from working settings and breaks one field; the last branch, reached by "server
        // down", uses the port from test::UnusedPort, where the row expects a refused connection.
        if (what == u"password")
            s.Password += u'x';
        else if (what == u"database")
            s.Database = QStringLiteral("no_such_db");
        else if (what == u"inject")
            s.Database = QStringLiteral("x host=10.9.9.9");
        else if (what == u"uri")
            s.Database = QStringLiteral("postgresql://u@10.9.9.9/db");
        else
            s.Port = test::UnusedPort();
        const QString message = connectError(s);
        QVERIFY2(message.contains(expected), qPrintable(message));
        // Only for the wrong-password row, the message must not echo the password that was sent.
        QVERIFY(!message.contains(s.Password) || what != u"password");
    }

    void parametersTravelApartFromText() {
        Connection c;
        c.Settings() = test::PgTestSettings();
        c.Connect();
        Params p;
        // The chained calls give three parameters: text with a single quote, double quotes, a
        // backslash and non-ASCII characters; a null; and a 64-bit integer above 2^53 that a
        // double could not carry exactly. The statement uses $3 twice, so one parameter feeds two
        // placeholders.
        p.Add(QStringLiteral("O'Brien \"x\" \\ é €")).AddNull().Add(qint64(9007199254740993LL));
        const Result r = c.Exec(QStringLiteral("select $1::text, $2::text, $3::int8, $3::int8 + 0"), p);
        QCOMPARE(r.Rows(), 1);
        QCOMPARE(r.Value(0, 0), QStringLiteral("O'Brien \"x\" \\ é €"));
        QVERIFY(r.IsNull(0, 1));
        // A null cell reads back as an empty QString; IsNull is what tells it apart.
        QCOMPARE(r.Value(0, 1), QString());
        QCOMPARE(r.Value(0, 2), QStringLiteral("9007199254740993"));
        // The third column takes the name int8 from its cast, and the lookup finds it although it
        // is asked for in upper case.
        QCOMPARE(r.ColumnIndex(QStringLiteral("INT8")), 2);
        // Identifier escaping doubles the inner double quote and wraps the name; literal escaping
        // doubles the single quote and wraps in single quotes.
        QCOMPARE(c.EscapeIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
        QCOMPARE(c.EscapeLiteral(QStringLiteral("it's")), QStringLiteral("'it''s'"));
        QVERIFY(idle(c));
    }

    void errorsCarrySqlStateAndLeaveIdle() {
        Connection c;
        c.Settings() = test::PgTestSettings();
        c.Connect();
        c.Exec(QStringLiteral("create temp table t (id int primary key, v text not null)"));
        c.Exec(QStringLiteral("insert into t values (1, 'a')"));
        struct Case {
            QString sql;
            QString state;
            ErrorKind kind;
            QString text;
        };
        // Each case gives the statement, the expected SQLSTATE, the ErrorKind it maps to and the
        // start of the primary message: 23xxx codes map to IntegrityViolation, 22P02 to
        // DataException and 42xxx codes to SyntaxOrAccess. The last case fails only on its second
        // statement.
        const Case cases[] = {
            {QStringLiteral("insert into t values (1, 'b')"), QStringLiteral("23505"), ErrorKind::IntegrityViolation,
             QStringLiteral("duplicate key value violates unique constraint")},
            {QStringLiteral("insert into t values (2, null)"), QStringLiteral("23502"), ErrorKind::IntegrityViolation,
             QStringLiteral("null value in column \"v\"")},
            {QStringLiteral("insert into t values ('x', 'b')"), QStringLiteral("22P02"), ErrorKind::DataException,
             QStringLiteral("invalid input syntax for type integer")},
            {QStringLiteral("selec 1"), QStringLiteral("42601"), ErrorKind::SyntaxOrAccess,
             QStringLiteral("syntax error at or near \"selec\"")},
            {QStringLiteral("select 1; select * from missing_table"), QStringLiteral("42P01"),
             ErrorKind::SyntaxOrAccess, QStringLiteral("relation \"missing_table\" does not exist")},
        };
        for (const Case& k : cases) {
            try {
                c.Exec(k.sql);
                QFAIL(qPrintable(k.sql));
            } catch (const PgError& e) {
                QCOMPARE(e.SqlState(), k.state);
                QVERIFY(e.Kind() == k.kind);
                QVERIFY2(e.message().startsWith(k.text), qPrintable(e.message()));
                QVERIFY(!e.message().contains(u"ERROR:")); // the primary message only
            }
            // Checked after every case, so a failed Exec must not leave an aborted transaction
            // behind.
            QVERIFY(idle(c));
        }
        // Inserting id 1 again breaks the primary key; AllFields exposes the constraint name and
        // Detail the offending key.
        try {
            c.Exec(QStringLiteral("insert into t values (1, 'c')"));
        } catch (const PgError& e) {
            QCOMPARE(e.AllFields().constraint, QStringLiteral("t_pkey"));
            QVERIFY(e.Detail().contains(u"(id)=(1)"));
        }
        // None of the failed inserts added a row, so only the first insert remains.
        QCOMPARE(c.QueryValue(QStringLiteral("select count(*) from t")), QStringLiteral("1"));
        // Multi-statement text gives the last result.
        QCOMPARE(c.Exec(QStringLiteral("select 1; select 2")).Value(0, 0), QStringLiteral("2"));
        // AffectedRows reports the one row of t that the update touched.
        QCOMPARE(c.Exec(QStringLiteral("update t set v = 'z'")).AffectedRows(), 1);
    }

    void copyInLoadsRowsExactly() {
        Connection c;
        c.Settings() = test::PgTestSettings();
        c.Connect();
        c.Exec(QStringLiteral("create temp table c (id int, v text)"));
        // The values cover COPY text format's special bytes: tab and newline separate fields and
        // rows, backslash escapes, and \N marks null. Non-ASCII text is included too. AddField
        // must escape these bytes so each value arrives unchanged.
        const QStringList values = {QStringLiteral("tab\there"), QStringLiteral("line\nbreak\r\n"),
                                    QStringLiteral("back\\slash \\N"), QStringLiteral("é€"), QString()};
        {
            // The inner scope destroys the CopyIn before the idle check below.
            CopyIn copy(c, QStringLiteral("COPY c (id, v) FROM STDIN"));
            for (int i = 0; i < values.size(); ++i) {
                copy.AddField(QString::number(i));
                // The last row sends a real null instead of its value, so the final check can see
                // a null.
                if (i == values.size() - 1)
                    copy.AddNull();
                else
                    copy.AddField(values[i]);
                copy.EndRow();
            }
            const Result r = copy.Finish();
            // Finish returns the COPY result, whose affected count is the number of rows, here 5,
            // and leaves the CopyIn inactive.
            QCOMPARE(r.AffectedRows(), qint64(values.size()));
            QVERIFY(!copy.IsActive());
        }
        QVERIFY(idle(c));
        const Result r = c.Exec(QStringLiteral("select v, v is null from c order by id"));
        // Rows come back ordered by id, which is also the index into values; the last row is
        // checked for null instead.
        for (int i = 0; i < values.size() - 1; ++i)
            QCOMPARE(r.Value(i, 0), values[i]);
        QCOMPARE(r.Value(values.size() - 1, 1), QStringLiteral("t"));
    }

    void copyInFailuresLeaveNothingAndIdle() {
        Connection c;
        c.Settings() = test::PgTestSettings();
        c.Connect();
        c.Exec(QStringLiteral("create temp table d (id int)"));
        // A bad value: the whole COPY is refused with the server's message.
        {
            CopyIn copy(c, QStringLiteral("COPY d FROM STDIN"));
            // Put sends raw COPY text as given. The second line is not an integer, so the server
            // rejects the whole COPY at Finish with 22P02 and keeps none of the rows.
            copy.Put("1\nx\n3\n");
            try {
                copy.Finish();
                QFAIL("bad COPY accepted");
            } catch (const PgError& e) {
                QCOMPARE(e.SqlState(), QStringLiteral("22P02"));
            }
        }
        QVERIFY(idle(c));
        // A local failure: rows sent so far are discarded.
        {
            CopyIn copy(c, QStringLiteral("COPY d FROM STDIN"));
            copy.Put("1\n2\n");
            // Abort sends the reason as the client's COPY failure, so the server discards both
            // rows.
            copy.Abort(QStringLiteral("aborted because of read failure"));
        }
        QVERIFY(idle(c));
        // Destroyed while open (an exception between Put and Finish).
        {
            // The CopyIn leaves scope unfinished, and its destructor must end the COPY without
            // keeping the row, as the count of 0 below confirms.
            CopyIn copy(c, QStringLiteral("COPY d FROM STDIN"));
            copy.Put("5\n");
        }
        QVERIFY(idle(c));
        QCOMPARE(c.QueryValue(QStringLiteral("select count(*) from d")), QStringLiteral("0"));
        // COPY through the plain call is refused and does not leave the connection in COPY state.
        QVERIFY_THROWS_EXCEPTION(PgError, c.Exec(QStringLiteral("COPY d FROM STDIN")));
        QVERIFY(idle(c));
        QVERIFY_THROWS_EXCEPTION(PgError, c.Exec(QStringLiteral("COPY d TO STDOUT")));
        QVERIFY(idle(c));
        // CopyIn's constructor throws for a statement that is not a COPY and for a COPY the server
        // rejects, here a missing table; the connection still answers afterwards.
        QVERIFY_THROWS_EXCEPTION(PgError, CopyIn(c, QStringLiteral("select 1")));
        QVERIFY_THROWS_EXCEPTION(PgError, CopyIn(c, QStringLiteral("COPY missing FROM STDIN")));
        QVERIFY(idle(c));
        QCOMPARE(c.QueryValue(QStringLiteral("select 7")), QStringLiteral("7"));
    }

    void largeCopyIsChunked() {
        Connection c;
        c.Settings() = test::PgTestSettings();
        c.Connect();
        c.Exec(QStringLiteral("create temp table big (id int, v text)"));
        CopyIn copy(c, QStringLiteral("COPY big FROM STDIN"));
        // Each row is the id, a tab, 200 padding bytes and a newline, about 205 bytes, so 5000
        // rows push roughly one megabyte through Put.
        const QByteArray pad(200, 'p');
        for (int i = 0; i < 5000; ++i)
            copy.Put(QByteArray::number(i) + '\t' + pad + '\n');
        QCOMPARE(copy.Finish().AffectedRows(), qint64(5000));
        // The sum of ids 0 to 4999 is 4999*5000/2 = 12497500, so every row arrived exactly once.
        QCOMPARE(c.QueryValue(QStringLiteral("select sum(id) from big")), QStringLiteral("12497500"));
    }

    // The server ends the session in the middle of a COPY: the error is the server's own
    // message, marked as a lost connection, and the client is out of COPY state.
    void copyInLostConnection() {
        Connection c;
        c.Settings() = test::PgTestSettings();
        c.Connect();
        c.Exec(QStringLiteral("create temp table lost (id int, v text)"));
        Connection admin;
        admin.Settings() = test::PgTestSettings();
        admin.Connect();
        CopyIn copy(c, QStringLiteral("COPY lost FROM STDIN"));
        copy.Put("1\tone\n");
        // pg_terminate_backend's second argument waits up to 10000 ms for the backend to exit, so
        // the session is gone before more data is sent.
        admin.Exec(QStringLiteral("select pg_terminate_backend($1::int, 10000)"),
                   Params{QString::number(c.BackendPid())});
        try {
            // Enough rows are written that buffered data has to be flushed into the closed
            // session; a failure while adding rows and a failure at Finish both land in the catch.
            for (int i = 2; i < 20000; ++i) {
                copy.AddField(QString::number(i));
                copy.AddField(QStringLiteral("a row after the server went"));
                copy.EndRow();
            }
            copy.Finish();
            QFAIL("COPY into an ended session succeeded");
        } catch (const PgError& e) {
            QVERIFY2(e.IsConnectionLost(), qPrintable(e.message()));
            QCOMPARE(e.message(), QStringLiteral("terminating connection due to administrator command"));
        }
        QVERIFY(!copy.IsActive());
        QVERIFY(!c.IsConnected());
        // After the failure the libpq handle must not be left in pipeline mode.
        QCOMPARE(PQpipelineStatus(c.Handle()), PQ_PIPELINE_OFF);
    }

    void preparedStatements() {
        Connection c;
        c.Settings() = test::PgTestSettings();
        c.Connect();
        c.Prepare(QStringLiteral("add"), QStringLiteral("select $1::int + $2::int"));
        QCOMPARE(c.ExecPrepared(QStringLiteral("add"), Params{QStringLiteral("2"), QStringLiteral("3")}).Value(0, 0),
                 QStringLiteral("5"));
        c.Deallocate(QStringLiteral("add"));
        // After Deallocate the name no longer exists on the server, so running it fails.
        QVERIFY_THROWS_EXCEPTION(PgError, c.ExecPrepared(QStringLiteral("add"), Params{}));
    }

    void lostConnectionIsReported() {
        Connection c;
        c.Settings() = test::PgTestSettings();
        c.Connect();
        Connection admin;
        admin.Settings() = test::PgTestSettings();
        admin.Connect();
        admin.Exec(QStringLiteral("select pg_terminate_backend($1::int, 10000)"),
                   Params{QString::number(c.BackendPid())});
        try {
            c.Exec(QStringLiteral("select 1"));
            QFAIL("terminated connection still answers");
        } catch (const PgError& e) {
            QVERIFY2(e.IsConnectionLost(), qPrintable(e.message()));
            // The server's reason, said while the connection was idle, not libpq's guess.
            QCOMPARE(e.message(), QStringLiteral("terminating connection due to administrator command"));
        }
        QVERIFY(!c.IsConnected());
        // Connect reuses the stored Settings, so a lost connection can be reopened without setting
        // them again.
        c.Connect(); // the same settings open it again
        QCOMPARE(c.QueryValue(QStringLiteral("select 1")), QStringLiteral("1"));
    }

    void serverEncodingWithoutUnicode() {
        Connection su;
        su.Settings() = test::PgSuperuserSettings();
        su.Connect();
        su.Exec(QStringLiteral("DROP DATABASE IF EXISTS lorvane_pg_latin1"));
        // A database encoding other than template1's requires template0. The test user is made
        // owner so its settings can connect.
        su.Exec(QStringLiteral("CREATE DATABASE lorvane_pg_latin1 ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' "
                               "TEMPLATE template0 OWNER ") +
                su.EscapeIdentifier(test::PgTestSettings().Username));
        Connection c;
        c.Settings() = test::PgTestSettings();
        c.Settings().Database = QStringLiteral("lorvane_pg_latin1");
        // With UseUnicode off, the client encoding stays the database's own, LATIN1, as the next
        // check shows.
        c.Settings().UseUnicode = false;
        c.Connect();
        QCOMPARE(c.ClientEncoding(), QStringLiteral("LATIN1"));
        c.Exec(QStringLiteral("create temp table l (v text)"));
        c.Exec(QStringLiteral("insert into l values ($1)"), Params{QStringLiteral("café ÿ")});
        QCOMPARE(c.QueryValue(QStringLiteral("select v from l")), QStringLiteral("café ÿ"));
        // "café ÿ" is six characters and length counts characters, so each non-ASCII letter
        // survived as one LATIN1 character.
        QCOMPARE(c.QueryValue(QStringLiteral("select length(v) from l")), QStringLiteral("6"));
        // A character the encoding cannot hold is refused, not replaced.
        QVERIFY_THROWS_EXCEPTION(Error, c.Exec(QStringLiteral("insert into l values ($1)"), Params{QStringLiteral("€")}));
        // The refused euro insert added nothing.
        QCOMPARE(c.QueryValue(QStringLiteral("select count(*) from l")), QStringLiteral("1"));
        // Switching the client encoding mid-session is followed.
        c.Exec(QStringLiteral("set client_encoding to 'UTF8'"));
        // After SET client_encoding the connection's Codec switches with it, and the LATIN1 row
        // still reads back correctly.
        QCOMPARE(c.Codec().Name(), QStringLiteral("UTF8"));
        QCOMPARE(c.QueryValue(QStringLiteral("select v from l")), QStringLiteral("café ÿ"));
        c.Disconnect();

        Connection u;
        // Copies the LATIN1 database settings but turns UseUnicode on, which gives a UTF8 client
        // encoding even on that database.
        u.Settings() = c.Settings();
        u.Settings().UseUnicode = true;
        u.Connect();
        QCOMPARE(u.ClientEncoding(), QStringLiteral("UTF8"));
        u.Disconnect();
        // The database is dropped only after both sessions disconnected, since PostgreSQL refuses
        // to drop a database with open connections.
        su.Exec(QStringLiteral("DROP DATABASE lorvane_pg_latin1"));
    }
};

LORVANE_TEST_MAIN(TestPgConnection)
#include "tst_pg_connection.moc"
