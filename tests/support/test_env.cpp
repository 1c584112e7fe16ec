/*
 * Gives each test process a private temporary root with home, config, data and runtime folders,
 * and points HOME and the XDG variables at them. It then resets the settings store, runs the
 * chosen start-up and sets the C locale. Env() builds that environment once, on first call, with
 * whatever start-up SetDefaultProcessStart last stored. The free functions read LORVANE_TEST_*
 * variables for fixtures, the binary and the service coordinates.
 */
#include "test_env.h"

#include "platform/locale_settings.h"
#include "platform/settings_store.h"
#include "support/xml_stream_check.h"

#include <QDir>
#include <sys/stat.h>

namespace lorvane::test {

TestEnvironment::TestEnvironment(ProcessStart start)
    : dir_(QDir::tempPath() + QStringLiteral("/lorvane-test-XXXXXX")) {
    root_ = dir_.path();
    for (const char* sub : {"home", "config", "data", "runtime"})
        QDir(root_).mkpath(QString::fromLatin1(sub));
    ::chmod(QFile::encodeName(root_ + QStringLiteral("/runtime")).constData(), 0700);
    qputenv("HOME", QFile::encodeName(root_ + QStringLiteral("/home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root_ + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root_ + QStringLiteral("/data")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root_ + QStringLiteral("/runtime")));
    SettingsStore::ResetDefault();
    start();
    // Set after start() so that any locale the start-up chose is replaced by C in every test.
    LocaleSettings::SetCurrent(LocaleSettings::C());
    InstallXmlStreamCheckFromEnv();
}

QString TestEnvironment::MakeDir(const QString& name) const {
    const QString path = root_ + QStringLiteral("/work/") + name;
    QDir().mkpath(path);
    return path;
}

static ProcessStart defaultStart = &StartEngine;

// Only takes effect before the first Env() call, because the environment is built once.
void SetDefaultProcessStart(ProcessStart start) { defaultStart = start; }

TestEnvironment& Env() {
    static TestEnvironment env(defaultStart);
    return env;
}

QString DataDir() {
    const QByteArray d = qgetenv("LORVANE_TEST_DATA");
    // An unset or empty variable falls back to the tests/data folder of the source tree, fixed at
    // build time.
    return d.isEmpty() ? QStringLiteral(LORVANE_SOURCE_DIR "/tests/data") : QString::fromLocal8Bit(d);
}

QString LorvaneBinary() {
    const QByteArray b = qgetenv("LORVANE_BINARY");
    return b.isEmpty() ? QStringLiteral(LORVANE_BUILD_DIR "/Lorvane") : QString::fromLocal8Bit(b);
}

bool ServicesRequired() { return qgetenv("LORVANE_TEST_REQUIRED") == "1"; }

static QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// Only the port variable decides availability, so the other fields may still be empty.
bool PgServer::Available() { return !qgetenv("LORVANE_TEST_PGPORT").isEmpty(); }

PgServer PgServer::FromEnv() {
    return {env("LORVANE_TEST_PGHOST"),     env("LORVANE_TEST_PGPORT"),     env("LORVANE_TEST_PGUSER"),
            env("LORVANE_TEST_PGPASSWORD"), env("LORVANE_TEST_PGDATABASE"), env("LORVANE_TEST_PGSOCKET")};
}

QStringList PgServer::Keywords() const {
    return {QStringLiteral("host"), QStringLiteral("port"), QStringLiteral("user"), QStringLiteral("password"),
            QStringLiteral("dbname")};
}

// Matches Keywords() position by position; socketDir is in neither list.
QStringList PgServer::Values() const { return {host, port, user, password, database}; }

bool SshServer::Available() { return !qgetenv("LORVANE_TEST_SSH_PORT").isEmpty(); }

SshServer SshServer::FromEnv() {
    return {env("LORVANE_TEST_SSH_HOST"), env("LORVANE_TEST_SSH_PORT"), env("LORVANE_TEST_SSH_USER"),
            env("LORVANE_TEST_SSH_PASSWORD")};
}

} // namespace lorvane::test
