#pragma once
// The program's named kernel objects: those shared between the program and the hook library, the
// program's single-instance mutex and the handover of requests between instances. They live in the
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
// The same; `existed` tells whether the name was taken already.
UniqueKernelHandle CreateUserMutex(const char* name, bool* existed) noexcept;

// Creates a page-file-backed section of `size` bytes with read/write access. Only a section this
// call made is returned: when the name is taken already the result is empty and `existed` (optional)
// is set, whoever owns the other section. Empty on failure.
UniqueKernelHandle CreateNewUserSection(const char* name, DWORD size, bool* existed = nullptr) noexcept;
// Opens an existing section with `access` (FILE_MAP_READ ...). Empty when there is none or when the
// current user does not own it.
UniqueKernelHandle OpenUserSection(const char* name, DWORD access) noexcept;

} // namespace kvhook
