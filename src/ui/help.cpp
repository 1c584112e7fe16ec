#include "ui/help.h"

#include "app/ui_services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace lorvane {

QString HelpFolder() {
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {dir + QStringLiteral("/help"), dir + QStringLiteral("/../help"),
                                     dir + QStringLiteral("/../share/lorvane/help")})
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    return dir + QStringLiteral("/help");
}

QString HelpPage(const QString& topic) { return HelpFolder() + u'/' + topic; }

void OpenHelpPage(const QString& topic) {
    const QString page = HelpPage(topic);
    if (!QFileInfo::exists(page) || !UiServices::Current().OpenUrl(page))
        UiServices::Current().ShowMessage(QStringLiteral("The help page \"") + page + QStringLiteral("\" cannot be opened."));
}

} // namespace lorvane
