#include "ui/widgets/busy_work.h"

#include "app/run_hooks.h"

#include <QEventLoop>
#include <QThread>
#include <exception>
#include <memory>

namespace lorvane {

void RunWhileRepainting(const std::function<void()>& work) {
    std::exception_ptr failure;
    // The work is still the caller's: it reads files as the caller's thread would.
    const RunHooks hooks = RunHooks::Current();
    std::unique_ptr<QThread> thread(QThread::create([&work, &failure, &hooks] {
        const RunHooksScope callers(hooks);
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    // The finished signal is queued to this thread, so it cannot be missed between start and exec.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace lorvane
