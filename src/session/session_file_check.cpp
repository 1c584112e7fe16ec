#include "session/session_file_check.h"

#include "platform/error.h"
#include "platform/file_util.h"
#include "platform/ini_file.h"
#include "platform/strings.h"
#include "session/session_object_factory.h"
#include "session/table_dest_options.h"

#include <QFileInfo>

namespace lorvane {

namespace {

QString sectionOf(const QString& fileName, const ConvertSessionObjectFactory& sessions) {
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString type = dot >= 0 ? sessions.GetConvertTypeByExt(name.mid(dot)) : QString();
    const QString section = sessions.GetSessionFileSetting(type).SectionName;
    return section.isEmpty() ? QStringLiteral("Load") : section;
}

bool looksBinary(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return false; // UTF-16 text has zero bytes of its own
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x09 || (b > 0x0D && b < 0x20 && b != 0x1A))
            return true;
    }
    return false;
}

} // namespace

QString CheckSessionFile(const QString& fileName, const ConvertSessionObjectFactory& sessions) {
    const QString prefix = QStringLiteral("session file: ") + fileName;
    const QByteArray bytes = ReadWholeFile(fileName);
    if (Trim(QString::fromUtf8(bytes)).isEmpty())
        return prefix + QStringLiteral(" is empty.");
    if (looksBinary(bytes))
        return prefix + QStringLiteral(" is not a session file (it holds binary data).");
    MyIniFile ini(fileName);
    const QString section = sectionOf(fileName, sessions);
    if (IndexOfText(ini.ReadSections(), section) < 0)
        return prefix + QStringLiteral(" is not a session file: it has no [") + section + QStringLiteral("] section.");
    const QString convertType = Trim(ini.ReadString(section, QStringLiteral("ConvertType")));
    if (!convertType.isEmpty() && sessions.GetSessionFileSetting(convertType).DefaultExt.isEmpty())
        return prefix + QStringLiteral(": \"ConvertType\" ") + convertType +
               QStringLiteral(" is not a session type this program runs (XmlToTable, XmlSetToTable).");
    const QString loadType = Trim(ini.ReadString(section, QStringLiteral("LoadType")));
    if (!loadType.isEmpty()) {
        const std::optional<int> number = TryStrToInt(loadType);
        if (!number || *number < 0 || *number >= DestTableOptions::LoadTypeNames().size())
            return prefix + QStringLiteral(": \"LoadType\" ") + loadType +
                   QStringLiteral(" is not a load type (0 Append, 1 Replace, 2 Update, 3 Upsert).");
    }
    {
        TableDestOptions dest;
        try {
            dest.LoadFromIni(ini, section);
        } catch (const Error&) {
            return {}; // the load tells what it cannot read
        }
        for (qsizetype i = 0; i < dest.DestFieldNames.size(); ++i)
            if (Trim(dest.DestFieldNames[i]).isEmpty())
                return prefix + QStringLiteral(": \"DestFields\" item %1 has no field name.").arg(i + 1);
    }
    return {};
}

bool SessionWantsCreateTable(const QString& fileName, const ConvertSessionObjectFactory& sessions) {
    const MyIniFile ini(fileName);
    return ini.ReadBool(sectionOf(fileName, sessions), QStringLiteral("CreateTable"), false);
}

} // namespace lorvane
