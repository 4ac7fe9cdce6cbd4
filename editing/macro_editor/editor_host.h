#pragma once
// What the macro editor needs from the program around it: the local tree and event list, the
// settings-changed flag, the common word table, and a few services that belong to the main window
// (notes, recording, the macro browser, the scheduled-event editor). The main window implements the
// host; the editor does not reach into the shell.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "macros/event_array.h"
#include "scheduler/event_lists.h"

namespace kv {

class CMacro;
class CTimerEvent;

class IMacroEditorHost {
public:
    virtual ~IMacroEditorHost() = default;
    // Shows one-time note `note` (its show-again choice is the host's); false when the user cancelled.
    virtual bool ShowOneTimeNote(HWND owner, int note) = 0;
    // The main window enters its recording state with `target` as the array recorded into; it hides the
    // editor while the user records and shows it again afterwards.
    virtual void StartRecording(HWND editor, EventArray& target) = 0;
    // The macro browser; the chosen macro of the local tree, or null when the user cancelled.
    virtual CMacro* BrowseForMacro(HWND owner) = 0;
    // The scheduled-event editor on `event`; false when it is not available or was cancelled.
    virtual bool EditScheduledEvent(HWND owner, CTimerEvent& event) = 0;
};

struct MacroEditorContext {
    CMacro* localRoot = nullptr;              // the local tree (menu paths, link targets)
    TimerEventArray* localEvents = nullptr;   // the local event list (the reminder's schedule)
    std::function<void()> markSettingsChanged; // sets the settings-changed flag
    std::vector<std::string> commonWords;     // the common word table: entry = kind code
    IMacroEditorHost* host = nullptr;
};

} // namespace kv
