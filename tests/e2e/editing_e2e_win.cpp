// Editing macros in the program as a user does it: the macro editor opened from the main window, keys
// pressed into its hotkey control, renaming in the tree, and a recording started by the record hotkey;
// then the new hotkeys used from another window.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macros/macro_kinds.h"
#include "macros/menu_macro.h"
#include "program_session_win.h"
#include "resources/main_window_ids.h"
#include "shell/handover/handover_sender_win.h"
#include "shell/settings/settings.h"
#include "target_window_win.h"

namespace kv::e2e {
namespace {

// Milliseconds allowed for the program's main window to appear.
constexpr DWORD kStartMs = 20000;
// The modifier flags sit in the high word of a hotkey value, above the virtual key. For example,
// Control|Alt is 0x06, so Control+Alt+H is 0x06 << 16 | 0x48 = 0x00060048.
constexpr uint16_t kHotkeyControl = 0x02;
constexpr uint16_t kHotkeyAlt = 0x04;
// Set alone with the left Windows key: 0x08 << 16 | 0x5B = 0x0008005B.
constexpr uint16_t kHotkeyExtended = 0x08;

// Controls of the macro editor.
constexpr int kKindList = 1027;
constexpr int kName = 1016;
constexpr int kHotkey = 1017;
constexpr int kText = 1028;
// Private messages of the hotkey control: the set message takes the value in wParam, and the get
// message returns it.
constexpr UINT kHotkeySetValue = WM_USER + 1;
constexpr UINT kHotkeyGetValue = WM_USER + 2;

// The first root item is the folder "Letters", which holds "Signature". The renaming test reads
// that first root item, and the handover test checks that "Signature" is still there.
std::unique_ptr<CRootMacro> SmallTree() {
    auto root = std::make_unique<CRootMacro>();
    root->guid = NewMacroGuid();
    auto folder = MakeMacro<CMenuMacro>("Letters");
    auto text = MakeMacro<CPasteMacro>("Signature");
    text->text = "Regards";
    folder->AddChild(std::move(text));
    root->AddChild(std::move(folder));
    auto other = MakeMacro<CPasteMacro>("Address");
    other->text = "Main Street";
    root->AddChild(std::move(other));
    return root;
}

// Another process's window gets the keyboard focus through its thread's input, the way a click would.
void FocusControl(HWND window, HWND control) {
    // Attaching to the window's thread lets SetFocus act on another process's control. The wait
    // for the focus is bounded at 5 s and its result is not reported.
    const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
    const bool attached = ::AttachThreadInput(::GetCurrentThreadId(), thread, TRUE) != FALSE;
    ::SetForegroundWindow(window);
    ::SetFocus(control);
    if (attached) {
        ::AttachThreadInput(::GetCurrentThreadId(), thread, FALSE);
    }
    WaitUntil(
        [&] {
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            return ::GetGUIThreadInfo(thread, &info) && info.hwndFocus == control;
        },
        5000);
}

// Presses and releases one key given by virtual key and scan code, as a keyboard sends it (the Windows
// keys are extended keys).
bool PressRawKey(WORD vk, WORD scan, bool extended = false) {
    // Down and up go in one SendInput call, so no other input is inserted between them. The
    // function returns true only when both events were inserted.
    INPUT inputs[2] = {};
    for (INPUT& input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.wScan = scan;
        input.ki.dwFlags = extended ? KEYEVENTF_EXTENDEDKEY : 0;
    }
    // Only the second event is the release; the extended flag stays on both events.
    inputs[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    return ::SendInput(2, inputs, sizeof(INPUT)) == 2;
}

class MacroEditor {
public:
    explicit MacroEditor(HWND dialog) : dialog_(dialog) {}
    HWND Hwnd() const noexcept { return dialog_; }
    HWND Item(int id) const { return ::GetDlgItem(dialog_, id); }

    // CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent by hand to make the dialog
    // react as it would to a user's choice. Returns false when no item's data equals `kind`.
    bool ChooseKind(uint32_t kind) {
        HWND list = Item(kKindList);
        const LRESULT count = ::SendMessageA(list, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            if (static_cast<uint32_t>(::SendMessageA(list, CB_GETITEMDATA, i, 0)) == kind) {
                ::SendMessageA(list, CB_SETCURSEL, i, 0);
                ::SendMessageA(dialog_, WM_COMMAND, MAKEWPARAM(kKindList, CBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(list));
                return true;
            }
        }
        return false;
    }
    void SetText(int id, const std::string& text) { ::SendMessageA(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())); }
    uint32_t HotkeyValue() const { return static_cast<uint32_t>(::SendMessageA(Item(kHotkey), kHotkeyGetValue, 0, 0)); }
    // Focuses the hotkey control and lets `press` send keys to it; the value it holds once it is
    // `expected`, or after 5 s.
    template <class Press> uint32_t PressIntoHotkey(Press press, uint32_t expected) {
        // The value is read again after the wait, so a wrong or late value shows up in the
        // caller's EXPECT. An ASSERT inside `press` only returns from the lambda.
        FocusControl(dialog_, Item(kHotkey));
        press();
        WaitUntil([&] { return HotkeyValue() == expected; }, 5000);
        return HotkeyValue();
    }
    // Posted rather than sent, so the caller does not block while the dialog closes; WaitClosed
    // follows.
    void Confirm() { ::PostMessageA(dialog_, WM_COMMAND, IDOK, 0); }

private:
    HWND dialog_;
};

class EditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The data is written before each start. The record hotkey Control+Alt+R is what the
        // recording test presses.
        PrepareProgramData(SmallTree(), 0x80000000u, [](Settings& settings) {
            settings.recordHotkey = Hotkey{'R', kHotkeyControl | kHotkeyAlt};
        });
    }

