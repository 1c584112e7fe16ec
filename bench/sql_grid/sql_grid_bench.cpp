// Opens "select * from" a table of N rows and 8 columns in the SQL window's grid and compares
// with psql fetching the same result:
//
//   psql    `psql -c "select * from bench_sql_grid" > /dev/null`, wall time (best of --runs)
//   libpq   PQexec alone in a child process: time, and the resident memory the result takes
//   grid    the SQL window in a child process: from Run until the grid has painted its first
//           rows, and the resident memory the window's run added
//
// Goal: grid time <= 1.5 x psql time; grid memory <= 2 x libpq's result.
//
//   sql_grid_bench [--rows 1000000] [--runs 3]

#include "db/db_object_factory.h"
#include "db/pg/connection.h"
#include "session/engine_start.h"
#include "ui/sql/query_model.h"
#include "ui/sql/sql_form.h"
#include "ui/sql/sql_grid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <cstring>
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lorvane;

namespace {

pg::ConnectSettings settings() {
    pg::ConnectSettings s;
    s.Server = qEnvironmentVariable("LORVANE_TEST_PGHOST", "127.0.0.1");
    s.Port = qEnvironmentVariable("LORVANE_TEST_PGPORT", "5432").toInt();
    s.Username = qEnvironmentVariable("LORVANE_TEST_PGUSER");
    s.Password = qEnvironmentVariable("LORVANE_TEST_PGPASSWORD");
    s.Database = qEnvironmentVariable("LORVANE_TEST_PGDATABASE");
    return s;
}

// Reads the second field of /proc/self/statm, the resident page count, and multiplies it by the
// page size. For example, 25600 pages of 4096 bytes give 100 MB. If the file cannot be opened or
// parsed, the result is 0.
double rssMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The same statement is used for psql, the libpq child and the grid child, so all three fetch the
// same result.
const char* kSql = "select * from bench_sql_grid";

// Runs f in a child; the child writes two numbers (ms, MB) to the pipe.
std::pair<double, double> inChild(const std::function<std::pair<double, double>()>& f) {
    // The pipe is created before fork so both processes inherit it. The child keeps only the write
    // end and the parent keeps only the read end.
    int fds[2];
    if (pipe(fds) != 0)
        return {-1, -1};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // f runs in the forked child, so its application object, connection and result memory all
        // vanish with the child. Nothing it allocates affects the parent or the next run.
        const auto [ms, mb] = f();
        char buf[64];
        const int n = std::snprintf(buf, sizeof buf, "%f %f", ms, mb);
        // _exit skips the static destructors and atexit handlers of the forked copy of the parent.
        if (write(fds[1], buf, size_t(n)) < 0)
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    char buf[64] = {};
    // One read of at most 63 bytes into a zeroed buffer, so sscanf always sees a terminated
    // string. If the child died before writing, got is not positive and the pair stays at -1, -1.
    const ssize_t got = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    double ms = -1, mb = -1;
    if (got > 0)
        std::sscanf(buf, "%lf %lf", &ms, &mb);
    return {ms, mb};
}

} // namespace

