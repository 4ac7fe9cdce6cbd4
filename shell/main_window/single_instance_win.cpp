/*
 * Decides which process is the running instance. InstanceLock waits on a named mutex and records
 * whether it now owns it. The two free functions poll by class name for the running instance's
 * relay window, every 20 ms until a time limit runs out: first to find it, and then, after its
 * thread is told to quit, to see it vanish.
 */
#include "shell/main_window/single_instance_win.h"

#include "hooklib/user_objects_win.h"
#include "shell/main_window/relay_window_win.h"

namespace kv {

namespace {
constexpr char kInstanceMutexName[] = "Keyvane_Instance";
constexpr DWORD kPollMs = 20;
} // namespace

// The mutex is released only when Acquire took real ownership; when the lock was counted as held
// without a mutex, m_mutex is empty and nothing is released.
InstanceLock::~InstanceLock() {
    if (m_held && m_mutex) {
        ::ReleaseMutex(m_mutex.get());
    }
}

bool InstanceLock::Acquire(uint32_t waitMs) {
    if (m_held) {
        return true;
    }
    if (!m_mutex) {
        m_mutex = kvhook::CreateUserMutex(kInstanceMutexName);
    }
    if (!m_mutex) {
        // Without the lock (another user's object of that name, no memory) the program still runs.
        m_held = true;
        return true;
    }
    const DWORD result = ::WaitForSingleObject(m_mutex.get(), waitMs);
    // An abandoned mutex, left by an instance that ended without releasing it, still gives this
    // process ownership.
    m_held = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    return m_held;
}

HWND FindRunningInstance(uint32_t waitMs) {
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        if (HWND relay = ::FindWindowA(kRelayWindowClass, nullptr)) {
            return relay;
        }
        // Time is measured from the first search, so a waitMs of 0 makes exactly one search and no
        // sleep.
        if (::GetTickCount64() - start >= waitMs) {
            return nullptr;
        }
        ::Sleep(kPollMs);
    }
}

bool CloseRunningInstance(HWND relay, uint32_t waitMs) {
    // WM_QUIT goes to the relay window's thread and ends its message loop rather than closing the
    // window; a thread id of 0 means the handle no longer names a window, and then only the
    // waiting is done.
    const DWORD thread = ::GetWindowThreadProcessId(relay, nullptr);
    if (thread != 0) {
        ::PostThreadMessageA(thread, WM_QUIT, 0, 0);
    }
    const ULONGLONG start = ::GetTickCount64();
    while (::FindWindowA(kRelayWindowClass, nullptr) != nullptr) {
        if (::GetTickCount64() - start >= waitMs) {
            return false;
        }
        ::Sleep(kPollMs);
    }
    return true;
}

} // namespace kv
