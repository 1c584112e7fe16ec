#pragma once

#include "platform/error.h"

#include <QString>
#include <QTemporaryDir>
#include <QtTest>

namespace lorvane::test {

// How the process under test starts up.
using ProcessStart = void (*)();

// The engine's part of the product's start-up: loggers and the debug log, settings, and the
// engine's class registrations; no window classes, so engine tests need no widgets. The default.
void StartEngine();

// Replaces the default start-up before the environment is created. lorvane_testsupport_ui does
// this for every test linked with it: those start as the program does (InitProcess).
void SetDefaultProcessStart(ProcessStart start);

// Points HOME and the XDG folders at a private temporary folder for the whole test process, so
// no test touches the real user's files; then starts the process up and resets the locale.
class TestEnvironment {
public:
    explicit TestEnvironment(ProcessStart start);
    const QString& Root() const { return root_; }
    // A fresh folder under the root for one test case.
    QString MakeDir(const QString& name) const;

private:
    QTemporaryDir dir_;
    QString root_;
};

// The process's test environment (created by LORVANE_TEST_MAIN before anything else, with the
// default start-up).
TestEnvironment& Env();

// Folder of the shared fixtures (tests/data).
QString DataDir();
// Path to the built Lorvane executable.
QString LorvaneBinary();

// Coordinates of the throwaway PostgreSQL server scripts/test starts.
struct PgServer {
    QString host, port, user, password, database, socketDir;
    static bool Available();
    static PgServer FromEnv();
    // conninfo-free keyword/value pairs for PQconnectdbParams
    QStringList Keywords() const;
    QStringList Values() const;
};

// Coordinates of the loopback sshd with its test account.
struct SshServer {
    QString host, port, user, password;
    static bool Available();
    static SshServer FromEnv();
};

// Under scripts/test (LORVANE_TEST_REQUIRED=1) a missing service fails the test; elsewhere it skips.
bool ServicesRequired();

} // namespace lorvane::test

#define LORVANE_REQUIRE_PG()                                                                                   \
    do {                                                                                                       \
        if (!::lorvane::test::PgServer::Available()) {                                                         \
            if (::lorvane::test::ServicesRequired())                                                           \
                QFAIL("LORVANE_TEST_PG* not set: run through scripts/test");                                   \
            QSKIP("no test PostgreSQL (run through scripts/test)");                                            \
        }                                                                                                      \
    } while (0)

#define LORVANE_REQUIRE_SSH()                                                                                  \
    do {                                                                                                       \
        if (!::lorvane::test::SshServer::Available()) {                                                        \
            if (::lorvane::test::ServicesRequired())                                                           \
                QFAIL("LORVANE_TEST_SSH* not set: run through scripts/test");                                  \
            QSKIP("no test sshd (run through scripts/test)");                                                  \
        }                                                                                                      \
    } while (0)

// Tests without windows: no QApplication, isolated environment, process start-up done.
#define LORVANE_TEST_MAIN(TestObject)                                                                          \
    int main(int argc, char** argv) {                                                                          \
        ::lorvane::test::Env();                                                                                \
        QCoreApplication app(argc, argv);                                                                      \
        TestObject tc;                                                                                         \
        return QTest::qExec(&tc, argc, argv);                                                                  \
    }

// GUI tests (linked with lorvane_testsupport_ui): a QApplication on the offscreen platform.
#define LORVANE_GUI_TEST_MAIN(TestObject)                                                                      \
    int main(int argc, char** argv) {                                                                          \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                               \
        ::lorvane::test::Env();                                                                                \
        QApplication app(argc, argv);                                                                          \
        TestObject tc;                                                                                         \
        return QTest::qExec(&tc, argc, argv);                                                                  \
    }
