#include "support/test_env.h"

#include "platform/utf8.h"

#include <QRandomGenerator>
#include <optional>

using namespace lorvane;

namespace {

QByteArray written(const QString& text, Utf8Escapes escapes) {
    QByteArray out(MaxUtf8Bytes(text.size()), Qt::Uninitialized);
    char* end = WriteUtf8(out.data(), text, escapes);
    out.truncate(end - out.constData());
    return out;
}

// One field of COPY's text format read back as the server reads it: a backslash takes the next
// character as an escape (b f n r t v, up to three octal digits, x and up to two hex digits) or
// as itself. A tab or line end outside an escape would end the field or the row: null then.
std::optional<QByteArray> copyFieldAsServerReads(const QByteArray& field) {
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\t' || c == '\n' || c == '\r')
            return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == field.size())
            return std::nullopt;
        const char e = field[i];
        auto digits = [&](int base, int most) {
            int value = 0, n = 0;
            while (n < most && i + 1 < field.size()) {
                const int d = QChar::fromLatin1(field[i + 1]).digitValue();
                const int h = base == 16 && d < 0 ? QByteArray("abcdef").indexOf(char(field[i + 1] | 0x20)) : -1;
                const int v = d >= 0 && d < base ? d : h >= 0 ? 10 + h : -1;
                if (v < 0)
                    break;
                value = value * base + v;
                ++i, ++n;
            }
            return value;
        };
        switch (e) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        case 'x': out += char(digits(16, 2)); break;
        default:
            if (e >= '0' && e <= '7') {
                --i;
                out += char(digits(8, 3));
            } else {
                out += e;
            }
        }
    }
    if (field == "\\N")
        return std::nullopt; // the null marker, not a text
    return out;
}

} // namespace

// The UTF-8 writer behind COPY rows and statement parameters gives the bytes the text conversion
// gives, lone surrogates included, and never more than 3 bytes a UTF-16 unit; with COPY escapes
// the server reads those same bytes back.
class Utf8WriterTest : public QObject {
    Q_OBJECT

private slots:
    void sameBytesAsTextConversion_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii") << QStringLiteral("plain text 0123 ~");
        QTest::newRow("escapes") << QStringLiteral("a\\b\tc\nd\re\\\\");
        QTest::newRow("controls") << QStringLiteral("\x01\x1f\x7f");
        QTest::newRow("two bytes") << QStringLiteral("é ü ß ÿ ߿");
        QTest::newRow("three bytes") << QStringLiteral("€ 中文 ﻿ \uFFFF");
        QTest::newRow("four bytes") << QStringLiteral("😀𝄞\U0010FFFF");
        QTest::newRow("lone high at end") << QString(QChar(0xD83D));
        QTest::newRow("lone high then text") << QString(QChar(0xD83D)) + QStringLiteral("x");
        QTest::newRow("lone low") << QStringLiteral("a") + QChar(0xDE00) + QStringLiteral("b");
        QTest::newRow("high high low") << QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDE00);
    }
    void sameBytesAsTextConversion() {
        QFETCH(QString, text);
        QCOMPARE(written(text, Utf8Escapes::None), text.toUtf8());
        QCOMPARE(copyFieldAsServerReads(written(text, Utf8Escapes::CopyText)), std::optional(text.toUtf8()));
    }

    void randomTexts() {
        const char16_t pieces[] = {u'a', u'\\', u'\t', u'\n', u'\r', u' ', 0x7F, 0x80, 0xE9, 0x7FF, 0x800,
                                   0x20AC, 0xD83D, 0xDE00, 0xDBFF, 0xDFFF, 0xFFFD, 0xFFFF, 0x01,
                                   u'N',  u'0',  u'7',  u'x', u'b'};
        QRandomGenerator rng(7);
        for (int round = 0; round < 2000; ++round) {
            QString text;
            const int n = rng.bounded(40);
            for (int i = 0; i < n; ++i)
                text += QChar(pieces[rng.bounded(int(std::size(pieces)))]);
            QCOMPARE(written(text, Utf8Escapes::None), text.toUtf8());
            QCOMPARE(copyFieldAsServerReads(written(text, Utf8Escapes::CopyText)), std::optional(text.toUtf8()));
        }
    }
};

LORVANE_TEST_MAIN(Utf8WriterTest)
#include "tst_utf8_writer.moc"
