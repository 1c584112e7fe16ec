#include "session/signal_stop.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace lorvane {

namespace {

std::atomic<int> g_signal{0};
struct sigaction g_oldInt, g_oldTerm;
bool g_installed = false;

void onSignal(int sig) {
    int expected = 0;
    if (g_signal.compare_exchange_strong(expected, sig))
        return;
    // The second signal: no waiting for the batch. Only async-signal-safe calls from here.
    static const char text[] = "Lorvane: second signal, exiting at once\n";
    const ssize_t ignored = ::write(STDERR_FILENO, text, sizeof text - 1);
    (void)ignored;
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

} // namespace

void SignalStop::Install() {
    if (g_installed)
        return;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = &onSignal;
    sigemptyset(&sa.sa_mask);
    // Interrupted reads and writes (the database socket, the files) carry on.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, &g_oldInt);
    ::sigaction(SIGTERM, &sa, &g_oldTerm);
    g_installed = true;
}

void SignalStop::Uninstall() {
    if (!g_installed)
        return;
    ::sigaction(SIGINT, &g_oldInt, nullptr);
    ::sigaction(SIGTERM, &g_oldTerm, nullptr);
    g_installed = false;
}

bool SignalStop::Requested() { return g_signal.load(std::memory_order_relaxed) != 0; }
int SignalStop::SignalNumber() { return g_signal.load(); }
void SignalStop::Reset() { g_signal = 0; }

} // namespace lorvane