    // Starts the program with its window shown.
    HWND StartShown() {
        // Returns nullptr when the program does not start or no main window appears within
        // kStartMs.
        if (!program_.Start("")) {
            return nullptr;
        }
        HWND main = program_.WaitForMainWindow(kStartMs);
        if (main != nullptr) {
            WaitUntil([&] { return ::IsWindowVisible(main) != FALSE; }, 5000);
        }
        return main;
    }
    HWND WaitForEditor(HWND main) {
        HWND editor = nullptr;
        // Any visible dialog of the program other than the main window counts as the editor; the
        // result is nullptr after 10 s.
        WaitUntil([&] { return (editor = program_.VisibleDialogOtherThan(main)) != nullptr; }, 10000);
        return editor;
    }
    bool WaitClosed(HWND window) {
        // A closed editor may be destroyed or only hidden, and either counts.
        return WaitUntil([&] { return ::IsWindow(window) == FALSE || ::IsWindowVisible(window) == FALSE; }, 10000);
    }
    void ToTray(HWND main) {
        ::PostMessageA(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        program_.WaitForState(MainState::Tray);
        WaitUntil([&] { return ::IsWindowVisible(main) == FALSE; }, 5000);
    }

    ProgramProcess program_;
};

TEST_F(EditingTest, NewTextMacroFromTheEditorTypesItsTextWithTheHotkeyPressedIntoTheEditor) {
    HWND main = StartShown();
    ASSERT_NE(main, nullptr);
    ::PostMessageA(main, WM_COMMAND, IDC_NEW, 0);
    MacroEditor editor(WaitForEditor(main));
    ASSERT_NE(editor.Hwnd(), nullptr) << "New did not open the macro editor";
    ASSERT_TRUE(editor.ChooseKind(1));
    editor.SetText(kName, "Greeting");
    editor.SetText(kText, "Hello from the editor");
    // 0x06 << 16 | 'H' = 0x00060048.
    const uint32_t expected = static_cast<uint32_t>(kHotkeyControl | kHotkeyAlt) << 16 | 'H';
    const uint32_t value =
        editor.PressIntoHotkey([] { ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, 'H'})); }, expected);
    EXPECT_EQ(value, expected);
    editor.Confirm();
    ASSERT_TRUE(WaitClosed(editor.Hwnd())) << "OK did not close the editor";

    // The program must follow the target window before the hotkey is pressed; otherwise the output
    // could go elsewhere.
    ToTray(main);
    TargetWindow target("Target");
    target.Activate();
    ASSERT_TRUE(program_.Follows(target.Window()));
    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, 'H'}));
    EXPECT_TRUE(WaitUntil([&] { return target.EditText() == "Hello from the editor"; }, 8000))
        << "the new macro's hotkey gave \"" << target.EditText() << "\"";
    EXPECT_TRUE(program_.End());
}

