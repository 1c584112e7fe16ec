#include "session/session_executor.h"

#include "app/app_settings.h"
#include "app/log.h"
#include "app/run_mode.h"
#include "platform/app_folders.h"
#include "platform/error.h"
#include "platform/file_util.h"
#include "platform/strings.h"
#include "session/convert_outputer.h"
#include "session/convert_session.h"
#include "session/dest_options.h"
#include "session/folder_choice_options.h"
#include "session/session_object_factory.h"
#include "session/table_dest_options.h"
#include "source/source_options.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace lorvane {

void ConvertSessionExecutor::SetSession(ConvertSession* session) {
    SessionExecutor::SetSession(session);
    converter_.SetItem(session ? &session->Item() : nullptr);
}

void ConvertSessionExecutor::SetContext(RunContext* context) {
    SessionExecutor::SetContext(context);
    converter_.SetContext(context_);
}

void ConvertSessionExecutor::logLine(const QString& text) {
    if (outputer_)
        outputer_->Output(text);
    Log::Global().Debug(text);
}

bool ConvertSessionExecutor::Execute() {
    std::optional<RunScope> scope;
    try {
        scope.emplace(*context_);
    } catch (const Error& e) {
        Log::Global().Debug(QStringLiteral("In TConvertSessionExecutor.Execute, ") + e.message());
        return false;
    }
    if (!CmdLineMode && IsWindowMode() && session_) {
        const QString path = AppDataDir(QStringLiteral("Lorvane")) + QStringLiteral("recent.") + session_->Setting().DefaultExt;
        QFile f(path);
        // Our own scratch file: emptied on every run.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            Log::Global().Debug(QStringLiteral("Cannot create template session file ") + QuotedStr(path) +
                                QStringLiteral(": ") + f.errorString());
        } else {
            f.close();
            try {
                session_->SaveToFile(path);
                Log::Global().Debug(QString::fromUtf8(ReadWholeFile(path)));
            } catch (const std::exception& e) {
                Log::Global().Debug(QStringLiteral("Cannot dump session file: ") + ErrorText(e));
            }
        }
    }
    bool result = false;
    try {
        ItemCount = session_->ItemCount();
        if (batchOutputer_) {
            batchOutputer_->StartAll();
            batchOutputer_->SetItemCount(ItemCount);
        }
        auto* convertOutputer = dynamic_cast<ConvertOutputer*>(outputer_);
        if (!convertOutputer)
            throw Error(QStringLiteral("The outputer of a conversion must be a TConvertOutputer"));
        convertOutputer->Status = &converter_.Status;
        convertOutputer->Bind();
        executeItems(*scope);
        result = true;
    } catch (const std::exception& e) {
        const QString msg = ErrorText(e);
        if (outputer_)
            outputer_->Output(msg);
        Log::Global().Error(QStringLiteral("In TConvertSessionExecutor.Execute, ") + msg);
    }
    ExceptionStat::ShowIfErrors(QStringLiteral("Convert Has Exception."));
    return result;
}

std::optional<int> ParseJobs(const QString& text, QString* problem) {
    const QString t = Trim(text);
    bool ok = false;
    const qlonglong k = t.toLongLong(&ok);
    if (!ok || k < 1 || QString::number(k) != t) {
        *problem = u'=' + text + QStringLiteral(" is not a number of files to load at once (1 to ") +
                   QString::number(kMaxJobs) + QStringLiteral(").");
        return std::nullopt;
    }
    problem->clear();
    if (k > kMaxJobs) {
        *problem = u'=' + t + QStringLiteral(" is more than ") + QString::number(kMaxJobs) + QStringLiteral(": ") +
                   QString::number(kMaxJobs) + QStringLiteral(" files are loaded at once.");
        return kMaxJobs;
    }
    return int(k);
}

namespace {

using ItemFacts = ConvertSessionExecutor::ItemFacts;

ItemFacts factsOf(ConvertSession* session, const GridDataConverter& converter) {
    ItemFacts f;
    if (session) {
        if (session->Item().Source)
            f.Source = session->Item().Source->GetSourceName();
        f.Target = session->Item().Dest ? session->Item().Dest->GetSetDescription() : session->GetDestName();
    }
    auto& c = const_cast<GridDataConverter&>(converter);
    f.Processed = c.ProcessedCount;
    f.Stopped = c.StopRequested();
    f.CutShort = c.SourceCutShort;
    if (c.BadFile().HasBadRecords)
        f.BadFile = c.BadFile().FileName;
    f.Notes = c.SourceNotes;
    return f;
}

// The counters and texts of a status, without its listeners.
void copyCounters(ConvertStatus& to, const ConvertStatus& from) {
    to.Total = from.Total;
    to.SourceFraction = from.SourceFraction;
    to.Converted = from.Converted;
    to.ErrorCount = from.ErrorCount;
    to.StartTime = from.StartTime;
    to.EndTime = from.EndTime;
    to.StopReason = from.StopReason;
    to.LastError = from.LastError;
    to.SourceDescription = from.SourceDescription;
    to.DestDescription = from.DestDescription;
}

} // namespace

