#include "session/cmd_front.h"

#include "app/log.h"
#include "app/run_context.h"
#include "db/db_logon.h"
#include "db/db_object_factory.h"
#include "db/libpq_logon.h"
#include "platform/error.h"
#include "platform/relative_path.h"
#include "platform/secret_args.h"
#include "platform/strings.h"
#include "session/cmd_help.h"
#include "session/cmd_line.h"
#include "session/convert_session.h"
#include "session/headless_table_creator.h"
#include "session/inspect.h"
#include "session/session_executor.h"
#include "session/session_file_check.h"
#include "session/signal_stop.h"
#include "session/terminal_outputer.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lorvane {

namespace {

QString nameOf(const QString& argument) {
    const qsizetype eq = argument.indexOf(u'=');
    return Trim(eq >= 0 ? argument.left(eq) : argument);
}

const QStringList kRunNames = {QStringLiteral("workspace"), QStringLiteral("session"), QStringLiteral("source_sql"),
                               QStringLiteral("dest_sql"), QStringLiteral("sql")};

// The run's hooks: terminal, stop requests, logon without parameters, session checks.
class FrontHooks final : public CmdLineHooks {
public:
    FrontHooks(Terminal& terminal, const CmdParams& params, QStringList& arguments, DBObjectFactory* dest,
               const bool& logFailed)
        : terminal_(terminal), params_(params), arguments_(arguments), dest_(dest), logFailed_(logFailed) {}

    std::optional<bool> Logon(DBObjectFactory& factory, const CmdParams& params, bool dbParams,
                              bool hasSection) override {
        // Whatever the logon reads, the process holds a password from here on.
        SetProcessDumpable(false);
        Logger& log = Log::GetLogger(QStringLiteral("cmdline"));
        const QString url = params.Value(QStringLiteral("dburl"));
        if (!url.isEmpty())
            return LogonByConnInfo(*factory.GetLogon(), url, log);
        if (dbParams || hasSection)
            return std::nullopt;
        try {
            return LogonWithLibpqDefaults(*factory.GetLogon(), log);
        } catch (const std::exception& e) {
            throw Error(QStringLiteral("Can not logon Target DB, no cmd params, no ini values. "
                                       "Logging on with libpq's defaults failed: ") +
                        ErrorText(e));
        }
    }

    bool AfterLogon() override {
        // Logged on: the password is no longer needed anywhere in this process.
        if (dest_)
            WipeLogonPassword(*dest_->GetLogon());
        WipePasswordArguments(arguments_);
        bool anything = false;
        for (const QString& name : kRunNames)
            anything = anything || !params_.Value(name).isEmpty();
        if (anything)
            return true;
        Log::GetLogger(QStringLiteral("cmdline"))
            .Error(QStringLiteral("Nothing to run: give session=, workspace=, sql= or dest_sql= (or inspect=)."));
        return false;
    }

    QString WorkspaceEntry(const QString& path, const QString& workspaceFile) override {
        try {
            return ResolveRelativePath(path, workspaceFile);
        } catch (const Error&) {
            return path; // the run reports it as a missing session file
        }
    }

    std::unique_ptr<ConvertSession> LoadSession(ConvertSessionObjectFactory& sessions, const QString& file) override {
        const QString problem = CheckSessionFile(file, sessions);
        if (!problem.isEmpty())
            throw Error(problem);
        createTable_ = SameText(params_.Value(QStringLiteral("create_table")), QStringLiteral("1")) ||
                       SessionWantsCreateTable(file, sessions);
        try {
            // A session whose file is read as it loads shows the opening too.
            const RunHooksScope opening(RunHooks::Current().WithFileRead(opening_));
            return sessions.LoadSession(file);
        } catch (const Error& e) {
            if (e.message() == QStringLiteral("Stopped") || e.message().contains(file))
                throw;
            // The message of a model says what is wrong, not in which file.
            throw Error(e.message() + QStringLiteral(" (session file: ") + file + u')');
        }
    }

    std::unique_ptr<ConvertOutputer> CreateOutputer(const QString& logFile) override {
        auto outputer = std::make_unique<TerminalConvertOutputer>(terminal_, logFile);
        outputer->SetStopProbe([] { return SignalStop::Requested(); });
        TerminalConvertOutputer* raw = outputer.get();
        outputer_ = raw;
        opening_ = [raw](const QString& path, qint64 done, qint64 total) { raw->Opening(path, done, total); };
        return outputer;
    }