TEST_F(EditingTest, WindowsKeyAloneAndAKeyWithoutVirtualKeyCodeBecomeWorkingHotkeys) {
    HWND main = StartShown();
    ASSERT_NE(main, nullptr);

    // The left Windows key pressed and released alone.
    ::PostMessageA(main, WM_COMMAND, IDC_NEW, 0);
    MacroEditor first(WaitForEditor(main));
    ASSERT_NE(first.Hwnd(), nullptr);
    ASSERT_TRUE(first.ChooseKind(1));
    first.SetText(kName, "Windows key");
    first.SetText(kText, "win");
    // The Windows key alone: extended flag with no modifiers, 0x0008005B.
    const uint32_t winExpected = static_cast<uint32_t>(kHotkeyExtended) << 16 | VK_LWIN;
    const uint32_t win = first.PressIntoHotkey([] { ASSERT_TRUE(PressRawKey(VK_LWIN, 0x5B, true)); }, winExpected);
    EXPECT_EQ(win, winExpected);
    first.Confirm();
    ASSERT_TRUE(WaitClosed(first.Hwnd()));

    // A key whose virtual-key code is 0xFF, known by its scan code.
    ::PostMessageA(main, WM_COMMAND, IDC_NEW, 0);
    MacroEditor second(WaitForEditor(main));
    ASSERT_NE(second.Hwnd(), nullptr);
    ASSERT_TRUE(second.ChooseKind(1));
    second.SetText(kName, "Special key");
    second.SetText(kText, "special");
    // The control's value is the key without modifiers here.
    const uint32_t special = second.PressIntoHotkey([] { ASSERT_TRUE(PressRawKey(0xFF, 0x6A)); }, 0x6AFFu);
    EXPECT_EQ(special & 0xFFFF, 0x6AFFu);
    second.Confirm();
    ASSERT_TRUE(WaitClosed(second.Hwnd()));

    ToTray(main);
    TargetWindow target("Target");
    target.Activate();
    ASSERT_TRUE(program_.Follows(target.Window()));
    ASSERT_TRUE(PressRawKey(VK_LWIN, 0x5B, true));
    EXPECT_TRUE(WaitUntil([&] { return target.EditText() == "win"; }, 8000))
        << "the Windows key alone gave \"" << target.EditText() << "\"";
    // The high bit of GetAsyncKeyState means the key is down, and it must clear after the output.
    EXPECT_TRUE(WaitUntil([] { return (::GetAsyncKeyState(VK_LWIN) & 0x8000) == 0; }, 5000))
        << "the Windows key stayed down after its hotkey";
    // The text is there before the paste's last keys have gone out.
    ASSERT_TRUE(program_.WaitForOutputEnd());
    // The first output may have moved the foreground, so the target is activated again before the
    // second hotkey.
    target.Activate();
    ASSERT_TRUE(program_.Follows(target.Window()));
    ASSERT_TRUE(PressRawKey(0xFF, 0x6A));
    EXPECT_TRUE(WaitUntil([&] { return target.EditText() == "winspecial"; }, 8000))
        << "the key without a virtual-key code gave \"" << target.EditText() << "\"";
    EXPECT_TRUE(program_.End());
}

