#pragma once
// Handle owners of the hook library and its program-side helpers: the class library's owners plus
// a hook owner and a scoped hold of a semaphore.

#include "framework/win/handle_win.h"

#include <windows.h>

namespace kvhook {

using kv::UniqueKernelHandle;
using UniqueHook = kv::UniqueHandle<kv::NullHandleTraits<HHOOK, ::UnhookWindowsHookEx>>;

// Holds a semaphore that was acquired within the wait; releases it on destruction.
class SemaphoreHold {
public:
    SemaphoreHold(HANDLE semaphore, DWORD waitMs) noexcept
        : semaphore_(semaphore != nullptr && WaitForSingleObject(semaphore, waitMs) == WAIT_OBJECT_0
                         ? semaphore
                         : nullptr) {}
    SemaphoreHold(const SemaphoreHold&) = delete;
    SemaphoreHold& operator=(const SemaphoreHold&) = delete;
    ~SemaphoreHold() {
        if (semaphore_ != nullptr) {
            ReleaseSemaphore(semaphore_, 1, nullptr);
        }
    }
    bool held() const noexcept { return semaphore_ != nullptr; }

private:
    HANDLE semaphore_;
};

} // namespace kvhook
