#include "editing/input_prompt/prompt_sources_win.h"

#include "actions/output/clipboard_win.h"
#include "actions/output/keyboard_win.h"
#include "actions/output/player_win.h"
#include "framework/win/handle_win.h"
#include "framework/win/scoped_win.h"

#include <mmsystem.h>

namespace kv {

namespace {

bool WaitForText(bool wanted) {
    const DWORD start = ::GetTickCount();
    while ((::IsClipboardFormatAvailable(CF_TEXT) != FALSE) != wanted) {
        if (::GetTickCount() - start >= kSelectionWaitMs) {
            return false;
        }
        ::Sleep(kSelectionPollMs);
    }
    return true;
}

// Empties the clipboard with a window of the program's own as its owner, so that the copy that
// follows is seen arriving. False when the clipboard could not be opened.
bool EmptyForCopy() {
    const HINSTANCE instance = ::GetModuleHandleA(nullptr);
    WNDCLASSA existing{};
    if (::GetClassInfoA(instance, kSelectionOwnerClass, &existing) == FALSE) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = instance;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = kSelectionOwnerClass;
        ::RegisterClassA(&wc);
    }
    const UniqueHwnd owner(
        ::CreateWindowExA(0, kSelectionOwnerClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr));
    if (!owner) {
        return false;
    }
    const ClipboardSession clipboard(owner.get());
    if (!clipboard) {
        return false;
    }
    ::EmptyClipboard();
    return true;
}

} // namespace

std::string ReadClipboardText(HWND owner) {
    const ClipboardSession clipboard(owner);
    if (!clipboard || ::IsClipboardFormatAvailable(CF_TEXT) == FALSE) {
        return {};
    }
    const LockedGlobal text(::GetClipboardData(CF_TEXT));
    if (!text) {
        return {};
    }
    return TextOfClipboardBlock(static_cast<const char*>(text.data()), text.size());
}

std::string ReadSelectionText(HWND owner) {
    // A copy saved already (a paste whose clipboard has not come back yet) is the user's: it stays
    // for its own restore.
    const bool savedBefore = ClipboardSaved();
    if (!SaveClipboard()) {
        return {};
    }
    std::string selection;
    if (EmptyForCopy()) {
        WaitForText(false);
        PlayKeysNow(BuildCopyKeys(GetHeldModifiers(), IsNumLockOn(), WinKeyboardLayout(), ::timeGetTime()));
        WaitForText(true);
        selection = ReadClipboardText(owner);
    }
    if (!savedBefore) {
        RestoreClipboard();
    }
    return selection;
}

} // namespace kv
