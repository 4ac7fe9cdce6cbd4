// The hotkey entry control under Wine: a dialog made at run time holds the control and a button on a
// thread of its own (which also runs the control's low-level hook); the test thread injects real keys
// with SendInput and reads the control back through its messages. The real hook library is loaded.

#include "editing/hotkey_entry/hotkey_ctrl_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <commctrl.h>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "editing/hotkey_entry/custom_key_dlg_win.h"
#include "editing/hotkey_entry/hotkey_ctrl_hook_win.h"
#include "framework/test_library_win.h"
#include "framework/win/data_exchange_win.h"
#include "hooklib/hook_protocol.h"
#include "hooklib/kvhook.h"
#include "resources/hotkey_entry_ids.h"
#include "time_to_misbehave.h"

namespace kv_test {
namespace {

using kv::Hotkey;

constexpr int kCtrlId = 100;
constexpr int kButtonId = 101;
constexpr UINT kRunOnUi = WM_APP + 61;
constexpr UINT kPing = WM_APP + 62;
constexpr DWORD kWaitMs = 3000;

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = kWaitMs) {
    const DWORD start = ::GetTickCount();
    while (!condition()) {
        if (::GetTickCount() - start > timeoutMs) {
            return false;
        }
        ::Sleep(10);
    }
    return true;
}

// An in-memory dialog template: the hotkey control, a default push button and a cancel button.
std::vector<WORD> DialogTemplate() {
    std::vector<WORD> t;
    auto dword = [&](DWORD v) {
        t.push_back(LOWORD(v));
        t.push_back(HIWORD(v));
    };
    auto text = [&](const char* s) {
        for (; *s != '\0'; ++s) {
            t.push_back(static_cast<WORD>(*s));
        }
        t.push_back(0);
    };
    auto align = [&] {
        if (t.size() % 2 != 0) {
            t.push_back(0);
        }
    };
    auto item = [&](DWORD style, short x, short y, short cx, short cy, WORD id, const char* cls, const char* title) {
        align();
        dword(style | WS_CHILD | WS_VISIBLE);
        dword(0);
        for (short v : {x, y, cx, cy}) {
            t.push_back(static_cast<WORD>(v));
        }
        t.push_back(id);
        text(cls);
        text(title);
        t.push_back(0);
    };
    dword(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT | DS_MODALFRAME);
    dword(0);
    t.push_back(3);
    for (short v : {10, 10, 200, 60}) {
        t.push_back(static_cast<WORD>(v));
    }
    t.push_back(0); // no menu
    t.push_back(0); // standard class
    text("Hotkey test");
    t.push_back(8);
    text("MS Shell Dlg");
    item(WS_TABSTOP, 6, 6, 120, 14, kCtrlId, kv::kHotKeyCtrlClass, "");
    item(WS_TABSTOP | BS_DEFPUSHBUTTON, 6, 30, 50, 14, IDOK, "BUTTON", "OK");
    item(WS_TABSTOP | BS_PUSHBUTTON, 60, 30, 50, 14, kButtonId, "BUTTON", "Other");
    return t;
}

// The dialog with the control, on its own thread with a dialog-manager message loop.
class ControlDialog {
public:
    ControlDialog() {
        m_thread = std::thread([this] { ThreadMain(); });
        EXPECT_TRUE(WaitFor([this] { return m_dialog.load() != nullptr || m_failed.load(); }));
    }
    ~ControlDialog() {
        if (m_dialog.load() != nullptr) {
            Run([this] { ::DestroyWindow(m_dialog.load()); });
        }
        ::PostThreadMessageA(m_threadId.load(), WM_QUIT, 0, 0);
        m_thread.join();
    }
    ControlDialog(const ControlDialog&) = delete;
    ControlDialog& operator=(const ControlDialog&) = delete;

    HWND Dialog() const { return m_dialog.load(); }
    HWND Control() const { return ::GetDlgItem(m_dialog.load(), kCtrlId); }

