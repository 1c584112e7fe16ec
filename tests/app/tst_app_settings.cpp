/*
 * Checks how settings load and save: the config INI's defaults and its case-insensitive reading,
 * the inverted NotShowLaunch value in the settings store and that store's file mode, key lookup
 * and the recent list, the private app data folder and its creation error, and app names taken
 * from paths. Tests that write the config file remove it afterwards.
 */
#include "app/app_settings.h"
#include "platform/app_folders.h"
#include "platform/code_pages.h"
#include "platform/file_util.h"
#include "platform/settings_store.h"
#include "support/test_env.h"
#include "support/test_util.h"

#include <QFile>
#include <sys/stat.h>

using namespace lorvane;

namespace {
// Replaces the config INI with exactly these bytes.
void writeConfig(const QByteArray& text) {
    test::WriteBytes(ConfigIniPath(), text);
}
} // namespace

class AppSettingsTest : public QObject {
    Q_OBJECT
private slots:
    // With no config file, loading gives the built-in defaults and does not create the file.
    void missingConfigGivesDefaultsAndIsNotCreated() {
        QFile::remove(ConfigIniPath());
        LoadAllSettings();
        QCOMPARE(DBImportSettings::DefaultFieldType, QString());
        QCOMPARE(DBExportSettings::NotCreateEmptyExportFile, false);
        QCOMPARE(PlatformSettings::AnsiCodePage, 1252);
        QCOMPARE(PlatformSettings::PassPhrase, QStringLiteral("58306"));
        // The default document cache is 1 GiB.
        QCOMPARE(PlatformSettings::DocumentCacheBytes, qint64(1) << 30);
        QVERIFY(!QFile::exists(ConfigIniPath()));
    }

    void valuesAreReadWithoutRegardToCase() {
        // Mixed-case section and key names, plus a line with no '=', still load.
        writeConfig("[dbimport]\ndefaultfieldtype=text\n[DBEXPORT]\nNotCreateEmptyExportFile=1\n"
                    "garbage line\n[Platform]\nAnsiCodePage=1251\n[Security]\nPassPhrase=12345\n");
        LoadAllSettings();
        QCOMPARE(DBImportSettings::DefaultFieldType, QStringLiteral("text"));
        QCOMPARE(DBExportSettings::NotCreateEmptyExportFile, true);
        QCOMPARE(AnsiCodePage(), 1251);
        // Shows that the code page is applied to encoding, not merely stored.
        QCOMPARE(EncodeAnsi(QStringLiteral("Ж")), QByteArray("\xC6"));
        QCOMPARE(PlatformSettings::PassPhrase, QStringLiteral("12345"));
        // An unknown page number falls back to 1252.
        writeConfig("[Platform]\nAnsiCodePage=99999\n");
        LoadAllSettings();
        QCOMPARE(AnsiCodePage(), 1252); // an unknown page falls back
        QFile::remove(ConfigIniPath());
    }

    void savingDefaultFieldTypeCreatesConfig() {
        QFile::remove(ConfigIniPath());
        DBImportSettings::DefaultFieldType = QStringLiteral("varchar(100)");
        DBImportSettings::Save();
        // Saving writes only its own section and key, in their canonical case.
        QCOMPARE(ReadWholeFile(ConfigIniPath()), QByteArray("[DBImport]\nDefaultFieldType=varchar(100)\n"));
        QFile::remove(ConfigIniPath());
    }

    // Only the exact text "-1" hides the launch; a missing value, 0, junk or an empty string all
    // show it.
    void showLaunch_data() {
        QTest::addColumn<QString>("stored"); // "<missing>" removes the value
        QTest::addColumn<bool>("showLaunch");
        QTest::newRow("missing") << "<missing>" << true;
        QTest::newRow("-1") << "-1" << false;
        QTest::newRow("0") << "0" << true;
        QTest::newRow("junk") << "junk" << true;
        QTest::newRow("empty") << "" << true;
    }
    void showLaunch() {
        QFETCH(QString, stored);
        QFETCH(bool, showLaunch);
        auto& store = SettingsStore::Default();
        if (stored == QStringLiteral("<missing>"))
            store.DeleteValue(kAppRegistryKey, QStringLiteral("NotShowLaunch"));
        else
            store.WriteString(kAppRegistryKey, QStringLiteral("NotShowLaunch"), stored);
        AppSettings::Load();
        QCOMPARE(AppSettings::ShowLaunch, showLaunch);
        // Even in the missing case the value exists after Load, and it is found through an
        // all-lower-case key path.
        QVERIFY(store.ValueExists(QStringLiteral("software\\kestrova\\lorvane"), QStringLiteral("notshowlaunch")));
    }

