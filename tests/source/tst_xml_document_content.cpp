// The XML tree's counts and flags that decide what becomes data: child elements are elements
// only, attribute access stays linear however many there are, a cut-short input is flagged, and
// the characters the decoder had to replace are counted.

#include "support/test_env.h"

#include "platform/code_pages.h"
#include "source/xml_document.h"

using namespace lorvane;

namespace {

// Builds a fresh document for each input. A block of 0 leaves the document's own decode block
// size; any other value makes the decoder work in pieces of that many bytes, so piece boundaries
// fall inside the input.
std::shared_ptr<XmlDocument> parse(const QByteArray& bytes, size_t block = 0) {
    auto doc = std::make_shared<XmlDocument>();
    if (block)
        doc->SetDecodeBlockSize(block);
    doc->LoadFromBytes(bytes);
    return doc;
}

// Lists the type name of every sub-node in index order. Attributes are sub-nodes too and come
// first, which is why the expected lists start with "Attribute" wherever the element has one.
QStringList kinds(const XmlNode& n) {
    QStringList out;
    for (int i = 0; i < n.NodeCount(); ++i)
        out << XmlNodeTypeName(n.Nodes(i).NodeType());
    return out;
}

// Lists only the element children by name, as ContainerCount and Containers report them. Comparing
// it with kinds() shows which sub-nodes are left out.
QStringList containerNames(const XmlNode& n) {
    QStringList out;
    for (int i = 0; i < n.ContainerCount(); ++i)
        out << n.Containers(i).Name();
    return out;
}

} // namespace

class XmlDocumentContentTest : public QObject {
    Q_OBJECT
private slots:
    // ---- child elements are elements only