// The text of another process's tree item, read through memory of that process.
std::string RemoteItemText(HWND tree, HTREEITEM item) {
    // TVM_GETITEM needs its TVITEMA and text buffer in the tree's own process. One block there
    // holds the item struct followed by 256 text bytes. The request is written in, sent, and the
    // text read back. Placeholder strings report a failed open or allocation.
    DWORD pid = 0;
    ::GetWindowThreadProcessId(tree, &pid);
    HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process == nullptr) {
        return "<no access>";
    }
    constexpr size_t kTextSize = 256;
    auto* remote = static_cast<char*>(
        ::VirtualAllocEx(process, nullptr, sizeof(TVITEMA) + kTextSize, MEM_COMMIT, PAGE_READWRITE));
    std::string text = "<no memory>";
    if (remote != nullptr) {
        TVITEMA request{};
        request.mask = TVIF_TEXT;
        request.hItem = item;
        // This address lies inside the remote block, so it is valid in the tree's process.
        request.pszText = remote + sizeof(TVITEMA);
        request.cchTextMax = kTextSize;
        ::WriteProcessMemory(process, remote, &request, sizeof request, nullptr);
        // On failure the text stays "<no memory>".
        if (::SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote))) {
            char buffer[kTextSize] = {};
            ::ReadProcessMemory(process, remote + sizeof(TVITEMA), buffer, kTextSize - 1, nullptr);
            text = buffer;
        }
        ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    ::CloseHandle(process);
    return text;
}

TEST_F(EditingTest, RenamingInTheTreeTakesTheTextWithEnterAndKeepsTheNameForAnEmptyText) {
    HWND main = StartShown();
    ASSERT_NE(main, nullptr);
    HWND tree = ::GetDlgItem(main, IDC_MACRO_TREE);
    ASSERT_NE(tree, nullptr);
    // By SmallTree, the first root item is "Letters", as the next assertion checks.
    HTREEITEM item = reinterpret_cast<HTREEITEM>(::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(RemoteItemText(tree, item), "Letters");

    // Selects the item, focuses the tree, and starts the label edit. It then replaces the edit's
    // text and ends the edit with a real Enter, as a user would. The wait, up to 3 s, is for the
    // label edit to be destroyed.
    const auto rename = [&](const char* text) {
        ::SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        FocusControl(main, tree);
        HWND edit = reinterpret_cast<HWND>(::SendMessageA(tree, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(item)));
        ASSERT_NE(edit, nullptr) << "the label edit did not start";
        ::SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
        FocusControl(main, edit);
        ASSERT_TRUE(PressKeys({VK_RETURN}));
        WaitUntil([&] { return ::IsWindow(edit) == FALSE; }, 3000);
    };
    rename("Correspondence");
    EXPECT_EQ(RemoteItemText(tree, item), "Correspondence");
    EXPECT_TRUE(::IsWindowVisible(main)) << "Enter in the label edit closed the main window";
    // An empty label must leave the previous name in place.
    rename("");
    EXPECT_EQ(RemoteItemText(tree, item), "Correspondence");
    EXPECT_TRUE(::IsWindowVisible(main));
    EXPECT_TRUE(program_.End());
}

TEST_F(EditingTest, RecordHotkeyRecordsUntilControlBreakAndTheRecordingPlaysBack) {
    ASSERT_TRUE(program_.Start("-minimized"));
    HWND main = program_.WaitForMainWindow(kStartMs);
    ASSERT_NE(main, nullptr);
    TargetWindow target("Target");
    target.Activate();
    ASSERT_TRUE(program_.Follows(target.Window()));

    // The record hotkey set in SetUp.
    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, 'R'}));
    // The editor opens and hides itself while the recording runs, with the target in front again.
    ASSERT_TRUE(program_.WaitForState(MainState::Recording)) << "the record hotkey did not start a recording";
    target.Activate();
    ASSERT_TRUE(PressKeys({'Q'}));
    ASSERT_TRUE(PressKeys({'W'}));
    // Lower case, because no Shift was down during the recording.
    EXPECT_TRUE(WaitUntil([&] { return target.EditText() == "qw"; }, 3000)) << target.EditText();
    // Control+Break (VK_CANCEL) ends the recording and brings the editor back.
    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_CANCEL}));

    MacroEditor editor(WaitForEditor(main));
    ASSERT_NE(editor.Hwnd(), nullptr) << "the editor did not come back after Control+Break";
    editor.SetText(kName, "Recorded");
    ::SendMessageA(editor.Item(kHotkey), kHotkeySetValue, static_cast<uint32_t>(kHotkeyControl | kHotkeyAlt) << 16 | 'P', 0);
    editor.Confirm();
    ASSERT_TRUE(WaitClosed(editor.Hwnd()));
    ToTray(main);

    TargetWindow fresh("Fresh");
    fresh.Activate();
    ASSERT_TRUE(program_.Follows(fresh.Window()));
    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, 'P'}));
    EXPECT_TRUE(WaitUntil([&] { return fresh.EditText() == "qw"; }, 8000))
        << "the recording played \"" << fresh.EditText() << "\"";
    // What the user is left with once the playback has ended.
    EXPECT_TRUE(program_.WaitForState(MainState::Tray));
    // After playback, none of these keys may be left down by the program.
    for (int key : {VK_CONTROL, VK_MENU, VK_SHIFT, VK_LWIN}) {
        EXPECT_EQ(::GetAsyncKeyState(key) & 0x8000, 0) << "key " << key << " stayed down";
    }
    EXPECT_TRUE(program_.End());
}