    void BeforeExecute(ConvertSession& session, ConvertSessionExecutor& executor) override {
        executor.Context().Hooks.FileRead = opening_;
        if (outputer_)
            outputer_->SetRun(&session, &executor);
        if (createTable_ && dest_)
            CreateMissingTargetTable(session, *dest_, Log::GetLogger(QStringLiteral("cmdline")));
    }

    void AfterExecute(ConvertSession&, ConvertSessionExecutor&) override {
        opening_ = {};
        if (outputer_) {
            outputer_->SetRun(nullptr, nullptr);
            // Without its log, stderr is where the run's outcome is told, quiet or not.
            outputer_->PrintSummary(logFailed_);
        }
        outputer_ = nullptr;
    }

private:
    Terminal& terminal_;
    const CmdParams& params_;
    QStringList& arguments_;
    DBObjectFactory* dest_;
    const bool& logFailed_;
    TerminalConvertOutputer* outputer_ = nullptr;
    FileReadListener opening_; // the outputer's, while it lives
    bool createTable_ = false;
};

// While it lives, a log line that cannot be written is reported on the terminal (the first time)
// instead of failing the code that logged it.
class LogFailureReport {
public:
    LogFailureReport(Terminal& terminal, bool& failed) {
        SetLogFailureHandler([&terminal, &failed](const QString& file, const QString& reason) {
            if (failed)
                return;
            failed = true;
            terminal.Error(QStringLiteral("cannot write the log file ") + file + QStringLiteral(": ") + reason +
                           QStringLiteral("; the run goes on without it"));
        });
    }
    ~LogFailureReport() { SetLogFailureHandler({}); }
    LogFailureReport(const LogFailureReport&) = delete;
    LogFailureReport& operator=(const LogFailureReport&) = delete;
};

// Opens the log file for appending (creating it) and closes it again; the reason when it fails.
QString probeLogFile(const QString& fileName) {
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return {};
}

} // namespace

