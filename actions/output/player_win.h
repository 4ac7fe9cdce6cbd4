#pragma once
// The synchronous player: plays a short key sequence (a paste's Shift+Insert, a copy command, a typed
// text) through a tracker and returns when the hook library has seen it, or after a bounded wait.
// The keys are injected from a thread of the player's own, never from the calling thread (which may
// own the window that receives them) nor the hook's; the caller keeps answering sent messages.

#include "macros/event_array.h"

#include <cstdint>

namespace kv {

// Plays the key records of `events` (WM_KEYDOWN/WM_KEYUP, and system key records) in order, each
// tagged as the program's own and the last with the end tag. False when a key was refused or not
// confirmed in time; the rest is then not sent and a notice says that output stopped.
bool PlayKeysNow(const EventArray& events);

// Plays a macro's paste keys (Shift+Insert, built by the macro) as the program's own output: the
// hook library's flag 0x01 is set meanwhile.
bool PasteWithShiftInsert(const EventArray& pasteKeys);

} // namespace kv
