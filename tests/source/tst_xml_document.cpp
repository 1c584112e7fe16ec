/*
 * Tests for XmlDocument covering encoding detection from byte-order marks and declarations,
 * decoding in blocks of any size, how element values are derived, tree shape, repair of broken or
 * truncated input with its diagnostics, code page name lookup, and loading from files. The helpers
 * in the anonymous namespace build inputs and flatten trees for comparison. parse gathers every
 * diagnostic as a "level:message" string. dump renders all nodes in document order.
 * blockSizeThatChangesTree checks the tree from several small decode block sizes against a default
 * load. Data-driven slots pair an X_data table with a method X that QFETCHes the same columns.
 */
#include "support/test_env.h"
#include "support/test_util.h"

#include "platform/code_pages.h"
#include "source/code_page_names.h"
#include "source/xml_document.h"

#include <QDir>
#include <QFile>

using namespace lorvane;

namespace {

// Holds a new document together with the diagnostic lines reported while loading it. The document
// sits behind a shared_ptr, so copies of a Parsed share one document.
struct Parsed {
    std::shared_ptr<XmlDocument> doc = std::make_shared<XmlDocument>();
    QStringList diags;
};

// Installs the listener before LoadFromBytes so that diagnostics raised by the load itself are
// caught. Each line has the form level name, colon, message, for example "warn:unknown encoding",
// which is the form the diag columns of the data tables are matched against.
Parsed parse(const QByteArray& bytes) {
    Parsed p;
    QStringList* diags = &p.diags;
    p.doc->SetDiagnosticListener(
        [diags](XmlWarnLevel level, const QString& m) { diags->append(XmlWarnLevelName(level) + u':' + m); });
    p.doc->LoadFromBytes(bytes);
    return p;
}

// Code page 1200 gives little-endian and 1201 big-endian, matching the "utf-16" and "unicodeFFFE"
// names checked in codePageNames. Rows that need a byte-order mark prepend it themselves.
QByteArray utf16(const QString& s, bool bigEndian) {
    return EncodeCodePage(bigEndian ? 1201 : 1200, s);
}

// Parses the bytes, drops the diagnostics and returns only the root element's value.
QString rootValue(const QByteArray& bytes) { return parse(bytes).doc->Root().Value(); }

// Lists every sub-node, attributes included, as "Kind:Name", for example "Attribute:x" or
// "CharData:CharData". Text-like nodes carry their kind as their name.
QStringList childNames(const XmlNode& n) {
    QStringList out;
    for (int i = 0; i < n.NodeCount(); ++i)
        out << XmlNodeTypeName(n.Nodes(i).NodeType()) + u':' + n.Nodes(i).Name();
    return out;
}

// `<a>` + padding + special + `</a>` with the special character's first byte at offset `at`.
QByteArray straddling(const QByteArray& header, const QByteArray& special, qsizetype at, qsizetype unit = 1,
                      bool bigEndian = false) {
    // With unit 1 the ASCII markup is used unchanged. With unit 2 it is re-encoded as UTF-16 in
    // the chosen byte order, so the markup agrees with the mark in the header.
    auto ascii = [&](const QByteArray& s) {
        if (unit == 1)
            return s;
        return utf16(QString::fromLatin1(s), bigEndian);
    };
    QByteArray out = header + ascii("<a>");
    // The padding counts characters, not bytes. Example: header FF FE (2 bytes) plus "<a>" in
    // UTF-16 (6 bytes) gives 8, so at = 256 gives (256 - 8) / 2 = 124 'x' characters and special
    // begins at byte 256. An odd gap with unit 2 rounds down, so special begins one byte before
    // at.
    const qsizetype pad = (at - out.size()) / unit;
    out += ascii(QByteArray(pad, 'x'));
    out += special;
    out += ascii("</a>");
    return out;
}

// Every node of the document as kind, name and value, in document order (iteratively).
QString dump(const XmlDocument& d) {
    QString out;
    // Each entry pairs a node with its depth. The explicit stack keeps the nesting depth from
    // being limited by the call stack.
    std::vector<std::pair<XmlNode, int>> stack;
    // Top-level nodes are pushed in reverse so the first one is popped first.
    for (int i = d.NodeCount() - 1; i >= 0; --i)
        stack.push_back({d.Nodes(i), 0});
    while (!stack.empty()) {
        const XmlNode n = stack.back().first;
        const int depth = stack.back().second;
        stack.pop_back();
        // One line per node: depth spaces, then kind, name and value separated by '|'. Any
        // difference in kind, name, value or nesting changes the string.
        out += QString(depth, u' ') + XmlNodeTypeName(n.NodeType()) + u'|' + n.Name() + u'|' + n.Value() + u'\n';
        // Children are pushed in reverse so they come out in document order. Attributes are among
        // Nodes, so they are dumped too.
        for (int i = n.NodeCount() - 1; i >= 0; --i)
            stack.push_back({n.Nodes(i), depth + 1});
    }
    return out;
}

// A decoding block size under which the tree differs from the default one's, or 0.
size_t blockSizeThatChangesTree(const QByteArray& bytes) {
    // The load with the default block size is the reference tree.
    XmlDocument whole;
    whole.LoadFromBytes(bytes);
    const QString expected = dump(whole);
    // The sizes include small odd and prime values, so block ends fall at many different offsets
    // inside multibyte characters, surrogate pairs, CR LF pairs and the declaration. The first
    // size whose dump differs is returned.
    for (size_t block : {8, 9, 10, 11, 13, 16, 17, 31, 64, 256}) {
        XmlDocument d;
        d.SetDecodeBlockSize(block);
        d.LoadFromBytes(bytes);
        if (dump(d) != expected)
            return block;
    }
    // Zero means every listed size produced the reference tree.
    return 0;
}

} // namespace

// A QtTest object: each private slot is one test, and a slot named X_data supplies the rows that X
// runs over.
class XmlDocumentTest : public QObject {
    Q_OBJECT
private slots:
    // ---- encodings

    void encodings_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("value"); // "<no root>" when Root is empty
        QTest::addColumn<QString>("diag");  // a diagnostic that must be among the reported ones

