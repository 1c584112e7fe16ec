#include "application/application.h"

#include "app/app_settings.h"
#include "app/log.h"
#include "app/run_mode.h"
#include "app/ui_services.h"
#include "db/db_logon.h"
#include "db/db_logon_option.h"
#include "db/db_object_factory.h"
#include "db/pg/connection.h"
#include "db/ssh_tunnel.h"
#include "platform/app_folders.h"
#include "platform/error.h"
#include "platform/locale_settings.h"
#include "platform/secret_args.h"
#include "db/postgres_db_helper.h"
#include "session/cmd_front.h"
#include "session/engine_start.h"
#include "session/file_downloader.h"
#include "writer/postgres_writer.h"
#include "source/file_source_options.h"
#include "table/catalog_classes.h"
#include "table/postgres_table_creator.h"
#include "ui/main_window_runner.h"

#include <QFileInfo>
#include <QSysInfo>
#include <cstdio>

namespace lorvane {

namespace {
App* g_instance = nullptr;
} // namespace

App::App(QStringList args, const QString& executablePath) : args_(std::move(args)) {
    if (g_instance)
        throw SilentAbort();
    AppName = AppNameFromPath(executablePath);
}

App::~App() {
    if (g_instance == this) {
        g_instance = nullptr;
        SetWindowMode(false);
    }
}

App* App::Instance() { return g_instance; }

App& App::AsApp() {
    if (!g_instance)
        throw Error(QStringLiteral("TApp not create."));
    return *g_instance;
}

bool App::IsWindowModeNow() { return g_instance && g_instance->IsWindowMode; }

void App::Construct() {}

int App::Run() {
    Log::Global().Debug(QStringLiteral("Start ") + AppName);
    BeforeRun();
    int status = 0;
    if (IsCmdLineMode()) {
        try {
            status = RunCmdLine();
        } catch (const Error& e) {
            Log::Global().Debug(e.message());
            status = 1;
        } catch (const SilentAbort&) {
            status = 1;
        } catch (const std::exception& e) {
            Log::Global().Debug(QString::fromUtf8(e.what()));
            status = 1;
        }
        return status;
    }
    // (The newer-version check is an empty hook on this platform.)
    IsWindowMode = true;
    SetWindowMode(true);
    exceptionLog_ = std::make_unique<FileLogAppender>(AppDataDir(AppName) + QStringLiteral("exception.log"), LevelError);
    Log::Global().AddAppender(exceptionLog_.get());
    ExceptionStat::Create();
    try {
        RunWindow();
    } catch (...) {
        ExceptionStat::Destroy();
        Log::Global().RemoveAppender(exceptionLog_.get());
        exceptionLog_.reset();
        throw;
    }
    ExceptionStat::Destroy();
    Log::Global().RemoveAppender(exceptionLog_.get());
    exceptionLog_.reset();
    return status;
}

QString App::GetSystemInfo() const {
    const LocaleSettings& locale = LocaleSettings::Current();
    QStringList lines;
    lines << QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType() + u' ' +
                 QSysInfo::kernelVersion() + u')';
    lines << QStringLiteral("System Language: ") + locale.languageName;
    lines << QStringLiteral("System Decimal Separator: ") + locale.decimalSeparator;
    return lines.join(QStringLiteral("\r\n"));
}

void App::HandleException(const QString& message) noexcept {
    try {
        Log::Global().Error(message);
    } catch (...) {
        // exception.log may be unwritable; the message still reaches the user below
    }
    try {
        if (IsWindowMode)
            UiServices::Current().ShowError(message);
    } catch (...) {
    }
    ExceptionStat::Clear();
}

void DataApp::BeforeRun() { ProgressSettings::MaxUpdateStep = 1000; }

ConvertApp& ConvertApp::AsConvertApp() {
    auto* app = dynamic_cast<ConvertApp*>(Instance());
    if (!app)
        throw Error(QStringLiteral("TConvertApp not create."));
    return *app;
}

void ConvertApp::Construct() {
    try {
        SessionObjectFactory = CreateSessionObjectFactory();
        CreateDBObjectFactories();
        // The batch file creator and the session manager join here with their subsystems.
    } catch (const std::exception& e) {
        const QString msg = ErrorText(e);
        Log::Global().Error(msg);
        std::fprintf(stderr, "%s\n", msg.toUtf8().constData());
        throw SilentAbort();
    }
}

void ConvertApp::Destroy() {
    SessionObjectFactory.reset();
    FreeDBObjectFactories();
}

int ConvertApp::Run() {
    const int status = DataApp::Run();
    FreeInstance();
    return status;
}

DBConvertApp& DBConvertApp::AsDBConvertApp() {
    auto* app = dynamic_cast<DBConvertApp*>(Instance());
    if (!app)
        throw Error(QStringLiteral("TDBConvertApp not create."));
    return *app;
}

int DBConvertApp::RunCmdLine() {
    return RunCommandLine(*SessionObjectFactory, SourceDBObjectFactory, DestDBObjectFactory, args_);
}

namespace {

// "DB Type: " + type + CR LF + "Version: " + server version of an open side, else empty.
QString dbInfo(const DBObjectFactory* factory) {
    if (!factory || !factory->GetLogon()->IsConnected())
        return {};
    return QStringLiteral("DB Type: ") + factory->GetDBType() + QStringLiteral("\r\nVersion: ") +
           factory->GetConnection()->ServerVersion();
}

DBLogonOption* logonOption(const DBObjectFactory* factory) {
    return factory ? factory->GetLogon()->GetLogonOption() : nullptr;
}

} // namespace

void DBConvertApp::CreateDBObjectFactories() {
    InitSourceDBType();
    InitDestDBType();
    if (!SourceDBType.isEmpty())
        sourceFactory_ = std::make_unique<DBObjectFactory>(SourceDBType);
    SourceDBObjectFactory = sourceFactory_.get();
    if (IsSameDB())
        DestDBObjectFactory = SourceDBObjectFactory;
    else {
        if (!DestDBType.isEmpty())
            destFactory_ = std::make_unique<DBObjectFactory>(DestDBType);
        DestDBObjectFactory = destFactory_.get();
    }
    PublishDBObjectFactories(SourceDBObjectFactory, DestDBObjectFactory);
    // Only someone at the window can vouch for a server key never seen before.
    SSHConnection::SetUnknownHostKeyPolicy([](const HostKeyQuestion& question) {
        return App::IsWindowModeNow() && UiServices::Current().Confirm(question.Text) == UiServices::Answer::Yes;
    });
}

void DBConvertApp::FreeDBObjectFactories() {
    SourceDBObjectFactory = DestDBObjectFactory = nullptr;
    PublishDBObjectFactories(nullptr, nullptr);
    destFactory_.reset();
    sourceFactory_.reset();
}

QString DBConvertApp::GetSourceDBInfo() const { return dbInfo(SourceDBObjectFactory); }
QString DBConvertApp::GetDestDBInfo() const { return dbInfo(DestDBObjectFactory); }

DBLogonOption* DBConvertApp::GetSourceLogonOption() const { return logonOption(SourceDBObjectFactory); }
DBLogonOption* DBConvertApp::GetDestLogonOption() const { return logonOption(DestDBObjectFactory); }

QString DBConvertApp::GetSystemInfo() const {
    QString info = App::GetSystemInfo();
    const std::pair<const char*, const DBObjectFactory*> sides[] = {{"Source DB Version: ", SourceDBObjectFactory},
                                                                     {"Dest DB Version: ", DestDBObjectFactory}};
    for (const auto& [label, factory] : sides)
        if (factory && factory->GetLogon()->IsConnected())
            info += QStringLiteral("\r\n") + QLatin1String(label) + factory->GetConnection()->ServerVersion();
    return info;
}

std::unique_ptr<ConvertSessionObjectFactory> XmlToDB::CreateSessionObjectFactory() {
    return std::make_unique<ConvertSessionObjectFactory>();
}

void XmlToDB::RunWindow() {
    WindowModeLinks links;
    links.OnException = [this](const QString& message) { HandleException(message); };
    links.DestFactory = DestDBObjectFactory;
    links.SessionFactory = SessionObjectFactory.get();
    links.SourceDBInfo = [this] { return GetSourceDBInfo(); };
    links.DestDBInfo = [this] { return GetDestDBInfo(); };
    RunMainWindow(args_, std::move(links));
}

Lorvane& Lorvane::GetInstance(const QStringList& args, const QString& executablePath) {
    if (auto* existing = dynamic_cast<Lorvane*>(Instance()))
        return *existing;
    auto* app = new Lorvane(args, executablePath);
    g_instance = app;
    try {
        app->Construct();
    } catch (...) {
        delete app;
        throw;
    }
    return *app;
}

Lorvane& Lorvane::GetInstance(int argc, char** argv) {
    // The arguments as given: argv itself shows passwords masked by now.
    QStringList args = OriginalArguments(argc, argv);
    WipeOriginalArguments();
    QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (exe.isEmpty() && argc > 0)
        exe = args[0];
    return GetInstance(args, exe);
}

void FreeInstance() {
    if (App* app = App::Instance()) {
        if (auto* c = dynamic_cast<ConvertApp*>(app))
            c->Destroy();
        delete app;
    }
}

void InitProcess() {
    InitEngine();
    RegisterWindowClasses();
}

} // namespace lorvane
