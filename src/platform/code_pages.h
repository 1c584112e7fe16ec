#pragma once

#include <QByteArray>
#include <QString>

namespace lorvane {

// Conversion between Windows code page numbers and text. 1200 (UTF-16LE), 1201 (UTF-16BE) and
// 65001 (UTF-8) are handled here, and so are the single-byte pages kept as our own tables (1252:
// glibc's lacks five Windows bytes; Mac pages that no library here carries). Every other page goes
// through iconv as "CP<n>" or the name IconvNameForCodePage gives, or, where glibc lacks it,
// through ICU (by way of Qt) under IcuNameForCodePage.
enum class CodePageBackend { Own, Iconv, Icu, None };
CodePageBackend BackendOfCodePage(int codePage);
QString IconvNameForCodePage(int codePage);
// Empty for pages ICU is not asked for.
QByteArray IcuNameForCodePage(int codePage);
// The characters of bytes 0x80..0xFF of a page kept as our own table (below 0x80: ASCII), or nullptr.
const char16_t* CodePageHighTable(int codePage);
bool IsCodePageSupported(int codePage);
// Undecodable bytes become U+FFFD.
QString DecodeCodePage(int codePage, QByteArrayView bytes);
// Characters the page cannot hold become "?".
QByteArray EncodeCodePage(int codePage, QStringView text);

// The "ANSI" code page: config.ini [Platform] AnsiCodePage, default 1252.
int AnsiCodePage();
void SetAnsiCodePage(int codePage);
QString DecodeAnsi(QByteArrayView bytes);
QByteArray EncodeAnsi(QStringView text);

} // namespace lorvane