        // Sample texts whose scripts need multibyte or non-Latin code pages, so a wrong decoding
        // cannot pass by accident.
        const QString cyr = QStringLiteral("Привет");
        const QString jp = QStringLiteral("日本語テキスト");
        const QString zh = QStringLiteral("中文資料");
        const QString el = QStringLiteral("Καλημέρα");
        // With a UTF-8 mark and no declaration, the mark alone picks the encoding and is reported
        // at info level.
        QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF<a>\xC3\xA9t\xC3\xA9</a>") << QStringLiteral("été")
                                          << QStringLiteral("info:BOM with encoding utf-8");
        // With neither a mark nor a declaration, the bytes are still decoded as UTF-8, but an
        // "unknown encoding" warning is expected.
        QTest::newRow("utf-8 without mark") << QByteArray("<a>\xC3\xA9t\xC3\xA9</a>") << QStringLiteral("été")
                                             << QStringLiteral("warn:unknown encoding");
        QTest::newRow("utf-8 declared") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC3\xA9</a>")
                                        << QStringLiteral("é")
                                        << QStringLiteral("info:declaration with encoding \"UTF-8\" and codepage 65001");
        // A declaration without an encoding attribute is reported with an empty name and code page
        // 65001.
        QTest::newRow("declaration without encoding")
            << QByteArray("<?xml version=\"1.0\"?><a>\xC3\xA9</a>") << QStringLiteral("é")
            << QStringLiteral("info:declaration with encoding \"\" and codepage 65001");
        QTest::newRow("windows-1251")
            << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>") + EncodeCodePage(1251, cyr) + "</a>"
            << cyr << QStringLiteral("info:declaration with encoding \"windows-1251\" and codepage 1251");
        // White space before the declaration yields the "unknown encoding" warning, yet the row
        // still expects the Cyrillic value.
        QTest::newRow("declaration after white space")
            << QByteArray(" \r\n<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>") + EncodeCodePage(1251, cyr) + "</a>"
            << cyr << QStringLiteral("warn:unknown encoding");
        QTest::newRow("shift_jis") << QByteArray("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>") +
                                          EncodeCodePage(932, jp) + "</a>"
                                   << jp << QStringLiteral("info:declaration with encoding \"Shift_JIS\" and codepage 932");
        QTest::newRow("big5") << QByteArray("<?xml version='1.0' encoding='big5'?>\r\n<a>") + EncodeCodePage(950, zh) +
                                     "</a>"
                              << zh << QStringLiteral("info:declaration with encoding \"big5\" and codepage 950");
        QTest::newRow("iso-8859-7") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-7\"?><a>") +
                                           EncodeCodePage(28597, el) + "</a>"
                                    << el << QStringLiteral("info:declaration with encoding \"ISO-8859-7\" and codepage 28597");
        // Expects 0x80 to give U+20AC, 0x81 to come out as U+0081 and 0xE9 to give é. No
        // diagnostic is checked for this row.
        QTest::newRow("windows-1252 own table")
            << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80\x81\xE9</a>")
            << QStringLiteral("\u20AC\u0081\u00E9") << QString();
        // The FF FE mark is reported under the name "utf-16", and FE FF under "unicodeFFFE".
        QTest::newRow("utf-16le with mark")
            << QByteArray("\xFF\xFE") + utf16(QStringLiteral("<a>") + cyr + QStringLiteral("</a>"), false) << cyr
            << QStringLiteral("info:BOM with encoding utf-16");
        QTest::newRow("utf-16be with mark")
            << QByteArray("\xFE\xFF") + utf16(QStringLiteral("<a>") + cyr + QStringLiteral("</a>"), true) << cyr
            << QStringLiteral("info:BOM with encoding unicodeFFFE");
        // A declaration cannot undo what a byte-order mark fixed.
        QTest::newRow("utf-16le mark, declaration without encoding")
            << QByteArray("\xFF\xFE") + utf16(QStringLiteral("<?xml version=\"1.0\"?><a>") + cyr + QStringLiteral("</a>"), false)
            << cyr << QStringLiteral("info:declaration with encoding \"\" and codepage 65001");
        // A big-endian mark followed by a declared "utf-16" still decodes as big-endian.
        QTest::newRow("utf-16be mark, declared utf-16")
            << QByteArray("\xFE\xFF") +
                   utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?><a>") + cyr + QStringLiteral("</a>"), true)
            << cyr << QString();
        // The UTF-8 mark wins over the declared windows-1252, so C3 A9 reads as one é rather than
        // two characters.
        QTest::newRow("utf-8 mark, declared windows-1252")
            << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\xC3\xA9</a>")
            << QStringLiteral("é") << QString();
        // Both UTF-16 byte orders are expected to be recognised without a mark, with or without a
        // declared encoding.
        QTest::newRow("utf-16le without mark")
            << utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?><a>") + cyr + QStringLiteral("</a>"), false)
            << cyr << QString();
        QTest::newRow("utf-16be without mark")
            << utf16(QStringLiteral("<?xml version=\"1.0\"?><a>") + cyr + QStringLiteral("</a>"), true) << cyr << QString();
        // UTF-32-like layouts are rejected: no root is built and a fail-level diagnostic names the
        // layout.
        QTest::newRow("utf-32le with mark")
            << QByteArray("\xFF\xFE\0\0<\0\0\0a\0\0\0/\0\0\0>\0\0\0", 20) << QStringLiteral("<no root>")
            << QStringLiteral("fail:unsupported encoding (utf-32)");
        QTest::newRow("utf-32be without mark")
            << QByteArray("\0\0\0<\0\0\0a\0\0\0/\0\0\0>", 16) << QStringLiteral("<no root>")
            << QStringLiteral("fail:unsupported encoding (utf-32BE)");
        QTest::newRow("ucs-4 3412") << QByteArray("\0<\0\0\0a\0\0\0/\0\0\0>\0\0", 16) << QStringLiteral("<no root>")
                                    << QStringLiteral("fail:unsupported encoding (ucs4_3412)");
        // Markup encoded with code page 37 is rejected as EBCDIC.
        QTest::newRow("ebcdic") << EncodeCodePage(37, QStringLiteral("<?xml version=\"1.0\"?><a>x</a>"))
                                << QStringLiteral("<no root>") << QStringLiteral("fail:unsupported encoding (ebcdic)");
        // An unknown encoding name falls back to 65001, so the UTF-8 bytes still decode.
        QTest::newRow("unknown code page name") << QByteArray("<?xml version=\"1.0\" encoding=\"klingon\"?><a>\xC3\xA9</a>")
                                                << QStringLiteral("é")
                                                << QStringLiteral("info:declaration with encoding \"klingon\" and codepage 65001");
    }
    // A null root is mapped to "<no root>" so rows can expect that nothing was built. A non-empty
    // diag only has to be among the reported lines, and all of them are joined into the failure
    // message.
    void encodings() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, value);
        QFETCH(QString, diag);
        const Parsed p = parse(bytes);
        const XmlNode root = p.doc->Root();
        QCOMPARE(root ? root.Value() : QStringLiteral("<no root>"), value);
        if (!diag.isEmpty())
            QVERIFY2(p.diags.contains(diag), qPrintable(p.diags.join(u'\n')));
    }

    // Decoding in tiny blocks cuts characters, CR LF pairs and the declaration everywhere: the
    // tree must not change.
    void smallBlocksGiveTheSameTree() {
        // Runs over the encodings rows and needs only their bytes column.
        QFETCH(QByteArray, bytes);
        QCOMPARE(blockSizeThatChangesTree(bytes), size_t(0));
    }
    void smallBlocksGiveTheSameTree_data() { encodings_data(); }

    // Inputs the fuzzer found (first byte: decoding block size, as in bench/fuzz) and the shipped
    // samples: each loads, and gives the same tree whatever the block size.
    void shippedAndFuzzedInputs() {
        // Collects the files directly in the xml data folder and in its fuzz subfolder. Subfolders
        // themselves are excluded by QDir::Files.
        QDir dir(test::DataDir() + QStringLiteral("/xml"));
        QStringList files;
        for (const QFileInfo& f : dir.entryInfoList(QDir::Files))
            files << f.filePath();
        for (const QFileInfo& f : QDir(dir.filePath(QStringLiteral("fuzz"))).entryInfoList(QDir::Files))
            files << f.filePath();
        // Requiring at least eight files makes an empty or misplaced data folder fail instead of
        // passing without checking anything.
        QVERIFY(files.size() >= 8);
        for (const QString& path : files) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QByteArray bytes = f.readAll();
            // A fuzz input starts with one block-size byte. It is removed so only document bytes
            // remain. Shipped samples are used whole.
            if (path.contains(QStringLiteral("/fuzz/")))
                bytes.remove(0, 1);
            QVERIFY2(blockSizeThatChangesTree(bytes) == 0, qPrintable(path));
        }
    }

    // Containers(0) is the first child element. Each sample's expected text pins the decoding of
    // its encoding, including a surrogate-pair emoji in the UTF-16 file.
    void shippedSamples() {
        const QString dir = test::DataDir() + QStringLiteral("/xml/");
        QCOMPARE(XmlDocument::Load(dir + QStringLiteral("cp1251.xml"))->Root().Containers(0).Value(),
                 QStringLiteral("Привет, мир"));
        QCOMPARE(XmlDocument::Load(dir + QStringLiteral("utf16le_bom.xml"))->Root().Containers(0).Value(),
                 QStringLiteral("日本語 😀"));
        QCOMPARE(XmlDocument::Load(dir + QStringLiteral("shift_jis.xml"))->Root().Containers(0).Value(),
                 QStringLiteral("日本語テキスト"));
        const XmlDocumentPtr orders = XmlDocument::Load(dir + QStringLiteral("orders.xml"));
        QCOMPARE(orders->Root().ContainerCount(), 3);
        // The third order's third child must keep its CR LF, an ampersand and a non-ASCII letter
        // in its value.
        QCOMPARE(orders->Root().Containers(2).Containers(2).Value(),
                 QStringLiteral("Line one\r\nline two & Köln A"));
        // A cut-off file still yields three records, and the third keeps its id attribute.
        const XmlDocumentPtr truncated = XmlDocument::Load(dir + QStringLiteral("truncated.xml"));
        QCOMPARE(truncated->Root().ContainerCount(), 3);
        QCOMPARE(truncated->Root().Containers(2).AttributeValue(QStringLiteral("id")), QStringLiteral("3"));
    }

    // A declared single-byte page is recorded as XmlEncoding::Ansi with its number. A UTF-16LE
    // mark records 1200.
    void encodingAndCodePageAreKept() {
        const Parsed p = parse("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a/>");
        QCOMPARE(p.doc->Encoding(), XmlEncoding::Ansi);
        QCOMPARE(p.doc->CodePage(), 1251);
        QCOMPARE(parse(QByteArray("\xFF\xFE") + utf16(QStringLiteral("<a/>"), false)).doc->CodePage(), 1200);
    }

    // Characters, surrogate pairs and CR LF pairs cut by a block end come out whole; the blocks
    // of the original decoder were 256 bytes, ours are 64 KiB: both boundaries are tried.
    void blockBoundaries_data() {
        // The header comes before "<a>". The unit is the byte width of one ASCII character in the
        // body (1 or 2). bigEndian picks the UTF-16 byte order.
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("special");
        QTest::addColumn<QString>("expected"); // what the value ends with
        QTest::addColumn<int>("unit");
        QTest::addColumn<bool>("bigEndian");
        const QString euro = QStringLiteral("€"), jp = QStringLiteral("語"), emoji = QStringLiteral("😀");
        QTest::newRow("utf-8 3-byte") << QByteArray() << euro.toUtf8() << euro << 1 << false;
        QTest::newRow("utf-8 4-byte") << QByteArray() << emoji.toUtf8() << emoji << 1 << false;
        // A 'y' follows the CR LF so the pair is not at the end of the value, where trimming would
        // remove it.
        QTest::newRow("utf-8 CR LF") << QByteArray() << QByteArray("\r\ny") << QStringLiteral("\r\ny") << 1 << false;
        QTest::newRow("shift_jis") << QByteArray("<?xml version=\"1.0\" encoding=\"shift_jis\"?>") << EncodeCodePage(932, jp)
                                   << jp << 1 << false;
        // The CR LF is placed in front of a double-byte character, so a cut can fall inside either
        // one.
        QTest::newRow("shift_jis CR LF") << QByteArray("<?xml version=\"1.0\" encoding=\"shift_jis\"?>")
                                         << QByteArray("\r\n") + EncodeCodePage(932, jp) << QStringLiteral("\r\n") + jp << 1
                                         << false;
        QTest::newRow("utf-16le surrogate pair") << QByteArray("\xFF\xFE") << utf16(emoji, false) << emoji << 2 << false;
        QTest::newRow("utf-16be surrogate pair") << QByteArray("\xFE\xFF") << utf16(emoji, true) << emoji << 2 << true;
        QTest::newRow("utf-16le CR LF") << QByteArray("\xFF\xFE") << utf16(QStringLiteral("\r\ny"), false)
                                        << QStringLiteral("\r\ny") << 2 << false;
    }
    void blockBoundaries() {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, special);
        QFETCH(QString, expected);
        QFETCH(int, unit);
        QFETCH(bool, bigEndian);
        // Tests three boundaries: 256, 65536 and 131072 bytes.
        for (qsizetype boundary : {qsizetype(256), qsizetype(65536), qsizetype(2 * 65536)}) {
            // Moving the start of special back one byte at a time puts the boundary once before
            // each of its bytes. Example: a 4-byte emoji at boundary 256 starts at 256, 255, 254
            // and 253.
            for (qsizetype shift = 0; shift < special.size(); shift += 1) {
                const qsizetype at = boundary - shift;
                const QByteArray bytes = straddling(header, special, at, unit, bigEndian);
                const QString v = rootValue(bytes);
                QVERIFY2(v.endsWith(expected), qPrintable(QStringLiteral("boundary %1 shift %2").arg(boundary).arg(shift)));
                // No U+FFFD means no character was split and replaced.
                QVERIFY(!v.contains(QChar(0xFFFD)));
                // The value must hold only padding 'x's and the expected tail, so nothing was
                // duplicated or dropped at the cut.
                QCOMPARE(v.count(u'x') + expected.size(), v.size());
            }
        }
    }

    // ---- values

    void values_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("value");
        // Surrounding spaces are trimmed and &amp; is decoded.
        QTest::newRow("entities and trimming") << QByteArray("<a> x &amp; y </a>") << QStringLiteral("x & y");
        QTest::newRow("all five entities") << QByteArray("<a>&lt;&gt;&amp;&apos;&quot;</a>") << QStringLiteral("<>&'\"");
        QTest::newRow("decimal reference") << QByteArray("<a>&#65;</a>") << QStringLiteral("A");
        QTest::newRow("hex reference") << QByteArray("<a>caf&#xE9;</a>") << QStringLiteral("café");
        QTest::newRow("astral reference") << QByteArray("<a>&#x1F600;</a>") << QStringLiteral("😀");
        // Malformed or out-of-range references are kept literally: bad hex digits, zero, a
        // surrogate, a value above U+10FFFF, a missing semicolon, and named entities beyond the
        // five predefined ones.
        QTest::newRow("bad hex stays") << QByteArray("<a>&#xZZ;</a>") << QStringLiteral("&#xZZ;");
        QTest::newRow("zero stays") << QByteArray("<a>&#0;</a>") << QStringLiteral("&#0;");
        QTest::newRow("surrogate stays") << QByteArray("<a>&#xD800;</a>") << QStringLiteral("&#xD800;");
        QTest::newRow("too large stays") << QByteArray("<a>&#x110000;</a>") << QStringLiteral("&#x110000;");
        QTest::newRow("no semicolon stays") << QByteArray("<a>&#65 x</a>") << QStringLiteral("&#65 x");
        QTest::newRow("named entity stays") << QByteArray("<a>&nbsp;&copy;</a>") << QStringLiteral("&nbsp;&copy;");
        QTest::newRow("lone ampersand") << QByteArray("<a>a & b</a>") << QStringLiteral("a & b");
        // CDATA content is taken as written with no entity decoding and is only trimmed.
        QTest::newRow("cdata as written, trimmed") << QByteArray("<a><![CDATA[ <b>&amp; ]]></a>") << QStringLiteral("<b>&amp;");
        QTest::newRow("CR LF kept") << QByteArray("<a>line1\r\nline2</a>") << QStringLiteral("line1\r\nline2");
        // A lone LF becomes CR LF in an element value, while a lone CR is kept as it is.
        QTest::newRow("LF becomes CR LF") << QByteArray("<a>line1\nline2</a>") << QStringLiteral("line1\r\nline2");
        QTest::newRow("lone CR kept") << QByteArray("<a>line1\rline2</a>") << QStringLiteral("line1\rline2");
        // With mixed content, the value is the first text run only. A leading comment is skipped
        // and a CDATA section counts as a run.
        QTest::newRow("mixed content: first run") << QByteArray("<a>x<b/>y</a>") << QStringLiteral("x");
        QTest::newRow("cdata first") << QByteArray("<a><!--c--><![CDATA[q]]>t</a>") << QStringLiteral("q");
        QTest::newRow("no text") << QByteArray("<a><b>t</b></a>") << QString();
        QTest::newRow("empty element") << QByteArray("<a></a>") << QString();
        // Control characters below the space character are trimmed along with white space.
        QTest::newRow("control characters trimmed") << QByteArray("<a>\t\x01 v \x1f</a>") << QStringLiteral("v");
        QTest::newRow("namespace prefix") << QByteArray("<p:a xmlns:p='u'>v</p:a>") << QStringLiteral("v");
    }
    void values() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, value);
        QCOMPARE(rootValue(xml), value);
    }

    void textNodesAndAttributes() {
        // One input covers an escaped '<', quotes of the other kind inside a value, a raw newline
        // inside an attribute and a hex reference.
        const Parsed p = parse("<a k=\"1 &lt; 2\" j='say \"hi\"' m=\"l1\nl2\" n=\"&#x41;\">\n  t1\n</a>");
        const XmlNode a = p.doc->Root();
        QCOMPARE(a.Name(), QStringLiteral("a"));
        QCOMPARE(a.AttributeCount(), 4);
        QCOMPARE(a.Attributes(0).Name(), QStringLiteral("k"));
        QCOMPARE(a.Attributes(0).Value(), QStringLiteral("1 < 2"));
        QCOMPARE(a.Attributes(1).Value(), QStringLiteral("say \"hi\""));
        QCOMPARE(a.Attributes(2).Value(), QStringLiteral("l1\nl2")); // attribute values get no CR
        QCOMPARE(a.Attributes(3).Value(), QStringLiteral("A"));
        // Attribute lookup by name ignores case.
        QCOMPARE(a.AttributeValue(QStringLiteral("K")), QStringLiteral("1 < 2"));
        // Four attributes plus one text node: attributes come first, so the text is at index 4.
        QCOMPARE(a.NodeCount(), 5);
        const XmlNode t = a.Nodes(4);
        QCOMPARE(t.NodeType(), XmlNodeType::CharData);
        QCOMPARE(t.Name(), QStringLiteral("CharData"));
        QCOMPARE(t.Value(), QStringLiteral("t1"));
        QCOMPARE(t.Parent(), a);
        QCOMPARE(t.NodeCount(), 0);
        QCOMPARE(a.Attributes(0).NodeType(), XmlNodeType::Attribute);
        QCOMPARE(a.Attributes(0).Parent(), a);
        QCOMPARE(a.Attributes(0).NodeCount(), 0);
        QCOMPARE(a.Attributes(0).ContainerCount(), 0);
        // The text node itself keeps LF; the element value gets CR LF.
        const Parsed pb = parse("<b>x\r\ny</b>");
        const XmlNode b = pb.doc->Root();
        // The input's CR LF is stored as LF in the text node.
        QCOMPARE(b.Nodes(0).Value(), QStringLiteral("x\ny"));
        QCOMPARE(b.Value(), QStringLiteral("x\r\ny"));
    }

    // ---- structure

    void findNodesIgnoresCaseAndIncludesAttributes() {
        const Parsed p = parse("<r a=\"1\"><A/><b/><a>t</a></r>");
        const XmlNode r = p.doc->Root();
        XmlNodeList list;
        // r has the attribute a, the element A and the element a among its sub-nodes. All three
        // match, with the attribute first.
        FindNodes(r, QStringLiteral("a"), &list);
        QCOMPARE(list.size(), size_t(3));
        QCOMPARE(list[0].NodeType(), XmlNodeType::Attribute);
        QCOMPARE(list[1].Name(), QStringLiteral("A"));
        QCOMPARE(list[2].Value(), QStringLiteral("t"));
        // Each call replaces the list's contents, so a search with no match leaves it empty.
        FindNodes(r, QStringLiteral("nothing"), &list);
        QVERIFY(list.empty());
        // Only direct sub-nodes are searched: r's own children hold no text, while its third
        // child's text is found at 352.
        FindNodes(r, QStringLiteral("chardata"), &list); // text nodes are named by their kind
        QVERIFY(list.empty());
        FindNodes(r.Containers(2), QStringLiteral("CHARDATA"), &list);
        QCOMPARE(list.size(), size_t(1));
        // A null node leaves the list as it was, so it still holds the one text node from the
        // previous call.
        FindNodes(XmlNode(), QStringLiteral("a"), &list); // no node: nothing happens
        QCOMPARE(list.size(), size_t(1));
        // A null output pointer is accepted.
        FindNodes(r, QStringLiteral("a"), nullptr);
        QCOMPARE(r.FindNode(QStringLiteral("B")).Name(), QStringLiteral("b"));
        QVERIFY(r.HasName(QStringLiteral("R")));
        // Names differing only in case share one NameKey, and FindNameKey resolves names the same
        // way.
        QCOMPARE(r.Containers(0).NameKey(), r.Containers(2).NameKey());
        QVERIFY(r.Containers(0).NameKey() != r.Containers(1).NameKey());
        QCOMPARE(p.doc->FindNameKey(QStringLiteral("B")), r.Containers(1).NameKey());
        QCOMPARE(p.doc->FindNameKey(QStringLiteral("zz")), XmlDocument::kNoName);
    }

    void subNodeOrderAndContainers() {
        const Parsed p = parse("<r x=\"1\" y=\"2\">t1<!--c--><e1/>t2<?pi data?><e2>v</e2><![CDATA[cd]]></r>");
        const XmlNode r = p.doc->Root();
        // Sub-nodes keep document order, attributes first. Comments, instructions, text and CDATA
        // are nodes but not containers.
        QCOMPARE(childNames(r), (QStringList{"Attribute:x", "Attribute:y", "CharData:CharData", "Comment:Comment",
                                             "Element:e1", "CharData:CharData", "Instruction:pi", "Element:e2",
                                             "CData:CData"}));
        QCOMPARE(r.ContainerCount(), 2);
        QCOMPARE(r.Containers(0).Name(), QStringLiteral("e1"));
        QCOMPARE(r.Containers(1).Name(), QStringLiteral("e2"));
        // An out-of-range container index gives a null handle rather than failing.
        QVERIFY(!r.Containers(2));
        QCOMPARE(r.Nodes(3).Value(), QStringLiteral("c"));
        QCOMPARE(r.Nodes(6).Value(), QStringLiteral("data"));
        QCOMPARE(r.Nodes(8).Value(), QStringLiteral("cd"));
        QCOMPARE(r.Value(), QStringLiteral("t1"));
        QCOMPARE(r.Containers(1).Parent(), r);
        QVERIFY(!r.Parent());
        // IsEmpty holds for an element with no sub-nodes. e2 has one text node, so it is not
        // empty.
        QVERIFY(r.Containers(0).IsEmpty());
        QVERIFY(!r.Containers(1).IsEmpty());
        QCOMPARE(r.Containers(1).ContainerCount(), 0);
        QCOMPARE(r.Containers(1).NodeCount(), 1);
        // Null handles answer with nothing.
        const XmlNode none;
        QCOMPARE(none.NodeCount(), 0);
        QCOMPARE(none.Name(), QString());
        QVERIFY(!none.Nodes(0));
    }

    void topLevelNodes() {
        // The DOCTYPE subset contains "]" inside a comment and ">" inside an entity value, and
        // neither may end it. Stray text, a second element and trailing text after the root are
        // kept as top-level nodes.
        const Parsed p = parse("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<?xml-stylesheet href=\"s.xsl\"?>\n"
                               "<!DOCTYPE r SYSTEM \"r.dtd\" [\n<!ELEMENT r (#PCDATA)>\n<!-- in ] dtd -->\n"
                               "<!ENTITY e \"a>b\">\n]>\n<!-- c -->\n stray \n<r>v</r><second/>tail");
        const XmlDocument& d = *p.doc;
        QStringList kinds;
        for (int i = 0; i < d.NodeCount(); ++i)
            kinds << XmlNodeTypeName(d.Nodes(i).NodeType()) + u':' + d.Nodes(i).Name();
        QCOMPARE(kinds, (QStringList{"Declaration:xml", "Stylesheet:xml-stylesheet", "DocType:r", "Comment:Comment",
                                     "CharData:CharData", "Element:r", "Element:second", "CharData:CharData"}));
        QCOMPARE(d.Root().Value(), QStringLiteral("v"));
        const XmlNode decl = d.Nodes(0);
        // The declaration's pseudo-attributes, version and encoding, are stored as its attributes.
        QCOMPARE(decl.AttributeCount(), 2);
        QCOMPARE(decl.Attributes(1).Value(), QStringLiteral("utf-8"));
        QCOMPARE(d.Nodes(4).Value(), QStringLiteral("stray"));
        QCOMPARE(d.Nodes(7).Value(), QStringLiteral("tail"));
        const XmlNode doctype = d.Nodes(2);
        QCOMPARE(childNames(doctype), (QStringList{"DtdElement:r", "Comment:Comment", "DtdEntity:e"}));
        // The DtdElement and DtdEntity count as containers, the comment does not, so the count is
        // 2.
        QCOMPARE(doctype.ContainerCount(), 2);
        QCOMPARE(doctype.Value(), QString());
        // Top-level nodes have a null parent.
        QCOMPARE(d.Nodes(5).Parent(), XmlNode());
    }

    // ---- repair

    void repairs_data() {
        // The shape uses the form name(child,child), nested, and is empty when there is no root.
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("shape"); // the tree as name(children...)
        QTest::addColumn<QString>("diag");
        // An end tag with another name still closes the open element, with a mismatch warning that
        // gives line and position.
        QTest::newRow("end tag closes whatever is open")
            << QByteArray("<r><x></y></r>") << QStringLiteral("r(x)")
            << QStringLiteral("warn:begin and end tag mismatch: \"x\" and \"y\" at line 1 (pos 6)");
        // The case-only difference between x and X is still reported as a mismatch.
        QTest::newRow("mismatch line") << QByteArray("<r>\n<x>\r\n</X></r>") << QStringLiteral("r(x)")
                                       << QStringLiteral("warn:begin and end tag mismatch: \"x\" and \"X\" at line 3 (pos 8)");
        // An end tag with nothing open stops the parse, so the later <r/> is never read.
        QTest::newRow("stray end tag ends the parse") << QByteArray("</z><r/>") << QStringLiteral("")
                                                      << QStringLiteral("warn:unsupported tag (\"z\") at pos 0");
        QTest::newRow("stray end tag after root") << QByteArray("<r/></z><s/>") << QStringLiteral("r")
                                                  << QStringLiteral("warn:unsupported tag (\"z\") at pos 4");
        QTest::newRow("two roots") << QByteArray("<r/><s/>") << QStringLiteral("r") << QString();
        // Position 5 is the '1' right after "a=". Parsing goes on, so the child c is still read.
        QTest::newRow("unquoted attribute") << QByteArray("<r a=1 b=\"2\"><c/></r>") << QStringLiteral("r(c)")
                                            << QStringLiteral("warn:quote char expected at pos 5");
        // Position 10 is the '>' that follows the name without a value.
        QTest::newRow("attribute without value") << QByteArray("<r checked><c/></r>") << QStringLiteral("r(c)")
                                                 << QStringLiteral("warn:quote char expected at pos 10");
        // "/b" is reported at byte 7, the 'b'. The start tag stays open, so c nests inside a.
        QTest::newRow("illegal end of start tag") << QByteArray("<r><a /b><c/></r>") << QStringLiteral("r(a(c))")
                                                  << QStringLiteral("warn:illegal end tag (\"a\") at line 1 (streampos 7)");
        // The misplaced tag at byte 6 is skipped with a warning. b ends up beside a rather than
        // inside it.
        QTest::newRow("declaration inside element") << QByteArray("<r><a><?xml version=\"1.0\"?><b/></a></r>")
                                                    << QStringLiteral("r(a,b)")
                                                    << QStringLiteral("warn:illegal tag (\"?xml\") at pos 6");
        QTest::newRow("doctype inside element") << QByteArray("<r><a><!DOCTYPE x [<!ELEMENT x ANY>]><b/></a></r>")
                                                << QStringLiteral("r(a,b)")
                                                << QStringLiteral("warn:illegal tag (\"!DOCTYPE\") at pos 6");
        // An unknown "<!" construct is reported at fail level, yet the shape matches the
        // declaration case.
        QTest::newRow("unknown bang inside element") << QByteArray("<r><a><!foo bar><b/></a></r>")
                                                     << QStringLiteral("r(a,b)")
                                                     << QStringLiteral("fail:illegal tag (\"!foo\") at pos 6");
        QTest::newRow("unknown bang at top") << QByteArray("<!foo><r/>") << QStringLiteral("")
                                             << QStringLiteral("fail:illegal tag (\"!foo\") at pos 0");
        // An input shorter than five bytes builds no tree and warns at its length. Adding one
        // space makes it parse.
        QTest::newRow("four bytes are not parsed") << QByteArray("<a/>") << QStringLiteral("")
                                                   << QStringLiteral("warn:stream terminated prematurely at pos 4");
        QTest::newRow("five bytes are") << QByteArray("<a/> ") << QStringLiteral("a") << QString();
        // Elements still open at the end are kept. Position 15 is the length of the input.
        QTest::newRow("truncated inside element") << QByteArray("<r><a>1</a><a>2") << QStringLiteral("r(a,a)")
                                                  << QStringLiteral("warn:stream terminated prematurely at pos 15");
        // The element whose start tag is cut off is dropped, leaving one a. Position 17 is the
        // input's length.
        QTest::newRow("truncated inside start tag") << QByteArray("<r><a>1</a><a x=\"") << QStringLiteral("r(a)")
                                                    << QStringLiteral("warn:stream terminated prematurely at pos 17");
        QTest::newRow("truncated comment") << QByteArray("<r><a/><!-- never") << QStringLiteral("r(a)")
                                           << QStringLiteral("warn:stream terminated prematurely at pos 17");
        // A '>' inside a quoted value does not end the tag.
        QTest::newRow("gt inside quotes") << QByteArray("<r a=\"x>y\"><b/></r>") << QStringLiteral("r(b)") << QString();
        QTest::newRow("no element at all") << QByteArray("just some text") << QStringLiteral("") << QString();
        QTest::newRow("less-than at the end") << QByteArray("<r><a/><") << QStringLiteral("r(a)")
                                              << QStringLiteral("warn:stream terminated prematurely at pos 8");
    }
    void repairs() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, shape);
        QFETCH(QString, diag);
        const Parsed p = parse(xml);
        // Render the element tree iteratively.
        QString out;
        const XmlNode root = p.doc->Root();
        if (root) {
            // next is the index of the next container to visit under node.
            struct Item {
                XmlNode node;
                int next;
            };
            std::vector<Item> stack{{root, 0}};
            out = root.Name();
            while (!stack.empty()) {
                Item& it = stack.back();
                if (it.next < it.node.ContainerCount()) {
                    // '(' comes before the first child and ',' before each later one.
                    out += it.next == 0 ? u'(' : u',';
                    // next is advanced before push_back, since push_back can reallocate and
                    // invalidate the reference it.
                    const XmlNode c = it.node.Containers(it.next++);
                    out += c.Name();
                    stack.push_back({c, 0});
                } else {
                    // ')' is written only if a child was opened, so leaf elements print as bare
                    // names.
                    if (it.next > 0)
                        out += u')';
                    stack.pop_back();
                }
            }
        }
        QCOMPARE(out, shape);
        if (!diag.isEmpty())
            QVERIFY2(p.diags.contains(diag), qPrintable(p.diags.join(u'\n')));
    }

    void truncatedFileKeepsLeadingRecords() {
        QByteArray xml = "<?xml version=\"1.0\"?>\r\n<orders>\r\n";
        for (int i = 1; i <= 5; ++i)
            xml += QStringLiteral("  <order id=\"%1\"><no>A-%1</no><qty>%1</qty></order>\r\n").arg(i).toUtf8();
        // The cut falls before the fifth order's "<qty>", so that order keeps its id and <no> but
        // loses qty.
        xml.truncate(xml.lastIndexOf("<qty>"));
        const Parsed p = parse(xml);
        const XmlNode orders = p.doc->Root();
        QCOMPARE(orders.ContainerCount(), 5);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(orders.Containers(i).ContainerCount(), 2);
        const XmlNode fifth = orders.Containers(4);
        QCOMPARE(fifth.AttributeValue(QStringLiteral("id")), QStringLiteral("5"));
        QCOMPARE(fifth.ContainerCount(), 1);
        QCOMPARE(fifth.Containers(0).Value(), QStringLiteral("A-5"));
    }

    // ---- code page names

    void codePageNames() {
        int count = 0;
        const CodePageName* names = CodePageNames(&count);
        // Expects the name table to hold at least 140 entries.
        QVERIFY(count >= 140);
        for (int i = 0; i < count; ++i) {
            const QString name = QString::fromUtf16(names[i].Name);
            const int expected = CodePageFromName(name);
            // A name listed twice keeps its first code page.
            int first = -1;
            // Finds the first entry whose name matches ignoring case. Lookup must return that
            // entry's page even when a later entry repeats the name.
            for (int k = 0; k < count && first < 0; ++k)
                if (QString::fromUtf16(names[k].Name).compare(name, Qt::CaseInsensitive) == 0)
                    first = names[k].CodePage;
            QCOMPARE(expected, first);
            // Lookup ignores case.
            QCOMPARE(CodePageFromName(name.toUpper()), first);
        }
        const QList<QPair<QString, int>> spots = {{"windows-1252", 1252}, {"iso-8859-1", 28591}, {"shift_jis", 932},
                                                  {"gb2312", 936},        {"big5", 950},         {"utf-16", 1200},
                                                  {"unicodeFFFE", 1201},  {"utf-8", 65001},      {"utf-7", 65000},
                                                  {"UTF-8", 65001},       {"Windows-1251", 1251}, {"koi8-r", 20866}};
        for (const auto& s : spots)
            QCOMPARE(CodePageFromName(s.first), s.second);
        // An empty or unknown name falls back to 65001.
        QCOMPARE(CodePageFromName(QString()), 65001);
        QCOMPARE(CodePageFromName(QStringLiteral("no-such-page")), 65001);
    }

    // Every page of the table that this system's iconv knows decodes its own ASCII text.
    void declaredPagesDecode() {
        int count = 0;
        const CodePageName* names = CodePageNames(&count);
        for (int i = 0; i < count; ++i) {
            const int cp = names[i].CodePage;
            // Skips the two UTF-16 pages, 12000, 12001, and any page the system cannot convert.
            if (cp == 1200 || cp == 1201 || cp == 12000 || cp == 12001 || !IsCodePageSupported(cp))
                continue;
            const QString name = QString::fromUtf16(names[i].Name);
            const QByteArray body = EncodeCodePage(cp, QStringLiteral("<a>Hello 42</a>"));
            if (DecodeCodePage(cp, body) != QStringLiteral("<a>Hello 42</a>"))
                continue; // a page without plain ASCII (EBCDIC) cannot carry its own declaration
            // The declaration is plain ASCII bytes in front of a body encoded in the page, so it
            // must be readable before the page is known.
            const QByteArray xml = "<?xml version=\"1.0\" encoding=\"" + name.toLatin1() + "\"?>" + body;
            QVERIFY2(rootValue(xml) == QStringLiteral("Hello 42"), qPrintable(name));
        }
    }

    // ---- robustness and files

    void deepNestingLoadsAndFrees() {
        // 200000 levels of <e>, with "deep" as the innermost text.
        const int depth = 200000;
        QByteArray xml;
        // Each level takes 3 bytes to open and 4 to close, so 8 per level plus a little spare
        // covers the whole input.
        xml.reserve(depth * 8 + 16);
        for (int i = 0; i < depth; ++i)
            xml += "<e>";
        xml += "deep";
        for (int i = 0; i < depth; ++i)
            xml += "</e>";
        {
            const Parsed p = parse(xml);
            XmlNode n = p.doc->Root();
            int levels = 1;
            // Walks down the chain of single children and counts its levels.
            while (n.ContainerCount() == 1) {
                n = n.Containers(0);
                ++levels;
            }
            QCOMPARE(levels, depth);
            QCOMPARE(n.Value(), QStringLiteral("deep"));
            // A well-formed deep input gives no diagnostic beyond the missing encoding.
            QCOMPARE(p.diags, QStringList{QStringLiteral("warn:unknown encoding")});
        }
        // Unclosed: every open element is closed at the end of the input.
        xml.truncate(depth * 3 + 4);
        const Parsed p = parse(xml);
        QVERIFY(p.doc->Root());
        // The premature-end warning points at the input length, 600004.
        QVERIFY(p.diags.contains(QStringLiteral("warn:stream terminated prematurely at pos %1").arg(depth * 3 + 4)));
    }

    void loadFromFile() {
        const QString dir = test::Env().MakeDir(QStringLiteral("xmlfile"));
        const QString path = dir + QStringLiteral("/a.xml");
        test::WriteBytes(path, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<r><p id=\"1\">" +
                                   EncodeCodePage(1251, QStringLiteral("Привет")) + "</p></r>\r\n");
        // Load returns a shared pointer to a new document.
        XmlDocumentPtr doc = XmlDocument::Load(path);
        const XmlNode p = doc->Root().Containers(0);
        QCOMPARE(p.Value(), QStringLiteral("Привет"));
        // A reader's handle stays valid while it shares the document, whoever else lets go.
        std::weak_ptr<const XmlDocument> weak = doc;
        XmlDocumentPtr reader = doc;
        doc.reset();
        QVERIFY(!weak.expired());
        QCOMPARE(reader->Root().Containers(0).AttributeValue(QStringLiteral("id")), QStringLiteral("1"));
        reader.reset();
        QVERIFY(weak.expired());
        // Loading again replaces the content.
        XmlDocument d;
        d.LoadFromFile(path);
        test::WriteBytes(path, "<other/> ");
        // Reloading the same object replaces all content. NodeCount 1 shows that the earlier
        // declaration and root are gone.
        d.LoadFromFile(path);
        QCOMPARE(d.Root().Name(), QStringLiteral("other"));
        QCOMPARE(d.NodeCount(), 1);
    }

    void fileOpenErrors_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        // Expected messages carry the system error text after the quoted path.
        const QString dir = test::Env().MakeDir(QStringLiteral("xmlerr"));
        QTest::newRow("missing") << dir + QStringLiteral("/none.xml")
                                 << QStringLiteral("Cannot open file \"%1/none.xml\". No such file or directory").arg(dir);
        QTest::newRow("folder") << dir << QStringLiteral("Cannot open file \"%1\". Is a directory").arg(dir);
        // Its size says 0 while reading gives bytes: what a file being written looks like.
        QTest::newRow("changes while read")
            << QStringLiteral("/proc/self/status")
            << QStringLiteral("File \"/proc/self/status\" changed while it was read.");
    }
    // The document is filled first, so the test can show that a failed load leaves it with no root
    // and no nodes.
    void fileOpenErrors() {
        QFETCH(QString, path);
        QFETCH(QString, message);
        XmlDocument d;
        d.LoadFromBytes("<r><a/></r>");
        // LoadFromFile must throw Error. Reaching QFAIL means it returned normally.
        try {
            d.LoadFromFile(path);
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), message);
        }
        QVERIFY(!d.Root());
        QCOMPARE(d.NodeCount(), 0);
    }

    void manyRecordsAreCompact() {
        QByteArray xml = "<list>";
        // Each record has an element with an id attribute and two leaf children, with a newline
        // between records.
        for (int i = 0; i < 20000; ++i)
            xml += QStringLiteral("<rec id=\"%1\"><name>n%1</name><kind>k</kind></rec>\n").arg(i).toUtf8();
        xml += "</list>";
        const Parsed p = parse(xml);
        const XmlNode list = p.doc->Root();
        QCOMPARE(list.ContainerCount(), 20000);
        QCOMPARE(list.Containers(12345).Containers(0).Value(), QStringLiteral("n12345"));
        QCOMPARE(list.Containers(19999).AttributeValue(QStringLiteral("ID")), QStringLiteral("19999"));
        // Leaf text lives inside its element: element + attribute per record, plus two leaves.
        QCOMPARE(p.doc->StoredNodeCount(), size_t(1 + 20000 * 4));
    }
};

LORVANE_TEST_MAIN(XmlDocumentTest)
#include "tst_xml_document.moc"