// The items below `parent` (TVI_ROOT for the top level) with their texts, expanding as it goes.
HTREEITEM FindChildItem(HWND tree, HTREEITEM parent, const std::string& text) {
    // Children are looked up only after the parent is expanded.
    if (parent != TVI_ROOT) {
        ::SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
    }
    // The search starts at the first root item or the parent's first child, then walks the
    // siblings. It returns the first item whose text matches, or nullptr.
    auto item = reinterpret_cast<HTREEITEM>(::SendMessageA(
        tree, TVM_GETNEXTITEM, parent == TVI_ROOT ? TVGN_ROOT : TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
    for (; item != nullptr;
         item = reinterpret_cast<HTREEITEM>(::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        if (RemoteItemText(tree, item) == text) {
            return item;
        }
    }
    return nullptr;
}

TEST_F(EditingTest, SelectionHandedOverBecomesANewMacroInFoldersCreatedForIt) {
    ASSERT_TRUE(program_.Start("-minimized"));
    HWND main = program_.WaitForMainWindow(kStartMs);
    ASSERT_NE(main, nullptr);

    HandoverRequest request;
    request.code = 1; // a text macro
    // The path names the existing folder "Letters" and a missing subfolder "Replies", which the
    // program must create.
    request.first = "Letters\\Replies";
    request.third = "Thank you for your message about the meeting\r\nSecond line";
    ASSERT_TRUE(SendHandoverRequest(request));

    // The window comes up with the editor on the new macro, named from the text's first words.
    MacroEditor editor(WaitForEditor(main));
    ASSERT_NE(editor.Hwnd(), nullptr) << "the request did not open the editor";
    EXPECT_TRUE(::IsWindowVisible(main));
    char name[128] = {};
    // Another process's control: its text comes with WM_GETTEXT (GetWindowText gives only captions).
    ::SendMessageA(editor.Item(kName), WM_GETTEXT, sizeof name, reinterpret_cast<LPARAM>(name));
    // The test expects the name taken from the start of the first line.
    EXPECT_STREQ(name, "Thank you for your");
    editor.Confirm();
    ASSERT_TRUE(WaitClosed(editor.Hwnd()));

    HWND tree = ::GetDlgItem(main, IDC_MACRO_TREE);
    HTREEITEM letters = FindChildItem(tree, TVI_ROOT, "Letters");
    ASSERT_NE(letters, nullptr);
    HTREEITEM replies = FindChildItem(tree, letters, "Replies");
    ASSERT_NE(replies, nullptr) << "the missing folder was not created";
    EXPECT_NE(FindChildItem(tree, replies, "Thank you for your"), nullptr);
    // Creating "Replies" inside "Letters" must keep the existing "Signature".
    EXPECT_NE(FindChildItem(tree, letters, "Signature"), nullptr) << "the existing folder lost its macro";
    EXPECT_TRUE(program_.End());
}

} // namespace
} // namespace kv::e2e