// Where an item's report goes: straight to the outputers, or kept until its turn comes.
class ConvertSessionExecutor::ItemSink {
public:
    virtual ~ItemSink() = default;
    virtual void Line(const QString& text) = 0;
    virtual void Item(const QString& word, const QString& sourceFile, qint64 rows) = 0;
};

struct ConvertSessionExecutor::ItemOutcome {
    QString Name;
    enum { Failed, Partly, Success } Result = Failed;
    qint64 Records = 0;
};

namespace {

class DirectSink final : public ConvertSessionExecutor::ItemSink {
public:
    DirectSink(std::function<void(const QString&)> line, std::function<void(const QString&, const QString&, qint64)> item)
        : line_(std::move(line)), item_(std::move(item)) {}
    void Line(const QString& text) override { line_(text); }
    void Item(const QString& word, const QString& sourceFile, qint64 rows) override { item_(word, sourceFile, rows); }

private:
    std::function<void(const QString&)> line_;
    std::function<void(const QString&, const QString&, qint64)> item_;
};

} // namespace

// Keeps what one item of a run over several connections reports, in order, with what the
// outputers would have seen at that moment, so that it can be told later as if it ran alone.
class ConvertSessionExecutor::ItemRecorder final : public ConvertOutputer, public ConvertSessionExecutor::ItemSink {
public:
    enum Kind { KLine, KItem, KStart, KEnd, KError, KBreak };
    struct Event {
        Kind kind;
        QString text, file;
        qint64 rows = 0;
        ConvertStatus status;
        double elapsed = 0;
        ItemFacts facts;
    };

    ItemRecorder(ConvertSession& session, GridDataConverter& converter)
        : ConvertOutputer(&converter.Status), session_(session), converter_(converter) {}

    void Output(const QString& text) override { add(KLine, nullptr).text = text; }
    void DoError(ConvertStatus& s) override { add(KError, &s); }
    void DoBreak(ConvertStatus& s) override { add(KBreak, &s); }
    void DoStart(ConvertStatus& s) override { add(KStart, &s); }
    void DoEnd(ConvertStatus& s) override { add(KEnd, &s); }
    void Line(const QString& text) override {
        Output(text);
        Log::Global().Debug(text);
    }
    void Item(const QString& word, const QString& sourceFile, qint64 rows) override {
        Event& e = add(KItem, nullptr);
        e.text = word;
        e.file = sourceFile;
        e.rows = rows;
    }

    std::vector<Event> Events;

private:
    Event& add(Kind kind, ConvertStatus* s) {
        Event e{kind, {}, {}, 0, {}, 0, factsOf(&session_, converter_)};
        e.facts.Milliseconds = TickCount() - start_;
        if (s) {
            copyCounters(e.status, *s);
            e.elapsed = s->Elapsed();
        }
        Events.push_back(std::move(e));
        return Events.back();
    }

    ConvertSession& session_;
    GridDataConverter& converter_;
    double start_ = TickCount();
};

namespace {

// The log lines of one loader of a run over several connections, each led by the name of the
// file it loads, handed on to the run's log: lines of different files never look alike.
class FileNamingAppender final : public LogAppender {
public:
    explicit FileNamingAppender(Logger& to) : LogAppender(LevelDebug), to_(to) {}
    void Append(const QString& text) override {
        for (quint8 level = LevelDebug; level <= LevelFatal; ++level) {
            const QString prefix = LevelPrefix(level);
            if (text.startsWith(prefix)) {
                to_.Log(level, File + QStringLiteral(": ") + text.mid(prefix.size()));
                return;
            }
        }
        to_.Log(LevelDebug, File + QStringLiteral(": ") + text);
    }
    QString File; // set on the loader's own thread, read there

private:
    Logger& to_;
};

QString itemFileName(ConvertSession& session, int index) {
    if (auto* set = dynamic_cast<NItemSourceSetOptions*>(&session.SourceSet()))
        if (auto* folder = dynamic_cast<FolderChoiceOptions*>(&set->Choice()))
            return QFileInfo(folder->Files.value(index)).fileName();
    return QStringLiteral("item ") + QString::number(index + 1);
}

} // namespace

