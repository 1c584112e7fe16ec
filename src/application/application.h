#pragma once

#include "session/session_object_factory.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace lorvane {

class MemoryLogAppender;
class FileLogAppender;
class DBObjectFactory;
class DBLogonOption;

// The chain of application classes; each adds one layer. The process has one instance.
class App {
public:
    virtual ~App();

    // The published instance, or nullptr.
    static App* Instance();
    // Raise "TApp not create." when there is none.
    static App& AsApp();
    // True when the instance exists and window mode has begun.
    static bool IsWindowModeNow();

    virtual bool IsCmdLineMode() const { return args_.size() > 1; }
    virtual void BeforeRun() {}
    // Runs the chosen mode; returns the process exit status.
    virtual int Run();
    // Command-line mode; returns the exit status (0 success, 2 partly, 1 failed).
    virtual int RunCmdLine() { return 0; }
    virtual void RunWindow() = 0;
    virtual QString GetSystemInfo() const;
    // Exceptions that reach the event loop, in either mode. Never throws.
    void HandleException(const QString& message) noexcept;

    bool IsWindowMode = false;
    QString AppName;
    std::unique_ptr<ConvertSessionObjectFactory> SessionObjectFactory;

    const QStringList& Arguments() const { return args_; }
    // Frees what construction built; FreeInstance calls it before deleting the object.
    virtual void Destroy() {}

protected:
    App(QStringList args, const QString& executablePath);
    // Construction steps that call virtual operations run after the object is complete.
    virtual void Construct();

    QStringList args_;
    std::unique_ptr<FileLogAppender> exceptionLog_;
};

class DataApp : public App {
public:
    void BeforeRun() override;

protected:
    using App::App;
};

class ConvertApp : public DataApp {
public:
    static ConvertApp& AsConvertApp(); // raises "TConvertApp not create."
    int Run() override;

protected:
    using DataApp::DataApp;
    void Construct() override;
    virtual std::unique_ptr<ConvertSessionObjectFactory> CreateSessionObjectFactory() = 0;
    virtual void CreateDBObjectFactories() = 0;
    virtual void FreeDBObjectFactories() = 0;

public:
    void Destroy() override;
};

class DBConvertApp : public ConvertApp {
public:
    static DBConvertApp& AsDBConvertApp(); // raises "TDBConvertApp not create."
    int RunCmdLine() override;
    QString GetSystemInfo() const override;
    QString GetSourceDBInfo() const;
    QString GetDestDBInfo() const;
    // The logon options of each side's logon, or nullptr (the batch file creator's).
    DBLogonOption* GetSourceLogonOption() const;
    DBLogonOption* GetDestLogonOption() const;

    QString SourceDBType;
    QString DestDBType;
    // Published for the whole process; absent when the side's type is empty.
    DBObjectFactory* SourceDBObjectFactory = nullptr;
    DBObjectFactory* DestDBObjectFactory = nullptr;

protected:
    using ConvertApp::ConvertApp;
    virtual void InitSourceDBType() { SourceDBType = QStringLiteral("Postgres"); }
    virtual void InitDestDBType() { DestDBType = QStringLiteral("Postgres"); }
    virtual bool IsSameDB() const { return false; }
    void CreateDBObjectFactories() override;
    void FreeDBObjectFactories() override;

private:
    std::unique_ptr<DBObjectFactory> sourceFactory_, destFactory_;
};

class XmlToDB : public DBConvertApp {
public:
    void RunWindow() override;

protected:
    using DBConvertApp::DBConvertApp;
    void InitSourceDBType() override { SourceDBType.clear(); } // the source is XML, not a database
    std::unique_ptr<ConvertSessionObjectFactory> CreateSessionObjectFactory() override;
};

class Lorvane final : public XmlToDB {
public:
    // Creates the instance on the first call; a second construction is a silent abort.
    static Lorvane& GetInstance(int argc, char** argv);
    static Lorvane& GetInstance(const QStringList& args, const QString& executablePath);

private:
    using XmlToDB::XmlToDB;
};

// Start-up in a fixed order: loggers and the debug log, settings, class registrations.
void InitProcess();
// Frees the instance (Run does this; tests that never run use it).
void FreeInstance();

} // namespace lorvane
