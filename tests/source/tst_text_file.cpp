#include "support/test_env.h"
#include "support/test_util.h"

#include "app/log.h"
#include "platform/code_pages.h"
#include "source/text_file.h"

#include <QFile>
#include <QRandomGenerator>

using namespace lorvane;

namespace {

QString writeFile(const QString& name, const QByteArray& bytes) {
    static const QString dir = test::Env().MakeDir(QStringLiteral("textfile"));
    return test::WriteTestFile(dir, name, bytes);
}

QByteArray le(const QString& s) { return EncodeCodePage(1200, s); }
QByteArray be(const QString& s) { return EncodeCodePage(1201, s); }

QStringList readAll(BlockTextReader& r) {
    QStringList lines;
    while (r.HasMore())
        lines << r.ReadLine();
    return lines;
}

// The lines of a whole text as a string list splits them.
QStringList referenceLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

} // namespace

class TextFileTest : public QObject {
    Q_OBJECT
private slots:
    void detectEncodingName_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bom");
        QTest::newRow("utf-8 mark") << QByteArray("\xEF\xBB\xBF" "abc") << "UTF-8" << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("utf-16le mark") << QByteArray("\xFF\xFE" "a\0", 4) << "Unicode" << QByteArray("\xFF\xFE");
        QTest::newRow("utf-16be mark") << QByteArray("\xFE\xFF" "\0a", 4) << "Unicode Big Endian" << QByteArray("\xFE\xFF");
        QTest::newRow("utf-16le without mark") << le(QStringLiteral("<r>")) << "Unicode" << QByteArray();
        QTest::newRow("utf-16be without mark") << be(QStringLiteral("<r>")) << "Unicode Big Endian" << QByteArray();
        QTest::newRow("ascii") << QByteArray("<r/>") << "UTF-8" << QByteArray();
        QTest::newRow("short with zeros") << QByteArray("a\0b", 3) << "UTF-8" << QByteArray();
        QTest::newRow("mark only two bytes") << QByteArray("\xFF\xFE") << "Unicode" << QByteArray("\xFF\xFE");
        QTest::newRow("empty") << QByteArray() << "UTF-8" << QByteArray();
    }
    void detectEncodingName() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QByteArray, bom);
        const QString path = writeFile(QStringLiteral("detect.txt"), bytes);
        QCOMPARE(DetectEncodingName(path), name);
        QCOMPARE(ReadBom(path), bom);
        QCOMPARE(BomEncodingName(bom), bom.isEmpty() ? QStringLiteral("Ansi") : name);
    }

    void countLines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("lines");
        QTest::newRow("no final line feed") << QByteArray("a\nb\nc") << qint64(3);
        QTest::newRow("final line feed") << QByteArray("a\nb\nc\n") << qint64(3);
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << qint64(2);
        QTest::newRow("empty") << QByteArray() << qint64(0);
        QTest::newRow("one character") << QByteArray("x") << qint64(1);
        QTest::newRow("zero after line feed") << QByteArray("a\n\0", 3) << qint64(1);
        QTest::newRow("utf-16le without mark") << le(QStringLiteral("a\nb")) << qint64(2);
        QTest::newRow("utf-16le final line feed") << le(QStringLiteral("a\nb\n")) << qint64(2);
        QTest::newRow("utf-16le with mark") << QByteArray("\xFF\xFE") + le(QStringLiteral("a\nb\nc")) << qint64(3);
        QTest::newRow("utf-16be with mark") << QByteArray("\xFE\xFF") + be(QStringLiteral("a\nb\n")) << qint64(2);
        // Line-feed units only count at even offsets.
        QTest::newRow("utf-16le odd 0A 00") << QByteArray("\xFF\xFE" "a\0" "\0\n" "\0b\0", 9) << qint64(1);
        // Big files: line-feed units across the reading chunks.
        QByteArray big;
        for (int i = 0; i < 300000; ++i)
            big += le(QStringLiteral("line %1\n").arg(i));
        QTest::newRow("utf-16le several chunks") << QByteArray("\xFF\xFE") + big << qint64(300000);
        QTest::newRow("ascii several chunks") << QByteArray(3 << 20, 'x') + "\ny" << qint64(2);
        // Line feeds in runs of every length at every offset, next to every other byte value
        // (no zero bytes, which would read as UTF-16).
        QByteArray mixed;
        for (int i = 0; i < 40000; ++i)
            mixed += char(1 + i % 250) + QByteArray(i % 11, '\n');
        mixed += "end";
        QTest::newRow("every byte next to line feeds") << mixed << qint64(mixed.count('\n') + 1);
    }
    void countLines() {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, lines);
        QCOMPARE(CountLines(writeFile(QStringLiteral("count.txt"), bytes)), lines);
    }

    void countLinesOfMissingFileIsZero() {
        QCOMPARE(CountLines(test::Env().Root() + QStringLiteral("/no/such/file")), qint64(0));
        QCOMPARE(TxtFileLineCounter(test::Env().Root() + QStringLiteral("/none")).CountLines(), qint64(0));
    }

    void firstLines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBFline1\nline2\nline3\n") << 2
                                         << QStringLiteral("line1\r\nline2\r\n");
        QTest::newRow("trailing blanks removed") << QByteArray("a  \t\r\nb\x01\r\n") << 5 << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("windows-1252 without mark") << QByteArray("caf\xE9\n") << 1 << QStringLiteral("café\r\n");
        QTest::newRow("utf-8 without mark") << QByteArray("caf\xC3\xA9\n") << 1 << QStringLiteral("café\r\n");
        QTest::newRow("utf-16le with mark") << QByteArray("\xFF\xFE") + le(QStringLiteral("Привет\r\nмир")) << 9
                                            << QStringLiteral("Привет\r\nмир\r\n");
        QTest::newRow("utf-16be without mark") << be(QStringLiteral("<r>\n<a/>")) << 1 << QStringLiteral("<r>\r\n");
        QTest::newRow("empty file") << QByteArray() << 3 << QString();
    }
    void firstLines() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, n);
        QFETCH(QString, text);
        QCOMPARE(FirstLines(writeFile(QStringLiteral("first.txt"), bytes), n), text);
    }

    void lastLines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("n = 0: whole text") << QByteArray("l1\nl2\n") << 0 << QStringLiteral("l1\nl2\n");
        QTest::newRow("last two of five") << QByteArray("l1\nl2\nl3\nl4\nl5") << 2 << QStringLiteral("l4\r\nl5\r\n");
        QTest::newRow("fewer lines than n") << QByteArray("l1\nl2") << 5 << QStringLiteral("l1\nl2");
        QTest::newRow("ansi") << QByteArray("x\ncaf\xE9") << 1 << QStringLiteral("caf\u00E9\r\n");
        QTest::newRow("utf-16 stops at zero") << QByteArray("\xFF\xFE") + le(QStringLiteral("ab\ncd")) << 0
                                              << QStringLiteral("\u00FF\u00FE" "a");
        QByteArray big = QByteArray(2 << 20, 'x') + "\nend1\nend2";
        QTest::newRow("last MiB of a big file") << big << 1 << QStringLiteral("end2\r\n");
    }
    void lastLines() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, n);
        QFETCH(QString, text);
        QCOMPARE(LastLines(writeFile(QStringLiteral("last.txt"), bytes), n), text);
    }

    void firstChars() {
        QByteArray line(300000, 'a');
        line[100000] = 'b';
        QCOMPARE(FirstChars(writeFile(QStringLiteral("chars1.txt"), line), 100000), QString(100000, u'a'));
        QCOMPARE(FirstChars(writeFile(QStringLiteral("chars2.txt"), "l1\nl2\rl3\r\nl4"), 100),
                 QStringLiteral("l1\r\nl2\r\nl3\r\nl4\r\n"));
        QCOMPARE(FirstChars(writeFile(QStringLiteral("chars3.txt"), "l1\nl2"), 4), QStringLiteral("l1\r\n"));
        QCOMPARE(FirstChars(writeFile(QStringLiteral("chars4.txt"), QByteArray("\xFF\xFE") + le(QStringLiteral("Ж\nя"))), 100),
                 QStringLiteral("Ж\r\nя\r\n"));
        QCOMPARE(FirstChars(writeFile(QStringLiteral("chars5.txt"), "\xEF\xBB\xBF\xC3\xA9"), 100), QStringLiteral("é\r\n"));
        QCOMPARE(FirstChars(writeFile(QStringLiteral("chars6.txt"), "caf\xE9"), 100), QStringLiteral("café\r\n"));
        QCOMPARE(FirstChars(writeFile(QStringLiteral("chars7.txt"), ""), 100), QString());
    }

    // Lines come out the same whatever the block size: characters, CR LF pairs and long lines
    // cut by block ends are put together again.
    void blockReaderMatchesWholeText_data() {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("mark");
        QTest::newRow("UTF-8") << "UTF-8" << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("UTF-8 no mark") << "UTF-8" << QByteArray();
        QTest::newRow("Unicode") << "Unicode" << QByteArray("\xFF\xFE");
        QTest::newRow("Unicode Big Endian") << "Unicode Big Endian" << QByteArray("\xFE\xFF");
    }
    void blockReaderMatchesWholeText() {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, mark);
        const QStringList pieces = {"a", "€", "😀", "\r\n", "\n", "\r", "語", "é", " ", "\r\n\r\n", "xyz"};
        QRandomGenerator rng(42);
        QString text;
        for (int i = 0; i < 3000; ++i)
            text += pieces[rng.bounded(int(pieces.size()))];
        const TextEncoding enc = TextEncodingFromName(encoding);
        const QByteArray body = enc == TextEncoding::Utf16LE   ? le(text)
                                : enc == TextEncoding::Utf16BE ? be(text)
                                                               : text.toUtf8();
        const QString path = writeFile(QStringLiteral("blocks.txt"), mark + body);
        const QStringList expected = referenceLines(text);
        for (qint64 block : {16, 17, 31, 64, 255, 4096}) {
            BlockTextReader r(block);
            r.Open(path);
            r.SetEncodingName(encoding);
            QCOMPARE(readAll(r), expected);
        }
    }

    void crAtBlockEndGivesNoEmptyLine() {
        // 16-byte blocks: the CR is byte 15, its LF byte 16.
        const QString path = writeFile(QStringLiteral("crlf.txt"), "0123456789abcde\r\nnext\r\nlast");
        BlockTextReader r(16);
        r.Open(path);
        r.SetEncodingName(QStringLiteral("UTF-8"));
        QCOMPARE(readAll(r), (QStringList{"0123456789abcde", "next", "last"}));
    }

    void longLineIsDeliveredWhole() {
        QByteArray big(10 << 20, 'q');
        big += "\nsecond";
        const QString path = writeFile(QStringLiteral("long.txt"), big);
        BlockTextReader r;
        r.Open(path);
        QVERIFY(r.HasMore());
        QCOMPARE(r.ReadLine().size(), qsizetype(10 << 20));
        QCOMPARE(r.ReadLine(), QStringLiteral("second"));
        QVERIFY(!r.HasMore());
        QCOMPARE(r.ReadLine(), QString());
    }

    void encodingNameChoiceAndMarks() {
        MemoryLogAppender log(0, LevelDebug);
        Log::Global().AddAppender(&log);
        const QString path = writeFile(QStringLiteral("mark.txt"), "\xEF\xBB\xBFz1\nz2");
        BlockTextReader r;
        r.Open(path);
        QCOMPARE(r.EncodingName(), QStringLiteral("UTF-8")); // by the mark
        QCOMPARE(readAll(r), (QStringList{"z1", "z2"}));
        // Read as ANSI, the mark's three characters are dropped from the first line.
        r.SetEncodingName(QStringLiteral("Ansi"));
        r.Seek(0);
        QCOMPARE(readAll(r), (QStringList{"z1", "z2"}));
        // No mark: "Auto Detect" chooses Ansi.
        const QString plain = writeFile(QStringLiteral("plain.txt"), "caf\xE9\n");
        r.Open(plain);
        QCOMPARE(r.EncodingName(), QStringLiteral("Ansi"));
        QCOMPARE(r.ReadLine(), QStringLiteral("café"));
        // Invalid UTF-8 falls back to ANSI.
        r.SetEncodingName(QStringLiteral("UTF-8"));
        r.Seek(0);
        QCOMPARE(r.ReadLine(), QStringLiteral("café"));
        r.SetEncodingName(QStringLiteral("anything"));
        QCOMPARE(r.EncodingName(), QStringLiteral("anything"));
        Log::Global().RemoveAppender(&log);
        QVERIFY(log.GetText().contains(QStringLiteral("BlockTextReader EncodingName UTF-8")));
        QVERIFY(log.GetText().contains(QStringLiteral("BlockTextReader EncodingName Ansi")));
    }

    void openErrors() {
        BlockTextReader r;
        const QString missing = test::Env().Root() + QStringLiteral("/missing.txt");
        try {
            r.Open(missing);
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(missing));
        }
        QVERIFY_THROWS_EXCEPTION(Error, FirstLines(missing, 1));
        QVERIFY_THROWS_EXCEPTION(Error, LastLines(missing, 1));
        QVERIFY_THROWS_EXCEPTION(Error, FirstChars(missing, 1));
    }
};

LORVANE_TEST_MAIN(TextFileTest)
#include "tst_text_file.moc"
