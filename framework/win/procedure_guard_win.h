#pragma once
// No exception may cross a window, dialog or hook procedure: the system's frames in between cannot
// unwind. Procedures run their work through GuardedCall, which keeps the first exception of the
// thread; the class library's modal loops end when one is pending and DoModal rethrows it, so a
// failure inside a window surfaces in the code that opened the dialog.

#include <exception>
#include <utility>

namespace kv {

void StorePendingUiException(std::exception_ptr error) noexcept;
bool HasPendingUiException() noexcept;
std::exception_ptr TakePendingUiException() noexcept;

// Runs f(); if it throws, stores the exception and returns `onFailure`.
template <class F, class R> R GuardedCall(F&& f, R onFailure) noexcept {
    try {
        return std::forward<F>(f)();
    } catch (...) {
        StorePendingUiException(std::current_exception());
        return onFailure;
    }
}

} // namespace kv
