#pragma once
// One instance of the program per user session. The first start holds a session-local mutex for its
// whole run; a start that cannot take it is a second instance, which meets the first at its relay
// window. The mutex is taken before anything else is prepared, so two starts close together cannot
// both run.

#include <windows.h>

#include <cstdint>

#include "framework/win/handle_win.h"

namespace kv {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Tries to become the running instance, waiting at most `waitMs` for an ending one to let go.
    // True when this process now holds the lock (also when the lock could not be made at all, which
    // leaves only the relay window to tell instances apart).
    bool Acquire(uint32_t waitMs);
    bool Held() const noexcept { return m_held; }

private:
    UniqueKernelHandle m_mutex;
    bool m_held = false;
};

// The relay window of the running instance, waiting up to `waitMs` for it to appear; null when none.
HWND FindRunningInstance(uint32_t waitMs);

// Asks the running instance to end (WM_QUIT to the thread of its relay window) and waits up to
// `waitMs` until its relay window is gone. True when it is gone.
bool CloseRunningInstance(HWND relay, uint32_t waitMs);

} // namespace kv
