#pragma once

#include "app/run_mode.h"

#include <QString>
#include <functional>

namespace lorvane {

// Told how far a source file being opened (parsed) has been read: the file, the bytes read so far
// and its size. It may raise an Error to abandon the opening (a stop request).
using FileReadListener = std::function<void(const QString& path, qint64 done, qint64 total)>;
// Fetches a URL into a file, raising Error with the reason on failure.
using UrlDownloader = std::function<void(const QString& url, const QString& fileName)>;

// What the source code deep in a run asks of whoever started it. They belong to a thread, not to
// the process: a RunScope makes its context's the thread's, a RunHooksScope gives code outside a
// run (a window opening a file, inspect=) its own, and a thread with neither has the defaults.
// So two runs on two threads never call each other's listener.
struct RunHooks {
    // Told as source files open; none by default.
    FileReadListener FileRead;
    // Fetches a session's URL source; none by default, and the source fetches it itself.
    UrlDownloader Download;
    // Whether the run answers to a window (a URL source whose file is there is not fetched
    // again); by default the process's mode.
    bool WindowMode = IsWindowMode();
    // Files of at least this size are read record by record by a run.
    qint64 StreamFromBytes = DefaultStreamFromBytes();

    // 16 MB, unless LORVANE_STREAM_FROM_BYTES says otherwise (tests send small files down the
    // path big ones take, in their own process and the program's).
    static qint64 DefaultStreamFromBytes();

    // The calling thread's hooks: those of its innermost scope, else the defaults.
    static const RunHooks& Current();

    RunHooks WithFileRead(FileReadListener listener) const;
    RunHooks WithDownload(UrlDownloader downloader) const;
    RunHooks WithStreamFromBytes(qint64 bytes) const;
};

// Makes a copy of hooks the calling thread's until the scope ends, then puts the previous ones back.
class RunHooksScope {
public:
    explicit RunHooksScope(RunHooks hooks);
    ~RunHooksScope();
    RunHooksScope(const RunHooksScope&) = delete;
    RunHooksScope& operator=(const RunHooksScope&) = delete;

private:
    RunHooks hooks_;
    const RunHooks* previous_ = nullptr;
};

// Makes hooks (not copied: they must stay while they are the thread's) the calling thread's and
// returns the previous ones, nullptr for the defaults. For scopes, which put the previous back.
const RunHooks* SetThreadRunHooks(const RunHooks* hooks);

} // namespace lorvane
