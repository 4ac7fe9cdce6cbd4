#pragma once
// Whether a hotkey is free for this program: a RegisterHotKey probe, and the hotkey availability test
// that looks for desktop shortcuts holding the combination and offers to take it from them.

#include "hotkey.h"
#include "macro_seams.h"

#include <windows.h>

#include <string>
#include <vector>

namespace kv {

// The hotkey id of probes; never given to a macro within the command range.
inline constexpr int kProbeHotkeyId = 0xBFFF;

// A desktop item that is a shell link, and the hotkey it holds.
struct DesktopShortcut {
    std::string path;        // parsing path of the link file
    std::string displayName; // as the desktop shows it
    Hotkey hotkey;           // key word = virtual key, modifiers = HOTKEYF_* flags
};

// The shell links on the desktop (folders, non-folders and hidden items) with their hotkeys; items that
// cannot be read are left out. COM must be initialised on the calling thread.
std::vector<DesktopShortcut> DesktopShortcuts();

// Removes the hotkey of a link file, saves it and tells the shell; false when it could not be saved.
bool ClearShortcutHotkey(const std::string& linkPath);

// The hotkey availability test (window W, hotkey H, quiet): frees H from desktop shortcuts (asking the
// user unless quiet), waits up to 8 s for the system to let it go, and reports why it stays taken.
// Quiet: no questions and no messages. `questions` null: quiet.
bool HotkeyAvailabilityTest(HWND window, Hotkey hotkey, bool quiet, IHotkeyQuestions* questions);

// The availability seam of CheckHotkeyFree: a RegisterHotKey probe (without the Windows-key flag), then
// the availability test with questions allowed.
class HotkeyAvailabilityWin final : public IHotkeyAvailability {
public:
    HotkeyAvailabilityWin(HWND window, IHotkeyQuestions* questions) noexcept
        : window_(window), questions_(questions) {}
    bool IsFree(Hotkey hotkey) override;

private:
    HWND window_;
    IHotkeyQuestions* questions_;
};

// Questions through the program message box, owned by `owner`.
class MessageBoxQuestions final : public IHotkeyQuestions {
public:
    explicit MessageBoxQuestions(HWND owner) noexcept : owner_(owner) {}
    bool AskYesNo(uint32_t stringId, const std::vector<std::string>& inserts) override;
    void ShowMessage(uint32_t stringId, const std::vector<std::string>& inserts) override;

private:
    HWND owner_;
};

} // namespace kv
