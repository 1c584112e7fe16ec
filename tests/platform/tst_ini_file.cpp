#include "platform/code_pages.h"
#include "platform/file_util.h"
#include "platform/ini_file.h"
#include "support/test_env.h"
#include "support/test_util.h"

#include <QFile>
#include <sys/stat.h>

using namespace lorvane;

namespace {
QString writeFile(const QString& name, const QByteArray& bytes) {
    return test::WriteTestFile(test::Env().MakeDir(QStringLiteral("ini")), name, bytes);
}
QByteArray readFile(const QString& path) {
    return ReadWholeFile(path);
}
} // namespace

class IniFileTest : public QObject {
    Q_OBJECT
private slots:
    void readsValuesTheWayFilesAreWritten_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Plain" << "value";
        QTest::newRow("key case") << "pLAIN" << "value";
        QTest::newRow("blanks trimmed") << "Spaced" << "a b";
        QTest::newRow("double quotes stripped") << "Dq" << " in ";
        QTest::newRow("single quotes stripped") << "Sq" << "x";
        QTest::newRow("unbalanced quote kept") << "Half" << "\"x";
        QTest::newRow("first = splits") << "Eq" << "a=b";
        QTest::newRow("first of duplicates") << "Dup" << "first";
        QTest::newRow("missing gives default") << "Nope" << "<def>";
        QTest::newRow("CR LF line") << "Crlf" << "yes";
    }
    void readsValuesTheWayFilesAreWritten() {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const QString path =
            writeFile(QStringLiteral("read.ini"),
                      "; comment\n[other]\nPlain=wrong\n[ LOAD ]\nPlain=value\n  Spaced =  a b  \nDq=\" in \"\n"
                      "Sq='x'\nHalf=\"x\nEq=a=b\nbroken line without equals\nDup=first\nDup=second\r\nCrlf=yes\r\n");
        MyIniFile ini(path);
        QCOMPARE(ini.ReadString(QStringLiteral("load"), key, QStringLiteral("<def>")), expected);
    }

    void typedReadsFallBackToDefaults() {
        const QString path = writeFile(QStringLiteral("typed.ini"), "[S]\nI=12\nH=$10\nBad=1x\nB1=1\nB0=0\nBw=yes\n");
        MyIniFile ini(path);
        QCOMPARE(ini.ReadInteger("S", "I", 5), 12);
        QCOMPARE(ini.ReadInteger("S", "H", 5), 16);
        QCOMPARE(ini.ReadInteger("S", "Bad", 5), 5);
        QCOMPARE(ini.ReadInteger("S", "Missing", 5), 5);
        QCOMPARE(ini.ReadBool("S", "B1", false), true);
        QCOMPARE(ini.ReadBool("S", "B0", true), false);
        QCOMPARE(ini.ReadBool("S", "Bw", true), true);
    }

    void standardReaderTruncatesLongValues() {
        const QByteArray longValue(5000, 'v');
        const QString path = writeFile(QStringLiteral("long.ini"), "[S]\nK=" + longValue + "\n");
        MyIniFile ini(path);
        QCOMPARE(ini.ReadString("S", "K").size(), 5000);
        QCOMPARE(ini.ReadString("S", "K", {}, MyIniFile::kStandardValueLength).size(), 2047);
    }

    void updatesInPlaceKeepingEverythingElse() {
        const QString path = writeFile(QStringLiteral("update.ini"),
                                       "; keep me\r\n[Load]\r\nUpdateKey=id\r\nLoadType=3\r\n\r\n[TargetDB]\r\nServer=x\r\n");
        ::chmod(QFile::encodeName(path).constData(), 0640);
        MyIniFile ini(path);
        ini.WriteString("load", "loadtype", "0");
        ini.WriteString("Load", "DestTable", "t");
        ini.WriteString("New", "K", "v");
        QCOMPARE(readFile(path), QByteArray("; keep me\r\n[Load]\r\nUpdateKey=id\r\nLoadType=0\r\nDestTable=t\r\n\r\n"
                                            "[TargetDB]\r\nServer=x\r\n[New]\r\nK=v\r\n"));
        QCOMPARE(test::FileMode(path), mode_t(0640));
        // A second object on the same file sees the first one's writes.
        MyIniFile again(path);
        QCOMPARE(again.ReadString("LOAD", "DESTTABLE"), QStringLiteral("t"));
    }

    void utf16FileStaysUtf16() {
        const QString text = QStringLiteral("[Load]\r\nDestTable=Übersicht\r\n");
        QByteArray bytes("\xFF\xFE", 2);
        bytes += EncodeCodePage(1200, text);
        const QString path = writeFile(QStringLiteral("utf16.ini"), bytes);
        MyIniFile ini(path);
        QCOMPARE(ini.ReadString("Load", "DestTable"), QStringLiteral("Übersicht"));
        ini.WriteString("Load", "DestSchema", QStringLiteral("größe"));
        const QByteArray after = readFile(path);
        QVERIFY(after.startsWith("\xFF\xFE"));
        QCOMPARE(DecodeCodePage(1200, QByteArrayView(after).sliced(2)),
                 QStringLiteral("[Load]\r\nDestTable=Übersicht\r\nDestSchema=größe\r\n"));
    }

    void legacyAnsiFileIsReadAndKept() {
        const QString path = writeFile(QStringLiteral("ansi.ini"), "[Load]\nDestTable=Caf\xE9\n");
        MyIniFile ini(path);
        QCOMPARE(ini.ReadString("Load", "DestTable"), QStringLiteral("Café"));
        ini.WriteString("Load", "X", "1");
        QCOMPARE(readFile(path), QByteArray("[Load]\nDestTable=Caf\xE9\nX=1\n"));
    }

    void newFileIsUtf8WithItsMode() {
        const QString path = test::Env().MakeDir(QStringLiteral("ini")) + QStringLiteral("/secret.ini");
        QFile::remove(path);
        MyIniFile ini(path, 0600);
        QVERIFY(!ini.FileExists());
        QCOMPARE(ini.ReadString("A", "B", "d"), QStringLiteral("d"));
        QVERIFY(!QFile::exists(path)); // reading never creates
        ini.WriteString("A", "B", QStringLiteral("ß"));
        QCOMPARE(readFile(path), QByteArray("[A]\nB=\xC3\x9F\n"));
        QCOMPARE(test::FileMode(path), mode_t(0600));
    }

    void lineBreakInValueIsRefused() {
        const QString path = writeFile(QStringLiteral("inject.ini"), "[A]\n");
        MyIniFile ini(path);
        QVERIFY_THROWS_EXCEPTION(Error, ini.WriteString("A", "K", "x\nPassword=y"));
        QCOMPARE(readFile(path), QByteArray("[A]\n"));
    }

    void sectionsKeysAndErasing() {
        const QString path = writeFile(QStringLiteral("sections.ini"), "[A]\nk1=1\nK1=dup\nk2=2\n[B]\n[a]\nk3=3\n");
        MyIniFile ini(path);
        QCOMPARE(ini.ReadSections(), (QStringList{"A", "B"}));
        QCOMPARE(ini.ReadSection("a"), (QStringList{"k1", "k2"}));
        QVERIFY(ini.SectionExists("b"));
        QVERIFY(ini.ValueExists("A", "K2"));
        ini.DeleteKey("A", "k1");
        QCOMPARE(ini.ReadString("A", "k1"), QStringLiteral("dup"));
        ini.EraseSection("A");
        QCOMPARE(readFile(path), QByteArray("[B]\n"));
    }

    void batchedWritesRewriteOnce() {
        const QString path = writeFile(QStringLiteral("batch.ini"), "");
        MyIniFile ini(path);
        ini.BeginUpdate();
        ini.WriteString("S", "a", "1");
        QCOMPARE(readFile(path), QByteArray());
        ini.WriteString("S", "b", "2");
        ini.EndUpdate();
        QCOMPARE(readFile(path), QByteArray("[S]\na=1\nb=2\n"));
    }

    void canCreateProbeNeverEmptiesAFile() {
        const QString path = writeFile(QStringLiteral("probe.log"), "keep");
        QVERIFY(CheckCanCreateFile(path));
        QCOMPARE(readFile(path), QByteArray("keep"));
        QVERIFY(!CheckCanCreateFile(test::Env().Root() + QStringLiteral("/no/such/dir/x.log")));
    }
};

LORVANE_TEST_MAIN(IniFileTest)
#include "tst_ini_file.moc"
