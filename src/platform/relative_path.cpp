#include "platform/relative_path.h"

#include "platform/error.h"

#include <QDir>
#include <QFileInfo>

namespace lorvane {

QString ResolveRelativePath(const QString& path, const QString& anchorFile) {
    if (path.isEmpty() || anchorFile.isEmpty() || QFileInfo(path).isAbsolute() || QFileInfo::exists(path))
        return path;
    const QString anchorFolder = QFileInfo(anchorFile).absolutePath();
    const QString beside = QDir::cleanPath(QDir(anchorFolder).filePath(path));
    if (QFileInfo::exists(beside))
        return beside;
    throw Error(QStringLiteral("Can not find file: ") + path + QStringLiteral("; neither the current folder (") +
                QDir::currentPath() + QStringLiteral(") nor the folder of ") + QFileInfo(anchorFile).fileName() +
                QStringLiteral(" (") + anchorFolder + QStringLiteral(") has it."));
}

} // namespace lorvane