ConvertSessionExecutor::ItemFacts ConvertSessionExecutor::CurrentItem() const {
    if (replaying_)
        return *replaying_;
    return factsOf(session_, converter_);
}

QString ConvertSessionExecutor::OneAtATimeReason() const {
    if (!session_)
        return {};
    const auto* table = dynamic_cast<const TableDestOptions*>(&session_->DestSet().Dest());
    if (!table)
        return QStringLiteral("the target is not a table");
    if (table->TableOptions.SaveToSql && !table->TableOptions.SqlFile.isEmpty())
        return QStringLiteral("the statements go to one script file");
    const QString type = table->TableOptions.LoadType;
    if (SameText(type, QStringLiteral("Append")))
        return {};
    if (SameText(type, QStringLiteral("Replace")))
        return QStringLiteral("a Replace load empties and fills the table in one transaction");
    return QStringLiteral("an ") + type + QStringLiteral(" load applies the files in folder order, where a later file wins");
}

void ConvertSessionExecutor::reportItem(const QString& word, const QString& sourceFile, qint64 rows) {
    if (!batchOutputer_)
        return;
    batchOutputer_->BeginItem(QFileInfo(sourceFile).fileName());
    batchOutputer_->SetItemResult(word);
    if (word != QStringLiteral("Failed"))
        batchOutputer_->SetItemRows(rows);
    batchOutputer_->SetItemDest(Trim(session_->GetDestName()));
}

namespace {

void reportFailure(ConvertSessionExecutor::ItemSink& sink, ConvertSession& session, const QString& place,
                   const QString& message) {
    sink.Line(QStringLiteral("Convert Failed"));
    sink.Line(QStringLiteral("ConvertSessionExecutor.Convert ") + place + QStringLiteral(" Exception"));
    sink.Line(message);
    if (Trim(message) == QStringLiteral("I/O error 32"))
        sink.Line(QStringLiteral("Please close data file if it is opened in other application."));
    sink.Item(QStringLiteral("Failed"), session.GetSourceFileName(), 0);
    Log::Global().Error(QStringLiteral("In ") + place + QStringLiteral(", ") + message);
}

} // namespace

ConvertSessionExecutor::ItemOutcome ConvertSessionExecutor::runItem(ConvertSession& session,
                                                                    GridDataConverter& converter,
                                                                    const RunScope& scope, int i, ItemSink& sink) {
    ItemOutcome out;
    try {
        session.ConfigOne(i);
        out.Name = session.Item().Source->GetSourceName();
    } catch (const std::exception& e) {
        reportFailure(sink, session, QStringLiteral("ConvertSession.ConfigOne(") + QString::number(i) + u')',
                      ErrorText(e));
        if (out.Name.isEmpty())
            out.Name = QStringLiteral("Item on index: ") + QString::number(i);
        return out;
    }
    if (session.Item().Dest->ShouldConvertData()) {
        try {
            converter.ExecuteIn(scope);
        } catch (const std::exception& e) {
            const QString msg = ErrorText(e);
            const QString reason = converter.Stage.isEmpty() ? msg : converter.Stage;
            Log::Global().Debug(
                QStringLiteral("MaybeExceptReason: %1 , DataIndex: %2. ").arg(reason).arg(converter.ProcessedCount));
            reportFailure(sink, session, QStringLiteral("GridDataConverter.Execute"), msg);
            // What the item stored before it failed is in the table.
            out.Records = converter.StoredRecords();
            return out;
        }
    }
    try {
        session.AfterConvertOne(i);
    } catch (const std::exception& e) {
        Log::Global().Debug(QStringLiteral("ConvertSession.AfterConvertOne(%1): ").arg(i) + ErrorText(e));
    }
    out.Records = converter.Status.Converted;
    const bool partly = converter.StopRequested() || converter.Status.ErrorCount > 0 || converter.SourceCutShort;
    out.Result = partly ? ItemOutcome::Partly : ItemOutcome::Success;
    sink.Item(partly ? QStringLiteral("Partly") : QStringLiteral("Success"), session.GetSourceFileName(),
              converter.Status.Converted);
    return out;
}

