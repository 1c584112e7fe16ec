#include "source/text_encoding.h"

#include "platform/code_pages.h"

#include <QFile>
#include <QStringDecoder>

namespace lorvane {

namespace {

QByteArray readHead(const QString& fileName, qint64 n) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(n);
}

QStringDecoder::Encoding qtEncoding(TextEncoding e) {
    switch (e) {
    case TextEncoding::Utf16LE: return QStringDecoder::Utf16LE;
    case TextEncoding::Utf16BE: return QStringDecoder::Utf16BE;
    default: return QStringDecoder::Utf8;
    }
}

} // namespace

TextEncoding TextEncodingFromName(const QString& name) {
    if (name == QLatin1String("UTF-8"))
        return TextEncoding::Utf8;
    if (name == QLatin1String("Unicode"))
        return TextEncoding::Utf16LE;
    if (name == QLatin1String("Unicode Big Endian"))
        return TextEncoding::Utf16BE;
    return TextEncoding::Ansi;
}

QByteArray ReadBom(const QString& fileName) {
    const QByteArray head = readHead(fileName, 3);
    if (head.size() >= 3 && head.startsWith("\xEF\xBB\xBF"))
        return head.left(3);
    if (head.size() >= 2 && (head.startsWith("\xFE\xFF") || head.startsWith("\xFF\xFE")))
        return head.left(2);
    return {};
}

QString BomEncodingName(QByteArrayView bom) {
    if (bom == QByteArrayView("\xEF\xBB\xBF"))
        return QStringLiteral("UTF-8");
    if (bom == QByteArrayView("\xFF\xFE"))
        return QStringLiteral("Unicode");
    if (bom == QByteArrayView("\xFE\xFF"))
        return QStringLiteral("Unicode Big Endian");
    return QStringLiteral("Ansi");
}

TextEncoding InferEncoding(QByteArrayView head) {
    if (head.size() >= 4) {
        if (head[0] == 0 && head[2] == 0)
            return TextEncoding::Utf16BE;
        if (head[1] == 0 && head[3] == 0)
            return TextEncoding::Utf16LE;
    }
    return TextEncoding::Utf8;
}

QString InferEncodingName(const QString& fileName) {
    switch (InferEncoding(readHead(fileName, 4))) {
    case TextEncoding::Utf16BE: return QStringLiteral("Unicode Big Endian");
    case TextEncoding::Utf16LE: return QStringLiteral("Unicode");
    default: return QStringLiteral("UTF-8");
    }
}

QString DetectEncodingName(const QString& fileName) {
    const QByteArray bom = ReadBom(fileName);
    return bom.isEmpty() ? InferEncodingName(fileName) : BomEncodingName(bom);
}

QString DecodeText(TextEncoding encoding, QByteArrayView bytes) {
    if (encoding == TextEncoding::Ansi)
        return DecodeAnsi(bytes);
    QStringDecoder d(qtEncoding(encoding), QStringDecoder::Flag::Stateless);
    return d.decode(bytes);
}

std::optional<QString> DecodeTextStrict(TextEncoding encoding, QByteArrayView bytes) {
    if (encoding == TextEncoding::Ansi)
        return DecodeAnsi(bytes);
    QStringDecoder d(qtEncoding(encoding), QStringDecoder::Flag::Stateless);
    QString s = d.decode(bytes);
    if (d.hasError())
        return std::nullopt;
    return s;
}

} // namespace lorvane