int main(int argc, char** argv) {
    long rows = 1000000;
    int runs = 3;
    // Only flags followed by a value are read. A trailing flag with no value is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--rows"))
            rows = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::atoi(argv[++i]);
    }
    {
        // The scope destroys this application object and connection before psql runs and before
        // any child constructs its own.
        QCoreApplication core(argc, argv);
        pg::Connection db;
        db.Settings() = settings();
        db.Connect();
        const QString have = db.QueryValue(QStringLiteral(
            "select count(*) from pg_tables where tablename = 'bench_sql_grid' and schemaname = current_schema()"));
        // The table is reused only when it exists in the current schema and holds exactly rows
        // rows. Otherwise it is rebuilt.
        const bool fresh = have == QStringLiteral("1") &&
                           db.QueryValue(QStringLiteral("select count(*) from bench_sql_grid")).toLong() == rows;
        if (!fresh) {
            std::printf("making bench_sql_grid with %ld rows\n", rows);
            // Each row is derived from g. For g = 3: qty 3, price 0.03, ok false, code C-3, made
            // is three seconds after the base timestamp.
            db.Exec(QStringLiteral(
                        "drop table if exists bench_sql_grid;"
                        "create table bench_sql_grid (id int8 primary key, qty int4, name text, price numeric(12,2), "
                        "made timestamp, ok bool, ratio float8, code varchar(20));"
                        "insert into bench_sql_grid select g, g % 1000, 'name ' || md5(g::text), g * 0.01, "
                        "timestamp '2024-01-01' + g * interval '1 second', g % 2 = 0, g / 7.0, 'C-' || g "
                        "from generate_series(1, %1) g; analyze bench_sql_grid")
                        .arg(rows));
        }
    }

    const pg::ConnectSettings s = settings();
    // Starting at 1e18 lets the first run's time win the min, so the result is the best of runs.
    double psqlMs = 1e18;
    for (int r = 0; r < runs; ++r) {
        QProcess psql;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), s.Password);
        psql.setProcessEnvironment(env);
        psql.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        // -X skips the user's startup file. Output goes to the null device, so terminal writing is
        // not timed.
        psql.start(QStringLiteral("psql"), {"-X", "-h", s.Server, "-p", QString::number(s.Port), "-U", s.Username,
                                            "-d", s.Database, "-c", QLatin1String(kSql)});
        psql.waitForFinished(-1);
        psqlMs = std::min(psqlMs, double(t.elapsed()));
    }

    // Times keep the fastest run and memory keeps the largest.
    double libpqMs = 1e18, libpqMb = 0, gridMs = 1e18, gridMb = 0;
    for (int r = 0; r < runs; ++r) {
        const auto [ms, mb] = inChild([&] {
            QCoreApplication core(argc, argv);
            pg::Connection db;
            db.Settings() = settings();
            db.Connect();
            // The baseline is taken after connecting, so the difference counts only the fetched
            // result.
            const double before = rssMb();
            QElapsedTimer t;
            t.start();
            // res stays alive until the second rssMb call, so the result is still resident when
            // measured.
            pg::Result res = db.Exec(QLatin1String(kSql));
            const double ms = double(t.elapsed());
            return std::pair{ms, rssMb() - before};
        });
        libpqMs = std::min(libpqMs, ms);
        libpqMb = std::max(libpqMb, mb);
        const auto [gms, gmb] = inChild([&] {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QApplication app(argc, argv);
            InitEngine();
            DBObjectFactory factory(QStringLiteral("Postgres"));
            factory.GetConnection()->Settings() = settings();
            factory.GetConnection()->Connect();
            SqlForm form(&factory);
            form.resize(1000, 700);
            form.show();
            form.SetSqlText(QLatin1String(kSql));
            // Lets the shown form lay out and paint before the baseline, so the window's own setup
            // is not counted as the run's.
            QApplication::processEvents();
            const double before = rssMb();
            QElapsedTimer t;
            t.start();
            form.Run();
            (void)form.Grid()->viewport()->grab(); // the first rows painted
            const double ms = double(t.elapsed());
            // An empty grid reports -1 ms. Through the min below, that makes gridMs negative,
            // which fails both goals.
            if (form.Model()->rowCount() <= 0)
                return std::pair{-1.0, -1.0};
            return std::pair{ms, rssMb() - before};
        });
        gridMs = std::min(gridMs, gms);
        gridMb = std::max(gridMb, gmb);
    }
    std::printf("rows %ld, 8 columns, best of %d\n", rows, runs);
    std::printf("psql -c        %8.0f ms\n", psqlMs);
    std::printf("libpq PQexec   %8.0f ms  %7.1f MB result\n", libpqMs, libpqMb);
    std::printf("SQL window     %8.0f ms  %7.1f MB (run to painted grid)\n", gridMs, gridMb);
    // For example, psql 2000 ms and grid 2900 ms is 1.45x, so the time goal is met. Memory needs
    // gridMb at most twice libpqMb.
    const bool timeOk = gridMs >= 0 && gridMs <= 1.5 * psqlMs, memOk = gridMs >= 0 && gridMb <= 2 * libpqMb;
    std::printf("time %.2fx psql (goal <= 1.5x): %s\n", gridMs / psqlMs, timeOk ? "met" : "NOT met");
    std::printf("memory %.2fx libpq (goal <= 2x): %s\n", gridMb / libpqMb, memOk ? "met" : "NOT met");
    // Exits with 0 only when both goals are met, otherwise 2.
    return timeOk && memOk ? 0 : 2;
}
