#pragma once

#include "session/grid_data_converter.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace lorvane {

class ConvertSession;
class Outputer;
class ConvertOutputer;
class BatchOutputer;

class SessionExecutor {
public:
    virtual ~SessionExecutor() = default;
    virtual void SetSession(ConvertSession* session) { session_ = session; }
    void SetOutputer(Outputer* outputer) { outputer_ = outputer; }
    // Runs the session; never raises. True when the run itself (not every item) completed; false
    // also when the context is busy with another run, which is then left alone.
    virtual bool Execute() = 0;
    virtual void Stop() = 0;
    // The context the runs use (not owned); nullptr gives back the executor's own.
    virtual void SetContext(RunContext* context) { context_ = context ? context : &ownContext_; }
    RunContext& Context() const { return *context_; }

    bool CmdLineMode = false;

protected:
    ConvertSession* session_ = nullptr;
    Outputer* outputer_ = nullptr;
    RunContext ownContext_;
    RunContext* context_ = &ownContext_;
};

// The most files a folder run loads at once.
inline constexpr int kMaxJobs = 16;
// A count of files to load at once: a whole number from 1 on. Above kMaxJobs it is cut to
// kMaxJobs and *problem says so; anything else gives nullopt and *problem (both texts follow the
// name of the key or parameter: "=0 is not ...").
std::optional<int> ParseJobs(const QString& text, QString* problem);

// One more loader of a folder run: a session of its own, like the run's, on a connection of its
// own. What else it needs lives as long as it does.
struct JobWorker {
    std::unique_ptr<ConvertSession> Session;
    std::shared_ptr<void> Keep;
};
using JobWorkerMaker = std::function<JobWorker(ConvertSession& like)>;

// Runs every item of a session through the record loop and reports each step.
class ConvertSessionExecutor final : public SessionExecutor {
public:
    // What the outputers show of the item being reported: the running one, or, while a run over
    // several connections reports a finished item, that item's.
    struct ItemFacts {
        QString Source, Target, BadFile;
        qint64 Processed = 0;
        bool Stopped = false, CutShort = false;
        QStringList Notes;
        double Milliseconds = -1; // since the item began, for an item told after it ended
    };

    ConvertSessionExecutor() { converter_.SetContext(context_); }
    void SetSession(ConvertSession* session) override;
    void SetContext(RunContext* context) override;
    void SetBatchOutputer(BatchOutputer* outputer) { batchOutputer_ = outputer; }
    bool Execute() override;
    void Stop() override;

    GridDataConverter& Converter() { return converter_; }
    ItemFacts CurrentItem() const;
    // Loads up to jobs files of a folder at once, each worker made by maker (on the calling
    // thread). Without a maker, or for a run that must keep one connection, one file at a time.
    void SetJobs(int jobs, JobWorkerMaker maker) {
        jobs_ = jobs;
        maker_ = std::move(maker);
    }
    // Why this session loads one file at a time although more were asked; empty when it need not.
    QString OneAtATimeReason() const;
    int ItemCount = 0;
    qint64 TotalRecords = 0;
    // What the items came to: counts for the exit status of command-line runs.
    int FailedItems = 0;
    int PartlyItems = 0;
    int SucceededItems = 0;

    class ItemSink;
    class ItemRecorder;
    struct ItemOutcome;

private:
    void executeItems(const RunScope& scope);
    void executeItemsAtOnce(const RunScope& scope, std::vector<JobWorker>& workers);
    void finishRun(const QString& kind, int reached, const QStringList& failed, const QStringList& succeeded);
    ItemOutcome runItem(ConvertSession& session, GridDataConverter& converter, const RunScope& scope, int i,
                        ItemSink& sink);
    void logLine(const QString& text);
    void reportItem(const QString& word, const QString& sourceFile, qint64 rows);

    GridDataConverter converter_;
    BatchOutputer* batchOutputer_ = nullptr;
    int jobs_ = 1;
    JobWorkerMaker maker_;
    const ItemFacts* replaying_ = nullptr;
};

} // namespace lorvane
