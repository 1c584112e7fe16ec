// Times the database writer against psql's \copy on the same rows and the same server.
//   append: N rows of 10 mixed columns, "Append" into an empty table, vs \copy from CSV
//   upsert: M rows "Upsert" into a table holding half of them, vs \copy into a temporary
//           table + INSERT ... ON CONFLICT DO UPDATE
// Both sides store the same values; the bench checks that with a digest of the table.

#include "db/pg/connection.h"
#include "db/postgres_db_helper.h"
#include "table/table_struct.h"
#include "writer/postgres_writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <cstdio>
#include <sys/resource.h>

using namespace lorvane;

namespace {

struct Options {
    int appendRows = 1000000;
    int upsertRows = 200000;
    int runs = 3;
    QString dir = QStringLiteral("/tmp");
    bool append = true, upsert = true, variants = true;
};

const QStringList kColumns = {"id", "qty", "price", "ratio", "name", "note", "flag", "day", "stamp", "code"};
const QString kColumnDefs = QStringLiteral(
    "id int8 %1, qty int4, price numeric(12,2), ratio float8, name varchar(40), note text, flag bool, day date, "
    "stamp timestamp, code char(8)");
const QList<FieldType> kTypes = {FieldType::ftLargeint, FieldType::ftInteger, FieldType::ftFloat,
                                 FieldType::ftFloat,    FieldType::ftString,  FieldType::ftMemo,
                                 FieldType::ftBoolean,  FieldType::ftDate,    FieldType::ftDateTime,
                                 FieldType::ftFixedChar};

QStringList makeRow(qint64 id, int variant) {
    const qint64 k = id * 7919 + variant;
    return {QString::number(id),
            QString::number(k % 100000),
            QString::number(k % 1000000 / 100) + u'.' + QString::number(k % 90 + 10),
            QString::number(k % 1000) + QStringLiteral(".125"),
            QStringLiteral("name ") + QString::number(k % 50000),
            QStringLiteral("note with \"quotes\", commas and text ") + QString::number(k),
            (k % 3 == 0) ? QStringLiteral("true") : QStringLiteral("false"),
            QStringLiteral("2021-%1-%2").arg(k % 12 + 1, 2, 10, QChar(u'0')).arg(k % 28 + 1, 2, 10, QChar(u'0')),
            QStringLiteral("2021-03-04 %1:%2:05").arg(k % 24, 2, 10, QChar(u'0')).arg(k % 60, 2, 10, QChar(u'0')),
            QStringLiteral("C") + QString::number(k % 1000000)};
}

QString csvField(const QString& v) {
    if (!v.contains(u',') && !v.contains(u'"'))
        return v;
    QString s = v;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

void writeCsv(const QString& path, const QList<QStringList>& rows) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error("cannot write " + path);
    QByteArray buf;
    for (const QStringList& r : rows) {
        QString line;
        for (int i = 0; i < r.size(); ++i) {
            if (i)
                line += u',';
            line += csvField(r[i]);
        }
        line += u'\n';
        buf += line.toUtf8();
        if (buf.size() > (1 << 20)) {
            f.write(buf);
            buf.clear();
        }
    }
    f.write(buf);
}

pg::ConnectSettings settings() {
    pg::ConnectSettings s;
    s.Server = qEnvironmentVariable("LORVANE_TEST_PGHOST", "127.0.0.1");
    s.Port = qEnvironmentVariable("LORVANE_TEST_PGPORT", "5432").toInt();
    s.Username = qEnvironmentVariable("LORVANE_TEST_PGUSER");
    s.Password = qEnvironmentVariable("LORVANE_TEST_PGPASSWORD");
    s.Database = qEnvironmentVariable("LORVANE_TEST_PGDATABASE");
    return s;
}

double runPsql(const QString& script) {
    const pg::ConnectSettings s = settings();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PGPASSWORD", s.Password);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start("psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", s.Server, "-p", QString::number(s.Port), "-U",
                     s.Username, "-d", s.Database, "-f", "-"});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const double secs = t.nsecsElapsed() / 1e9;
    if (p.exitCode() != 0)
        throw Error("psql failed: " + script);
    return secs;
}

