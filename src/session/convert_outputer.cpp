#include "session/convert_outputer.h"

#include "app/log.h"
#include "platform/secret_args.h"

namespace lorvane {

void Outputer::Output(const QString& text) {
    if (!LogFile.isEmpty())
        AppendTimestampedLine(LogFile, text);
}

void ConvertOutputer::Bind() {
    if (!Status)
        return;
    Status->OnError = [this](ConvertStatus& s) { DoError(s); };
    Status->OnBreak = [this](ConvertStatus& s) { DoBreak(s); };
    Status->OnStart = [this](ConvertStatus& s) { DoStart(s); };
    Status->OnEnd = [this](ConvertStatus& s) { DoEnd(s); };
    Status->OnProgress = [this](ConvertStatus& s) { DoProgress(s); };
}

void LogConvertOutputer::DoEnd(ConvertStatus& s) {
    QString summary = QString::number(s.Converted) + QStringLiteral(" records") + QStringLiteral("    Elapsed: ") +
                      FormatElapsed(s.Elapsed(), true);
    if (s.ErrorCount > 0)
        summary += QStringLiteral(".  ") + QString::number(s.ErrorCount) + QStringLiteral(" rows can not convert.");
    if (!s.SourceDescription.isEmpty() && !s.DestDescription.isEmpty()) {
        Output(s.SourceDescription);
        Output(s.DestDescription);
    }
    Output(summary);
}

void ProgressConvertOutputer::Clear() {
    messages_.ClearMessages();
    monitor_.Reset();
    logFailed_ = false;
}

void ProgressConvertOutputer::Output(const QString& text) {
    messages_.AddMessage(MaskSecrets(text));
    // A log that cannot be written (a full disk) must not cost the run a record.
    const QString reason = TryAppendTimestampedLine(LogFile, text);
    if (!reason.isEmpty() && !logFailed_) {
        logFailed_ = true;
        messages_.AddMessage(QStringLiteral("Cannot write the log file ") + LogFile + QStringLiteral(": ") + reason);
    }
}

void ProgressConvertOutputer::DoStart(ConvertStatus& s) {
    monitor_.StartTime = TickCount();
    monitor_.SetTotal(s.Total);
    monitor_.UpdateStep = UpdateStepForTotal(s.Total);
    monitor_.Progress(0);
}

void ProgressConvertOutputer::DoEnd(ConvertStatus& s) {
    monitor_.SetTotal(s.Total);
    monitor_.Finish(s.Converted);
    QString summary = QString::number(s.Converted) + u' ' + monitor_.UnitWord + QStringLiteral(",    Elapsed: ") +
                      FormatElapsed(s.Elapsed(), true);
    if (!s.SourceDescription.isEmpty() && !s.DestDescription.isEmpty())
        summary += QStringLiteral(".    ") + s.SourceDescription + QStringLiteral(",    ") + s.DestDescription;
    summary += QStringLiteral(".    ");
    if (s.ErrorCount > 0)
        summary += QString::number(s.ErrorCount) + QStringLiteral(" rows can not convert.");
    monitor_.SetStatusText(MaskSecrets(summary));
    Output(summary);
    if (!s.LastError.isEmpty())
        monitor_.SetErrorText(QStringLiteral("Error, please see log.    ") + MaskSecrets(s.StopReason));
    else if (!s.StopReason.isEmpty())
        monitor_.SetErrorText(MaskSecrets(s.StopReason));
}

ProgressBatchOutputer::ProgressBatchOutputer(ProgressControls& controls, const QString& unitWord) : monitor_(controls) {
    monitor_.UnitWord = unitWord;
    monitor_.UpdateStep = 1;
}

void ProgressBatchOutputer::StartAll() {
    monitor_.Reset();
    monitor_.StartTime = TickCount();
    source_.clear();
    dest_.clear();
    finished_ = 0;
}

void ProgressBatchOutputer::SetItemCount(qint64 n) {
    monitor_.SetTotal(n);
    if (n > 1000)
        monitor_.UpdateStep = (n + 99) / 100;
}

void ProgressBatchOutputer::BeginItem(const QString& sourceName) {
    source_ = sourceName;
    dest_.clear();
}

void ProgressBatchOutputer::SetItemResult(const QString& word) {
    if (word != QStringLiteral("Failed"))
        ++finished_;
}

void ProgressBatchOutputer::SetItemDest(const QString& destName) {
    dest_ = destName;
    if (!source_.isEmpty() && !dest_.isEmpty())
        monitor_.Progress(finished_);
}

void ProgressBatchOutputer::EndAll(qint64 totalRecords) {
    monitor_.AppendStatusText(QStringLiteral("Total Records: ") + QString::number(totalRecords));
}

} // namespace lorvane
