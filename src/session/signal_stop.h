#pragma once

namespace lorvane {

// SIGINT and SIGTERM during a command-line run. The first one only raises a flag that the run
// reads between records (and while a file opens) and answers by stopping as the Stop button does;
// a second one ends the process at once.
class SignalStop {
public:
    static void Install();
    // Restores the handlers that were there before.
    static void Uninstall();
    static bool Requested();
    // The signal that asked, or 0.
    static int SignalNumber();
    // Forgets a request (tests).
    static void Reset();
};

} // namespace lorvane