    // Runs `f` on the dialog's thread and waits for it.
    void Run(std::function<void()> f) {
        ::SendMessageA(m_dialog.load(), kRunOnUi, 0, reinterpret_cast<LPARAM>(&f));
    }
    // Waits until the dialog's thread has handled everything posted to it so far.
    void Sync() {
        const int target = ++m_pingsSent;
        ::PostMessageA(m_dialog.load(), kPing, 0, 0);
        EXPECT_TRUE(WaitFor([&] { return m_pingsSeen.load() >= target; }));
    }
    void Focus(int id) {
        Run([&] {
            ::SetForegroundWindow(m_dialog.load());
            ::SetFocus(::GetDlgItem(m_dialog.load(), id));
        });
    }
    Hotkey Value() {
        return Hotkey::Unpack(static_cast<uint32_t>(::SendMessageA(Control(), kv::kHotKeyCtrlGetValue, 0, 0)));
    }

    std::atomic<int> changes{0};  // EN_CHANGE from the control
    std::atomic<int> commands{0}; // IDOK, IDCANCEL and the button: what the dialog manager did with keys
    std::atomic<int> keyReports{0}; // the hook library's key reports taken from this thread's queue

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<ControlDialog*>(::GetWindowLongPtrA(hwnd, DWLP_USER));
        if (message == WM_INITDIALOG) {
            ::SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
            return FALSE;
        }
        if (self == nullptr) {
            return FALSE;
        }
        switch (message) {
        case kRunOnUi:
            (*reinterpret_cast<std::function<void()>*>(lParam))();
            return TRUE;
        case kPing:
            ++self->m_pingsSeen;
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == kCtrlId && HIWORD(wParam) == EN_CHANGE) {
                EXPECT_EQ(reinterpret_cast<HWND>(lParam), ::GetDlgItem(hwnd, kCtrlId));
                ++self->changes;
            } else if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == kButtonId) {
                ++self->commands;
            }
            return TRUE;
        default:
            return FALSE;
        }
    }

    static LRESULT CALLBACK CountReports(int code, WPARAM wParam, LPARAM lParam) {
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == kvhook::kMsgKeyReport && s_current != nullptr) {
            ++s_current->keyReports;
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    void ThreadMain() {
        m_threadId = ::GetCurrentThreadId();
        s_current = this;
        const HHOOK counter = ::SetWindowsHookExA(WH_GETMESSAGE, &CountReports, nullptr, ::GetCurrentThreadId());
        EXPECT_TRUE(kv::RegisterHotKeyCtrlClass(::GetModuleHandleA(nullptr)));
        const std::vector<WORD> tmpl = DialogTemplate();
        const HWND dialog = ::CreateDialogIndirectParamA(::GetModuleHandleA(nullptr),
                                                         reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()), nullptr,
                                                         &DialogProc, reinterpret_cast<LPARAM>(this));
        if (dialog == nullptr) {
            m_failed = true;
        } else {
            ::SetForegroundWindow(dialog);
            m_dialog = dialog;
        }
        MSG msg;
        while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
            const HWND current = m_dialog.load();
            if (current == nullptr || !::IsWindow(current) || !::IsDialogMessageA(current, &msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
        }
        ::UnhookWindowsHookEx(counter);
        s_current = nullptr;
    }

    static inline ControlDialog* s_current = nullptr;
    std::thread m_thread;
    std::atomic<DWORD> m_threadId{0};
    std::atomic<HWND> m_dialog{nullptr};
    std::atomic<bool> m_failed{false};
    std::atomic<int> m_pingsSent{0};
    std::atomic<int> m_pingsSeen{0};
};

// One key event; `scan` 0 takes the layout's scan code.
INPUT KeyInput(WORD vk, bool up, WORD scan = 0, DWORD extra = 0) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = scan != 0 ? scan : static_cast<WORD>(::MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | extra;
    return in;
}

// Injects from the calling thread (never the dialog's), one event at a time: each waits for the hooks.
void Inject(std::vector<INPUT> inputs) {
    for (INPUT& in : inputs) {
        ASSERT_EQ(::SendInput(1, &in, sizeof(INPUT)), 1u);
    }
}

// Press of each key in order, then the releases in reverse order.
void Chord(std::initializer_list<WORD> keys) {
    std::vector<INPUT> inputs;
    for (WORD k : keys) {
        inputs.push_back(KeyInput(k, false));
    }
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
        inputs.push_back(KeyInput(*it, true));
    }
    Inject(inputs);
}

uint32_t HookFlags() {
    return HookFlagsChange(0, 0) & ~kvhook::kFlagNoHook;
}

class HotkeyCtrlWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_flagsBefore = HookFlags();
        kv::SetHotKeyCtrlServices({});
    }
    void TearDown() override {
        kv::SetHotKeyCtrlServices({});
        HookFlagsChange(m_flagsBefore, kvhook::kWritableFlags);
    }

    TestLibraryScope m_library; // the strings the control shows and asks with
    uint32_t m_flagsBefore = 0;
};

