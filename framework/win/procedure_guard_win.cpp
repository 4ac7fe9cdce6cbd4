/*
 * Holds each thread's pending UI exception. Only the first one stored is kept, and taking it
 * clears the slot for the next one.
 */
#include "framework/win/procedure_guard_win.h"

namespace kv {

namespace {
thread_local std::exception_ptr t_pending;
}

void StorePendingUiException(std::exception_ptr error) noexcept {
    if (!t_pending) {
        t_pending = std::move(error);
    }
}

bool HasPendingUiException() noexcept {
    return static_cast<bool>(t_pending);
}

std::exception_ptr TakePendingUiException() noexcept {
    return std::exchange(t_pending, nullptr);
}

} // namespace kv
