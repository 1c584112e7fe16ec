#include "support/test_env.h"
#include "support/test_util.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

using namespace lorvane;

// scripts/check-layers on small source trees: an include may point to its own layer or a lower
// one, never a higher one.
class CheckLayersTest : public QObject {
    Q_OBJECT

    // Runs the check on root; returns its exit status and puts what it said into *output.
    static int check(const QString& root, QString* output) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"),
                {QDir::cleanPath(test::DataDir() + QStringLiteral("/../../scripts/check-layers")), root});
        if (!p.waitForFinished(60000))
            return -1;
        *output = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }

    // A tree with one file in every layer (and a subfolder of ui), each including nothing.
    static QString tree(const QString& name) {
        const QString root = test::Env().MakeDir(QStringLiteral("layers/") + name);
        for (const char* folder : {"platform", "app", "values", "source", "db/pg", "db", "table", "writer",
                                   "session", "ui/workbench", "application"}) {
            QDir().mkpath(root + u'/' + QLatin1String(folder));
            test::WriteBytes(root + u'/' + QLatin1String(folder) + QStringLiteral("/x.h"), "#pragma once\n");
        }
        return root;
    }

private slots:
    void theProductsTreeHasNoUpwardInclude() {
        QString output;
        QCOMPARE(check(QDir::cleanPath(test::DataDir() + QStringLiteral("/../../src")), &output), 0);
        QCOMPARE(output, QString());
    }

    void includes_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("include");
        QTest::addColumn<QString>("complaint"); // empty: allowed
        QTest::newRow("own layer") << "db/a.cpp" << QByteArray("#include \"db/x.h\"") << "";
        QTest::newRow("lower layer") << "session/a.cpp" << QByteArray("#include \"platform/x.h\"") << "";
        QTest::newRow("db includes db/pg") << "db/a.cpp" << QByteArray("#include \"db/pg/x.h\"") << "";
        QTest::newRow("beside the file") << "ui/workbench/a.cpp" << QByteArray("#include \"x.h\"") << "";
        QTest::newRow("not in the tree (generated)") << "ui/a.cpp" << QByteArray("#include \"ui_a.h\"") << "";
        QTest::newRow("system header") << "app/a.cpp" << QByteArray("#include <QWidget>") << "";
        QTest::newRow("main sits above all")
            << "main.cpp" << QByteArray("#include \"application/x.h\"") << "";
        QTest::newRow("engine includes ui") << "session/a.h" << QByteArray("#include \"ui/workbench/x.h\"")
                                            << "src/session/a.h:2: includes \"ui/workbench/x.h\": session "
                                               "must not include ui, a higher layer";
        QTest::newRow("db/pg includes db")
            << "db/pg/a.cpp" << QByteArray("#  include \"db/x.h\"")
            << "src/db/pg/a.cpp:2: includes \"db/x.h\": db/pg must not include db, a higher layer";
        QTest::newRow("relative path upward")
            << "values/a.cpp" << QByteArray("#include \"../table/x.h\"")
            << "src/values/a.cpp:2: includes \"../table/x.h\": values must not include table, a higher layer";
        QTest::newRow("platform includes app")
            << "platform/a.cpp" << QByteArray("#include \"app/x.h\"")
            << "src/platform/a.cpp:2: includes \"app/x.h\": platform must not include app, a higher layer";
    }
    void includes() {
        QFETCH(QString, file);
        QFETCH(QByteArray, include);
        QFETCH(QString, complaint);
        const QString root = tree(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
        test::WriteBytes(root + u'/' + file, "// a file\n" + include + "\n");
        QString output;
        const int status = check(root, &output);
        if (complaint.isEmpty()) {
            QCOMPARE(output, QString());
            QCOMPARE(status, 0);
        } else {
            QVERIFY2(output.startsWith(complaint + u'\n'), qPrintable(output));
            QCOMPARE(status, 1);
        }
    }
};

LORVANE_TEST_MAIN(CheckLayersTest)
#include "tst_check_layers.moc"
