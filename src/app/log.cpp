#include "app/log.h"

#include "platform/error.h"
#include "platform/secret_args.h"
#include "platform/strings.h"

#include <QFile>
#include <QHash>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lorvane {

QString LevelPrefix(quint8 level) {
    switch (level) {
    case LevelInfo: return QStringLiteral("[info]\t");
    case LevelWarn: return QStringLiteral("[warn]\t");
    case LevelError: return QStringLiteral("[error]\t");
    case LevelFatal: return QStringLiteral("[fatal]\t");
    default: return QStringLiteral("[debug]\t");
    }
}

namespace {
LogClock& clockRef() {
    static LogClock clock = [] { return QDateTime::currentDateTime(); };
    return clock;
}
} // namespace

void SetLogClock(LogClock clock) {
    clockRef() = clock ? std::move(clock) : LogClock([] { return QDateTime::currentDateTime(); });
}

QDateTime LogNow() { return clockRef()(); }

namespace {
std::mutex g_failureMutex;
LogFailureHandler g_failureHandler;

// The errno of the first step that failed; 0 when the line was written.
int writeLine(const QString& fileName, const QByteArray& line) {
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    const char* p = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return err;
        }
        p += n;
        left -= n;
    }
    if (::close(fd) != 0)
        return errno;
    return 0;
}
} // namespace

void SetLogFailureHandler(LogFailureHandler handler) {
    const std::lock_guard lock(g_failureMutex);
    g_failureHandler = std::move(handler);
}

namespace {
// Log files are UTF-8 text with LF line ends.
int appendLine(const QString& fileName, const QString& text) {
    return writeLine(fileName,
                     (u'[' + FormatLogTimestamp(LogNow()) + QStringLiteral("] ") + MaskSecrets(text) + u'\n').toUtf8());
}
} // namespace

QString TryAppendTimestampedLine(const QString& fileName, const QString& text) {
    if (fileName.isEmpty())
        return {};
    const int err = appendLine(fileName, text);
    return err == 0 ? QString() : QString::fromLocal8Bit(std::strerror(err));
}

void AppendTimestampedLine(const QString& fileName, const QString& text) {
    if (fileName.isEmpty())
        return;
    const int err = appendLine(fileName, text);
    if (err == 0)
        return;
    LogFailureHandler handler;
    {
        const std::lock_guard lock(g_failureMutex);
        handler = g_failureHandler;
    }
    if (!handler)
        IOError::raiseFromErrno(err);
    handler(fileName, QString::fromLocal8Bit(std::strerror(err)));
}

void MemoryLogAppender::Append(const QString& text) {
    // The "Log" window and error reports show these lines.
    const QString line = FormatLogTimestamp(LogNow()) + u'\t' + MaskSecrets(text);
    const std::lock_guard lock(mutex_);
    Lines << line;
    if (MaxLength == 0)
        return;
    if (counter_ < 1000) {
        ++counter_;
        return;
    }
    counter_ = 0;
    const QString joined = Lines.join(QStringLiteral("\r\n"));
    if (joined.size() > MaxLength) {
        // Count whole characters so that a surrogate pair is never cut in half.
        qsizetype from = joined.size() - (MaxLength - 6);
        if (from > 0 && from < joined.size() && joined[from].isLowSurrogate())
            ++from;
        Lines = QStringList{QStringLiteral("......") + joined.mid(from)};
    }
}

QString MemoryLogAppender::GetText() const {
    const std::lock_guard lock(mutex_);
    return Lines.join(QStringLiteral("\r\n"));
}

void MemoryLogAppender::Clear() {
    const std::lock_guard lock(mutex_);
    Lines.clear();
    counter_ = 0;
}

void Logger::AddAppender(LogAppender* appender) {
    const std::lock_guard lock(mutex_);
    appenders_.push_back(appender);
}

void Logger::RemoveAppender(LogAppender* appender) {
    const std::lock_guard lock(mutex_);
    std::erase(appenders_, appender);
}

