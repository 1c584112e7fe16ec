#include "ui_support.h"

#include "app/app_settings.h"
#include "application/application.h"
#include "platform/app_folders.h"
#include "platform/file_util.h"
#include "ui/main_window_runner.h"
#include "ui/workbench/main_form.h"

#include <QtTest>

using namespace lorvane;

// The real window mode: the application object makes the GUI application and the main window.
class WindowModeTest : public QObject {
    Q_OBJECT
private slots:
    void commandFailureReachesMessageBoxAndExceptionLog() {
        test::ScriptedUi ui;
        test::ScopedUi scoped(ui);
        const QString ini = ConfigIniPath();
        QFile::remove(ini);
        QVERIFY(QDir().mkpath(ini)); // config.ini cannot be written
        QString expected;
        try {
            DBImportSettings::Save();
        } catch (const Error& e) {
            expected = e.message();
        }
        QVERIFY(!expected.isEmpty());

        bool sawLogon = false, sawOptions = false;
        SetMainWindowShownHook([&](QWidget* window) {
            // The first showing asks for a logon: cancel it, then choose Settings and OK.
            if (auto* logon = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                sawLogon = logon->objectName() == QStringLiteral("PostgresLogonForm");
                logon->reject();
            }
            QTimer::singleShot(0, window, [&, window] {
                test::WhenModal(QStringLiteral("LoadOptionDlg"), [&](QDialog* d) {
                    sawOptions = true;
                    d->accept(); // the save fails: the dialog stays
                    d->reject();
                });
                static_cast<MainForm*>(window)->Action(QStringLiteral("actSettings"))->trigger();
                window->close();
            });
        });
        Lorvane& app = Lorvane::GetInstance(QStringList{"Lorvane"}, QStringLiteral("/x/Lorvane"));
        QCOMPARE(app.Run(), 0);
        SetMainWindowShownHook({});
        QDir(ini).removeRecursively();

        QVERIFY(sawLogon);
        QVERIFY(sawOptions);
        QCOMPARE(ui.Texts(QStringLiteral("error")), QStringList{expected});
        const QByteArray log = ReadWholeFile(AppDataDir(QStringLiteral("Lorvane")) + QStringLiteral("exception.log"));
        QVERIFY(log.contains("[error]\t" + expected.toUtf8()));
        QVERIFY(App::Instance() == nullptr);
    }
};

// Window mode creates its own QApplication, so this test runs without one of its own.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    test::Env();
    WindowModeTest tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_window_mode.moc"
