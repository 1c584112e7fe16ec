#include "source/read_progress.h"

namespace lorvane {

void NotifyFileRead(const QString& path, qint64 done, qint64 total) {
    if (const FileReadListener& l = RunHooks::Current().FileRead)
        l(path, done, total);
}

} // namespace lorvane
