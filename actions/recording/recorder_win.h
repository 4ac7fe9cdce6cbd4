#pragma once
// Recording of the user's keys and mouse actions through the hook library. The main window sets up
// the target event array, calls StartRecording when it enters its recording state and passes the
// library's reports to RecordKey (0x8066) and RecordMouse (0x806B) while IsRecording holds. Everything
// runs on the user-interface thread.

#include "macros/event_array.h"

#include <windows.h>

#include <cstdint>

namespace kv {

// Starts recording into `target` (a recording that still runs is stopped first): all hook flags off,
// the pointer, screen and window-context records, then the recording flag with `mainWindow` as key
// and mouse observer. The modifiers of the hotkey that started the recording are neutralised.
// `target` must outlive the recording.
void StartRecording(HWND mainWindow, EventArray& target);

// Clears the recording flag, stops the observers and forgets the target. Nothing when idle.
void StopRecording() noexcept;

bool IsRecording() noexcept;

// A key report: `info` is the hook library's key word, `time` its time in ms. Control+Break stops the
// recording, is not recorded, and the main window is sent kMsgChangeState with wParam 2.
void RecordKey(uint32_t info, uint32_t time) noexcept;

// A mouse report: code 0 gives the time of the next mouse record, code 1 a window that became active
// (its context is recorded unless it is this process's), any other code a mouse message and its high
// data with `value` the point.
void RecordMouse(uint32_t code, uint32_t value) noexcept;

} // namespace kv
