#pragma once

#include <QString>
#include <functional>

namespace lorvane {

// Milliseconds of a monotonic clock; tests replace it.
double TickCount();
void SetTickCountSource(std::function<double()> source);

// "hh:mm:ss.zzz" (withMilliseconds) or "hh:mm:ss" for a duration in milliseconds.
QString FormatElapsed(double milliseconds, bool withMilliseconds);
// elapsed / (done / total) - elapsed; 0 when done or total is 0.
double RemainingMilliseconds(double elapsed, qint64 done, qint64 total);

// Counters and texts of a running conversion, with the notifications the outputers listen to.
class ConvertStatus {
public:
    using Notify = std::function<void(ConvertStatus&)>;

    qint64 Total = -1; // -1 when unknown
    double SourceFraction = -1; // while Total is unknown: how much of the source was read, 0 to 1
    qint64 Converted = 0;
    qint64 ErrorCount = 0;
    double StartTime = 0;
    double EndTime = 0;
    QString StopReason;
    QString LastError;
    QString SourceDescription;
    QString DestDescription;

    Notify OnStart, OnEnd, OnError, OnBreak, OnProgress;

    void Start();
    void End();
    double Elapsed() const { return TickCount() - StartTime; }
    void Error() { fire(OnError); }
    void Break() { fire(OnBreak); }
    void Progress() { fire(OnProgress); }

private:
    void fire(const Notify& n) {
        if (n)
            n(*this);
    }
};

} // namespace lorvane
