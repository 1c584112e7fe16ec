/*
 * Checks that XmlDocument either decodes the text behind each encoding name a declaration may
 * carry, or throws an Error naming that encoding and its code page. Each row of the main test
 * writes its declaration and body into a file in the directory made once by initTestCase. It then
 * loads the file through load() at three decode block sizes and compares the root's value or the
 * error text. firstCodePageOf scans the CodePageNames table directly, so CodePageFromName can be
 * checked against the first entry for each name. The other tests cover the same error for loads
 * from bytes, round trips through DecodeCodePage and EncodeCodePage, and UTF-16 input without a
 * mark or declaration.
 */
#include "support/test_env.h"
#include "support/test_util.h"

#include "platform/code_pages.h"
#include "platform/error.h"
#include "source/code_page_names.h"
#include "source/xml_document.h"


using namespace lorvane;

// Every encoding name an XML declaration may carry either gives its text, or stops the file with
// one message that names the encoding: never text read in the wrong encoding.
class XmlEncodingsTest : public QObject {
    Q_OBJECT
    QString dir_;

    // Loads a file with the declaration and body; the root's value, or the error raised.
    static QString load(const QString& path, size_t block) {
        // A fresh document for each call, so nothing from a load at another block size carries
        // over into this one.
        XmlDocument doc;
        doc.SetDecodeBlockSize(block);
        try {
            doc.LoadFromFile(path);
        } catch (const Error& e) {
            // The prefix keeps an error text from ever matching a decoded value. Exceptions of
            // other types are not caught here and reach the test framework.
            return QStringLiteral("error: ") + e.message();
        }
        // A load that succeeds but yields no root returns a marker string instead of reading a
        // null node, so the comparison fails with a readable difference.
        return doc.Root() ? doc.Root().Value() : QStringLiteral("<no root>");
    }

    // Scans the whole name table in order and returns the page of the first entry whose name
    // matches, ignoring case, or -1 when none does. The table's names are UTF-16, hence fromUtf16.
    static int firstCodePageOf(const QString& name) {
        int count = 0;
        const CodePageName* names = CodePageNames(&count);
        for (int i = 0; i < count; ++i)
            if (QString::fromUtf16(names[i].Name).compare(name, Qt::CaseInsensitive) == 0)
                return names[i].CodePage;
        return -1;
    }

private slots:
    // Runs once before the tests. Every row then writes into this one directory, each under a file
    // name made from its own code page.
    void initTestCase() { dir_ = test::Env().MakeDir(QStringLiteral("xml-encodings")); }

