#pragma once

#include <QString>
#include <functional>

namespace lorvane {

// Told how far a source file being opened (parsed) has been read: the file, the bytes read so far
// and its size. It may raise an Error to abandon the opening (a stop request).
using FileReadListener = std::function<void(const QString& path, qint64 done, qint64 total)>;

// One listener for the process (the command line's progress display); empty removes it.
void SetFileReadListener(FileReadListener listener);
// Called by the readers as they read; does nothing without a listener.
void NotifyFileRead(const QString& path, qint64 done, qint64 total);

} // namespace lorvane
