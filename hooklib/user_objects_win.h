#pragma once
// The named kernel objects shared between the program and the hook library. They live in the
// session's own namespace ("Local\...") and only the current user may use them: a new object gets
// the user as owner and a DACL that grants access to the user alone; an existing one is accepted only
// when the user owns it, so that another user's or session's object can neither stall nor fake
// anything.

#include "hook_handles_win.h"

namespace kvhook {

// Names without the namespace prefix; the functions below add it.
inline constexpr char kKeyMonEventName[] = "Keyvane_KeyMonEvent";
inline constexpr char kMouseMonEventName[] = "Keyvane_MouseMonEvent";
inline constexpr char kDeadKeySemaphoreName[] = "Keyvane_Semaphore";

// Creates or opens an auto-reset event (not signalled when new). Empty on failure.
UniqueKernelHandle CreateUserEvent(const char* name) noexcept;
// Creates or opens a semaphore with the given counts (used when new). Empty on failure.
UniqueKernelHandle CreateUserSemaphore(const char* name, LONG initial, LONG maximum) noexcept;
// Creates or opens a mutex, not owned. Empty on failure.
UniqueKernelHandle CreateUserMutex(const char* name) noexcept;

} // namespace kvhook
