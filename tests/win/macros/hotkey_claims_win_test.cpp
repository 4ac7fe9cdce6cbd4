// The real hotkey-claim seam under Wine: a combination claimed through RegisterHotKey is taken for every
// other process, a registration pass claims through it, and a press arrives as WM_HOTKEY that runs the
// macros of that combination.

#include "macro_win_test_support.h"

#include "macros/hotkey_claims_win.h"
#include "macros/macro_kinds.h"
#include "macros/menu_macro.h"
#include "macros/registration.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace kv::test {
namespace {

// Modifiers in the MOD_* form that RegisterHotKey takes. The probe process and the hook table
// receive this form.
constexpr UINT kCtrlAltShift = MOD_CONTROL | MOD_ALT | MOD_SHIFT;
// The same three modifiers in the program's own hotkey flags, which is the form SetHotkey takes.
constexpr uint16_t kHotkeyCtrlAltShift = kHotkeyControl | kHotkeyAlt | kHotkeyShift;

// Replaces the macro runner and records each macro it is asked to run, in order, so that a test
// can compare the run sequence by address.
class RecordingRunner : public IMacroRunner {
public:
    std::vector<CMacro*> ran;
    void Run(CMacro& macro) override { ran.push_back(&macro); }
};

// Replaces the keyboard hook with a multiset of (key, flags) pairs. A pair added twice needs two
// removals before it is gone.
class RecordingHook : public IHookHotkeys {
public:
    std::multiset<std::pair<uint32_t, uint32_t>> table;
    void HookHotkeyAdd(uint32_t key, uint32_t flags) override { table.insert({key, flags}); }
    void HookHotkeyRemove(uint32_t key, uint32_t flags) override {
        // Erases a single matching entry only. Removing a pair that was never added does nothing.
        auto found = table.find({key, flags});
        if (found != table.end()) {
            table.erase(found);
        }
    }
};

class HotkeyClaimsWinTest : public MacroWinTest {};

TEST_F(HotkeyClaimsWinTest, ClaimedCombinationIsTakenForASecondProcess) {
    HiddenWindow window;
    ASSERT_NE(window.get(), nullptr);
    SystemHotkeyClaims claims(window.get(), nullptr);
    // The probe runs as a separate process, so its exit code 0 shows that no other program already
    // holds the combination.
    ASSERT_EQ(ProbeTryClaim(kCtrlAltShift, VK_F9), 0) << "the combination must be free before the test";

    ASSERT_TRUE(claims.RegisterSystemHotkey(7, kCtrlAltShift, VK_F9));
    EXPECT_EQ(ProbeTryClaim(kCtrlAltShift, VK_F9), 1);
    // A second id for a combination that is already claimed is refused, even inside the process
    // that holds it.
    EXPECT_FALSE(claims.RegisterSystemHotkey(8, kCtrlAltShift, VK_F9)); // not twice within the program either

    claims.UnregisterSystemHotkey(7);
    // Unregistering by the id given at registration makes the combination free for other processes
    // again.
    EXPECT_EQ(ProbeTryClaim(kCtrlAltShift, VK_F9), 0);
}

// Builds one SendInput batch so that no other input can fall in between. It sends each modifier
// down in order, then the key down and up, then the modifiers up in reverse order. Each event
// carries the scan code that MapVirtualKeyA gives. The test fails unless every event is inserted.
void Press(const std::vector<WORD>& modifiers, WORD key) {
    std::vector<INPUT> inputs;
    auto add = [&](WORD vk, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    for (WORD modifier : modifiers) {
        add(modifier, false);
    }
    add(key, false);
    add(key, true);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
        add(*it, true);
    }
    ASSERT_EQ(::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
}

// Waits for a WM_HOTKEY of the window; nothing after `ms` milliseconds.
std::optional<MSG> WaitForHotkey(HWND window, DWORD ms) {
    // The tick difference is computed in unsigned DWORD arithmetic, so it stays correct when the
    // counter wraps.
    const DWORD start = ::GetTickCount();
    MSG message;
    while (::GetTickCount() - start < ms) {
        // Empties the whole queue and dispatches every other message. Only a WM_HOTKEY addressed
        // to this window ends the wait. Between rounds the loop sleeps for at most 20 ms, or until
        // new input arrives.
        while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_HOTKEY && message.hwnd == window) {
                return message;
            }
            ::DispatchMessageA(&message);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return std::nullopt;
}

TEST_F(HotkeyClaimsWinTest, RegistrationPassClaimsAndAPressRunsTheMacros) {
    HiddenWindow window;
    RecordingRunner runner;
    MacroState().runner = &runner;
    MacroState().ignoringExtendedFlag = true; // the system's hotkey service keeps the claims

    CRootMacro root;
    // Two macros share one combination: one is nested in a folder that was added first, and the
    // other sits at the root.
    auto* folder = static_cast<CMenuMacro*>(root.AddChild(std::make_unique<CMenuMacro>()));
    CMacro* first = folder->AddChild(std::make_unique<CPasteMacro>());
    CMacro* second = root.AddChild(std::make_unique<CPasteMacro>());
    first->SetHotkey({VK_F9, kHotkeyCtrlAltShift});
    second->SetHotkey({VK_F9, kHotkeyCtrlAltShift});

    SystemHotkeyClaims claims(window.get(), nullptr);
    {
        // The pass is scoped so that it has ended before its results are checked.
        RegistrationPass pass(claims);
        pass.Register(root);
    }
    // The nested macro holds the system claim under its own hotkeyId, made through RegisterHotKey.
    // The root-level macro with the same combination gets no id.
    EXPECT_EQ(first->registeredId, first->hotkeyId);
    EXPECT_EQ(first->viaRegisterHotKey, 1);
    EXPECT_EQ(second->registeredId, 0u);
    EXPECT_EQ(ProbeTryClaim(kCtrlAltShift, VK_F9), 1);

    Press({VK_CONTROL, VK_MENU, VK_SHIFT}, VK_F9);
    std::optional<MSG> hotkey = WaitForHotkey(window.get(), 3000);
    ASSERT_TRUE(hotkey) << "no WM_HOTKEY arrived";
    // The wParam of WM_HOTKEY carries the id given at registration, which here is the nested
    // macro's hotkeyId.
    EXPECT_EQ(hotkey->wParam, first->hotkeyId);
    // The lParam packs the modifiers and the virtual key. Once it is turned back into a Hotkey,
    // the tree runs every macro with that combination, first then second.
    EXPECT_TRUE(root.RunIfHotkey(Hotkey::FromHotkeyMessage(static_cast<uint32_t>(hotkey->lParam))));
    EXPECT_EQ(runner.ran, (std::vector<CMacro*>{first, second}));

    // Releasing clears registeredId and drops the system claim, so the probe can take the
    // combination again.
    ReleaseHotkeys(root, claims);
    EXPECT_EQ(first->registeredId, 0u);
    EXPECT_EQ(ProbeTryClaim(kCtrlAltShift, VK_F9), 0);
}

TEST_F(HotkeyClaimsWinTest, CombinationHeldElsewhereGoesToTheHookOnlyInGreedyMode) {
    // A second process holds Ctrl+Alt+Shift+F10 for the whole test, so RegisterHotKey in this
    // process must fail for it.
    ProbeHolder holder(kCtrlAltShift, VK_F10);
    ASSERT_TRUE(holder.Ready());
    HiddenWindow window;
    RecordingHook hook;
    // With a hook given, a combination that RegisterHotKey refuses can fall back to the hook.
    SystemHotkeyClaims claims(window.get(), &hook);
    MacroState().ignoringExtendedFlag = true;

    CRootMacro root;
    CMacro* macro = root.AddChild(std::make_unique<CPasteMacro>());
    macro->SetHotkey({VK_F10, kHotkeyCtrlAltShift});

    // Without greedy mode, a combination held elsewhere is neither claimed nor hooked, and the
    // macro keeps registeredId 0.
    MacroState().settings.greedyMode = false;
    {
        RegistrationPass pass(claims);
        pass.Register(root);
    }
    EXPECT_EQ(macro->registeredId, 0u);
    EXPECT_TRUE(hook.table.empty());

    // In greedy mode the pass routes the combination to the hook instead. The macro then counts as
    // registered under its hotkeyId with viaRegisterHotKey 0, and the hook receives the MOD_*
    // flags.
    MacroState().settings.greedyMode = true;
    {
        RegistrationPass pass(claims);
        pass.Register(root);
        EXPECT_TRUE(pass.HookClaimsMade());
    }
    EXPECT_EQ(macro->registeredId, macro->hotkeyId);
    EXPECT_EQ(macro->viaRegisterHotKey, 0);
    EXPECT_EQ(hook.table, (std::multiset<std::pair<uint32_t, uint32_t>>{{VK_F10, kCtrlAltShift}}));
    ReleaseHotkeys(root, claims);
    EXPECT_TRUE(hook.table.empty());
    // Exit code 0 means the holder's own RegisterHotKey had succeeded.
    EXPECT_EQ(holder.Release(), 0); // the other process held it all along
}

} // namespace
} // namespace kv::test
