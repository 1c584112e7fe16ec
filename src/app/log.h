#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lorvane {

enum LogLevel : quint8 { LevelDebug = 0, LevelInfo = 1, LevelWarn = 2, LevelError = 3, LevelFatal = 4 };

// "[debug]\t" .. "[fatal]\t"; any other byte formats as debug.
QString LevelPrefix(quint8 level);

// The clock every log line reads; tests replace it.
using LogClock = std::function<QDateTime()>;
void SetLogClock(LogClock clock);
QDateTime LogNow();

// Appends "[" + timestamp + "] " + text as one line, opening and closing the file each time,
// passwords in URLs masked. An empty file name does nothing; failures raise IOError, unless a
// failure handler is set.
void AppendTimestampedLine(const QString& fileName, const QString& text);

// Writes the line as AppendTimestampedLine does, but never raises: the system's text for why it
// could not be written ("No space left on device"), empty when it was.
QString TryAppendTimestampedLine(const QString& fileName, const QString& text);

// Called instead of raising when a log line cannot be written: the file and the system's text
// for the reason ("No space left on device"). A command-line run sets one so that a log that
// cannot be written never stops an import; an empty function puts back raising.
using LogFailureHandler = std::function<void(const QString& fileName, const QString& reason)>;
void SetLogFailureHandler(LogFailureHandler handler);

class LogAppender {
public:
    explicit LogAppender(quint8 level) : Level(level) {}
    virtual ~LogAppender() = default;
    virtual void Append(const QString& text) = 0;
    quint8 Level;
};

class FileLogAppender final : public LogAppender {
public:
    FileLogAppender(QString fileName, quint8 level) : LogAppender(level), FileName(std::move(fileName)) {}
    void Append(const QString& text) override { AppendTimestampedLine(FileName, text); }
    QString FileName;
};

// Append, GetText and Clear may be called from several threads (a run appends while the window
// reads); Lines itself is for single-threaded use.
class MemoryLogAppender final : public LogAppender {
public:
    MemoryLogAppender(int maxLength, quint8 level) : LogAppender(level), MaxLength(maxLength) {}
    void Append(const QString& text) override;
    QString GetText() const;
    void Clear();
    QStringList Lines;
    int MaxLength;

private:
    mutable std::mutex mutex_;
    int counter_ = 0;
};

// A logger hands each message to its appenders (not owned) whose threshold the level reaches,
// then to its parent, if any. Safe to use from several threads.
class Logger {
public:
    Logger() = default;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void AddAppender(LogAppender* appender);
    void RemoveAppender(LogAppender* appender);
    // Not owned; nullptr for none. A run's own logger forwards to the process's "Global" this way.
    void SetParent(Logger* parent);
    Logger* Parent() const;
    void Log(quint8 level, const QString& text);
    void Debug(const QString& text) { Log(LevelDebug, text); }
    void Info(const QString& text) { Log(LevelInfo, text); }
    void Error(const QString& text) { Log(LevelError, text); }

private:
    mutable std::recursive_mutex mutex_;
    std::vector<LogAppender*> appenders_;
    Logger* parent_ = nullptr;
};

// The process-wide registry of loggers; names compare without regard to case.
class Log {
public:
    // "Global" (the default name) is the calling thread's stand-in while one is set, else the
    // process's own.
    static Logger& GetLogger(const QString& name = QStringLiteral("Global"));
    static Logger& Global();
    // The process's "Global", whatever the calling thread has set.
    static Logger& ProcessGlobal();
    // Makes logger the calling thread's "Global" (nullptr: the process's again); returns the one
    // it replaces, for the caller to put back.
    static Logger* SetThreadGlobal(Logger* logger);
};

// Owns the debug log (memory, 524288 characters, on "Global") and the set of logged keys.
class DebugHelper {
public:
    static void Init(); // attaches the debug log; called once at start-up
    static MemoryLogAppender& DebugLog();
    static QString GetLogText();
    static void ClearLog();
    static void AddLoggedKey(const QString& key);
    static bool IsLoggedKey(const QString& key);
};

// Remembers whether an error was logged (window mode only).
class ExceptionStat {
public:
    static void Create();  // attaches the appender (threshold error, 1024 characters) to "Global"
    static void Destroy(); // detaches and frees it
    static bool HasErrors();
    static void Clear();
    // Shows the message through the installed handler when errors were logged, then clears.
    static void ShowIfErrors(const QString& message);
    static void SetErrorDialog(std::function<void(const QString&)> show);
};

} // namespace lorvane
