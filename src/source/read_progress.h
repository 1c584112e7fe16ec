#pragma once

#include "app/run_hooks.h"

#include <QString>

namespace lorvane {

// Called by the readers as they read: tells the calling thread's file-read listener (the run's,
// or that of a RunHooksScope), if it has one.
void NotifyFileRead(const QString& path, qint64 done, qint64 total);

} // namespace lorvane