std::unique_ptr<TableStruct> structure(const QString& table, const QString& loadType, bool dateFormats) {
    auto ts = std::make_unique<TableStruct>();
    ts->SetDBType("Postgres");
    ts->SchemaName = "public";
    ts->TableName = table;
    ts->FieldNames = kColumns;
    for (int i = 0; i < kColumns.size(); ++i)
        ts->FieldTypes.insert(kColumns[i], kTypes[i]);
    ts->LoadType = loadType;
    ts->UpdateKey = "id";
    if (dateFormats) {
        ts->DateFormats.SetValue("day", "yyyy-mm-dd");
        ts->DateFormats.SetValue("stamp", "yyyy-mm-dd hh24:mi:ss");
    }
    return ts;
}

// The writer as the record loop drives it, values handed over one by one.
double g_lastClientCpu = 0;

double processCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double runWriter(pg::Connection& conn, TableStruct& ts, const QList<QStringList>& rows, bool copy = true) {
    auto w = CreatePostgresWriter(&conn, &ts);
    w->SetCopyAllowed(copy);
    const double cpu0 = processCpu();
    QElapsedTimer t;
    t.start();
    w->BeforeWork();
    int failed = 0;
    for (const QStringList& r : rows) {
        w->NewRecord();
        for (int i = 0; i < r.size(); ++i)
            w->SetValue(i, r[i]);
        try {
            w->Write();
        } catch (const Error&) {
            failed += w->GetFailedRowCount();
        }
    }
    if (w->IsBatchMode())
        w->Flush();
    w->AfterWork();
    const double secs = t.nsecsElapsed() / 1e9;
    g_lastClientCpu = processCpu() - cpu0;
    std::printf("  writer run: %.2f s wall, %.2f s CPU in this process\n", secs, g_lastClientCpu);
    if (failed)
        throw Error(QStringLiteral("%1 rows failed").arg(failed));
    return secs;
}

QString digest(pg::Connection& conn, const QString& table) {
    return conn.QueryValue("select count(*) || ':' || md5(string_agg(t::text, ',' order by id)) from " + table + " t");
}

double best(const QList<double>& v) { return *std::min_element(v.begin(), v.end()); }