    void containersAreElementsOnly_data() {
        // Each row gives the XML of one root element and what that element must report.
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("containers"); // names joined with ","
        QTest::addColumn<QString>("nodes");      // kinds of all sub-nodes joined with ","
        QTest::addColumn<QString>("value");

        // CDATA alone gives the value but no container, because only elements are containers.
        QTest::newRow("only CDATA") << QByteArray("<a><![CDATA[x]]></a>") << "" << "CData" << "x";
        QTest::newRow("text and comment") << QByteArray("<a>t<!--c--></a>") << "" << "CharData,Comment" << "t";
        QTest::newRow("text and instruction") << QByteArray("<a>t<?pi d?></a>") << "" << "CharData,Instruction" << "t";
        // A comment adds no text, so the value stays empty.
        QTest::newRow("only a comment") << QByteArray("<a><!--c--></a>") << "" << "Comment" << "";
        QTest::newRow("CDATA and comment, attribute") << QByteArray("<a k=\"1\"><![CDATA[x]]><!--c--></a>") << ""
                                                      << "Attribute,CData,Comment" << "x";
        // Mixed content: b and c are the only containers, in document order. The value is the
        // character data "t" alone, without the later CDATA "y".
        QTest::newRow("elements among them") << QByteArray("<a k=\"1\"><!--c--><b/>t<![CDATA[y]]><c/><?pi?></a>") << "b,c"
                                             << "Attribute,Comment,Element,CharData,CData,Element,Instruction" << "t";
        QTest::newRow("elements only") << QByteArray("<a><b/><c/></a>") << "b,c" << "Element,Element" << "";
        QTest::newRow("lone text") << QByteArray("<a>t</a>") << "" << "CharData" << "t";
    }
    void containersAreElementsOnly() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, containers);
        QFETCH(QString, nodes);
        QFETCH(QString, value);
        const auto doc = parse(xml);
        const XmlNode a = doc->Root();
        QCOMPARE(containerNames(a).join(u','), containers);
        QCOMPARE(kinds(a).join(u','), nodes);
        QCOMPARE(a.Value(), value);
        // Each container must itself be an element; the right count alone is not enough.
        for (int i = 0; i < a.ContainerCount(); ++i)
            QCOMPARE(a.Containers(i).NodeType(), XmlNodeType::Element);
        // One past the last container yields a null node that tests false, not an error.
        QVERIFY(!a.Containers(a.ContainerCount()));
    }

    // A DOCTYPE whose internal subset holds only comments has no container sub-nodes either.
    void doctypeWithCommentsOnly() {
        // The DOCTYPE is the document's first sub-node and holds the comment from its internal
        // subset.
        const auto doc = parse("<!DOCTYPE r [ <!-- c --> ]><r/>");
        const XmlNode dt = doc->Nodes(0);
        QCOMPARE(dt.NodeType(), XmlNodeType::DocType);
        QCOMPARE(dt.NodeCount(), 1);
        // The comment is counted by NodeCount but not by ContainerCount.
        QCOMPARE(dt.ContainerCount(), 0);
    }

    // ---- attributes beyond what a 16-bit count holds

    void manyAttributes() {
        // 70000 is above 65535, the largest value a 16-bit count holds, so any narrow counter or
        // index would wrap.
        const int n = 70000;
        QByteArray xml = "<r><e";
        for (int i = 0; i < n; ++i)
            xml += " a" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + '"';
        xml += "><c1/>text<c2>v</c2></e></r>";
        const auto doc = parse(xml);
        const XmlNode e = doc->Root().Containers(0);
        QCOMPARE(e.AttributeCount(), n);
        // Sub-nodes are the 70000 attributes followed by the three children, so NodeCount is
        // 70003.
        QCOMPARE(e.NodeCount(), n + 3);
        QCOMPARE(containerNames(e), (QStringList{"c1", "c2"}));
        QCOMPARE(e.Attributes(0).Name(), QStringLiteral("a0"));
        QCOMPARE(e.Attributes(n - 1).Value(), QString::number(n - 1));
        // Index 65535 is the 65536th attribute, one more than a 16-bit count can hold.
        QCOMPARE(e.Attributes(65535).Name(), QStringLiteral("a65535"));
        // Index n is one past the last attribute and yields a null node.
        QVERIFY(!e.Attributes(n));
        // Nodes(n) is the first sub-node after the attributes, the element c1; Nodes(n + 1) is the
        // text between c1 and c2.
        QCOMPARE(e.Nodes(n).NodeType(), XmlNodeType::Element);
        QCOMPARE(e.Nodes(n + 1).Value(), QStringLiteral("text"));
        // The name is looked up in a different letter case than it was written in, and it belongs
        // to the last attribute. The lookup therefore ignores case and reaches the end of the
        // list.
        QCOMPARE(e.AttributeValue(QStringLiteral("A69999")), QStringLiteral("69999"));
        // The values 0 to 69999 add up to 70000 × 69999 / 2 = 2,449,965,000, above the
        // 2,147,483,647 an int holds, so both sides are 64-bit.
        qint64 sum = 0;
        for (int i = 0; i < e.AttributeCount(); ++i)
            sum += e.Attributes(i).Value().toInt();
        QCOMPARE(sum, qint64(n) * (n - 1) / 2);

        // The same number of attributes on the declaration.
        QByteArray decl = "<?xml version=\"1.0\"";
        for (int i = 0; i < n; ++i)
            decl += " p" + QByteArray::number(i) + "=\"x\"";
        decl += "?><r/>";
        const auto d2 = parse(decl);
        // The declaration reports its version plus the 70000 pseudo-attributes, 70001 in all.
        QCOMPARE(d2->Nodes(0).AttributeCount(), n + 1);
        // The declaration has no containers.
        QCOMPARE(d2->Nodes(0).ContainerCount(), 0);
    }

    // ---- input that ends too early

    void truncatedFlag_data() {
        // Each row is an input and whether the document must flag it as cut short.
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("truncated");
        QTest::newRow("whole") << QByteArray("<r><a>1</a></r>") << false;
        // Text after the root element has closed does not count as cut short.
        QTest::newRow("whole with trailing text") << QByteArray("<r><a>1</a></r>\n  tail") << false;
        // Stopping early at a stray end tag is a different outcome from running out of input, so
        // the flag stays false.
        QTest::newRow("stray end tag stops the parse, not cut short") << QByteArray("<r/></z><x/>") << false;
        // Every tag is complete, but r is still open when the input ends.
        QTest::newRow("open elements at the end") << QByteArray("<r><a>1</a>") << true;
        QTest::newRow("inside a start tag") << QByteArray("<r><a b=\"1") << true;
        QTest::newRow("inside an end tag") << QByteArray("<r><a>1</a") << true;
        QTest::newRow("inside a comment") << QByteArray("<r><!-- c") << true;
        QTest::newRow("inside CDATA") << QByteArray("<r><![CDATA[x") << true;
        QTest::newRow("inside an instruction") << QByteArray("<r/><?pi ") << true;
        QTest::newRow("inside a DOCTYPE") << QByteArray("<!DOCTYPE r [ <!ELEMENT r ANY>") << true;
        // A whole element is still expected to be flagged when the input is only these four bytes.
        QTest::newRow("four bytes") << QByteArray("<r/>") << true;
    }
    void truncatedFlag() {
        QFETCH(QByteArray, xml);
        QFETCH(bool, truncated);
        // Block sizes 8 and 9 make the input end at different offsets inside a decode piece, and 0
        // keeps the default. The flag must not depend on where the pieces are cut.
        for (size_t block : {size_t(0), size_t(8), size_t(9)}) {
            QStringList diags;
            XmlDocument doc;
            if (block)
                doc.SetDecodeBlockSize(block);
            // Collects every diagnostic message; the level is ignored.
            doc.SetDiagnosticListener([&](XmlWarnLevel, const QString& m) { diags << m; });
            doc.LoadFromBytes(xml);
            QCOMPARE(doc.Truncated(), truncated);
            const QStringList premature = diags.filter(QStringLiteral("stream terminated prematurely"));
            // A cut-short input yields exactly one such message, and a whole input none.
            QCOMPARE(premature.size(), truncated ? 1 : 0);
            // The document keeps the text of that one message; a whole input leaves it a null
            // QString.
            QCOMPARE(doc.TruncationWarning(), truncated ? premature.first() : QString());
            // Without a listener the flag and its text are the same.
            const auto quiet = parse(xml, block);
            QCOMPARE(quiet->Truncated(), truncated);
            QCOMPARE(quiet->TruncationWarning(), doc.TruncationWarning());
        }
        XmlDocument doc;
        doc.LoadFromBytes(xml);
        // Clear must drop the flag left by the previous load.
        doc.Clear();
        QVERIFY(!doc.Truncated());
    }

    // ---- characters the decoder replaced

    void replacedCharacters_data() {
        // Each row is an input, how many characters the decoder must have replaced, and the root's
        // value, or a null value to skip that check.
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("replaced");
        QTest::addColumn<QString>("value");

        QTest::newRow("valid utf-8") << QByteArray("<a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</a>") << 0
                                     << QStringLiteral("é€😀");
        // U+FFFD written as valid bytes is not a replacement, so the count stays 0.
        QTest::newRow("U+FFFD written in the file") << QByteArray("<a>\xEF\xBF\xBD</a>") << 0 << QStringLiteral("\uFFFD");
        QTest::newRow("stray byte") << QByteArray("<a>x\xFFy</a>") << 1 << QStringLiteral("x\uFFFDy");
        // A lead byte followed by an ASCII byte is one replacement, and the ASCII byte is kept.
        QTest::newRow("lead byte without its continuation") << QByteArray("<a>x\xC3y</a>") << 1 << QStringLiteral("x\uFFFDy");
        // A three-byte sequence cut after two bytes counts once, not once per byte.
        QTest::newRow("cut three-byte sequence") << QByteArray("<a>x\xE2\x82y</a>") << 1 << QStringLiteral("x\uFFFDy");
        // An overlong form gives one replacement per byte, 2 here, unlike the cut sequence above.
        QTest::newRow("overlong form") << QByteArray("<a>\xC0\xAF</a>") << 2 << QStringLiteral("\uFFFD\uFFFD");
        // Each of the three bytes of the encoded surrogate is replaced, giving 3.
        QTest::newRow("encoded surrogate") << QByteArray("<a>\xED\xA0\x80</a>") << 3
                                           << QStringLiteral("\uFFFD\uFFFD\uFFFD");
        // Each of the four bytes is replaced, giving 4.
        QTest::newRow("beyond U+10FFFF") << QByteArray("<a>\xF4\x90\x80\x80</a>") << 4
                                         << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD");
        // One bad byte in the attribute value and one in each of the start and end tag names add
        // up to 3. The value is null, so it is not compared.
        QTest::newRow("invalid in an attribute and a name") << QByteArray("<a k=\"\xFE\"><b\xFF>1</b\xFF></a>") << 3
                                                            << QString();
        // Bytes cut off after the root element still count, though they never reach the root's
        // value.
        QTest::newRow("cut at the end of the input") << QByteArray("<a>x</a>\xE2\x82") << 1 << QStringLiteral("x");
        // UTF-16 with a byte-order mark: each of the two unpaired surrogates counts as one
        // replacement and appears as U+FFFD in the value.
        QTest::newRow("utf-16 lone surrogates")
            << QByteArray("\xFF\xFE") + EncodeCodePage(1200, QStringLiteral("<a>x")) + QByteArray("\x00\xD8", 2) +
                   EncodeCodePage(1200, QStringLiteral("y")) + QByteArray("\x00\xDC", 2) + EncodeCodePage(1200, QStringLiteral("</a>"))
            << 2 << QStringLiteral("x\uFFFDy\uFFFD");
        // One byte left over after the last whole UTF-16 unit counts as one replacement outside
        // the value.
        QTest::newRow("utf-16 odd last byte")
            << QByteArray("\xFF\xFE") + EncodeCodePage(1200, QStringLiteral("<a>x</a>")) + QByteArray("\x20", 1) << 1
            << QStringLiteral("x");
        // The declared page gives a character for each of these bytes, so nothing is replaced.
        QTest::newRow("windows-1252 has every byte") << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x81\x8D\xFF</a>")
                                                     << 0 << QStringLiteral("\u0081\u008D\u00FF");
        // One byte has a character in the declared page and one does not; only the second is
        // replaced.
        QTest::newRow("single-byte page with a hole") << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1253\"?><a>\xE1\xAA</a>")
                                                      << 1 << QStringLiteral("α\uFFFD");
        // The body bytes are read in the declared single-byte page, with no replacements.
        QTest::newRow("utf-8 bytes before a single-byte declaration take effect")
            << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>\xCF\xF0\xE8</a>") << 0
            << QStringLiteral("При");
    }
    void replacedCharacters() {
        QFETCH(QByteArray, xml);
        QFETCH(int, replaced);
        QFETCH(QString, value);
        // Sizes 8 to 13 put the piece boundaries at different offsets into each multi-byte
        // sequence, and 0 keeps the default.
        for (size_t block : {size_t(0), size_t(8), size_t(9), size_t(10), size_t(11), size_t(13)}) {
            const auto doc = parse(xml, block);
            // The failure message names the block size and the count found, which a QCOMPARE
            // inside the loop would not show.
            QVERIFY2(doc->ReplacedCharacters() == uint64_t(replaced),
                     qPrintable(QStringLiteral("block %1: %2").arg(block).arg(doc->ReplacedCharacters())));
            // A null expected value skips this check, as for the row whose bad bytes lie outside
            // the text.
            if (!value.isNull())
                QCOMPARE(doc->Root().Value(), value);
        }
    }

    // Names and values hold valid UTF-8 only, so what the tree hands out is what was counted.
    void storedTextIsValidUtf8() {
        // Four bad spots, one replacement each: the byte in the start tag name, the lone lead byte
        // in the attribute, the cut sequence at the end of the text and the byte in the end tag
        // name.
        const auto doc = parse("<a\xFF k=\"\xC3\">v\xE2\x82</a\xFF>");
        const XmlNode a = doc->Root();
        QCOMPARE(a.Name(), QStringLiteral("a\uFFFD"));
        QCOMPARE(a.Attributes(0).Value(), QStringLiteral("\uFFFD"));
        QCOMPARE(a.Value(), QStringLiteral("v\uFFFD"));
        // A round trip through QString leaves the bytes unchanged, so ValueUtf8 holds nothing that
        // fromUtf8 would replace.
        QCOMPARE(QString::fromUtf8(a.ValueUtf8()).toUtf8(), a.ValueUtf8().toByteArray());
        QCOMPARE(doc->ReplacedCharacters(), uint64_t(4));
    }

    // ---- values with line ends and references

    // A value's text is made in one piece whatever it holds: line ends get their CR, references
    // are replaced where they lie, and runs of non-ASCII longer than the pieces it is decoded in
    // stay whole.
    void valuesWithLineEnds_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("value");
        const QString han = QString(40000, QChar(0x5B57)); // 120,000 bytes of UTF-8 without ASCII
        // LF becomes CRLF and an existing CRLF is not doubled. The known entity and the decimal
        // and hex references are replaced, while the unknown entity and the lone & at the end stay
        // as written.
        QTest::newRow("references and line ends")
            << QByteArray("a &amp; b\n&lt;c&gt; &#65;&#x4E2D;\r\nend &unknown; &")
            << QStringLiteral(u"a & b\r\n<c> A\u4E2D\r\nend &unknown; &");
        // The long run lies between two LFs and a four-byte character follows it. Each LF must
        // still become CRLF, and the character must come out as one surrogate pair in the QString.
        QTest::newRow("long run without ASCII between line ends")
            << QByteArray("x\n") + han.toUtf8() + "\n\xF0\x9F\x98\x80\ny" << QStringLiteral("x\r\n") + han +
                   QStringLiteral(u"\r\n\U0001F600\r\ny");
        // Each lone non-UTF-8 byte becomes U+FFFD, and the LF between them still becomes CRLF.
        QTest::newRow("bytes that are not UTF-8 among line ends")
            << QByteArray("\xE9t\xE9\n\xFF") << QStringLiteral(u"\uFFFDt\uFFFD\r\n\uFFFD");
        // No line end and one reference: the non-ASCII character and the entity are handled on
        // their own.
        QTest::newRow("no line end") << QByteArray("\xC3\xA9 &amp;") << QStringLiteral(u"\u00E9 &");
    }
    void valuesWithLineEnds() {
        QFETCH(QByteArray, content);
        QFETCH(QString, value);
        // Piece sizes 8 and 13 split the content at different places; 0 keeps the default.
        for (size_t block : {size_t(0), size_t(8), size_t(13)}) {
            // Each input is wrapped in a first child v, followed by a sibling w whose attribute
            // and text hold references of their own.
            const auto doc = parse("<r><v>" + content + "</v><w k=\"&amp;\">&#65;</w></r>", block);
            QCOMPARE(doc->Root().Containers(0).Value(), value);
            // What follows is untouched by the replacement before it.
            QCOMPARE(doc->Root().Containers(1).Value(), QStringLiteral("A"));
            QCOMPARE(doc->Root().Containers(1).Attributes(0).Value(), QStringLiteral("&"));
        }
    }
};

LORVANE_TEST_MAIN(XmlDocumentContentTest)
#include "tst_xml_document_content.moc"
