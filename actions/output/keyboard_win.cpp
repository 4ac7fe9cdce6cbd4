#include "actions/output/keyboard_win.h"

#include "hooklib/injection_tags.h"
#include "hooklib/kvhook.h"
#include "hooklib/modifier_views.h"

#include <mmsystem.h>

namespace kv {

namespace {

bool Down(int virtualKey) noexcept {
    return ::GetAsyncKeyState(virtualKey) < 0;
}

void Deliver(const KeyStrokes& strokes, EventArray* events) {
    if (events != nullptr) {
        AppendRecords(strokes, ::timeGetTime(), *events);
    } else {
        SendKeyStrokesNow(strokes);
    }
}

} // namespace

uint32_t GetHeldModifiers() noexcept {
    struct Key {
        int virtualKey;
        uint32_t bit;
    };
    constexpr Key kKeys[] = {
        {VK_SHIFT, held::kShift},           {VK_CONTROL, held::kControl}, {VK_MENU, held::kAlt},
        {VK_LCONTROL, held::kLeftControl},  {VK_LMENU, held::kLeftAlt},   {VK_LSHIFT, held::kLeftShift},
        {VK_RCONTROL, held::kRightControl}, {VK_RMENU, held::kRightAlt},  {VK_RSHIFT, held::kRightShift},
        {VK_LWIN, held::kLeftWin},          {VK_RWIN, held::kRightWin},
    };
    uint32_t word = 0;
    for (const Key& k : kKeys) {
        if (Down(k.virtualKey)) {
            word |= k.bit;
        }
    }
    if ((word & (held::kLeftWin | held::kRightWin)) != 0) {
        word |= held::kWin;
    }
    return word;
}

uint32_t ModifiersToRelease() noexcept {
    uint32_t word = GetHeldModifiers();
    const uint32_t passed = ::HookModifierState(0);
    if (passed != kvhook::modword::kUnknown) {
        word |= kvhook::WithGenericBits(passed & kvhook::modword::kSpecific);
    }
    return word;
}

static_assert(kvhook::modword::kLeftControl == held::kLeftControl && kvhook::modword::kRightWin == held::kRightWin &&
                  kvhook::modword::kWin == held::kWin && kvhook::modword::kShift == held::kShift,
              "the hook library reports the held-modifier word");

std::optional<ModifierViews> HookModifierViews() noexcept {
    uint32_t passed = ::HookModifierState(0);
    uint32_t user = ::HookModifierState(1);
    if (passed == kvhook::modword::kUnknown || user == kvhook::modword::kUnknown) {
        return std::nullopt;
    }
    // A busy system may skip a slow hook for an event. Where the system's key state and the hook's
    // disagree, the system is right: a key up for the system but down for the hook lost its release
    // (the user's, or the hook would have confirmed it), so neither view keeps it; a key down for the
    // system but up for the hook lost its press and counts as passed, not as the user's.
    constexpr uint32_t kSpecific = kvhook::modword::kSpecific;
    const uint32_t system = GetHeldModifiers() & kSpecific;
    const uint32_t lostReleases = passed & ~system & kSpecific;
    const uint32_t lostPresses = system & ~passed & kSpecific;
    passed = kvhook::WithGenericBits(((passed & ~lostReleases) | lostPresses) & kSpecific);
    user = kvhook::WithGenericBits(user & ~lostReleases & kSpecific);
    return ModifierViews{passed, user};
}

void MatchUserModifiersNow(uint32_t withoutHooks) noexcept {
    // The user may let go of a key while the keys go out: each round waits until the hook has seen its
    // keys, then looks again.
    constexpr int kRounds = 3;
    constexpr ULONGLONG kSeenWaitMs = 250;
    try {
        const WinKeyboardLayout layout(nullptr);
        for (int round = 0; round < kRounds; ++round) {
            const std::optional<ModifierViews> views = HookModifierViews();
            KeyStrokes strokes;
            if (!views) {
                MatchModifiers(GetHeldModifiers(), withoutHooks, layout, strokes);
                SendKeyStrokesNow(strokes);
                return; // nothing to look at again
            }
            MatchModifiers(views->passed, views->user, layout, strokes);
            if (strokes.empty()) {
                return;
            }
            if (!SendKeyStrokesNow(strokes)) {
                return;
            }
            const uint32_t aimedAt = views->user & 0xFF00;
            const ULONGLONG start = ::GetTickCount64();
            for (;;) {
                const std::optional<ModifierViews> now = HookModifierViews();
                if (!now || (now->passed & 0xFF00) == aimedAt || (now->user & 0xFF00) != aimedAt ||
                    ::GetTickCount64() - start >= kSeenWaitMs) {
                    break;
                }
                ::Sleep(1);
            }
        }
    } catch (...) {
    }
}

bool IsNumLockOn() noexcept {
    return (::GetKeyState(VK_NUMLOCK) & 1) != 0;
}

uint32_t WinKeyboardLayout::ScanCode(uint32_t virtualKey) const {
    return ::MapVirtualKeyExA(virtualKey, MAPVK_VK_TO_VSC, layout_);
}

uint16_t WinKeyboardLayout::KeyScan(char character) const {
    return static_cast<uint16_t>(::VkKeyScanExA(character, layout_));
}

uint16_t WinKeyboardLayout::UnicodeOf(char character) const {
    wchar_t unit = 0;
    return ::MultiByteToWideChar(CP_ACP, 0, &character, 1, &unit, 1) == 1 ? static_cast<uint16_t>(unit)
                                                                         : static_cast<uint8_t>(character);
}

HKL LayoutOfWindow(HWND window) noexcept {
    const DWORD thread = window != nullptr ? ::GetWindowThreadProcessId(window, nullptr) : 0;
    return ::GetKeyboardLayout(thread);
}

INPUT KeyInput(const KeyStroke& stroke, uint32_t extra) noexcept {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.dwFlags = (stroke.extended ? KEYEVENTF_EXTENDEDKEY : 0u) | (stroke.release ? KEYEVENTF_KEYUP : 0u);
    if (stroke.virtualKey == vkey::kPacket) {
        in.ki.wScan = stroke.unicode; // the character itself; the system reports it as VK_PACKET
        in.ki.dwFlags |= KEYEVENTF_UNICODE;
    } else {
        in.ki.wVk = stroke.virtualKey;
        in.ki.wScan = stroke.scan;
    }
    in.ki.dwExtraInfo = extra;
    return in;
}

bool SendKeyStrokesNow(const KeyStrokes& strokes) noexcept {
    for (const KeyStroke& s : strokes) {
        INPUT in = KeyInput(s, kvhook::kInjectTagOrdinary);
        if (::SendInput(1, &in, sizeof(INPUT)) != 1) {
            return false;
        }
    }
    return true;
}

void AddKeyEvent(uint32_t virtualKey, bool down, HKL layout, EventArray* events) {
    Deliver({MakeKeyStroke(virtualKey, down, WinKeyboardLayout(layout))}, events);
}

void ChangeModifiers(uint32_t from, uint32_t to, HKL layout, EventArray* events, bool onlyIfHeld) {
    KeyStrokes strokes;
    ChangeModifiers(from, to, WinKeyboardLayout(layout), strokes, onlyIfHeld,
                    onlyIfHeld ? GetHeldModifiers() : 0);
    Deliver(strokes, events);
}

} // namespace kv
