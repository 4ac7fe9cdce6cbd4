#include "shell/new_macro/new_macro_kind_menu_win.h"

#include "shell/new_macro/new_macro_rules.h"

#include "framework/win/handle_win.h"
#include "framework/win/resource_module_win.h"
#include "hooklib/hook_handles_win.h"
#include "macros/macro_process.h"
#include "macros/special_menu_win.h"
#include "new_macro_ids.h"

#include <utility>

namespace kv {

namespace {

// The title band's text is looked up by this key; the registration pass numbers its titles from 1
// upwards and never reaches it.
constexpr uint32_t kKindMenuTitleKey = 0xFFFFFFFFu;

// What the message filter needs while the menu is tracked.
struct KindMenuTrack {
    HMENU popup = nullptr;
    uint32_t defaultCommand = 0;
    uint32_t chosenByEnter = 0;
};

thread_local KindMenuTrack* t_track = nullptr;

bool ModifierHeld() noexcept {
    for (int key : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN, VK_RWIN}) {
        if ((::GetKeyState(key) & 0x8000) != 0) {
            return true;
        }
    }
    return false;
}

bool AnyItemHighlighted(HMENU menu) noexcept {
    const int count = ::GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        if ((::GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) & MF_HILITE) != 0) {
            return true;
        }
    }
    return false;
}

// Enter without modifiers while nothing is highlighted would close the menu without a choice; it
// takes the suggested kind instead. A highlighted item is the user's choice and keeps its meaning.
LRESULT CALLBACK KindMenuFilter(int code, WPARAM wParam, LPARAM lParam) noexcept {
    KindMenuTrack* track = t_track;
    if (code == MSGF_MENU && track != nullptr && lParam != 0) {
        const MSG& msg = *reinterpret_cast<const MSG*>(lParam);
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && track->defaultCommand != 0 &&
            !ModifierHeld() && !AnyItemHighlighted(track->popup)) {
            track->chosenByEnter = track->defaultCommand;
            ::EndMenu();
            return TRUE;
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

uint32_t AskNewMacroKind(HWND owner, const std::string& content) {
    UniqueHmenu menu(LoadResMenu(IDM_NEW_MACRO_KIND));
    HMENU popup = menu ? ::GetSubMenu(menu.get(), 0) : nullptr;
    if (popup == nullptr) {
        return 0;
    }
    char title[128] = {};
    ::GetMenuStringA(menu.get(), 0, title, sizeof title, MF_BYPOSITION);
    MacroState().registration.menuTitles[kKindMenuTitleKey] = title;
    CSpecialMenu::InsertTitle(popup, kKindMenuTitleKey);

    KindMenuTrack track;
    track.popup = popup;
    const uint32_t suggested = SuggestKind(content);
    if (suggested != kNewMacroNone && ::SetMenuDefaultItem(popup, suggested, FALSE)) {
        track.defaultCommand = suggested;
    }

    KindMenuTrack* const outer = std::exchange(t_track, &track);
    const kvhook::UniqueHook filter(
        ::SetWindowsHookExA(WH_MSGFILTER, &KindMenuFilter, nullptr, ::GetCurrentThreadId()));
    const BOOL command = ::TrackPopupMenu(popup, TPM_RETURNCMD | TPM_CENTERALIGN | TPM_VCENTERALIGN,
                                          ::GetSystemMetrics(SM_CXSCREEN) / 2,
                                          ::GetSystemMetrics(SM_CYSCREEN) / 2, 0, owner, nullptr);
    t_track = outer;

    const uint32_t chosen = command != 0 ? static_cast<uint32_t>(command) : track.chosenByEnter;
    return chosen >= kNewMacroText && chosen <= kNewMacroReminder ? chosen : 0;
}

} // namespace kv