void ConvertSessionExecutor::executeItems(const RunScope& scope) {
    const QString kind = ConvertSessionObjectFactory::GetSetKindWord(session_->ConvertType().SourceType);
    TotalRecords = 0;
    FailedItems = PartlyItems = SucceededItems = 0;
    logLine(QStringLiteral("Start Convert"));

    if (jobs_ > 1 && maker_ && ItemCount > 1 && OneAtATimeReason().isEmpty()) {
        // The workers are made before any file loads; one that cannot be made leaves the others.
        std::vector<JobWorker> workers;
        for (int w = 0; w < std::min(jobs_, ItemCount); ++w) {
            try {
                JobWorker worker = maker_(*session_);
                if (worker.Session)
                    workers.push_back(std::move(worker));
            } catch (const std::exception& e) {
                Log::Global().Log(LevelWarn, QStringLiteral("Loading ") + QString::number(workers.size()) +
                                                 QStringLiteral(" files at once, not ") + QString::number(jobs_) +
                                                 QStringLiteral(": ") + ErrorText(e));
                break;
            }
        }
        if (workers.size() > 1) {
            executeItemsAtOnce(scope, workers);
            return;
        }
    }

    QStringList failed, succeeded;
    DirectSink sink([this](const QString& text) { logLine(text); },
                    [this](const QString& word, const QString& file, qint64 rows) { reportItem(word, file, rows); });
    converter_.BeginRun();
    int reached = 0;
    for (int i = 0; i < ItemCount && !context_->StopRequested(); ++i) {
        ++reached;
        const ItemOutcome out = runItem(*session_, converter_, scope, i, sink);
        TotalRecords += out.Records;
        if (out.Result == ItemOutcome::Success) {
            succeeded << out.Name;
            ++SucceededItems;
        } else {
            failed << out.Name;
            ++(out.Result == ItemOutcome::Failed ? FailedItems : PartlyItems);
        }
    }
    // A folder whose last file failed, or a stopped run, still finishes its table.
    const QString endFailure = converter_.EndRun();
    if (!endFailure.isEmpty()) {
        reportFailure(sink, *session_, QStringLiteral("GridDataConverter.EndRun"), endFailure);
        ++FailedItems;
    }
    if (converter_.RolledBack)
        TotalRecords = 0;
    finishRun(kind, reached, failed, succeeded);
}

void ConvertSessionExecutor::finishRun(const QString& kind, int reached, const QStringList& failed,
                                       const QStringList& succeeded) {
    logLine(QStringLiteral("Total Convert Records: ") + QString::number(TotalRecords));
    logLine(QStringLiteral("End Convert"));
    if (ItemCount > 1) {
        logLine(QStringLiteral("Total ") + QString::number(ItemCount) + u' ' + kind);
        logLine(QStringLiteral("Converted ") + QString::number(reached) + u' ' + kind);
        logLine(QStringLiteral("Succeeded ") + QString::number(reached - failed.size()) + u' ' + kind);
        logLine(QStringLiteral("Failed (partly) ") + QString::number(failed.size()) + u' ' + kind);
        if (!failed.isEmpty()) {
            logLine(QStringLiteral("Failed (partly) ") + kind + u':');
            for (const QString& name : failed)
                logLine(name);
        }
    }
    if (batchOutputer_)
        batchOutputer_->EndAll(TotalRecords);
    session_->SourceSet().ProcessSucceededItems(succeeded);
}