TEST_F(HotkeyCtrlWinTest, CapturesACombinationAndKeepsItThroughTheReleases) {
    ControlDialog dlg;
    ASSERT_NE(dlg.Dialog(), nullptr);
    dlg.Focus(kCtrlId);
    Chord({VK_CONTROL, VK_MENU, 'K'});
    dlg.Sync();
    EXPECT_EQ(dlg.Value(), (Hotkey{'K', kv::kHotkeyControl | kv::kHotkeyAlt}));
    EXPECT_EQ(dlg.changes.load(), 1);

    // A key of the separate cursor block carries the extended bit.
    Inject({KeyInput(VK_HOME, false, 0, KEYEVENTF_EXTENDEDKEY), KeyInput(VK_HOME, true, 0, KEYEVENTF_EXTENDEDKEY)});
    dlg.Sync();
    EXPECT_EQ(dlg.Value(), (Hotkey{VK_HOME, kv::kHotkeyExtended}));
    EXPECT_EQ(dlg.changes.load(), 2);
}

TEST_F(HotkeyCtrlWinTest, EnterEscapeAndAltCombinationsReachTheControlNotTheDialog) {
    ControlDialog dlg;
    ASSERT_NE(dlg.Dialog(), nullptr);
    dlg.Focus(kCtrlId);
    struct Case {
        std::initializer_list<WORD> keys;
        Hotkey expected;
    };
    const Case cases[] = {
        {{VK_RETURN}, {VK_RETURN, 0}},
        {{VK_ESCAPE}, {VK_ESCAPE, 0}},
        {{VK_MENU, VK_F4}, {VK_F4, kv::kHotkeyAlt}},
    };
    for (const Case& c : cases) {
        Chord(c.keys);
        dlg.Sync();
        EXPECT_EQ(dlg.Value(), c.expected) << c.expected.key;
    }
    EXPECT_EQ(dlg.commands.load(), 0);
    EXPECT_TRUE(::IsWindow(dlg.Dialog()));
    EXPECT_EQ(dlg.changes.load(), 3);
}

TEST_F(HotkeyCtrlWinTest, WindowsKeyAloneAndAsAModifier) {
    ControlDialog dlg;
    ASSERT_NE(dlg.Dialog(), nullptr);
    dlg.Focus(kCtrlId);
    Chord({VK_LWIN});
    dlg.Sync();
    EXPECT_EQ(dlg.Value(), (Hotkey{VK_LWIN, kv::kHotkeyExtended}));

    Chord({VK_SHIFT, VK_RWIN});
    dlg.Sync();
    EXPECT_EQ(dlg.Value(), (Hotkey{VK_RWIN, kv::kHotkeyShift | kv::kHotkeyExtended}));

    Chord({VK_LWIN, 'E'});
    dlg.Sync();
    EXPECT_EQ(dlg.Value(), (Hotkey{'E', kv::kHotkeyWin}));
}

TEST_F(HotkeyCtrlWinTest, DeleteTakesAnEmptyControlAndClearsAFullOne) {
    ControlDialog dlg;
    ASSERT_NE(dlg.Dialog(), nullptr);
    dlg.Focus(kCtrlId);
    Chord({VK_DELETE});
    dlg.Sync();
    EXPECT_EQ(dlg.Value(), (Hotkey{VK_DELETE, 0}));
    Chord({VK_DELETE});
    dlg.Sync();
    EXPECT_EQ(dlg.Value(), (Hotkey{0, 0}));
    EXPECT_EQ(dlg.changes.load(), 1);
    Chord({VK_CONTROL, VK_DELETE});
    dlg.Sync();
    EXPECT_EQ(dlg.Value(), (Hotkey{VK_DELETE, kv::kHotkeyControl}));
}

