#include "application/application.h"
#include "app/log.h"
#include "app/ui_services.h"
#include "platform/app_folders.h"
#include "platform/file_util.h"
#include "support/test_env.h"
#include "ui/main_window_runner.h"

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QTimer>
#include <QWidget>

using namespace lorvane;

namespace {
class ScriptedUi final : public UiServices {
public:
    void ShowError(const QString& text) override { errors << text; }
    QStringList errors;
};
} // namespace

class ApplicationTest : public QObject {
    Q_OBJECT
private slots:
    void accessorsRaiseBeforeConstruction() {
        QVERIFY(App::Instance() == nullptr);
        QVERIFY(!App::IsWindowModeNow());
        const QList<std::pair<std::function<void()>, QString>> cases = {
            {[] { App::AsApp(); }, QStringLiteral("TApp not create.")},
            {[] { ConvertApp::AsConvertApp(); }, QStringLiteral("TConvertApp not create.")},
            {[] { DBConvertApp::AsDBConvertApp(); }, QStringLiteral("TDBConvertApp not create.")},
        };
        for (const auto& [call, message] : cases) {
            try {
                call();
                QFAIL("no error");
            } catch (const Error& e) {
                QCOMPARE(e.message(), message);
            }
        }
    }

    void anyParameterSelectsCommandLineMode() {
        DebugHelper::ClearLog();
        Lorvane& app = Lorvane::GetInstance(QStringList{"Lorvane", "x=1"}, QStringLiteral("/opt/lorvane/Lorvane"));
        QCOMPARE(&Lorvane::GetInstance(QStringList{"Lorvane"}, QStringLiteral("/y/Z")), &app); // one instance
        QVERIFY(app.IsCmdLineMode());
        QCOMPARE(app.AppName, QStringLiteral("Lorvane"));
        QCOMPARE(DBConvertApp::AsDBConvertApp().DestDBType, QStringLiteral("Postgres"));
        QVERIFY(DBConvertApp::AsDBConvertApp().SourceDBType.isEmpty());
        QVERIFY(app.SessionObjectFactory != nullptr);
        // Nothing to log on with: the run reports the failed logon through its exit status.
        QCOMPARE(app.Run(), 1);
        QVERIFY(DebugHelper::GetLogText().contains(QStringLiteral("[debug]\tStart Lorvane")));
        QVERIFY(App::Instance() == nullptr); // Run frees the instance
        QVERIFY(!QApplication::instance());  // and made no GUI application
    }

    void systemInfoLines() {
        Lorvane& app = Lorvane::GetInstance(QStringList{"Lorvane", "x=1"}, QStringLiteral("/x/Lorvane"));
        const QStringList lines = app.GetSystemInfo().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[1].startsWith(QStringLiteral("System Language: ")));
        QCOMPARE(lines[2], QStringLiteral("System Decimal Separator: ."));
        FreeInstance();
    }

    void windowModeShowsMainWindowAndRoutesExceptions() {
        ScriptedUi ui;
        UiServices::Install(&ui);
        QString title;
        bool windowMode = false;
        SetMainWindowShownHook([&](QWidget* window) {
            title = window->windowTitle();
            windowMode = App::IsWindowModeNow();
            // The first showing asks for a logon; this run stays logged off.
            if (auto* logon = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                logon->reject();
            // An exception escaping an event handler must reach HandleException, not end the process.
            QTimer::singleShot(0, [] { throw Error(QStringLiteral("boom in handler")); });
            QTimer::singleShot(50, window, &QWidget::close);
        });
        Lorvane& app = Lorvane::GetInstance(QStringList{"Other"}, QStringLiteral("/x/Other"));
        QVERIFY(!app.IsCmdLineMode());
        QCOMPARE(app.Run(), 0);
        SetMainWindowShownHook({});
        UiServices::Install(nullptr);
        QCOMPARE(title, QStringLiteral("Lorvane"));
        QVERIFY(windowMode);
        QCOMPARE(ui.errors, QStringList{"boom in handler"});
        // exception.log follows the executable's name; config.ini stays with the product.
        const QByteArray log = ReadWholeFile(AppDataDir(QStringLiteral("Other")) + QStringLiteral("exception.log"));
        QVERIFY(log.contains("[error]\tboom in handler"));
        QVERIFY(!QFile::exists(AppDataDir(QStringLiteral("Lorvane")) + QStringLiteral("exception.log")));
        QVERIFY(App::Instance() == nullptr);
    }

    void executableRunsWithoutDisplay() {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        const QString log = test::Env().MakeDir(QStringLiteral("proc")) + QStringLiteral("/cmd.log");
        p.start(test::LorvaneBinary(), {QStringLiteral("quiet=1"), QStringLiteral("logfile=") + log});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1); // no logon parameters and no session: nothing could run
        QVERIFY(ReadWholeFile(log).contains("[error]\tCan not logon Target DB, no cmd params, no ini values."));
    }
};

// Window mode creates its own QApplication, so this test runs without one of its own.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    test::Env();
    ApplicationTest tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_application.moc"
