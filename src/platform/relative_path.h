#pragma once

#include <QString>

namespace lorvane {

// A path written in a file that other programs start us with (cron runs in the home folder):
// absolute, or found from the current folder, it stays as written; a relative path found beside
// the anchor file (a session or workspace file) becomes that path. When neither folder has it,
// the error names both: "Can not find file: " + path + "; neither the current folder (…) nor the
// folder of <anchor> (…) has it."
QString ResolveRelativePath(const QString& path, const QString& anchorFile);

} // namespace lorvane
