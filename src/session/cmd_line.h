#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>
#include <optional>

namespace lorvane {

class ConvertOutputer;
class ConvertSession;
class ConvertSessionExecutor;
struct JobWorker;
class ConvertSessionObjectFactory;
class DBObjectFactory;
class FileLogAppender;
class Logger;
class CmdParams;

// What the caller of a command-line run adds around it (terminal output, signals, logon
// without parameters, session checks). Each hook's default does what the run does without it.
class CmdLineHooks {
public:
    virtual ~CmdLineHooks() = default;
    // The logon of the target side when the hook decides it (a connection string, libpq's own
    // defaults); empty leaves it to the parameters and the session's section.
    virtual std::optional<bool> Logon(DBObjectFactory& factory, const CmdParams& params, bool dbParams,
                                      bool hasSection) {
        return std::nullopt;
    }
    // After a successful logon; false ends the run as failed.
    virtual bool AfterLogon() { return true; }
    // A session path listed in a workspace file.
    virtual QString WorkspaceEntry(const QString& path, const QString& workspaceFile) { return path; }
    virtual std::unique_ptr<ConvertSession> LoadSession(ConvertSessionObjectFactory& sessions, const QString& file);
    virtual std::unique_ptr<ConvertOutputer> CreateOutputer(const QString& logFile);
    virtual void BeforeExecute(ConvertSession& session, ConvertSessionExecutor& executor) {}
    virtual void AfterExecute(ConvertSession& session, ConvertSessionExecutor& executor) {}
};

// Parameters of the form name=value: names match without regard to case, the first one counts,
// values are trimmed.
class CmdParams {
public:
    explicit CmdParams(QStringList params) : params_(std::move(params)) {}
    QString Value(const QString& name) const;
    bool Has(const QString& name) const;
    // True when some parameter name contains one of the words (without regard to case).
    bool AnyNameContains(const QStringList& words) const;
    const QStringList& Raw() const { return params_; }

private:
    QStringList params_;
};

// The command-line run: logs on from parameters or the session's "TargetDB" section, then runs
// a workspace, a session file or an SQL script. Everything goes to the "logfile" log.
class DBConvertCmdLineProcessor {
public:
    DBConvertCmdLineProcessor(ConvertSessionObjectFactory& sessions, DBObjectFactory* sourceFactory,
                              DBObjectFactory* destFactory);
    ~DBConvertCmdLineProcessor();

    // Exit status: 0 when everything ran and every item succeeded, 2 when an item ended
    // "Partly", 1 when anything failed.
    int Execute(const QStringList& params);
    // Not owned; nullptr runs without hooks.
    void SetHooks(CmdLineHooks* hooks) { hooks_ = hooks; }

    QString LogFileName, WorkspaceFile, SessionFile, SqlFile, SqlTarget;

private:
    bool loadParams(const QStringList& params);
    void process();
    bool logon();
    bool hasSection(const QString& section) const;
    void runWorkspace();
    void runSessionFile();
    void runSql(const QString& file, const QString& target);
    void fail() { status_ = 1; }
    // The most files any session of this run asks to load at once (jobs= or the sessions' key).
    int jobsWanted() const;
    // Opens the connections of the extra loaders while the logon's password is still at hand.
    void openJobConnections(int jobs);
    JobWorker makeWorker(ConvertSession& like);

    ConvertSessionObjectFactory& sessions_;
    DBObjectFactory* source_;
    DBObjectFactory* dest_;
    std::unique_ptr<CmdParams> params_;
    Logger& log_;
    std::unique_ptr<FileLogAppender> appender_;
    int status_ = 0;
    CmdLineHooks defaultHooks_;
    CmdLineHooks* hooks_ = &defaultHooks_;
    // Connections for the loaders of a folder run: the target's own first. Those in use are out
    // of the free list.
    std::vector<std::unique_ptr<DBObjectFactory>> jobFactories_;
    std::vector<DBObjectFactory*> freeFactories_;
};

// Reads a text file: by its byte-order mark, else UTF-8 when valid, else the ANSI code page.
QString ReadTextFileAuto(const QString& fileName);

} // namespace lorvane
