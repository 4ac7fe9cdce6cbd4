#pragma once
// The running instance's side of the handover: the one request the main window keeps until it can
// carry it out. Requests arrive from other processes (through the shared section), from a start of
// the program while none ran (the registry value) and from the main window's own thread (a memory
// block). Which process of the same user sent a request cannot be known; what is checked is that the
// section belongs to the current user and that every block is well formed.

#include <windows.h>

#include <optional>

#include "shell/startup/handover_block.h"

namespace kv {

class PendingRequest {
public:
    // WM_APP+104. `sentFromOwnThread` is what HandoverSentFromOwnThread() says in the window
    // procedure. A memory block in wParam is read only when the own thread sent it through
    // SendHandoverFromOwnThread; otherwise wParam is ignored and the request is read from the shared
    // section. Any pending request is dropped first. True when a request is pending afterwards (the
    // caller posts WM_APP+105).
    bool Receive(WPARAM wParam, bool sentFromOwnThread) noexcept;

    // At the main window's start: the request a start of the program stored while no instance ran.
    // The value is deleted whether or not it is well formed; a malformed one is ignored. True when a
    // request was taken over (it replaces a pending one).
    bool TakeOverStored() noexcept;

    bool IsPending() const noexcept { return m_request.has_value(); }
    // The pending request, which is no longer pending.
    std::optional<HandoverRequest> Take() noexcept;

private:
    std::optional<HandoverRequest> m_request;
};

// Whether the message being handled was sent by the window's own thread or posted, rather than sent
// from another thread or process. For the window procedure's handler of WM_APP+104.
bool HandoverSentFromOwnThread() noexcept;

// Sends a request to the main window in a memory block from the main window's own thread (a new-macro
// request of a SmartAdd macro). The window's handler of WM_APP+104 answers 1 when a request is pending
// after Receive. Call it outside the handling of a message sent by another thread (the window would
// take the block for one from elsewhere and ignore it). False when the window belongs to another
// thread, the block could not be made or the window did not take the request.
bool SendHandoverFromOwnThread(HWND mainWindow, const HandoverRequest& request) noexcept;

} // namespace kv
