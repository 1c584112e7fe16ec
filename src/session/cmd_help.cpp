#include "session/cmd_help.h"

#include <cstdio>
#include <cstring>

#ifndef LORVANE_VERSION
#define LORVANE_VERSION "0.0.0"
#endif

namespace lorvane {

QString VersionText() { return QStringLiteral("Lorvane " LORVANE_VERSION); }

QString HelpText() {
    // Kept in step with docs/Lorvane.1 (a test compares the parameter names of both).
    return QStringLiteral(
        "Usage: Lorvane [name=value ...]\n"
        "       Lorvane --help | --version\n"
        "\n"
        "Loads records out of XML files into PostgreSQL tables. Without arguments the workbench\n"
        "window opens; any name=value argument runs headless (no display needed). Names are\n"
        "matched without regard to case; values are trimmed. A name given twice, an unknown\n"
        "name or an argument without \"=\" ends the run with status 1 before anything runs.\n"
        "\n"
        "What to run (the first given counts, in this order):\n"
        "  workspace=FILE        run every session file listed in FILE, one path per line\n"
        "  session=FILE          run a saved session (.xif one file, .xin a folder of files)\n"
        "  source_sql=FILE       run an SQL script on the source database (none here: fails)\n"
        "  dest_sql=FILE         run an SQL script on the target database\n"
        "  sql=FILE              run an SQL script on the target database\n"
        "  inspect=FILE.xml      look into an XML file before writing a session (no logon):\n"
        "    record='<a>|<b>'      list the columns of this record path, first values, types\n"
        "    sublevel=N            levels below a record flattened into columns (default 1)\n"
        "    recordon=PATH         repeated element below a record that becomes one row each\n"
        "    template=OUT.xif      write a ready session (.xin: every file of folder=DIR)\n"
        "    folder=DIR            source folder of a .xin template (default: FILE's folder)\n"
        "\n"
        "Options:\n"
        "  logfile=FILE          the run's log: command-line messages and the conversion lines;\n"
        "                        one that fails midway (a full disk) is reported on stderr and\n"
        "                        the import goes on\n"
        "  quiet=1               print nothing on stderr but errors and warnings\n"
        "  create_table=1        create a missing target table from the source's columns,\n"
        "                        typed as the session's DestFields name them, else as\n"
        "                        detected (also the session key CreateTable=1)\n"
        "  jobs=K                a folder session (.xin) loads K files at once, each over its\n"
        "                        own connection (1 to 16; also the session key Jobs=K);\n"
        "                        lines, summary and exit status are those of one at a time.\n"
        "                        Append only: Replace, Update, Upsert and script output load\n"
        "                        one file at a time (with a warning)\n"
        "\n"
        "Logon (the first that applies):\n"
        "  dburl=URI             a PostgreSQL URI or key=value connection string, given to\n"
        "                        libpq whole: dburl=postgresql://loader@db.example.org/shop\n"
        "  server= port= database= username= password= unicode=\n"
        "                        single logon values, also as postgres_server= postgres_port=\n"
        "                        postgres_database= postgres_username= postgres_password=\n"
        "                        postgres_unicode=; used only with server= or database=\n"
        "                        (otherwise ignored, with a warning); port= is 1 to 65535\n"
        "  the session's [TargetDB] section (written by the window's batch-file dialog)\n"
        "  libpq's own defaults: PGHOST, PGPORT, PGUSER, PGDATABASE, PGSERVICE, PGPASSWORD,\n"
        "                        ~/.pgpass and the service file (~/.pg_service.conf)\n"
        "  Passwords are best kept in ~/.pgpass or PGPASSWORD: an argument can be seen by\n"
        "  other users while the program starts, and stays in shell histories and crontabs;\n"
        "  a run given one warns so.\n"
        "\n"
        "Output: errors and a summary per item (source, target, records read, stored,\n"
        "rejected, time, bad file) go to stderr; on a terminal a progress line updates in\n"
        "place, otherwise a progress line is printed every 10 seconds at most.\n"
        "\n"
        "Signals: Ctrl-C (SIGINT) or SIGTERM stops the run after the current batch, keeps what\n"
        "was stored and what was rejected, and exits with 2; a second one exits at once.\n"
        "\n"
        "Exit status:\n"
        "  0  every item loaded every record\n"
        "  1  something failed: logon, a session that does not load, an item that could not\n"
        "     run, a missing file, an unknown or missing parameter\n"
        "  2  the run completed but records were rejected, or it was stopped\n"
        "\n"
        "Files:\n"
        "  rejected records      SOURCE_bad.txt beside the source file (~/Documents/Lorvane/\n"
        "                        when that folder is not writable)\n"
        "  settings              ~/.config/Lorvane/ and ~/.config/Kestrova/registry.ini\n"
        "                        ($XDG_CONFIG_HOME when set)\n"
        "  relative paths        in a session file: from the current folder, else from the\n"
        "                        session file's folder; in a workspace: likewise\n"
        "\n"
        "Example:\n"
        "  Lorvane inspect=books.xml\n"
        "  Lorvane inspect=books.xml record='<catalog>|<book>' template=books.xif\n"
        "  PGHOST=db.example.org PGDATABASE=shop Lorvane session=books.xif logfile=books.log\n");
}

const QStringList& KnownParameterNames() {
    static const QStringList names = {
        "session",          "workspace",      "logfile",           "sql",           "source_sql",
        "dest_sql",         "dburl",          "postgres_username", "username",      "postgres_password",
        "password",         "postgres_server", "server",           "postgres_database", "database",
        "postgres_port",    "port",           "postgres_unicode",  "unicode",       "quiet",
        "create_table",     "inspect",        "record",            "sublevel",      "recordon",
        "template",         "folder",            "jobs"};
    return names;
}

std::optional<int> RunInformationRequest(int argc, char** argv) {
    if (argc != 2)
        return std::nullopt;
    const char* a = argv[1];
    QString text;
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0 || std::strcmp(a, "help") == 0)
        text = HelpText();
    else if (std::strcmp(a, "--version") == 0 || std::strcmp(a, "-V") == 0)
        text = VersionText() + u'\n';
    else
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace lorvane
