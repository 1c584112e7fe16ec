#pragma once

// Text encodings of plain source files, told by their first bytes: "UTF-8", "Unicode" (UTF-16LE),
// "Unicode Big Endian" (UTF-16BE) and "Ansi" (the ANSI code page of config.ini).

#include <QByteArray>
#include <QString>
#include <optional>

namespace lorvane {

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Ansi };

// Any name but the first three selects Ansi.
TextEncoding TextEncodingFromName(const QString& name);

// The byte-order mark of a file: EF BB BF, FE FF, FF FE or empty (also for a file that cannot be read).
QByteArray ReadBom(const QString& fileName);
// EF BB BF "UTF-8", FF FE "Unicode", FE FF "Unicode Big Endian", anything else "Ansi".
QString BomEncodingName(QByteArrayView bom);
// Utf16BE when bytes 0 and 2 of the head are zero, else Utf16LE when bytes 1 and 3 are zero (at
// least 4 bytes), else Utf8.
TextEncoding InferEncoding(QByteArrayView head);
// "Unicode Big Endian" when bytes 0 and 2 are zero, else "Unicode" when bytes 1 and 3 are zero
// (files of at least 4 bytes), else "UTF-8".
QString InferEncodingName(const QString& fileName);
// By the byte-order mark when there is one, else by InferEncodingName.
QString DetectEncodingName(const QString& fileName);

// Decodes bytes; undecodable ones become U+FFFD.
QString DecodeText(TextEncoding encoding, QByteArrayView bytes);
// Decodes bytes, or nothing when they are not valid in the encoding (Ansi always decodes).
std::optional<QString> DecodeTextStrict(TextEncoding encoding, QByteArrayView bytes);

} // namespace lorvane
