#pragma once
// A question a test driver (or a diagnostic tool) may send to the main window and read from the reply,
// so that it waits on what the program has done instead of on time. Answered on the user-interface
// thread between two messages, so an answer is never taken in the middle of a state change or a timer
// tick. Portable: no Windows headers.

#include <cstdint>

#include "macros/app_messages.h"

namespace kv {

// wParam of kMsgQuery.
enum class MainQuery : uint32_t {
    State = 0,             // the MainState
    TrackedForeground = 1, // the foreground window the last foreground tracking saw (its claims follow it)
    SequenceRunning = 2,   // 1 while the worker runs a sequence
    RequestPending = 3,    // 1 while a handed-over request waits to be carried out
    Busy = 4,              // the busy count (above 0 while a state change runs)
    RegistrationPasses = 5, // how many registration passes have run (a title change runs one)
    PassedModifiers = 6,    // the modifiers the hook library saw pass on to the system (held-modifier
                            // word), 0xFFFFFFFF while its hooks are not installed
    UserModifiers = 7,      // the modifiers the user holds, as the hook library follows them
    OutputRunning = 8,      // 1 while a macro's keys go out: the hook library confirms them, and
                            // takes injected keys (a test's among them) for the program's own
};

} // namespace kv
