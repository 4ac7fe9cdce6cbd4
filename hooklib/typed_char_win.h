#pragma once
// The character a key press types in the foreground window's keyboard layout, for the key observer.
// Dead keys are never translated (translation would consume the pending dead key that the user's
// window is composing): a dead key by the dead-key tables, and the key after it, report 0.

#include "hook_decision.h"

#include <windows.h>

namespace kvhook {

class TypedCharacters {
public:
    // `semaphore` guards the dead-key tables while the program fills them; never waited for.
    explicit TypedCharacters(HANDLE semaphore) noexcept : semaphore_(semaphore) {}
    std::uint32_t Of(const KeyEvent& e) noexcept;

private:
    HANDLE semaphore_;
    bool deadKeyPending_ = false;
};

} // namespace kvhook