TEST_F(HotkeyCtrlWinTest, KeysWithoutAVirtualKeyCode) {
    ControlDialog dlg;
    ASSERT_NE(dlg.Dialog(), nullptr);
    dlg.Focus(kCtrlId);
    // A scan code alone: the system has no virtual-key code for it.
    Inject({KeyInput(0, false, 0x6A, KEYEVENTF_SCANCODE), KeyInput(0, true, 0x6A, KEYEVENTF_SCANCODE)});
    dlg.Sync();
    EXPECT_EQ(dlg.Value(), (Hotkey{0x6AFF, 0}));

    // The same key as the hook library delivers it whole, with Control.
    ::PostMessageA(dlg.Control(), WM_HOTKEY, kvhook::kHookHotkeyId, 0x6AFF << 16 | kvhook::kModControl);
    dlg.Sync();
    EXPECT_EQ(dlg.Value(), (Hotkey{0x6AFF, kv::kHotkeyControl}));
    EXPECT_EQ(dlg.changes.load(), 2);
}

TEST_F(HotkeyCtrlWinTest, WholeCombinationOutsideGreedyModeNeedsTheAvailabilityTest) {
    std::atomic<bool> available{false};
    std::atomic<int> tests{0};
    kv::SetHotKeyCtrlServices({nullptr, [] { return false; }, [&](HWND, Hotkey hotkey) {
                                   ++tests;
                                   EXPECT_EQ(hotkey, (Hotkey{'Q', kv::kHotkeyWin | kv::kHotkeyShift}));
                                   return available.load();
                               }});
    ControlDialog dlg;
    ASSERT_NE(dlg.Dialog(), nullptr);
    const LPARAM message = 'Q' << 16 | kvhook::kModWin | kvhook::kModShift;
    ::PostMessageA(dlg.Control(), WM_HOTKEY, kvhook::kHookHotkeyId, message);
    dlg.Sync();
    EXPECT_EQ(dlg.Value(), (Hotkey{0, 0}));
    EXPECT_EQ(dlg.changes.load(), 0);
    available = true;
    ::PostMessageA(dlg.Control(), WM_HOTKEY, kvhook::kHookHotkeyId, message);
    dlg.Sync();
    EXPECT_EQ(dlg.Value(), (Hotkey{'Q', kv::kHotkeyWin | kv::kHotkeyShift}));
    EXPECT_EQ(dlg.changes.load(), 1);
    EXPECT_EQ(tests.load(), 2);
}