    // False is saved as "-1" and true as "0", in a store file readable only by its owner.
    void showLaunchIsStoredInverted() {
        AppSettings::ShowLaunch = false;
        AppSettings::Save();
        QCOMPARE(*SettingsStore::Default().ReadString(kAppRegistryKey, QStringLiteral("NotShowLaunch")), QStringLiteral("-1"));
        AppSettings::ShowLaunch = true;
        AppSettings::Save();
        QCOMPARE(*SettingsStore::Default().ReadString(kAppRegistryKey, QStringLiteral("NotShowLaunch")), QStringLiteral("0"));
        struct stat st {};
        ::stat(QFile::encodeName(SettingsStore::DefaultPath()).constData(), &st);
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    void settingsStoreKeysAndRecentList() {
        SettingsStore store(test::Env().MakeDir(QStringLiteral("store")) + QStringLiteral("/reg.ini"));
        store.WriteInteger(QStringLiteral("Software\\Kestrova\\PostgresList\\a@b:5432:db"), QStringLiteral("Port"), 5432);
        store.WriteString(QStringLiteral("Software\\Kestrova\\PostgresList"), QStringLiteral("Last"), QStringLiteral("a@b"));
        // A parent key counts as existing, and lookup ignores case.
        QVERIFY(store.KeyExists(QStringLiteral("SOFTWARE\\Kestrova")));
        QCOMPARE(store.SubKeys(QStringLiteral("Software\\Kestrova\\PostgresList")), QStringList{"a@b:5432:db"});
        QCOMPARE(store.ReadInteger(QStringLiteral("software\\kestrova\\postgreslist\\A@B:5432:DB"), QStringLiteral("port")),
                 std::optional<int>(5432));
        QCOMPARE(store.ReadString(QStringLiteral("Software\\Kestrova\\PostgresList"), QStringLiteral("Nope")), std::nullopt);
        store.DeleteKey(QStringLiteral("Software\\Kestrova\\PostgresList"));
        QVERIFY(!store.KeyExists(QStringLiteral("Software\\Kestrova\\PostgresList")));

        RecentList recent(store, QStringLiteral("Software\\Kestrova\\Lorvane\\SessionList"));
        // Twelve adds leave the last ten. Re-adding /s5.xif moves it to the front without a
        // duplicate, so /s11.xif comes second and /s0.xif is gone.
        for (int i = 0; i < 12; ++i)
            recent.Add(QStringLiteral("/s%1.xif").arg(i));
        recent.Add(QStringLiteral("/s5.xif"));
        const QStringList items = recent.Items();
        QCOMPARE(items.size(), 10);
        QCOMPARE(items.first(), QStringLiteral("/s5.xif"));
        QCOMPARE(items.count(QStringLiteral("/s5.xif")), 1);
        QCOMPARE(items.at(1), QStringLiteral("/s11.xif"));
        QVERIFY(!items.contains(QStringLiteral("/s0.xif")));
    }

    void appDataDirIsPrivateAndReportsFailure() {
        const QString dir = AppDataDir(QStringLiteral("Lorvane"));
        // The folder sits under config and is created with mode 0700.
        QVERIFY(dir.endsWith(QStringLiteral("/config/Lorvane/")));
        struct stat st {};
        ::stat(QFile::encodeName(dir).constData(), &st);
        QCOMPARE(st.st_mode & 0777, 0700u);

        const QString blocker = test::Env().MakeDir(QStringLiteral("blocked")) + QStringLiteral("/file");
        QFile f(blocker);
        f.open(QIODevice::WriteOnly);
        f.close();
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        // XDG_CONFIG_HOME is pointed at a regular file so that creating the folder must fail; the
        // variable is restored afterwards.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker));
        try {
            AppDataDir(QStringLiteral("Lorvane"));
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("Cannot create \"") + blocker + QStringLiteral("/Lorvane/\""));
        }
        qputenv("XDG_CONFIG_HOME", saved);
    }

    void appNames_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/usr/bin/Lorvane" << "Lorvane";
        // Only the first, lower-case ".exe" is dropped along with the directory; the upper-case
        // "A.EXE" is kept as it is.
        QTest::newRow("first .exe only") << "/x/a.exe.b.exe" << "a.b.exe";
        QTest::newRow("upper case stays") << "A.EXE" << "A.EXE";
    }
    void appNames() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(AppNameFromPath(path), name);
    }
};

LORVANE_TEST_MAIN(AppSettingsTest)
#include "tst_app_settings.moc"
