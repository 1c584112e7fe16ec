#pragma once

#include "app/log.h"

#include <QStringList>

namespace lorvane::test {

// Collects the messages of one logger while alive, as "[level]\ttext" without the timestamp.
class CaptureLog {
public:
    explicit CaptureLog(const QString& logger = QStringLiteral("Global"))
        : logger_(Log::GetLogger(logger)), appender_(0, LevelDebug) {
        logger_.AddAppender(&appender_);
    }
    ~CaptureLog() { logger_.RemoveAppender(&appender_); }
    QStringList Messages() const {
        QStringList out;
        for (const QString& line : appender_.Lines)
            out << line.mid(line.indexOf(u'\t') + 1);
        return out;
    }
    bool Has(const QString& message) const { return Messages().contains(message); }

private:
    Logger& logger_;
    MemoryLogAppender appender_;
};

} // namespace lorvane::test
