#include "session/cmd_line.h"

#include "app/log.h"
#include "app/run_context.h"
#include "db/db_logon.h"
#include "db/db_object_factory.h"
#include "db/libpq_logon.h"
#include "db/pg/connection.h"
#include "db/sql_executor.h"
#include "platform/error.h"
#include "platform/file_util.h"
#include "platform/ini_file.h"
#include "platform/strings.h"
#include "session/convert_outputer.h"
#include "session/convert_session.h"
#include "session/folder_choice_options.h"
#include "session/session_executor.h"
#include "session/session_object_factory.h"
#include "session/table_dest_options.h"
#include "source/text_encoding.h"

#include <thread>

namespace lorvane {

QString CmdParams::Value(const QString& name) const {
    for (const QString& p : params_) {
        const qsizetype eq = p.indexOf(u'=');
        const QString n = eq >= 0 ? Trim(p.left(eq)) : Trim(p);
        if (SameText(n, name))
            return eq >= 0 ? Trim(p.mid(eq + 1)) : QString();
    }
    return {};
}

bool CmdParams::Has(const QString& name) const {
    for (const QString& p : params_) {
        const qsizetype eq = p.indexOf(u'=');
        if (SameText(eq >= 0 ? Trim(p.left(eq)) : Trim(p), name))
            return true;
    }
    return false;
}

bool CmdParams::AnyNameContains(const QStringList& words) const {
    for (const QString& p : params_) {
        const qsizetype eq = p.indexOf(u'=');
        const QString n = eq >= 0 ? p.left(eq) : p;
        for (const QString& w : words)
            if (ContainsText(n, w))
                return true;
    }
    return false;
}

std::unique_ptr<ConvertSession> CmdLineHooks::LoadSession(ConvertSessionObjectFactory& sessions, const QString& file) {
    return sessions.LoadSession(file);
}

std::unique_ptr<ConvertOutputer> CmdLineHooks::CreateOutputer(const QString& logFile) {
    auto outputer = std::make_unique<LogConvertOutputer>();
    outputer->LogFile = logFile;
    return outputer;
}

QString ReadTextFileAuto(const QString& fileName) {
    const QByteArray bytes = ReadWholeFile(fileName);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return DecodeText(TextEncoding::Utf16LE, QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return DecodeText(TextEncoding::Utf16BE, QByteArrayView(bytes).sliced(2));
    if (auto utf8 = DecodeTextStrict(TextEncoding::Utf8, bytes))
        return *utf8;
    return DecodeText(TextEncoding::Ansi, bytes);
}

DBConvertCmdLineProcessor::DBConvertCmdLineProcessor(ConvertSessionObjectFactory& sessions,
                                                     DBObjectFactory* sourceFactory, DBObjectFactory* destFactory)
    : sessions_(sessions), source_(sourceFactory), dest_(destFactory), log_(Log::GetLogger(QStringLiteral("cmdline"))) {}

DBConvertCmdLineProcessor::~DBConvertCmdLineProcessor() {
    if (appender_)
        log_.RemoveAppender(appender_.get());
}

bool DBConvertCmdLineProcessor::loadParams(const QStringList& params) {
    if (params.isEmpty())
        return false;
    params_ = std::make_unique<CmdParams>(params);
    LogFileName = params_->Value(QStringLiteral("logfile"));
    appender_ = std::make_unique<FileLogAppender>(LogFileName, LevelInfo);
    log_.AddAppender(appender_.get());
    return true;
}

int DBConvertCmdLineProcessor::Execute(const QStringList& params) {
    if (!loadParams(params))
        return 1;
    try {
        process();
    } catch (const std::exception& e) {
        try {
            log_.Error(ErrorText(e));
        } catch (...) {
        }
        fail();
    }
    return status_;
}

void DBConvertCmdLineProcessor::process() {
    SessionFile = params_->Value(QStringLiteral("session"));
    if (!logon()) {
        fail();
        return;
    }
    openJobConnections(jobsWanted());
    if (!hooks_->AfterLogon()) {
        fail();
        return;
    }
    WorkspaceFile = params_->Value(QStringLiteral("workspace"));
    if (!WorkspaceFile.isEmpty())
        runWorkspace();
    else if (!SessionFile.isEmpty())
        runSessionFile();
    else if (!params_->Value(QStringLiteral("source_sql")).isEmpty())
        runSql(params_->Value(QStringLiteral("source_sql")), QStringLiteral("source"));
    else if (!params_->Value(QStringLiteral("dest_sql")).isEmpty())
        runSql(params_->Value(QStringLiteral("dest_sql")), QStringLiteral("dest"));
    else if (!params_->Value(QStringLiteral("sql")).isEmpty())
        runSql(params_->Value(QStringLiteral("sql")), QStringLiteral("check"));
}

bool DBConvertCmdLineProcessor::hasSection(const QString& section) const {
    if (SessionFile.isEmpty() || !IsRegularFile(SessionFile))
        return false;
    const MyIniFile ini(SessionFile);
    return IndexOfText(ini.ReadSections(), section) >= 0;
}

bool DBConvertCmdLineProcessor::logon() {
    if (!source_ && !dest_)
        return true;
    const bool dbParams = params_->AnyNameContains({QStringLiteral("database"), QStringLiteral("server")});
    try {
        if (source_) {
            bool ok;
            if (dbParams)
                ok = source_->GetLogon()->LogonByCmdParams(params_->Raw());
            else if (hasSection(QStringLiteral("SourceDB")))
                ok = source_->GetLogon()->LogonByIniFile(SessionFile, QStringLiteral("SourceDB"));
            else if (source_ == dest_ && hasSection(QStringLiteral("TargetDB")))
                ok = source_->GetLogon()->LogonByIniFile(SessionFile, QStringLiteral("TargetDB"));
            else {
                log_.Error(QStringLiteral("Can not logon Source DB, no cmd params, no ini values."));
                return false;
            }
            if (!ok)
                return false;
        }
        if (dest_ && dest_ != source_) {
            if (auto decided = hooks_->Logon(*dest_, *params_, dbParams, hasSection(QStringLiteral("TargetDB"))))
                return *decided;
            if (dbParams)
                return dest_->GetLogon()->LogonByCmdParams(params_->Raw());
            if (hasSection(QStringLiteral("TargetDB")))
                return dest_->GetLogon()->LogonByIniFile(SessionFile, QStringLiteral("TargetDB"));
            log_.Error(QStringLiteral("Can not logon Target DB, no cmd params, no ini values."));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        log_.Error(ErrorText(e));
        return false;
    }
}

void DBConvertCmdLineProcessor::runWorkspace() {
    if (!IsRegularFile(WorkspaceFile)) {
        log_.Error(QStringLiteral("workspace file: ") + WorkspaceFile + QStringLiteral(" not exists."));
        fail();
        return;
    }
    log_.Info(WorkspaceFile);
    QString text = ReadTextFileAuto(WorkspaceFile);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the final line end is not an empty line
    for (const QString& line : lines) {
        SessionFile = hooks_->WorkspaceEntry(line, WorkspaceFile);
        runSessionFile();
    }
}

void DBConvertCmdLineProcessor::runSessionFile() {
    if (!IsRegularFile(SessionFile)) {
        log_.Error(QStringLiteral("session file: ") + SessionFile + QStringLiteral(" not exists."));
        fail();
        return;
    }
    log_.Info(SessionFile);
    if (!sessions_.IsSessionFile(SessionFile)) {
        log_.Error(QStringLiteral("invalid session file: ") + SessionFile);
        fail();
        return;
    }
    const std::unique_ptr<ConvertOutputer> outputer = hooks_->CreateOutputer(LogFileName);
    std::unique_ptr<ConvertSession> session = hooks_->LoadSession(sessions_, SessionFile);
    // Each session of a workspace runs with the settings read at start-up; its log lines reach
    // the process's "Global" log as before.
    RunContext context(RunSettings::FromProcess());
    ConvertSessionExecutor executor;
    executor.SetContext(&context);
    executor.SetSession(session.get());
    executor.SetOutputer(outputer.get());
    executor.CmdLineMode = true;
    hooks_->BeforeExecute(*session, executor);
    int jobs = 1;
    QString problem;
    if (params_->Has(QStringLiteral("jobs")))
        jobs = ParseJobs(params_->Value(QStringLiteral("jobs")), &problem).value_or(1);
    else if (auto* set = dynamic_cast<NItemSourceSetOptions*>(&session->SourceSet()))
        if (auto* folder = dynamic_cast<FolderChoiceOptions*>(&set->Choice()))
            jobs = folder->Jobs;
    if (jobs > 1 && session->ItemCount() > 1) {
        const QString reason = executor.OneAtATimeReason();
        if (!reason.isEmpty())
            log_.Log(LevelWarn, QStringLiteral("jobs=") + QString::number(jobs) +
                                    QStringLiteral(": the files are loaded one at a time: ") + reason + u'.');
        else if (int(freeFactories_.size()) < jobs)
            log_.Log(LevelWarn, QStringLiteral("jobs=") + QString::number(jobs) + QStringLiteral(": ") +
                                    QString::number(std::max<size_t>(1, freeFactories_.size())) +
                                    QStringLiteral(" connections could be opened; so many files are loaded at once."));
        executor.SetJobs(jobs, [this](ConvertSession& like) { return makeWorker(like); });
    }
    const bool ran = executor.Execute();
    hooks_->AfterExecute(*session, executor);
    if (!ran || executor.FailedItems > 0)
        fail();
    else if (executor.PartlyItems > 0 && status_ == 0)
        status_ = 2;
}

int DBConvertCmdLineProcessor::jobsWanted() const {
    if (params_->Has(QStringLiteral("jobs"))) {
        QString problem;
        return ParseJobs(params_->Value(QStringLiteral("jobs")), &problem).value_or(1);
    }
    // The sessions' own key: read from the files now, before the password is gone.
    QStringList files;
    const QString workspace = params_->Value(QStringLiteral("workspace"));
    if (!workspace.isEmpty()) {
        if (IsRegularFile(workspace)) {
            QString text = ReadTextFileAuto(workspace);
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
            for (const QString& line : text.split(u'\n'))
                if (!line.isEmpty())
                    files << hooks_->WorkspaceEntry(line, workspace);
        }
    } else if (!SessionFile.isEmpty()) {
        files << SessionFile;
    }
    int jobs = 1;
    for (const QString& file : files) {
        if (!IsRegularFile(file))
            continue;
        const MyIniFile ini(file);
        for (const QString& section : ini.ReadSections()) {
            QString problem;
            const QString value = ini.ReadString(section, QStringLiteral("Jobs"));
            if (!value.isEmpty())
                jobs = std::max(jobs, ParseJobs(value, &problem).value_or(1));
        }
    }
    return jobs;
}

void DBConvertCmdLineProcessor::openJobConnections(int jobs) {
    if (jobs < 2 || !dest_ || !dest_->GetConnection() || !dest_->GetConnection()->IsConnected())
        return;
    const pg::Connection& main = *dest_->GetConnection();
    freeFactories_.push_back(dest_);
    std::vector<std::unique_ptr<DBObjectFactory>> made;
    for (int k = 1; k < jobs; ++k) {
        auto factory = std::make_unique<DBObjectFactory>(dest_->GetDBType());
        pg::Connection& c = *factory->GetConnection();
        c.ProviderName = main.ProviderName;
        // The same server, database and role (through the same tunnel, when there is one).
        c.Settings() = main.Settings();
        made.push_back(std::move(factory));
    }
    std::vector<QString> errors(made.size());
    const QString url = params_->Value(QStringLiteral("dburl"));
    if (!url.isEmpty()) {
        // A connection string may carry what the settings have no field for (sslmode, …): it is
        // read again, so every connection is made alike. One after the other: the logon sets
        // the process's environment for the time of its connect.
        for (size_t k = 0; k < made.size(); ++k) {
            try {
                // The run's log told the logon once; the debug log tells the others.
                Logger quiet;
                quiet.SetParent(&Log::Global());
                LogonByConnInfo(*made[k]->GetLogon(), url, quiet);
            } catch (const std::exception& e) {
                errors[k] = ErrorText(e);
            }
        }
    } else {
        // At once: each costs a few round trips to the server.
        std::vector<std::thread> connecting;
        for (size_t k = 0; k < made.size(); ++k)
            connecting.emplace_back([&, k] {
                try {
                    made[k]->GetConnection()->Connect();
                } catch (const std::exception& e) {
                    errors[k] = ErrorText(e);
                }
            });
        for (std::thread& t : connecting)
            t.join();
    }
    for (size_t k = 0; k < made.size(); ++k) {
        if (errors[k].isEmpty()) {
            freeFactories_.push_back(made[k].get());
        } else {
            log_.Log(LevelWarn, QStringLiteral("jobs=") + QString::number(jobs) + QStringLiteral(": connection ") +
                                    QString::number(k + 2) + QStringLiteral(" could not be opened: ") + errors[k]);
        }
    }
    // Only now: the copies share the password's text with the logon's own, and wiping one
    // wipes them all.
    for (const auto& factory : made)
        WipeLogonPassword(*factory->GetLogon());
    for (auto& factory : made)
        jobFactories_.push_back(std::move(factory));
}

JobWorker DBConvertCmdLineProcessor::makeWorker(ConvertSession& like) {
    if (freeFactories_.empty())
        throw Error(QStringLiteral("no more connections"));
    DBObjectFactory* factory = freeFactories_.back();
    // Loaded like the run's session, but its target structure and writer use this connection.
    std::unique_ptr<ConvertSession> session = hooks_->LoadSession(sessions_, SessionFile);
    auto* table = dynamic_cast<TableDestOptions*>(&session->DestSet().Dest());
    if (!table)
        throw Error(QStringLiteral("the target is not a table"));
    table->TableStruct().SetFactory(factory);
    // The files of the run's own scan, whatever the folder holds now.
    auto* mineSet = dynamic_cast<NItemSourceSetOptions*>(&session->SourceSet());
    auto* likeSet = dynamic_cast<NItemSourceSetOptions*>(&like.SourceSet());
    auto* mine = mineSet ? dynamic_cast<FolderChoiceOptions*>(&mineSet->Choice()) : nullptr;
    auto* theirs = likeSet ? dynamic_cast<FolderChoiceOptions*>(&likeSet->Choice()) : nullptr;
    if (!mine || !theirs)
        throw Error(QStringLiteral("the session is not a folder session"));
    mine->Files = theirs->Files;
    mine->RelativeFiles = theirs->RelativeFiles;
    mine->FirstFile = theirs->FirstFile;
    freeFactories_.pop_back();
    JobWorker worker;
    worker.Session = std::move(session);
    worker.Keep = std::shared_ptr<void>(nullptr, [this, factory](void*) { freeFactories_.push_back(factory); });
    return worker;
}

void DBConvertCmdLineProcessor::runSql(const QString& file, const QString& target) {
    SqlFile = file;
    SqlTarget = target;
    DBObjectFactory* factory = nullptr;
    if (target == QStringLiteral("source"))
        factory = source_;
    else if (target == QStringLiteral("dest"))
        factory = dest_;
    else
        factory = source_ ? source_ : dest_;
    if (!factory) {
        log_.Error(QStringLiteral("can not execute sql file, check your parameter sql/source_sql/dest_sql."));
        fail();
        return;
    }
    log_.Info(QStringLiteral("start execute sql."));
    try {
        const QString script = ReadTextFileAuto(file);
        log_.Info(script);
        SqlExecutor executor(factory->GetConnection());
        if (!executor.Execute(script))
            fail();
    } catch (const std::exception& e) {
        log_.Error(QStringLiteral("exception: ") + ErrorText(e));
        fail();
    }
    log_.Info(QStringLiteral("end execute sql."));
}

} // namespace lorvane
