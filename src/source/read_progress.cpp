#include "source/read_progress.h"

namespace lorvane {

namespace {
FileReadListener& listener() {
    static FileReadListener l;
    return l;
}
} // namespace

void SetFileReadListener(FileReadListener l) { listener() = std::move(l); }

void NotifyFileRead(const QString& path, qint64 done, qint64 total) {
    if (const FileReadListener& l = listener())
        l(path, done, total);
}

} // namespace lorvane