void report(const char* what, int rows, double ours, double theirs, const char* theirName, double goal) {
    std::printf("%-34s writer %7.2f s (%9.0f rows/s)   %-26s %7.2f s (%9.0f rows/s)   ratio %.2f  goal <= %.2f  %s\n",
                what, ours, rows / ours, theirName, theirs, rows / theirs, ours / theirs, goal,
                ours / theirs <= goal ? "MET" : "MISSED");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        auto next = [&] { return args.value(++i); };
        if (a == "--rows")
            o.appendRows = next().toInt();
        else if (a == "--upsert-rows")
            o.upsertRows = next().toInt();
        else if (a == "--runs")
            o.runs = next().toInt();
        else if (a == "--dir")
            o.dir = next();
        else if (a == "--only-append")
            o.upsert = false;
        else if (a == "--only-upsert")
            o.append = false;
        else if (a == "--no-variants")
            o.variants = false;
    }
    try {
        RegisterValueClasses();
        pg::Connection conn;
        conn.Settings() = settings();
        conn.Connect();
        std::printf("server %s; %d runs each, best shown\n", qPrintable(conn.ServerVersion()), o.runs);

        if (o.append) {
            QList<QStringList> rows;
            rows.reserve(o.appendRows);
            for (int i = 1; i <= o.appendRows; ++i)
                rows << makeRow(i, 0);
            const QString csv = o.dir + "/lorvane-write-bench-append.csv";
            writeCsv(csv, rows);
            conn.Exec("drop table if exists bench_append; create table bench_append (" + kColumnDefs.arg("") + ")");
            QList<double> ours, copy;
            QString ourDigest, copyDigest;
            for (int r = 0; r < o.runs; ++r) {
                conn.Exec("truncate bench_append");
                auto ts = structure("bench_append", "Append", false);
                ours << runWriter(conn, *ts, rows);
                if (r == 0)
                    ourDigest = digest(conn, "bench_append");
                conn.Exec("truncate bench_append");
                copy << runPsql("\\copy bench_append from '" + csv + "' with (format csv)\n");
                if (r == 0)
                    copyDigest = digest(conn, "bench_append");
            }
            std::printf("append: same stored values as \\copy: %s\n", ourDigest == copyDigest ? "yes" : "NO");
            report("Append 10 columns (COPY batches)", o.appendRows, best(ours), best(copy), "psql \\copy CSV", 1.25);
            if (o.variants) {
                QList<double> insert, formatted;
                for (int r = 0; r < o.runs; ++r) {
                    conn.Exec("truncate bench_append");
                    auto ts = structure("bench_append", "Append", false);
                    insert << runWriter(conn, *ts, rows, false);
                    conn.Exec("truncate bench_append");
                    auto tf = structure("bench_append", "Append", true);
                    formatted << runWriter(conn, *tf, rows);
                }
                std::printf("append with date formats: same stored values: %s\n",
                            digest(conn, "bench_append") == copyDigest ? "yes" : "NO");
                report("Append, multi-row INSERT batches", o.appendRows, best(insert), best(copy), "psql \\copy CSV",
                       1.25);
                report("Append, dates with formats", o.appendRows, best(formatted), best(copy), "psql \\copy CSV",
                       1.25);
            }
            QFile::remove(csv);
        }

        if (o.upsert) {
            QList<QStringList> rows;
            const QString csv = o.dir + "/lorvane-write-bench-upsert.csv";
            const QString seed = o.dir + "/lorvane-write-bench-seed.csv";
            QList<QStringList> seedRows;
            for (int i = 1; i <= o.upsertRows; ++i) {
                rows << makeRow(i, 1);
                if (i <= o.upsertRows / 2)
                    seedRows << makeRow(i, 0);
            }
            writeCsv(csv, rows);
            writeCsv(seed, seedRows);
            conn.Exec("drop table if exists bench_upsert; create table bench_upsert (" + kColumnDefs.arg("primary key") +
                      ")");
            auto reset = [&] {
                conn.Exec("truncate bench_upsert");
                runPsql("\\copy bench_upsert from '" + seed + "' with (format csv)\n");
                conn.Exec("vacuum analyze bench_upsert");
            };
            QStringList sets;
            for (const QString& c : kColumns.mid(1))
                sets << c + "=excluded." + c;
            const QString bulk = "create temp table stage (like bench_upsert);\n"
                                 "\\copy stage from '" + csv + "' with (format csv)\n"
                                 "insert into bench_upsert select * from stage on conflict (id) do update set " +
                                 sets.join(", ") + ";\n";
            QList<double> ours, recipe;
            QString ourDigest, recipeDigest;
            for (int r = 0; r < o.runs; ++r) {
                reset();
                auto ts = structure("bench_upsert", "Upsert", false);
                ours << runWriter(conn, *ts, rows);
                if (r == 0)
                    ourDigest = digest(conn, "bench_upsert");
                reset();
                recipe << runPsql(bulk);
                if (r == 0)
                    recipeDigest = digest(conn, "bench_upsert");
            }
            std::printf("upsert: same stored values as the bulk recipe: %s\n", ourDigest == recipeDigest ? "yes" : "NO");
            report("Upsert, half existing", o.upsertRows, best(ours), best(recipe), "\\copy + ON CONFLICT", 3.0);
            QFile::remove(csv);
            QFile::remove(seed);
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
