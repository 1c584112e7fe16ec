#pragma once

#include "session/grid_data_converter.h"

#include <QString>
#include <memory>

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

// Runs every item of a session through the record loop and reports each step.
class ConvertSessionExecutor final : public SessionExecutor {
public:
    ConvertSessionExecutor() { converter_.SetContext(context_); }
    void SetSession(ConvertSession* session) override;
    void SetContext(RunContext* context) override;
    void SetBatchOutputer(BatchOutputer* outputer) { batchOutputer_ = outputer; }
    bool Execute() override;
    void Stop() override;

    GridDataConverter& Converter() { return converter_; }
    int ItemCount = 0;
    qint64 TotalRecords = 0;
    // What the items came to: counts for the exit status of command-line runs.
    int FailedItems = 0;
    int PartlyItems = 0;
    int SucceededItems = 0;

private:
    void executeItems(const RunScope& scope);
    void logLine(const QString& text);
    void reportFailure(const QString& place, const QString& message);
    void reportItem(const QString& word);

    GridDataConverter converter_;
    BatchOutputer* batchOutputer_ = nullptr;
};

} // namespace lorvane