ParameterCheck CheckParameters(const QStringList& params) {
    ParameterCheck check;
    QStringList names, unknown, twice, malformed;
    for (const QString& p : params) {
        if (Trim(p).isEmpty())
            continue; // an empty argument names nothing
        const QString name = nameOf(p);
        const QString key = name.toLower();
        if (!p.contains(u'=')) {
            if (!malformed.contains(p))
                malformed << p;
        } else if (!KnownParameterNames().contains(key)) {
            if (!unknown.contains(name))
                unknown << (name.isEmpty() ? u'"' + p + u'"' : name);
        } else if (names.contains(key)) {
            if (!twice.contains(key))
                twice << key;
        } else {
            names << key;
        }
    }
    if (!malformed.isEmpty()) {
        check.Error = QStringLiteral("parameters are name=value; not so: ") + malformed.join(QStringLiteral(", ")) +
                      QStringLiteral(" (see Lorvane --help).");
        return check;
    }
    if (!unknown.isEmpty()) {
        check.Error = (unknown.size() == 1 ? QStringLiteral("unknown parameter name: ")
                                           : QStringLiteral("unknown parameter names: ")) +
                      unknown.join(QStringLiteral(", ")) + QStringLiteral(". Valid names: ") +
                      KnownParameterNames().join(QStringLiteral(", ")) + QStringLiteral(" (see Lorvane --help).");
        return check;
    }
    if (!twice.isEmpty()) {
        check.Error = twice.join(QStringLiteral("=, ")) +
                      QStringLiteral("= given more than once: give each parameter once.");
        return check;
    }
    const CmdParams cmd(params);
    for (const QString& name : {QStringLiteral("postgres_port"), QStringLiteral("port")}) {
        const QString value = cmd.Value(name);
        if (value.isEmpty())
            continue;
        const std::optional<int> port = TryStrToInt(value);
        if (!port || *port < 1 || *port > 65535 || QString::number(*port) != value) {
            check.Error = name + u'=' + value + QStringLiteral(" is not a port number (1 to 65535).");
            return check;
        }
    }
    if (cmd.Has(QStringLiteral("jobs"))) {
        QString problem;
        const std::optional<int> jobs = ParseJobs(cmd.Value(QStringLiteral("jobs")), &problem);
        if (!jobs) {
            check.Error = QStringLiteral("jobs") + problem;
            return check;
        }
        if (!problem.isEmpty())
            check.Warnings << QStringLiteral("jobs") + problem;
    }

    static const QStringList logonNames = {
        QStringLiteral("postgres_username"), QStringLiteral("username"), QStringLiteral("postgres_password"),
        QStringLiteral("password"),          QStringLiteral("postgres_port"), QStringLiteral("port"),
        QStringLiteral("postgres_unicode"),  QStringLiteral("unicode"), QStringLiteral("postgres_server"),
        QStringLiteral("server"),            QStringLiteral("postgres_database"), QStringLiteral("database")};
    QStringList given;
    for (const QString& name : logonNames)
        if (cmd.Has(name))
            given << name + u'=';
    const bool dbParams = cmd.AnyNameContains({QStringLiteral("database"), QStringLiteral("server")});
    if (!given.isEmpty() && !cmd.Value(QStringLiteral("dburl")).isEmpty())
        check.Warnings << given.join(QStringLiteral(" ")) +
                              (given.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are")) +
                              QStringLiteral(" ignored: dburl= names the logon.");
    else if (!given.isEmpty() && !dbParams)
        check.Warnings << given.join(QStringLiteral(" ")) +
                              (given.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are")) +
                              QStringLiteral(" ignored: single logon values count only with server= or database=; "
                                             "the logon comes from the session's [TargetDB] section or libpq's "
                                             "defaults.");

    bool passwordArgument = false;
    for (const QString& p : params) {
        const qsizetype eq = p.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = p.left(eq), value = Trim(p.mid(eq + 1));
        if (IsPasswordArgumentName(name) && !value.isEmpty())
            passwordArgument = true;
        if (IsConnInfoArgumentName(name) && MaskConnInfoPassword(value) != value)
            passwordArgument = true;
    }
    if (passwordArgument)
        check.Warnings << QStringLiteral(
            "a password on the command line can be seen by other users of this machine while the program "
            "starts (ps, /proc) and stays in shell histories and crontabs; keep it in ~/.pgpass, in PGPASSWORD "
            "or in the session's [TargetDB] section instead.");
    return check;
}

int RunCommandLine(ConvertSessionObjectFactory& sessions, DBObjectFactory* sourceFactory, DBObjectFactory* destFactory,
                   QStringList& arguments) {
    QStringList params = arguments.mid(1);
    const CmdParams cmd(params);
    Terminal terminal(StrToBoolDef(cmd.Value(QStringLiteral("quiet")), false), Terminal::StderrIsTerminal());

    const ParameterCheck check = CheckParameters(params);
    if (!check.Error.isEmpty()) {
        terminal.Error(check.Error);
        return 1;
    }
    for (const QString& warning : check.Warnings)
        terminal.Warning(warning);

    const QString logFile = cmd.Value(QStringLiteral("logfile"));
    if (!logFile.isEmpty()) {
        const QString reason = probeLogFile(logFile);
        if (!reason.isEmpty()) {
            terminal.Error(QStringLiteral("cannot write the log file ") + logFile + QStringLiteral(": ") + reason);
            return 1;
        }
    }

    // A log that cannot be written is told once and costs nothing else: the run goes on.
    bool logFailed = false;
    const LogFailureReport report(terminal, logFailed);

    if (!cmd.Value(QStringLiteral("inspect")).isEmpty())
        return RunInspect(cmd, terminal);

    Logger& cmdline = Log::GetLogger(QStringLiteral("cmdline"));
    TerminalLogAppender stderrLines(terminal);
    cmdline.AddAppender(&stderrLines);
    SignalStop::Install();
    int status = 1;
    {
        FrontHooks hooks(terminal, cmd, params, destFactory, logFailed);
        DBConvertCmdLineProcessor processor(sessions, sourceFactory, destFactory);
        processor.SetHooks(&hooks);
        status = processor.Execute(params);
    }
    // A stopped run completed in part, whatever the stop interrupted.
    if (SignalStop::Requested())
        status = 2;
    SignalStop::Uninstall();
    cmdline.RemoveAppender(&stderrLines);
    // The run's own copies are gone; the caller's list shares their text and was wiped with them.
    WipePasswordArguments(arguments);
    return status;
}

} // namespace lorvane