// A window with an edit control on a thread of its own, to receive keys while the question is open.
class EditWindowThread {
public:
    EditWindowThread() {
        m_thread = std::thread([this] {
            const HWND edit = ::CreateWindowExA(0, "EDIT", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 200, 60,
                                                nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
            m_threadId = ::GetCurrentThreadId();
            m_edit = edit;
            MSG msg;
            while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
            ::DestroyWindow(edit);
        });
        EXPECT_TRUE(WaitFor([this] { return m_edit.load() != nullptr; }));
    }
    ~EditWindowThread() {
        ::PostThreadMessageA(m_threadId.load(), WM_QUIT, 0, 0);
        m_thread.join();
    }
    HWND Edit() const { return m_edit.load(); }

private:
    std::thread m_thread;
    std::atomic<HWND> m_edit{nullptr};
    std::atomic<DWORD> m_threadId{0};
};

HWND FindQuestionBox(DWORD threadId) {
    HWND found = nullptr;
    ::EnumThreadWindows(
        threadId,
        [](HWND hwnd, LPARAM param) -> BOOL {
            char cls[32] = {};
            ::GetClassNameA(hwnd, cls, sizeof(cls));
            if (std::string(cls) == "#32770" && ::IsWindowVisible(hwnd) && ::GetDlgItem(hwnd, IDNO) != nullptr) {
                *reinterpret_cast<HWND*>(param) = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

std::string TextOf(HWND window) {
    char text[256] = {};
    ::GetWindowTextA(window, text, sizeof(text));
    return text;
}

TEST_F(HotkeyCtrlWinTest, ConflictQuestionKeepsTheKeyboardFreeAndNoEmptiesTheControl) {
    std::atomic<int> lookups{0};
    std::atomic<uintptr_t> tokenSeen{0};
    kv::SetHotKeyCtrlServices({[&](Hotkey hotkey, uintptr_t owner) -> std::optional<std::string> {
                                   ++lookups;
                                   tokenSeen = owner;
                                   if (hotkey == Hotkey{'K', kv::kHotkeyControl}) {
                                       return "Other macro";
                                   }
                                   return std::nullopt;
                               },
                               nullptr, nullptr});
    ControlDialog dlg;
    ASSERT_NE(dlg.Dialog(), nullptr);
    // The owner comes with the loaded value; a later token does not replace it.
    dlg.Run([&] {
        kv::CDataExchange load(dlg.Dialog(), false);
        Hotkey value{VK_F5, kv::kHotkeyControl | kv::kHotkeyShift};
        kv::DDX_HotKeyCtrl(load, kCtrlId, value, 7);
    });
    EXPECT_EQ(::SendMessageA(dlg.Control(), kv::kHotKeyCtrlGetValue, 0, 0), 0x00030074);
    ::SendMessageA(dlg.Control(), kv::kHotKeyCtrlSetValue, Hotkey{VK_F6, 0}.Pack(), 9);
    EXPECT_EQ(dlg.Value(), (Hotkey{VK_F6, 0}));
    EXPECT_EQ(dlg.changes.load(), 0); // setting a value is no change by the user

    // A combination nobody else has.
    dlg.Focus(kCtrlId);
    Chord({VK_CONTROL, 'J'});
    dlg.Sync();
    EXPECT_EQ(dlg.Value(), (Hotkey{'J', kv::kHotkeyControl}));
    EXPECT_EQ(tokenSeen.load(), 7u);
    EXPECT_EQ(dlg.changes.load(), 1);

    EditWindowThread other;
    DWORD dialogThread = ::GetWindowThreadProcessId(dlg.Dialog(), nullptr);
    Chord({VK_CONTROL, 'K'});
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = FindQuestionBox(dialogThread)) != nullptr; }));
    EXPECT_EQ(dlg.changes.load(), 1); // not before the answer
    // The box takes the foreground once it is up; the user turns to another program only then.
    ASSERT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == box; }));

    // While the question is open, keys typed into another program's window arrive there. Under Wine a
    // late focus event of the display server can give the box the foreground back; a key that went to
    // the box then (no key of these is a button's mnemonic) is typed again once the user has turned to
    // the other window again. A key lost while the other window had the keyboard fails.
    auto typeIntoOther = [&](WORD key, const std::string& expected) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            ::SetForegroundWindow(other.Edit());
            ::PostMessageA(other.Edit(), WM_NULL, 0, 0);
            if (!WaitFor([&] { return ::GetForegroundWindow() == other.Edit(); })) {
                continue;
            }
            Chord({key});
            if (WaitFor([&] { return TextOf(other.Edit()) == expected; })) {
                return true;
            }
            if (::GetForegroundWindow() == other.Edit()) {
                return false;
            }
        }
        return false;
    };
    EXPECT_TRUE(typeIntoOther('X', "x")) << TextOf(other.Edit());
    EXPECT_TRUE(typeIntoOther('Z', "xz")) << TextOf(other.Edit());
    EXPECT_NE(FindQuestionBox(dialogThread), nullptr);

    ::PostMessageA(box, WM_COMMAND, IDNO, 0);
    ASSERT_TRUE(WaitFor([&] { return dlg.changes.load() == 2; }));
    EXPECT_EQ(dlg.Value(), (Hotkey{0, 0}));
    EXPECT_EQ(lookups.load(), 2);

    Hotkey saved{1, 1};
    dlg.Run([&] {
        kv::CDataExchange save(dlg.Dialog(), true);
        kv::DDX_HotKeyCtrl(save, kCtrlId, saved, 7);
    });
    EXPECT_EQ(saved, (Hotkey{0, 0}));
}

TEST_F(HotkeyCtrlWinTest, ConflictAnsweredYesKeepsTheCombination) {
    kv::SetHotKeyCtrlServices(
        {[](Hotkey, uintptr_t) -> std::optional<std::string> { return "Activation hotkey"; }, nullptr, nullptr});
    ControlDialog dlg;
    ASSERT_NE(dlg.Dialog(), nullptr);
    ::SendMessageA(dlg.Control(), kv::kHotKeyCtrlSetValue, 0, 1);
    dlg.Focus(kCtrlId);
    Chord({VK_CONTROL, 'K'});
    const DWORD dialogThread = ::GetWindowThreadProcessId(dlg.Dialog(), nullptr);
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = FindQuestionBox(dialogThread)) != nullptr; }));
    ::PostMessageA(box, WM_COMMAND, IDYES, 0);
    ASSERT_TRUE(WaitFor([&] { return dlg.changes.load() == 1; }));
    EXPECT_EQ(dlg.Value(), (Hotkey{'K', kv::kHotkeyControl}));
}

