// libFuzzer target for the tolerant XML parser: any bytes must load without a crash, leak or
// hang, and every node of the result must answer its queries: child elements are elements,
// attributes are attributes, names and values are valid UTF-8, and a cut-short input is flagged.
// The first input byte picks the decoding block size, so characters, CR LF pairs and the
// declaration get cut at every place.

#include "platform/error.h"
#include "source/xml_document.h"

#include <QStringDecoder>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace lorvane;

namespace {

bool validUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    (void)decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t blocks[] = {8, 9, 13, 16, 31, 64, 256, 4096, 65536};
    XmlDocument doc;
    doc.SetDecodeBlockSize(blocks[data[0] % std::size(blocks)]);
    size_t diagnostics = 0;
    doc.SetDiagnosticListener([&](XmlWarnLevel, const QString& m) { diagnostics += size_t(m.size()); });
    try {
        doc.LoadFromBytes(QByteArrayView(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    } catch (const Error& e) {
        // The one error a parse raises: a declared encoding that cannot be decoded here.
        if (!e.message().startsWith(QLatin1String("Cannot decode the XML text: its encoding")))
            __builtin_trap();
        return 0;
    }
    if (doc.Truncated() == doc.TruncationWarning().isEmpty())
        __builtin_trap();

    // Walk every node without recursion and touch what readers use.
    std::vector<XmlNode> stack;
    for (int i = doc.NodeCount() - 1; i >= 0; --i)
        stack.push_back(doc.Nodes(i));
    size_t seen = 0;
    XmlNodeList found;
    while (!stack.empty()) {
        const XmlNode n = stack.back();
        stack.pop_back();
        ++seen;
        const QString name = n.Name();
        // Decoding leaves valid UTF-8 only.
        if (!validUtf8(n.NameUtf8()) || !validUtf8(n.ValueUtf8()))
            __builtin_trap();
        seen += size_t(n.Value().size()) + size_t(n.ValueUtf8().size()) + size_t(n.IsEmpty());
        const int containers = n.ContainerCount();
        const int attributes = n.AttributeCount();
        if (containers + attributes > n.NodeCount())
            __builtin_trap();
        for (int i = 0; i < containers; ++i) {
            const XmlNode c = n.Containers(i);
            if (c.Parent() != n || !c.IsContainer() ||
                (n.NodeType() == XmlNodeType::Element && c.NodeType() != XmlNodeType::Element))
                __builtin_trap();
        }
        // Attribute access is constant time, so this loop stays linear however many there are.
        for (int i = 0; i < attributes; ++i)
            if (n.Attributes(i).NodeType() != XmlNodeType::Attribute || n.Nodes(i) != n.Attributes(i))
                __builtin_trap();
        if (n.NodeCount() > 0 && n.NodeCount() < 64) {
            FindNodes(n, name, &found);
            (void)n.FindNode(name);
        }
        for (int i = n.NodeCount() - 1; i >= 0; --i) {
            const XmlNode c = n.Nodes(i);
            if (c.Parent() != n)
                __builtin_trap();
            stack.push_back(c);
        }
    }
    (void)doc.Root();
    (void)doc.MemoryBytes();
    return int(seen & 0) + int(diagnostics & 0);
}