void Logger::SetParent(Logger* parent) {
    const std::lock_guard lock(mutex_);
    parent_ = parent;
}

Logger* Logger::Parent() const {
    const std::lock_guard lock(mutex_);
    return parent_;
}

void Logger::Log(quint8 level, const QString& text) {
    Logger* parent = nullptr;
    {
        // Recursive: an appender that logs (a dialog showing an error) must not deadlock.
        const std::lock_guard lock(mutex_);
        for (LogAppender* a : appenders_)
            if (level >= a->Level)
                a->Append(LevelPrefix(level) + text);
        parent = parent_;
    }
    if (parent)
        parent->Log(level, text);
}

namespace {
thread_local Logger* t_threadGlobal = nullptr;
} // namespace

Logger& Log::GetLogger(const QString& name) {
    if (name.isEmpty() || SameText(name, QStringLiteral("Global")))
        return Global();
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<Logger>> loggers;
    const std::lock_guard lock(mutex);
    auto& slot = loggers[name.toLower()];
    if (!slot)
        slot = std::make_shared<Logger>();
    return *slot;
}

Logger& Log::ProcessGlobal() {
    static Logger global;
    return global;
}

Logger& Log::Global() { return t_threadGlobal ? *t_threadGlobal : ProcessGlobal(); }

Logger* Log::SetThreadGlobal(Logger* logger) { return std::exchange(t_threadGlobal, logger); }

namespace {
struct DebugState {
    MemoryLogAppender log{524288, LevelDebug};
    std::mutex keysMutex; // readers on two runs' threads ask and add at once
    QSet<QString> keys;
    bool attached = false;
};
DebugState& debugState() {
    static DebugState s;
    return s;
}

struct ExceptionState {
    std::unique_ptr<MemoryLogAppender> appender;
    std::function<void(const QString&)> show;
};
ExceptionState& exceptionState() {
    static ExceptionState s;
    return s;
}
} // namespace

void DebugHelper::Init() {
    auto& s = debugState();
    if (!s.attached) {
        Log::ProcessGlobal().AddAppender(&s.log);
        s.attached = true;
    }
}

MemoryLogAppender& DebugHelper::DebugLog() { return debugState().log; }
QString DebugHelper::GetLogText() { return debugState().log.GetText(); }

void DebugHelper::ClearLog() {
    auto& s = debugState();
    s.log.Clear();
    const std::lock_guard lock(s.keysMutex);
    s.keys.clear();
}

void DebugHelper::AddLoggedKey(const QString& key) {
    auto& s = debugState();
    const std::lock_guard lock(s.keysMutex);
    s.keys.insert(key);
}

bool DebugHelper::IsLoggedKey(const QString& key) {
    auto& s = debugState();
    const std::lock_guard lock(s.keysMutex);
    return s.keys.contains(key);
}

void ExceptionStat::Create() {
    auto& s = exceptionState();
    if (s.appender)
        return;
    s.appender = std::make_unique<MemoryLogAppender>(1024, LevelError);
    Log::ProcessGlobal().AddAppender(s.appender.get());
}

void ExceptionStat::Destroy() {
    auto& s = exceptionState();
    if (!s.appender)
        return;
    Log::ProcessGlobal().RemoveAppender(s.appender.get());
    s.appender.reset();
}

bool ExceptionStat::HasErrors() {
    auto& s = exceptionState();
    return s.appender && !s.appender->GetText().isEmpty();
}

void ExceptionStat::Clear() {
    if (auto& a = exceptionState().appender)
        a->Clear();
}

void ExceptionStat::ShowIfErrors(const QString& message) {
    if (!HasErrors())
        return;
    if (auto& show = exceptionState().show)
        show(message);
    Clear();
}

void ExceptionStat::SetErrorDialog(std::function<void(const QString&)> show) {
    exceptionState().show = std::move(show);
}

} // namespace lorvane