TEST_F(HotkeyCtrlWinTest, LeavingTheControlGivesTheHookLibraryBackItsState) {
    HookFlagsChange(kvhook::kFlagExtendedKeys | kvhook::kFlagHookHotkeys, kvhook::kWritableFlags);
    ControlDialog dlg;
    ASSERT_NE(dlg.Dialog(), nullptr);
    dlg.Focus(kCtrlId);
    EXPECT_EQ(HookFlags(), kvhook::kFlagCapture | kvhook::kFlagGreedy);
    EXPECT_EQ(kv::CaptureHookControl(), dlg.Control());

    // The library reports keys to the control while it captures...
    Chord({VK_SHIFT});
    EXPECT_TRUE(WaitFor([&] { return dlg.keyReports.load() > 0; }));

    // ...the control follows modifiers held alone, but does not keep them when the focus leaves...
    Inject({KeyInput(VK_CONTROL, false)});
    dlg.Sync();
    EXPECT_EQ(dlg.Value(), (Hotkey{0, kv::kHotkeyControl}));
    dlg.Focus(kButtonId);
    Inject({KeyInput(VK_CONTROL, true)});
    EXPECT_EQ(HookFlags(), kvhook::kFlagExtendedKeys | kvhook::kFlagHookHotkeys);
    EXPECT_EQ(kv::CaptureHookControl(), nullptr);
    EXPECT_EQ(dlg.Value(), (Hotkey{0, 0}));

    // ...and afterwards no key goes to anyone on that thread.
    dlg.Sync();
    const int reports = dlg.keyReports.load();
    Chord({VK_SHIFT, 'Z'});
    GiveTimeToMisbehave(300);
    dlg.Sync();
    EXPECT_EQ(dlg.keyReports.load(), reports);
}

TEST_F(HotkeyCtrlWinTest, DestroyedWhileCapturingGivesTheHookLibraryBackItsState) {
    HookFlagsChange(kvhook::kFlagExtendedKeys, kvhook::kWritableFlags);
    std::atomic<int> reports{0};
    {
        ControlDialog dlg;
        ASSERT_NE(dlg.Dialog(), nullptr);
        dlg.Focus(kCtrlId);
        ASSERT_EQ(HookFlags(), kvhook::kFlagCapture | kvhook::kFlagGreedy);
        dlg.Run([&] { ::DestroyWindow(dlg.Control()); });
        EXPECT_EQ(HookFlags(), kvhook::kFlagExtendedKeys);
        EXPECT_EQ(kv::CaptureHookControl(), nullptr);
        dlg.Sync();
        reports = dlg.keyReports.load();
        Chord({VK_SHIFT, 'Z'});
        GiveTimeToMisbehave(300);
        dlg.Sync();
        EXPECT_EQ(dlg.keyReports.load(), reports.load());
    }
}

TEST_F(HotkeyCtrlWinTest, CustomKeyDialogReadsTheStandardControl) {
    struct Case {
        int button;
        INT_PTR expectedResult;
        uint16_t expectedKey;
        uint16_t expectedModifiers;
    };
    const Case cases[] = {
        {IDOK, IDOK, 'K', kv::kHotkeyControl | kv::kHotkeyAlt},
        {IDCANCEL, IDCANCEL, 0x31, 0x04}, // the pair as it was
    };
    for (const Case& c : cases) {
        uint16_t key = 0x31;
        uint16_t modifiers = 0x04;
        kv::CCustomKeyDlg dialog(key, modifiers, nullptr);
        std::thread driver([&] {
            HWND shown = nullptr;
            ASSERT_TRUE(WaitFor([&] {
                shown = dialog.Hwnd();
                return shown != nullptr && ::IsWindowVisible(shown);
            }));
            const HWND hotkey = ::GetDlgItem(shown, IDC_CUSTOM_KEY_HOTKEY);
            EXPECT_EQ(::SendMessageA(hotkey, HKM_GETHOTKEY, 0, 0), 0); // starts empty
            ::SendMessageA(hotkey, HKM_SETHOTKEY, MAKEWORD('K', HOTKEYF_CONTROL | HOTKEYF_ALT), 0);
            ::PostMessageA(shown, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), 0);
        });
        const INT_PTR result = dialog.DoModal();
        driver.join();
        EXPECT_EQ(result, c.expectedResult);
        EXPECT_EQ(key, c.expectedKey);
        EXPECT_EQ(modifiers, c.expectedModifiers);
    }
}

} // namespace
} // namespace kv_test