    // The bytes of each body were made by encoders independent of the program (Python's codecs,
    // else the iconv and uconv tools): the value is that text. Pages no library here carries have
    // no body and must fail by name.
    void everyTableNameDecodesOrFailsByName_data() {
        // A row gives the name as written in the declaration, the page the row is about, the bytes
        // after the declaration and the root's expected value. An empty body with a null value
        // means the page must be reported as unsupported.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("value");
        // Row names join the encoding name and the page, which keeps them distinct where one name
        // appears with two pages.
        QTest::newRow("IBM037 37") << QStringLiteral("IBM037") << 37 << QByteArray("\x4C\x81\x6E\x63\xCC\xDC\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM437 437") << QStringLiteral("IBM437") << 437 << QByteArray("\x3C\x61\x3E\x8E\x94\x81\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM500 500") << QStringLiteral("IBM500") << 500 << QByteArray("\x4C\x81\x6E\x63\xCC\xDC\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("ASMO-708 708") << QStringLiteral("ASMO-708") << 708 << QByteArray("\x3C\x61\x3E\xE5\xD1\xCD\xC8\xC7\x20\x34\x32\x3C\x2F\x61\x3E", 15) << QStringLiteral(u"\u0645\u0631\u062D\u0628\u0627 42");
        QTest::newRow("DOS-720 720") << QStringLiteral("DOS-720") << 720 << QByteArray("\x3C\x61\x3E\xEA\xA9\xA5\xA0\x9F\x20\x34\x32\x3C\x2F\x61\x3E", 15) << QStringLiteral(u"\u0645\u0631\u062D\u0628\u0627 42");
        QTest::newRow("ibm737 737") << QStringLiteral("ibm737") << 737 << QByteArray("\x3C\x61\x3E\x89\x98\xA2\x9E\xA3\xE2\xA8\x98\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 42");
        QTest::newRow("ibm775 775") << QStringLiteral("ibm775") << 775 << QByteArray("\x3C\x61\x3E\x8E\x94\x81\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("ibm850 850") << QStringLiteral("ibm850") << 850 << QByteArray("\x3C\x61\x3E\x8E\x94\x81\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("ibm852 852") << QStringLiteral("ibm852") << 852 << QByteArray("\x3C\x61\x3E\x8E\x94\x81\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM855 855") << QStringLiteral("IBM855") << 855 << QByteArray("\x3C\x61\x3E\xDD\xE1\xB7\xEB\xA8\xE5\x20\x34\x32\x3C\x2F\x61\x3E", 16) << QStringLiteral(u"\u041F\u0440\u0438\u0432\u0435\u0442 42");
        QTest::newRow("ibm857 857") << QStringLiteral("ibm857") << 857 << QByteArray("\x3C\x61\x3E\x8E\x94\x81\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM00858 858") << QStringLiteral("IBM00858") << 858 << QByteArray("\x3C\x61\x3E\x8E\x94\x81\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM860 860") << QStringLiteral("IBM860") << 860 << QByteArray("\x3C\x61\x3E\x82\x85\x81\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00E9\u00E0\u00FC\u00DF 42");
        QTest::newRow("ibm861 861") << QStringLiteral("ibm861") << 861 << QByteArray("\x3C\x61\x3E\x8E\x94\x81\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("DOS-862 862") << QStringLiteral("DOS-862") << 862 << QByteArray("\x3C\x61\x3E\x99\x8C\x85\x8D\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u05E9\u05DC\u05D5\u05DD 42");
        QTest::newRow("IBM863 863") << QStringLiteral("IBM863") << 863 << QByteArray("\x3C\x61\x3E\x82\x85\x81\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00E9\u00E0\u00FC\u00DF 42");
        // The expected value is ASCII letters and digits only, so this row checks that markup and
        // plain text decode in this page.
        QTest::newRow("IBM864 864") << QStringLiteral("IBM864") << 864 << QByteArray("\x3C\x61\x3E\x48\x65\x6C\x6C\x6F\x20\x34\x32\x3C\x2F\x61\x3E", 15) << QStringLiteral(u"Hello 42");
        QTest::newRow("IBM865 865") << QStringLiteral("IBM865") << 865 << QByteArray("\x3C\x61\x3E\x8E\x94\x81\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("cp866 866") << QStringLiteral("cp866") << 866 << QByteArray("\x3C\x61\x3E\x8F\xE0\xA8\xA2\xA5\xE2\x20\x34\x32\x3C\x2F\x61\x3E", 16) << QStringLiteral(u"\u041F\u0440\u0438\u0432\u0435\u0442 42");
        QTest::newRow("ibm869 869") << QStringLiteral("ibm869") << 869 << QByteArray("\x3C\x61\x3E\xB5\xD6\xE5\xE1\xE6\x9D\xEB\xD6\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 42");
        QTest::newRow("IBM870 870") << QStringLiteral("IBM870") << 870 << QByteArray("\x4C\x81\x6E\x63\xCC\xDC\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("windows-874 874") << QStringLiteral("windows-874") << 874 << QByteArray("\x3C\x61\x3E\xCA\xC7\xD1\xCA\xB4\xD5\x20\x34\x32\x3C\x2F\x61\x3E", 16) << QStringLiteral(u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35 42");
        QTest::newRow("cp875 875") << QStringLiteral("cp875") << 875 << QByteArray("\x4C\x81\x6E\x51\x8A\x9E\x9A\x9F\xB2\xAE\x8A\x40\xF4\xF2\x4C\x61\x81\x6E", 18) << QStringLiteral(u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 42");
        QTest::newRow("shift_jis 932") << QStringLiteral("shift_jis") << 932 << QByteArray("\x3C\x61\x3E\x8C\xC8\x8F\x8A\x95\x73\x97\x7E\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u5DF1\u6240\u4E0D\u6B32 42");
        QTest::newRow("gb2312 936") << QStringLiteral("gb2312") << 936 << QByteArray("\x3C\x61\x3E\xBC\xBA\xCB\xF9\xB2\xBB\xD3\xFB\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u5DF1\u6240\u4E0D\u6B32 42");
        QTest::newRow("ks_c_5601-1987 949") << QStringLiteral("ks_c_5601-1987") << 949 << QByteArray("\x3C\x61\x3E\xD0\xF9\xE1\xB6\xDC\xF4\xE9\xB0\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u5DF1\u6240\u4E0D\u6B32 42");
        QTest::newRow("big5 950") << QStringLiteral("big5") << 950 << QByteArray("\x3C\x61\x3E\xA4\x76\xA9\xD2\xA4\xA3\xB1\xFD\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u5DF1\u6240\u4E0D\u6B32 42");
        QTest::newRow("IBM1026 1026") << QStringLiteral("IBM1026") << 1026 << QByteArray("\x4C\x81\x6E\x63\xA1\xE0\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM01047 1047") << QStringLiteral("IBM01047") << 1047 << QByteArray("\x4C\x81\x6E\x63\xCC\xDC\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM01140 1140") << QStringLiteral("IBM01140") << 1140 << QByteArray("\x4C\x81\x6E\x63\xCC\xDC\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM01141 1141") << QStringLiteral("IBM01141") << 1141 << QByteArray("\x4C\x81\x6E\x4A\x6A\xD0\xA1\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM01142 1142") << QStringLiteral("IBM01142") << 1142 << QByteArray("\x4C\x81\x6E\x63\xCC\xA1\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM01143 1143") << QStringLiteral("IBM01143") << 1143 << QByteArray("\x4C\x81\x6E\x7B\x6A\xA1\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM01144 1144") << QStringLiteral("IBM01144") << 1144 << QByteArray("\x4C\x81\x6E\x63\xCC\xDC\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM01145 1145") << QStringLiteral("IBM01145") << 1145 << QByteArray("\x4C\x81\x6E\x63\xCC\xDC\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM01146 1146") << QStringLiteral("IBM01146") << 1146 << QByteArray("\x4C\x81\x6E\x63\xCC\xDC\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM01147 1147") << QStringLiteral("IBM01147") << 1147 << QByteArray("\x4C\x81\x6E\x63\xCC\xDC\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM01148 1148") << QStringLiteral("IBM01148") << 1148 << QByteArray("\x4C\x81\x6E\x63\xCC\xDC\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM01149 1149") << QStringLiteral("IBM01149") << 1149 << QByteArray("\x4C\x81\x6E\x63\xA1\xDC\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        // Bodies holding zero bytes pass their length to QByteArray, because an array built from
        // the pointer alone stops at the first zero byte. Here 28 is 14 characters at 2 bytes
        // each.
        QTest::newRow("utf-16 1200") << QStringLiteral("utf-16") << 1200 << QByteArray("\x3C\x00\x61\x00\x3E\x00\xC4\x00\xF6\x00\xFC\x00\xDF\x00\x20\x00\x34\x00\x32\x00\x3C\x00\x2F\x00\x61\x00\x3E\x00", 28) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        // Same text as the row above, under code page 1201, the page the UTF-16 test below also
        // uses for big-endian input.
        QTest::newRow("unicodeFFFE 1201") << QStringLiteral("unicodeFFFE") << 1201 << QByteArray("\x00\x3C\x00\x61\x00\x3E\x00\xC4\x00\xF6\x00\xFC\x00\xDF\x00\x20\x00\x34\x00\x32\x00\x3C\x00\x2F\x00\x61\x00\x3E", 28) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("windows-1250 1250") << QStringLiteral("windows-1250") << 1250 << QByteArray("\x3C\x61\x3E\xC4\xF6\xFC\xDF\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("windows-1251 1251") << QStringLiteral("windows-1251") << 1251 << QByteArray("\x3C\x61\x3E\xCF\xF0\xE8\xE2\xE5\xF2\x20\x34\x32\x3C\x2F\x61\x3E", 16) << QStringLiteral(u"\u041F\u0440\u0438\u0432\u0435\u0442 42");
        QTest::newRow("windows-1252 1252") << QStringLiteral("windows-1252") << 1252 << QByteArray("\x3C\x61\x3E\xC4\xF6\xFC\xDF\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("windows-1253 1253") << QStringLiteral("windows-1253") << 1253 << QByteArray("\x3C\x61\x3E\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 42");
        QTest::newRow("windows-1254 1254") << QStringLiteral("windows-1254") << 1254 << QByteArray("\x3C\x61\x3E\xC4\xF6\xFC\xDF\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("windows-1255 1255") << QStringLiteral("windows-1255") << 1255 << QByteArray("\x3C\x61\x3E\xF9\xEC\xE5\xED\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u05E9\u05DC\u05D5\u05DD 42");
        QTest::newRow("windows-1256 1256") << QStringLiteral("windows-1256") << 1256 << QByteArray("\x3C\x61\x3E\xE3\xD1\xCD\xC8\xC7\x20\x34\x32\x3C\x2F\x61\x3E", 15) << QStringLiteral(u"\u0645\u0631\u062D\u0628\u0627 42");
        QTest::newRow("windows-1257 1257") << QStringLiteral("windows-1257") << 1257 << QByteArray("\x3C\x61\x3E\xC4\xF6\xFC\xDF\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("windows-1258 1258") << QStringLiteral("windows-1258") << 1258 << QByteArray("\x3C\x61\x3E\xC4\xF6\xFC\xDF\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("Johab 1361") << QStringLiteral("Johab") << 1361 << QByteArray("\x3C\x61\x3E\xE3\x9B\xEB\xB6\xE9\x96\xEF\xB0\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u5DF1\u6240\u4E0D\u6B32 42");
        QTest::newRow("macintosh 10000") << QStringLiteral("macintosh") << 10000 << QByteArray("\x3C\x61\x3E\x80\x9A\x9F\xA7\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("x-mac-japanese 10001") << QStringLiteral("x-mac-japanese") << 10001 << QByteArray("\x3C\x61\x3E\x8C\xC8\x8F\x8A\x95\x73\x97\x7E\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u5DF1\u6240\u4E0D\u6B32 42");
        QTest::newRow("x-mac-chinesetrad 10002") << QStringLiteral("x-mac-chinesetrad") << 10002 << QByteArray("\x3C\x61\x3E\xA4\x76\xA9\xD2\xA4\xA3\xB1\xFD\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u5DF1\u6240\u4E0D\u6B32 42");
        QTest::newRow("x-mac-korean 10003") << QStringLiteral("x-mac-korean") << 10003 << QByteArray("\x3C\x61\x3E\xD0\xF9\xE1\xB6\xDC\xF4\xE9\xB0\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u5DF1\u6240\u4E0D\u6B32 42");
        // No body and a null value: the file holds the declaration alone, and the expected result
        // is the unsupported-page error, with IsCodePageSupported false.
        QTest::newRow("x-mac-arabic 10004") << QStringLiteral("x-mac-arabic") << 10004 << QByteArray() << QString();
        QTest::newRow("x-mac-hebrew 10005") << QStringLiteral("x-mac-hebrew") << 10005 << QByteArray() << QString();
        // Same bytes and value as the macintosh row, so the test expects both pages to read these
        // bytes as the same text.
        QTest::newRow("x-mac-greek 10006") << QStringLiteral("x-mac-greek") << 10006 << QByteArray("\x3C\x61\x3E\x80\x9A\x9F\xA7\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("x-mac-cyrillic 10007") << QStringLiteral("x-mac-cyrillic") << 10007 << QByteArray("\x3C\x61\x3E\x8F\xF0\xE8\xE2\xE5\xF2\x20\x34\x32\x3C\x2F\x61\x3E", 16) << QStringLiteral(u"\u041F\u0440\u0438\u0432\u0435\u0442 42");
        QTest::newRow("x-mac-chinesesimp 10008") << QStringLiteral("x-mac-chinesesimp") << 10008 << QByteArray("\x3C\x61\x3E\xBC\xBA\xCB\xF9\xB2\xBB\xD3\xFB\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u5DF1\u6240\u4E0D\u6B32 42");
        QTest::newRow("x-mac-romanian 10010") << QStringLiteral("x-mac-romanian") << 10010 << QByteArray("\x3C\x61\x3E\x80\x9A\x9F\xA7\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("x-mac-ukrainian 10017") << QStringLiteral("x-mac-ukrainian") << 10017 << QByteArray("\x3C\x61\x3E\x8F\xF0\xE8\xE2\xE5\xF2\x20\x34\x32\x3C\x2F\x61\x3E", 16) << QStringLiteral(u"\u041F\u0440\u0438\u0432\u0435\u0442 42");
        // Also used, written in upper case, by bytesFailByName below.
        QTest::newRow("x-mac-thai 10021") << QStringLiteral("x-mac-thai") << 10021 << QByteArray() << QString();
        QTest::newRow("x-mac-ce 10029") << QStringLiteral("x-mac-ce") << 10029 << QByteArray("\x3C\x61\x3E\x80\x9A\x9F\xA7\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("x-mac-icelandic 10079") << QStringLiteral("x-mac-icelandic") << 10079 << QByteArray("\x3C\x61\x3E\x80\x9A\x9F\xA7\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("x-mac-turkish 10081") << QStringLiteral("x-mac-turkish") << 10081 << QByteArray("\x3C\x61\x3E\x80\x9A\x9F\xA7\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("x-mac-croatian 10082") << QStringLiteral("x-mac-croatian") << 10082 << QByteArray("\x3C\x61\x3E\x80\x9A\x9F\xA7\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        // Four bytes per character, most of them zero, so the length is given: 14 characters at 4
        // bytes each make 56.
        QTest::newRow("utf-32 12000") << QStringLiteral("utf-32") << 12000 << QByteArray("\x3C\x00\x00\x00\x61\x00\x00\x00\x3E\x00\x00\x00\xC4\x00\x00\x00\xF6\x00\x00\x00\xFC\x00\x00\x00\xDF\x00\x00\x00\x20\x00\x00\x00\x34\x00\x00\x00\x32\x00\x00\x00\x3C\x00\x00\x00\x2F\x00\x00\x00\x61\x00\x00\x00\x3E\x00\x00\x00", 56) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("utf-32BE 12001") << QStringLiteral("utf-32BE") << 12001 << QByteArray("\x00\x00\x00\x3C\x00\x00\x00\x61\x00\x00\x00\x3E\x00\x00\x00\xC4\x00\x00\x00\xF6\x00\x00\x00\xFC\x00\x00\x00\xDF\x00\x00\x00\x20\x00\x00\x00\x34\x00\x00\x00\x32\x00\x00\x00\x3C\x00\x00\x00\x2F\x00\x00\x00\x61\x00\x00\x00\x3E", 56) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        // This run of pages has no body, so each must fail by name.
        QTest::newRow("x-Chinese_CNS 20000") << QStringLiteral("x-Chinese_CNS") << 20000 << QByteArray() << QString();
        QTest::newRow("x-cp20001 20001") << QStringLiteral("x-cp20001") << 20001 << QByteArray() << QString();
        QTest::newRow("x_Chinese-Eten 20002") << QStringLiteral("x_Chinese-Eten") << 20002 << QByteArray() << QString();
        QTest::newRow("x-cp20003 20003") << QStringLiteral("x-cp20003") << 20003 << QByteArray() << QString();
        QTest::newRow("x-cp20004 20004") << QStringLiteral("x-cp20004") << 20004 << QByteArray() << QString();
        QTest::newRow("x-cp20005 20005") << QStringLiteral("x-cp20005") << 20005 << QByteArray() << QString();
        QTest::newRow("x-IA5 20105") << QStringLiteral("x-IA5") << 20105 << QByteArray() << QString();
        QTest::newRow("x-IA5-German 20106") << QStringLiteral("x-IA5-German") << 20106 << QByteArray("\x3C\x61\x3E\x5B\x7C\x7D\x7E\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("x-IA5-Swedish 20107") << QStringLiteral("x-IA5-Swedish") << 20107 << QByteArray("\x3C\x61\x3E\x5D\x7B\x7C\x20\x34\x32\x3C\x2F\x61\x3E", 13) << QStringLiteral(u"\u00C5\u00E4\u00F6 42");
        QTest::newRow("x-IA5-Norwegian 20108") << QStringLiteral("x-IA5-Norwegian") << 20108 << QByteArray("\x3C\x61\x3E\x5B\x72\x7C\x20\x34\x32\x3C\x2F\x61\x3E", 13) << QStringLiteral(u"\u00C6r\u00F8 42");
        QTest::newRow("us-ascii 20127") << QStringLiteral("us-ascii") << 20127 << QByteArray("\x3C\x61\x3E\x48\x65\x6C\x6C\x6F\x20\x34\x32\x3C\x2F\x61\x3E", 15) << QStringLiteral(u"Hello 42");
        QTest::newRow("x-cp20261 20261") << QStringLiteral("x-cp20261") << 20261 << QByteArray("\x3C\x61\x3E\xC8\x41\xC8\x6F\xC8\x75\xFB\x20\x34\x32\x3C\x2F\x61\x3E", 17) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("x-cp20269 20269") << QStringLiteral("x-cp20269") << 20269 << QByteArray("\x3C\x61\x3E\xC8\x41\xC8\x6F\xC8\x75\xFB\x20\x34\x32\x3C\x2F\x61\x3E", 17) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM273 20273") << QStringLiteral("IBM273") << 20273 << QByteArray("\x4C\x81\x6E\x4A\x6A\xD0\xA1\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM277 20277") << QStringLiteral("IBM277") << 20277 << QByteArray("\x4C\x81\x6E\x63\xCC\xA1\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM278 20278") << QStringLiteral("IBM278") << 20278 << QByteArray("\x4C\x81\x6E\x7B\x6A\xA1\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM280 20280") << QStringLiteral("IBM280") << 20280 << QByteArray("\x4C\x81\x6E\x63\xCC\xDC\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM284 20284") << QStringLiteral("IBM284") << 20284 << QByteArray("\x4C\x81\x6E\x63\xCC\xDC\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM285 20285") << QStringLiteral("IBM285") << 20285 << QByteArray("\x4C\x81\x6E\x63\xCC\xDC\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        // Only the digits are expected text here, so this row checks the page's markup and digits,
        // not its letters.
        QTest::newRow("IBM290 20290") << QStringLiteral("IBM290") << 20290 << QByteArray("\x4C\xC1\x6E\x40\xF4\xF2\x4C\x61\xC1\x6E", 10) << QStringLiteral(u"42");
        QTest::newRow("IBM297 20297") << QStringLiteral("IBM297") << 20297 << QByteArray("\x4C\x81\x6E\x63\xCC\xDC\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM420 20420") << QStringLiteral("IBM420") << 20420 << QByteArray("\x4C\x81\x6E\xBB\x75\x69\x58\x56\x40\xF4\xF2\x4C\x61\x81\x6E", 15) << QStringLiteral(u"\u0645\u0631\u062D\u0628\u0627 42");
        QTest::newRow("IBM423 20423") << QStringLiteral("IBM423") << 20423 << QByteArray("\x4C\x81\x6E\x51\x8A\x9E\x9A\x9F\xB2\xAE\x8A\x40\xF4\xF2\x4C\x61\x81\x6E", 18) << QStringLiteral(u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 42");
        QTest::newRow("IBM424 20424") << QStringLiteral("IBM424") << 20424 << QByteArray("\x4C\x81\x6E\x69\x54\x46\x55\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u05E9\u05DC\u05D5\u05DD 42");
        // Expected to fail by name, like the empty rows above.
        QTest::newRow("x-EBCDIC-KoreanExtended 20833") << QStringLiteral("x-EBCDIC-KoreanExtended") << 20833 << QByteArray() << QString();
        QTest::newRow("IBM-Thai 20838") << QStringLiteral("IBM-Thai") << 20838 << QByteArray("\x4C\x81\x6E\xAB\x9E\xBC\xAB\x67\xCB\x40\xF4\xF2\x4C\x61\x81\x6E", 16) << QStringLiteral(u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35 42");
        QTest::newRow("koi8-r 20866") << QStringLiteral("koi8-r") << 20866 << QByteArray("\x3C\x61\x3E\xF0\xD2\xC9\xD7\xC5\xD4\x20\x34\x32\x3C\x2F\x61\x3E", 16) << QStringLiteral(u"\u041F\u0440\u0438\u0432\u0435\u0442 42");
        QTest::newRow("IBM871 20871") << QStringLiteral("IBM871") << 20871 << QByteArray("\x4C\x81\x6E\x63\xA1\xDC\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("IBM880 20880") << QStringLiteral("IBM880") << 20880 << QByteArray("\x4C\x81\x6E\xDC\xAA\x8F\xAF\x8B\xAC\x40\xF4\xF2\x4C\x61\x81\x6E", 16) << QStringLiteral(u"\u041F\u0440\u0438\u0432\u0435\u0442 42");
        QTest::newRow("IBM905 20905") << QStringLiteral("IBM905") << 20905 << QByteArray("\x4C\x81\x6E\x63\xA1\xE0\x59\x40\xF4\xF2\x4C\x61\x81\x6E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        // Expected to fail by name.
        QTest::newRow("IBM00924 20924") << QStringLiteral("IBM00924") << 20924 << QByteArray() << QString();
        // EUC-JP here and euc-jp at 51932 below are the same name once case is ignored. For both
        // rows CodePageFromName must give whichever of the two pages the table lists first, while
        // the file name and any error use the row's own page.
        QTest::newRow("EUC-JP 20932") << QStringLiteral("EUC-JP") << 20932 << QByteArray("\x3C\x61\x3E\x8F\xAA\xA3\x8F\xAB\xD3\x8F\xAB\xE4\x8F\xA9\xCE\x20\x34\x32\x3C\x2F\x61\x3E", 22) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("x-cp20936 20936") << QStringLiteral("x-cp20936") << 20936 << QByteArray("\x3C\x61\x3E\xBC\xBA\xCB\xF9\xB2\xBB\xD3\xFB\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u5DF1\u6240\u4E0D\u6B32 42");
        QTest::newRow("x-cp20949 20949") << QStringLiteral("x-cp20949") << 20949 << QByteArray("\x3C\x61\x3E\xD0\xF9\xE1\xB6\xDC\xF4\xE9\xB0\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u5DF1\u6240\u4E0D\u6B32 42");
        QTest::newRow("cp1025 21025") << QStringLiteral("cp1025") << 21025 << QByteArray("\x4C\x81\x6E\xDC\xAA\x8F\xAF\x8B\xAC\x40\xF4\xF2\x4C\x61\x81\x6E", 16) << QStringLiteral(u"\u041F\u0440\u0438\u0432\u0435\u0442 42");
        QTest::newRow("koi8-u 21866") << QStringLiteral("koi8-u") << 21866 << QByteArray("\x3C\x61\x3E\xF0\xD2\xC9\xD7\xC5\xD4\x20\x34\x32\x3C\x2F\x61\x3E", 16) << QStringLiteral(u"\u041F\u0440\u0438\u0432\u0435\u0442 42");
        QTest::newRow("iso-8859-1 28591") << QStringLiteral("iso-8859-1") << 28591 << QByteArray("\x3C\x61\x3E\xC4\xF6\xFC\xDF\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("iso-8859-2 28592") << QStringLiteral("iso-8859-2") << 28592 << QByteArray("\x3C\x61\x3E\xC4\xF6\xFC\xDF\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("iso-8859-3 28593") << QStringLiteral("iso-8859-3") << 28593 << QByteArray("\x3C\x61\x3E\xC4\xF6\xFC\xDF\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("iso-8859-4 28594") << QStringLiteral("iso-8859-4") << 28594 << QByteArray("\x3C\x61\x3E\xC4\xF6\xFC\xDF\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("iso-8859-5 28595") << QStringLiteral("iso-8859-5") << 28595 << QByteArray("\x3C\x61\x3E\xBF\xE0\xD8\xD2\xD5\xE2\x20\x34\x32\x3C\x2F\x61\x3E", 16) << QStringLiteral(u"\u041F\u0440\u0438\u0432\u0435\u0442 42");
        QTest::newRow("iso-8859-6 28596") << QStringLiteral("iso-8859-6") << 28596 << QByteArray("\x3C\x61\x3E\xE5\xD1\xCD\xC8\xC7\x20\x34\x32\x3C\x2F\x61\x3E", 15) << QStringLiteral(u"\u0645\u0631\u062D\u0628\u0627 42");
        QTest::newRow("iso-8859-7 28597") << QStringLiteral("iso-8859-7") << 28597 << QByteArray("\x3C\x61\x3E\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 42");
        QTest::newRow("iso-8859-8 28598") << QStringLiteral("iso-8859-8") << 28598 << QByteArray("\x3C\x61\x3E\xF9\xEC\xE5\xED\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u05E9\u05DC\u05D5\u05DD 42");
        QTest::newRow("iso-8859-9 28599") << QStringLiteral("iso-8859-9") << 28599 << QByteArray("\x3C\x61\x3E\xC4\xF6\xFC\xDF\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("iso-8859-13 28603") << QStringLiteral("iso-8859-13") << 28603 << QByteArray("\x3C\x61\x3E\xC4\xF6\xFC\xDF\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("iso-8859-15 28605") << QStringLiteral("iso-8859-15") << 28605 << QByteArray("\x3C\x61\x3E\xC4\xF6\xFC\xDF\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        // Expected to fail by name.
        QTest::newRow("x-Europa 29001") << QStringLiteral("x-Europa") << 29001 << QByteArray() << QString();
        // Same body and value as the iso-8859-8 row.
        QTest::newRow("iso-8859-8-i 38598") << QStringLiteral("iso-8859-8-i") << 38598 << QByteArray("\x3C\x61\x3E\xF9\xEC\xE5\xED\x20\x34\x32\x3C\x2F\x61\x3E", 14) << QStringLiteral(u"\u05E9\u05DC\u05D5\u05DD 42");
        // The name iso-2022-jp appears again below under 50222 with the same body. Both rows
        // resolve through the table's first entry for that name, yet each writes its own file.
        QTest::newRow("iso-2022-jp 50220") << QStringLiteral("iso-2022-jp") << 50220 << QByteArray("\x3C\x61\x3E\x1B\x24\x42\x38\x4A\x3D\x6A\x49\x54\x4D\x5F\x1B\x28\x42\x20\x34\x32\x3C\x2F\x61\x3E", 24) << QStringLiteral(u"\u5DF1\u6240\u4E0D\u6B32 42");
        QTest::newRow("csISO2022JP 50221") << QStringLiteral("csISO2022JP") << 50221 << QByteArray("\x3C\x61\x3E\x1B\x24\x42\x38\x4A\x3D\x6A\x49\x54\x4D\x5F\x1B\x28\x42\x20\x34\x32\x3C\x2F\x61\x3E", 24) << QStringLiteral(u"\u5DF1\u6240\u4E0D\u6B32 42");
        QTest::newRow("iso-2022-jp 50222") << QStringLiteral("iso-2022-jp") << 50222 << QByteArray("\x3C\x61\x3E\x1B\x24\x42\x38\x4A\x3D\x6A\x49\x54\x4D\x5F\x1B\x28\x42\x20\x34\x32\x3C\x2F\x61\x3E", 24) << QStringLiteral(u"\u5DF1\u6240\u4E0D\u6B32 42");
        QTest::newRow("iso-2022-kr 50225") << QStringLiteral("iso-2022-kr") << 50225 << QByteArray("\x3C\x61\x3E\x1B\x24\x29\x43\x0E\x50\x79\x61\x36\x5C\x74\x69\x30\x0F\x20\x34\x32\x3C\x2F\x61\x3E", 24) << QStringLiteral(u"\u5DF1\u6240\u4E0D\u6B32 42");
        QTest::newRow("x-cp50227 50227") << QStringLiteral("x-cp50227") << 50227 << QByteArray("\x3C\x61\x3E\x1B\x24\x29\x41\x0E\x3C\x3A\x4B\x79\x32\x3B\x53\x7B\x0F\x20\x34\x32\x3C\x2F\x61\x3E\x0F", 25) << QStringLiteral(u"\u5DF1\u6240\u4E0D\u6B32 42");
        QTest::newRow("euc-jp 51932") << QStringLiteral("euc-jp") << 51932 << QByteArray("\x3C\x61\x3E\x8F\xAA\xA3\x8F\xAB\xD3\x8F\xAB\xE4\x8F\xA9\xCE\x20\x34\x32\x3C\x2F\x61\x3E", 22) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("EUC-CN 51936") << QStringLiteral("EUC-CN") << 51936 << QByteArray("\x3C\x61\x3E\xBC\xBA\xCB\xF9\xB2\xBB\xD3\xFB\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u5DF1\u6240\u4E0D\u6B32 42");
        QTest::newRow("euc-kr 51949") << QStringLiteral("euc-kr") << 51949 << QByteArray("\x3C\x61\x3E\xD0\xF9\xE1\xB6\xDC\xF4\xE9\xB0\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u5DF1\u6240\u4E0D\u6B32 42");
        QTest::newRow("hz-gb-2312 52936") << QStringLiteral("hz-gb-2312") << 52936 << QByteArray("\x3C\x61\x3E\x7E\x7B\x3C\x3A\x4B\x79\x32\x3B\x53\x7B\x7E\x7D\x20\x34\x32\x3C\x2F\x61\x3E", 22) << QStringLiteral(u"\u5DF1\u6240\u4E0D\u6B32 42");
        QTest::newRow("GB18030 54936") << QStringLiteral("GB18030") << 54936 << QByteArray("\x3C\x61\x3E\x81\x30\x87\x32\x81\x30\x8B\x32\xA8\xB9\x81\x30\x89\x38\x20\x34\x32\x3C\x2F\x61\x3E", 24) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        // Every ISCII name from 57002 to 57011 gets this same body and value, so the test expects
        // all of them to decode it alike.
        QTest::newRow("x-iscii-de 57002") << QStringLiteral("x-iscii-de") << 57002 << QByteArray("\x3C\x61\x3E\xEF\x42\xC6\xCC\xD7\xE8\xC2\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u0928\u092E\u0938\u094D\u0924\u0947 42");
        QTest::newRow("x-iscii-be 57003") << QStringLiteral("x-iscii-be") << 57003 << QByteArray("\x3C\x61\x3E\xEF\x42\xC6\xCC\xD7\xE8\xC2\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u0928\u092E\u0938\u094D\u0924\u0947 42");
        QTest::newRow("x-iscii-ta 57004") << QStringLiteral("x-iscii-ta") << 57004 << QByteArray("\x3C\x61\x3E\xEF\x42\xC6\xCC\xD7\xE8\xC2\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u0928\u092E\u0938\u094D\u0924\u0947 42");
        QTest::newRow("x-iscii-te 57005") << QStringLiteral("x-iscii-te") << 57005 << QByteArray("\x3C\x61\x3E\xEF\x42\xC6\xCC\xD7\xE8\xC2\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u0928\u092E\u0938\u094D\u0924\u0947 42");
        QTest::newRow("x-iscii-as 57006") << QStringLiteral("x-iscii-as") << 57006 << QByteArray("\x3C\x61\x3E\xEF\x42\xC6\xCC\xD7\xE8\xC2\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u0928\u092E\u0938\u094D\u0924\u0947 42");
        QTest::newRow("x-iscii-or 57007") << QStringLiteral("x-iscii-or") << 57007 << QByteArray("\x3C\x61\x3E\xEF\x42\xC6\xCC\xD7\xE8\xC2\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u0928\u092E\u0938\u094D\u0924\u0947 42");
        QTest::newRow("x-iscii-ka 57008") << QStringLiteral("x-iscii-ka") << 57008 << QByteArray("\x3C\x61\x3E\xEF\x42\xC6\xCC\xD7\xE8\xC2\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u0928\u092E\u0938\u094D\u0924\u0947 42");
        QTest::newRow("x-iscii-ma 57009") << QStringLiteral("x-iscii-ma") << 57009 << QByteArray("\x3C\x61\x3E\xEF\x42\xC6\xCC\xD7\xE8\xC2\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u0928\u092E\u0938\u094D\u0924\u0947 42");
        QTest::newRow("x-iscii-gu 57010") << QStringLiteral("x-iscii-gu") << 57010 << QByteArray("\x3C\x61\x3E\xEF\x42\xC6\xCC\xD7\xE8\xC2\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u0928\u092E\u0938\u094D\u0924\u0947 42");
        QTest::newRow("x-iscii-pa 57011") << QStringLiteral("x-iscii-pa") << 57011 << QByteArray("\x3C\x61\x3E\xEF\x42\xC6\xCC\xD7\xE8\xC2\xE1\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u0928\u092E\u0938\u094D\u0924\u0947 42");
        QTest::newRow("utf-7 65000") << QStringLiteral("utf-7") << 65000 << QByteArray("\x3C\x61\x3E\x2B\x41\x4D\x51\x41\x39\x67\x44\x38\x41\x4E\x38\x20\x34\x32\x3C\x2F\x61\x3E", 22) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
        QTest::newRow("utf-8 65001") << QStringLiteral("utf-8") << 65001 << QByteArray("\x3C\x61\x3E\xC3\x84\xC3\xB6\xC3\xBC\xC3\x9F\x20\x34\x32\x3C\x2F\x61\x3E", 18) << QStringLiteral(u"\u00C4\u00F6\u00FC\u00DF 42");
    }
    void everyTableNameDecodesOrFailsByName() {
        QFETCH(QString, name);
        QFETCH(int, codePage);
        QFETCH(QByteArray, body);
        QFETCH(QString, value);
        // A name the table holds twice stands for its first page (the same encoding).
        QCOMPARE(CodePageFromName(name), firstCodePageOf(name));
        // The declaration is ASCII, so toLatin1 gives its bytes as written, and the name keeps the
        // row's letter case.
        const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"" + name.toLatin1() + "\"?>";
        // The file name uses the row's page, so the two iso-2022-jp rows and the two EUC-JP rows
        // write separate files.
        const QString path = test::WriteTestFile(dir_, QStringLiteral("page%1.xml").arg(codePage), declaration + body);
        // The two-argument arg fills %1 with the full path and %2 with the name as declared, then
        // the next arg fills %3 with the row's page. For x-mac-thai that gives encoding
        // "x-mac-thai" (code page 10021).
        const QString expected =
            body.isEmpty() ? QStringLiteral("error: Cannot decode XML file \"%1\": its encoding \"%2\" (code page %3) is "
                                            "not supported on this system.")
                                 .arg(path, name)
                                 .arg(codePage)
                           : value;
        // Tiny blocks cut escape sequences and multi-byte characters at every place.
        for (size_t block : {size_t(64 * 1024), size_t(3), size_t(8)})
            QCOMPARE(load(path, block), expected);
        // Support must match the rows: each page with a body is supported, and each page without
        // one is not.
        QCOMPARE(IsCodePageSupported(codePage), !body.isEmpty());
    }

    // Without a file the message still names the encoding.
    void bytesFailByName() {
        // The declaration names the page in upper case while its row uses lower case. The lookup
        // therefore ignores case, and the message repeats the name as written.
        XmlDocument doc;
        try {
            doc.LoadFromBytes("<?xml version=\"1.0\" encoding=\"X-MAC-THAI\"?><a>\xC3\xA9</a>");
            // Reached only if loading did not throw.
            QFAIL("no error");
        } catch (const Error& e) {
            // Without a file the message says "the XML text" where the file variant puts the
            // quoted path.
            QCOMPARE(e.message(), QStringLiteral("Cannot decode the XML text: its encoding \"X-MAC-THAI\" (code page "
                                                 "10021) is not supported on this system."));
        }
        // A failed load leaves the document without a root.
        QVERIFY(!doc.Root());
    }

    // The plain-text helpers decode the same pages as the parser.
    void pagesOutsideIconvRoundTrip_data() {
        // Each row is a page, bytes in that page and the text they stand for.
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("DOS-720") << 720 << QByteArray("\xEA\xA9\xA5\x9F", 4) << QStringLiteral(u"\u0645\u0631\u062D\u0627");
        QTest::newRow("x-mac-turkish") << 10081 << QByteArray("\xDA\xDB\xDC\xDD", 4)
                                       << QStringLiteral(u"\u011E\u011F\u0130\u0131");
        QTest::newRow("x-mac-croatian") << 10082 << QByteArray("\xA9\xB9\xE8\xF0", 4)
                                        << QStringLiteral(u"\u0160\u0161\u010D\u0111");
        QTest::newRow("x-mac-romanian") << 10010 << QByteArray("\xAE\xAF\xBE\xBF", 4)
                                        << QStringLiteral(u"\u0102\u0218\u0103\u0219");
        // ASCII letters before and after the shifted run check that decoding returns to
        // single-byte text after it.
        QTest::newRow("hz-gb-2312") << 52936 << QByteArray("a~{<:Ky~}b") << QStringLiteral(u"a\u5DF1\u6240b");
    }
    void pagesOutsideIconvRoundTrip() {
        QFETCH(int, codePage);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // Decoding the bytes must give the text.
        QCOMPARE(DecodeCodePage(codePage, bytes), text);
        // Encoding the text and decoding the result must give it back, so encoder and decoder
        // agree on these characters.
        QCOMPARE(DecodeCodePage(codePage, EncodeCodePage(codePage, text)), text);
    }

    // UTF-16 without a byte-order mark or declaration is told by its zero bytes.
    void utf16WithoutMarkOrDeclaration_data() {
        // Each row is the byte order to encode in and the text, with no mark or declaration in
        // front.
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<QString>("text");
        QTest::newRow("little-endian") << false << QStringLiteral(u"<r><a k=\"1\">\u041F\u0440\u0438\u0432\u0435\u0442</a></r>");
        QTest::newRow("big-endian") << true << QStringLiteral(u"<r><a k=\"1\">\u041F\u0440\u0438\u0432\u0435\u0442</a></r>");
        // White space comes before the first tag, so detection cannot rely on the first character
        // being <.
        QTest::newRow("little-endian, white space first")
            << false << QStringLiteral(u"\r\n <r><a k=\"1\">\u041F\u0440\u0438\u0432\u0435\u0442</a></r>");
        QTest::newRow("big-endian, white space first")
            << true << QStringLiteral(u"\t<r><a k=\"1\">\u041F\u0440\u0438\u0432\u0435\u0442</a></r>");
    }
    void utf16WithoutMarkOrDeclaration() {
        QFETCH(bool, bigEndian);
        QFETCH(QString, text);
        XmlDocument doc;
        // Page 1201 is used for big-endian input and 1200 for little-endian, the same pages
        // CodePage must report afterwards.
        doc.LoadFromBytes(EncodeCodePage(bigEndian ? 1201 : 1200, text));
        const XmlNode root = doc.Root();
        QVERIFY(root);
        QCOMPARE(root.Name(), QStringLiteral("r"));
        // One container, the element a, under r.
        QCOMPARE(root.ContainerCount(), 1);
        QCOMPARE(root.Containers(0).Name(), QStringLiteral("a"));
        QCOMPARE(root.Containers(0).Value(), QStringLiteral(u"\u041F\u0440\u0438\u0432\u0435\u0442"));
        // The attribute is decoded with the same detected page as the text.
        QCOMPARE(root.Containers(0).AttributeValue(QStringLiteral("k")), QStringLiteral("1"));
        QCOMPARE(doc.CodePage(), bigEndian ? 1201 : 1200);
    }
};

LORVANE_TEST_MAIN(XmlEncodingsTest)
#include "tst_xml_encodings.moc"