void ConvertSessionExecutor::executeItemsAtOnce(const RunScope& scope, std::vector<JobWorker>& jobs) {
    (void)scope;
    const QString kind = ConvertSessionObjectFactory::GetSetKindWord(session_->ConvertType().SourceType);
    struct Worker {
        ConvertSession* session = nullptr;
        std::unique_ptr<FileNamingAppender> log; // outlives the context that holds it
        std::unique_ptr<RunContext> context;
        std::unique_ptr<GridDataConverter> converter;
        std::thread thread;
        QString endFailure;
        bool rolledBack = false;
    };
    struct Done {
        bool ready = false;
        ItemOutcome outcome;
        std::vector<ItemRecorder::Event> events;
    };
    std::vector<Worker> workers(jobs.size());
    std::vector<Done> done(static_cast<size_t>(ItemCount));
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<int> next{0};
    size_t running = workers.size();

    for (size_t w = 0; w < workers.size(); ++w) {
        Worker& worker = workers[w];
        worker.session = jobs[w].Session.get();
        worker.context = std::make_unique<RunContext>(context_->Settings);
        worker.context->Hooks = context_->Hooks;
        worker.log = std::make_unique<FileNamingAppender>(context_->RunLog());
        worker.context->RunLog().SetParent(nullptr);
        worker.context->RunLog().AddAppender(worker.log.get());
        worker.converter = std::make_unique<GridDataConverter>();
        worker.converter->SetContext(worker.context.get());
        worker.converter->SetItem(&worker.session->Item());
    }
    auto* convertOutputer = dynamic_cast<ConvertOutputer*>(outputer_);
    for (Worker& worker : workers) {
        worker.thread = std::thread([&, this, wp = &worker] {
            Worker& me = *wp;
            try {
                const RunScope mine(*me.context);
                me.converter->BeginRun();
                for (;;) {
                    // A signal is seen by a file's opening at once, by the workers' contexts only
                    // at the next pump: no file may start in between.
                    if (me.context->StopRequested() || context_->StopRequested() ||
                        (convertOutputer && convertOutputer->StopAsked()))
                        break;
                    const int i = next.fetch_add(1);
                    if (i >= ItemCount)
                        break;
                    me.log->File = itemFileName(*me.session, i);
                    ItemRecorder recorder(*me.session, *me.converter);
                    recorder.Bind();
                    ItemOutcome out = runItem(*me.session, *me.converter, mine, i, recorder);
                    me.converter->Status.OnError = me.converter->Status.OnBreak = me.converter->Status.OnStart =
                        me.converter->Status.OnEnd = me.converter->Status.OnProgress = nullptr;
                    const std::lock_guard lock(mutex);
                    done[size_t(i)].outcome = std::move(out);
                    done[size_t(i)].events = std::move(recorder.Events);
                    done[size_t(i)].ready = true;
                    changed.notify_all();
                }
                me.endFailure = me.converter->EndRun();
                me.rolledBack = me.converter->RolledBack;
            } catch (const std::exception& e) {
                me.endFailure = ErrorText(e);
            } catch (...) {
                me.endFailure = QStringLiteral("Unknown failure");
            }
            const std::lock_guard lock(mutex);
            --running;
            changed.notify_all();
        });
    }

    QStringList failed, succeeded;
    int reached = 0;
    const auto replay = [&](Done& d) {
        ++reached;
        for (ItemRecorder::Event& e : d.events) {
            replaying_ = &e.facts;
            ConvertStatus& s = converter_.Status;
            if (e.kind != ItemRecorder::KLine && e.kind != ItemRecorder::KItem) {
                copyCounters(s, e.status);
                // The outputers measure from the start: the item's own time, not the waiting.
                s.StartTime = TickCount() - e.elapsed;
            }
            switch (e.kind) {
            case ItemRecorder::KLine:
                if (outputer_)
                    outputer_->Output(e.text);
                break;
            case ItemRecorder::KItem:
                reportItem(e.text, e.file, e.rows);
                break;
            case ItemRecorder::KStart:
                if (s.OnStart)
                    s.OnStart(s);
                break;
            case ItemRecorder::KEnd:
                if (s.OnEnd)
                    s.OnEnd(s);
                break;
            case ItemRecorder::KError:
                if (s.OnError)
                    s.OnError(s);
                break;
            case ItemRecorder::KBreak:
                if (s.OnBreak)
                    s.OnBreak(s);
                break;
            }
            replaying_ = nullptr;
        }
        d.events.clear();
        TotalRecords += d.outcome.Records;
        if (d.outcome.Result == ItemOutcome::Success) {
            succeeded << d.outcome.Name;
            ++SucceededItems;
        } else {
            failed << d.outcome.Name;
            ++(d.outcome.Result == ItemOutcome::Failed ? FailedItems : PartlyItems);
        }
    };

    // Items are told in folder order, each as soon as it and those before it are done.
    size_t told = 0;
    for (;;) {
        bool finished;
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(RunContext::PumpIntervalMs));
            finished = running == 0;
        }
        if (convertOutputer)
            convertOutputer->Idle();
        context_->PumpEvents();
        if (context_->StopRequested())
            for (Worker& worker : workers)
                worker.context->RequestStop();
        for (;;) {
            Done* d = nullptr;
            {
                const std::lock_guard lock(mutex);
                if (told < done.size() && done[told].ready)
                    d = &done[told];
            }
            if (!d)
                break;
            replay(*d);
            ++told;
        }
        if (finished)
            break;
    }
    for (Worker& worker : workers)
        worker.thread.join();

    DirectSink sink([this](const QString& text) { logLine(text); },
                    [this](const QString& word, const QString& file, qint64 rows) { reportItem(word, file, rows); });
    bool rolledBack = false;
    for (Worker& worker : workers) {
        if (!worker.endFailure.isEmpty()) {
            reportFailure(sink, *worker.session, QStringLiteral("GridDataConverter.EndRun"), worker.endFailure);
            ++FailedItems;
        }
        rolledBack = rolledBack || worker.rolledBack;
    }
    if (rolledBack)
        TotalRecords = 0;
    finishRun(kind, reached, failed, succeeded);
}

void ConvertSessionExecutor::Stop() {
    context_->RequestStop();
    if (outputer_)
        outputer_->Output(QStringLiteral("Stopped"));
}

} // namespace lorvane
