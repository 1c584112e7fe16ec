#include "platform/error.h"

#include <cerrno>

namespace lorvane {

int IOError::codeFromErrno(int err) {
    switch (err) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM:
    case EROFS: return 5;
    case EAGAIN: return 32; // a lock held by another process
    case ENOSPC: return 112;
    case EISDIR: return 5;
    default: return err == EPIPE ? 109 : 1000 + err;
    }
}

QString ErrorText(const std::exception& e) {
    if (const auto* err = dynamic_cast<const Error*>(&e))
        return err->message();
    return QString::fromUtf8(e.what());
}

void IOError::raiseFromErrno(int err) { throw IOError(codeFromErrno(err)); }

} // namespace lorvane
