// The macro editor under Wine: the real dialog of the language library run modally while a second
// thread drives it with messages (text typed with WM_SETTEXT, the hotkey set through its control's
// set-value message, kinds chosen in the action list, buttons clicked), the message boxes and the
// line-break question it opens, and what OK writes into the macro tree. Screenshots of the text,
// program, menu and delay kinds go to the test output folder.

#include "editing/macro_editor/edit_macro_dlg_win.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editing/hotkey_entry/hotkey_ctrl_win.h"
#include "editing/macro_editor/editor_rules.h"
#include "editing/macro_editor/editor_services_win.h"
#include "editing/macro_editor/insert_menu_win.h"
#include "framework/win/resource_module_win.h"
#include "macros/macro_kinds.h"
#include "macros/menu_macro.h"
#include "resources/editing_controls_ids.h"
#include "resources/macro_editor_ids.h"
#include "resources/resource_ids.h"
#include "shell/dialogs/dialogs_test_support_win.h"
#include "shell/settings/settings.h"

namespace kv_test {
namespace {

// How long a driver waits for a dialog it expects: ample on a busy machine, and only spent on a fault.
constexpr DWORD kDialogUpMs = 20000;

// Its handler, registered in DrivenEditor's constructor, runs a std::function<void()> passed in
// lParam on the editor's thread.
constexpr UINT kRunOnDialog = WM_APP + 44;

// Stands in for the host. It records each note number in call order and answers true, gives
// StartRecording one event, returns whatever browseResult the test set last, and refuses
// scheduled-event editing.
class FakeHost final : public kv::IMacroEditorHost {
public:
    bool ShowOneTimeNote(HWND, int note) override {
        notes.push_back(note);
        return true;
    }
    // A single event, so a test can check that the recording landed in the macro's array.
    void StartRecording(HWND, kv::EventArray& target) override { target.push_back(kv::EventMsg{0x100, 0x41, 0, 0, 0}); }
    kv::CMacro* BrowseForMacro(HWND) override { return browseResult; }
    bool EditScheduledEvent(HWND, kv::CTimerEvent&) override { return false; }

    std::vector<int> notes;
    kv::CMacro* browseResult = nullptr;
};

// A CEditMacroDlg that publishes its handle once built and runs functions on its own thread
// through kRunOnDialog.
class DrivenEditor final : public kv::CEditMacroDlg {
public:
    DrivenEditor(kv::CMacro*& macro, const kv::MacroEditorContext& context)
        : CEditMacroDlg(nullptr, macro, false, context) {
        OnMessage(kRunOnDialog, [](WPARAM, LPARAM lParam) {
            (*reinterpret_cast<std::function<void()>*>(lParam))();
            return LRESULT{0};
        });
    }
    // Null until OnInitDialog; atomic because the driver thread polls it while the DoModal thread
    // writes it.
    std::atomic<HWND> shown{nullptr};

    // Runs `f` on the dialog's thread and waits for it.
    void Run(std::function<void()> f) { ::SendMessageA(shown.load(), kRunOnDialog, 0, reinterpret_cast<LPARAM>(&f)); }
    // Waits until what was posted so far has been handled.
    void Sync() {
        // The flag and the function are locals, and the wait keeps them alive until mark has run
        // or the window is gone and the message is dropped.
        std::atomic<bool> done{false};
        std::function<void()> mark = [&] { done = true; };
        if (::PostMessageA(shown.load(), kRunOnDialog, 0, reinterpret_cast<LPARAM>(&mark))) {
            WaitUntil([&] { return done.load() || !::IsWindow(shown.load()); });
        }
    }
    // Sent, so the text is in the control when Type returns.
    void Type(int id, const char* text) {
        ::SendMessageA(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    }
    std::string Text(int id) { return WindowText(Item(id)); }
    // Only posts the click and does not wait, unlike the input prompt's Click. Callers either Sync
    // or wait for the message box the click opens, and the IDOK that ends the driver needs no
    // wait.
    void Click(int id) {
        ::PostMessageA(shown.load(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
    }
    // Chooses `kind` in the action list as a user would (selection, then its notification).
    void ChooseKind(uint32_t kind) {
        // Every item whose data equals the kind gets selected, so the last match wins. With no
        // match the selection stays as it was, but the notification is still posted.
        const HWND combo = Item(IDC_ED_KIND);
        const auto count = ::SendMessageA(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            if (::SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == static_cast<LRESULT>(kind)) {
                ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            }
        }
        ::PostMessageA(shown.load(), WM_COMMAND, MAKEWPARAM(IDC_ED_KIND, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    }
    // The -2 remains if Run's message is not handled.
    int Kind() {
        int kind = -2;
        Run([&] { kind = SelectedKind(); });
        return kind;
    }
    bool Visible(int id) { return ::IsWindowVisible(Item(id)) != FALSE; }
    // Sync first so the picture includes everything posted before it.
    void Shot(const char* name) {
        Sync();
        SaveWindowShot(shown.load(), name);
    }

protected:
    BOOL OnInitDialog() override {
        const BOOL result = CEditMacroDlg::OnInitDialog();
        shown = Hwnd();
        return result;
    }
};

// A message box of the dialog's thread (a #32770 window with the static text 0xFFFF), waited for.
HWND WaitForMessageBox(HWND dialog) {
    HWND found = nullptr;
    WaitUntil([&] {
        // The editor's thread is looked up on each poll; message boxes it opens belong to that
        // thread.
        const DWORD thread = ::GetWindowThreadProcessId(dialog, nullptr);
        ::EnumThreadWindows(
            thread,
            [](HWND window, LPARAM lParam) -> BOOL {
                char cls[16] = {};
                ::GetClassNameA(window, cls, sizeof cls);
                // The editor is itself a #32770 dialog, so a window with the kind list is skipped.
                // Only a visible dialog with the 0xFFFF static counts, and returning FALSE ends
                // the enumeration at the first such window.
                if (std::string(cls) == "#32770" && ::IsWindowVisible(window) && ::GetDlgItem(window, 0xFFFF) != nullptr &&
                    ::GetDlgItem(window, IDC_ED_KIND) == nullptr) {
                    *reinterpret_cast<HWND*>(lParam) = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        // Null is returned if WaitUntil gives up with no box found.
        return found != nullptr;
    });
    return found;
}

// Closes a message box with `button` and returns the text it showed.
std::string AnswerMessageBox(HWND dialog, int button) {
    const HWND box = WaitForMessageBox(dialog);
    if (box == nullptr) {
        ADD_FAILURE() << "no message box came up";
        return {};
    }
    // The text is read before the box closes, and the close is posted so that the driver does not
    // block while the box's own loop is running.
    const std::string text = WindowText(::GetDlgItem(box, 0xFFFF));
    ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    // Waiting for the box to go away lets the next step talk to the editor again.
    WaitUntil([&] { return !::IsWindow(box); });
    return text;
}

// The editor context gets this list; the empty-name test indexes it by kind number.
std::vector<std::string> CommonWords() {
    return kv::SplitListItems(kv::LoadResString(IDS_COMMON_WORDS));
}

class MacroEditorTest : public ::testing::Test {
protected:
    MacroEditorTest() : m_saved(kv::AppSettings()) {
        kv::AppSettings().inPlaceHelp = 0;
        // The hotkey control's class is registered before any editor, which contains that control,
        // is created.
        kv::RegisterHotKeyCtrlClass(::GetModuleHandleA(nullptr));
        // The context points at fixture members, so it is valid exactly as long as the fixture.
        context.localRoot = &root;
        context.localEvents = &events;
        // Counts the calls, so a test can tell whether the editor reported changed settings.
        context.markSettingsChanged = [this] { ++settingsChanged; };
        context.commonWords = CommonWords();
        context.host = &host;
    }
    ~MacroEditorTest() override { kv::AppSettings() = m_saved; }

    // Creates a T with the given name and a fresh guid and adds it to the root, which owns it. The
    // pointer is cast back to T* for the test's own use.
    template <class T> T* Add(const char* name) {
        auto macro = std::make_unique<T>();
        macro->name = name;
        macro->guid = kv::NewMacroGuid();
        return static_cast<T*>(root.AddChild(std::move(macro)));
    }

    // Runs the editor on `macro` while `drive` runs on a second thread; DoModal's result.
    INT_PTR RunDriven(kv::CMacro*& macro, const std::function<void(DrivenEditor&)>& drive) {
        // The editor takes the pointer by reference, so the original is kept to find the slot a
        // replacement has to fill.
        kv::CMacro* const old = macro;
        DrivenEditor dialog(macro, context);
        std::thread driver([&] {
            const auto up = [&] { return dialog.shown.load() != nullptr && ::IsWindowVisible(dialog.shown.load()); };
            if (WaitUntil(up, kDialogUpMs)) {
                drive(dialog);
            } else {
                ADD_FAILURE() << "the editor did not come up within " << kDialogUpMs << " ms";
                // It may still come: it is closed then, so that DoModal returns and the test ends.
                WaitUntil([&] { return dialog.shown.load() != nullptr; }, kDialogUpMs);
            }
            if (::IsWindow(dialog.shown.load())) {
                ::PostMessageA(dialog.shown.load(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
        });
        const INT_PTR result = dialog.DoModal();
        driver.join();
        // When the kind changed, the dialog hands over a new object of the new kind. Moving it
        // into the old one's slot keeps its position among the siblings and destroys the old
        // object.
        if (std::unique_ptr<kv::CMacro> fresh = dialog.TakeReplacement()) {
            // What the tree commands do with an object of another kind: it takes the old one's place.
            bool placed = false;
            if (old != nullptr && old->parent != nullptr) {
                for (auto& child : old->parent->children) {
                    if (child.get() == old) {
                        child = std::move(fresh);
                        placed = true;
                        break;
                    }
                }
            }
            // A macro outside the tree has no slot, so its replacement is kept in adopted until
            // the fixture ends.
            if (!placed) {
                adopted.push_back(std::move(fresh));
            }
        }
        return result;
    }

    DialogsLibraryScope library;
    kv::CRootMacro root;
    std::vector<std::unique_ptr<kv::CMacro>> adopted; // new objects of macros outside the tree
    kv::TimerEventArray events;
    FakeHost host;
    int settingsChanged = 0;
    kv::MacroEditorContext context;

private:
    kv::Settings m_saved;
};

TEST_F(MacroEditorTest, NewTextMacroGetsItsNameTextAndHotkeyOnOk) {
    kv::CMacro* macro = Add<kv::CPasteMacro>("");
    // Control+Alt on key 0x41; Pack gives the value form that the control's set-value message
    // takes.
    const kv::Hotkey hotkey{0x41, kv::kHotkeyControl | kv::kHotkeyAlt};
    const INT_PTR result = RunDriven(macro, [&](DrivenEditor& d) {
        EXPECT_EQ(d.Kind(), static_cast<int>(kv::kKindPaste));
        EXPECT_TRUE(d.Visible(IDC_ED_TEXT));
        EXPECT_FALSE(d.Visible(IDC_ED_COMMAND));
        EXPECT_FALSE(d.Visible(IDC_ED_UNAVAILABLE));
        d.Type(IDC_ED_NAME, "Greeting");
        d.Type(IDC_ED_TEXT, "Hello$(Enter)World");
        ::SendMessageA(d.Item(IDC_ED_HOTKEY), kv::kHotKeyCtrlSetValue, hotkey.Pack(), 0);
        d.Shot("editor_text");
        d.Click(IDOK);
    });
    ASSERT_EQ(result, IDOK);
    auto* paste = kv::DynamicDowncast<kv::CPasteMacro>(macro);
    ASSERT_NE(paste, nullptr);
    EXPECT_EQ(paste->name, "Greeting");
    EXPECT_EQ(paste->text, "Hello$(Enter)World");
    EXPECT_EQ(paste->GetHotkey(), hotkey);
    EXPECT_EQ(paste->kind, kv::kKindPaste);
    // Still the first child and the same pointer: OK with an unchanged kind replaces nothing.
    EXPECT_EQ(root.children[0].get(), macro);
}

TEST_F(MacroEditorTest, EmptyNameTakesTheDefaultNameFromKindAndFirstLine) {
    kv::CMacro* macro = Add<kv::CPasteMacro>("");
    const INT_PTR result = RunDriven(macro, [&](DrivenEditor& d) {
        d.Type(IDC_ED_TEXT, "Hello\r\nsecond line");
        d.Click(IDOK);
    });
    ASSERT_EQ(result, IDOK);
    // The default name is the kind's word from the common words, then ": " and the first line, so
    // "Hello\r\nsecond line" gives "<word>: Hello".
    EXPECT_EQ(macro->name, context.commonWords.at(kv::kKindPaste) + ": Hello");
}

TEST_F(MacroEditorTest, KindChangeKeepsIdentityHotkeyAndFilterAndDropsTheText) {
    auto* paste = Add<kv::CPasteMacro>("Start editor");
    // A second macro after the edited one shows that the replacement takes index 0 and does not
    // move to the end.
    Add<kv::CPasteMacro>("after");
    paste->text = "old text";
    paste->SetHotkey({0x45, kv::kHotkeyControl});
    paste->filterMode = kv::kFilterOnlyListed;
    paste->filterList = "Editor; Mail";
    const kv::MacroGuid guid = paste->guid;
    kv::CMacro* macro = paste;
    const INT_PTR result = RunDriven(macro, [&](DrivenEditor& d) {
        EXPECT_EQ(d.Text(IDC_ED_FILTER_LIST), "Editor; Mail");
        EXPECT_TRUE(::IsWindowEnabled(d.Item(IDC_ED_FILTER_LIST)));
        d.ChooseKind(kv::kKindExecute);
        d.Sync();
        EXPECT_EQ(d.Kind(), static_cast<int>(kv::kKindExecute));
        EXPECT_TRUE(d.Visible(IDC_ED_COMMAND));
        EXPECT_FALSE(d.Visible(IDC_ED_TEXT));
        d.Type(IDC_ED_COMMAND, "notepad.exe readme.txt");
        d.Shot("editor_program");
        d.Click(IDOK);
    });
    ASSERT_EQ(result, IDOK);
    auto* execute = kv::DynamicDowncast<kv::CExecuteMacro>(macro);
    ASSERT_NE(execute, nullptr);
    EXPECT_EQ(execute->guid, guid);
    EXPECT_EQ(execute->name, "Start editor");
    EXPECT_EQ(execute->GetHotkey(), (kv::Hotkey{0x45, kv::kHotkeyControl}));
    EXPECT_EQ(execute->filterMode, kv::kFilterOnlyListed);
    EXPECT_EQ(execute->filterList, "Editor; Mail");
    EXPECT_EQ(execute->command, "notepad.exe readme.txt");
    EXPECT_EQ(execute->kind, kv::kKindExecute);
    // The new object took the old one's place among its parent's children.
    EXPECT_EQ(execute->parent, &root);
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0].get(), execute);
    EXPECT_EQ(root.children[1]->name, "after");
}

TEST_F(MacroEditorTest, ValidationFailuresShowTheirMessageAndKeepTheDialogOpen) {
    kv::CMacro* macro = Add<kv::CPasteMacro>("");
    const std::string noText = kv::LoadResString(IDS_ED_NO_TEXT);
    const std::string emptyEntry = kv::LoadResString(IDS_ED_EMPTY_FILTER_ENTRY);
    const INT_PTR result = RunDriven(macro, [&](DrivenEditor& d) {
        d.Type(IDC_ED_NAME, "kept as typed");
        d.Click(IDOK);
        // OK with an empty text shows the no-text message and leaves the dialog open with its
        // fields as typed.
        EXPECT_EQ(AnswerMessageBox(d.shown.load(), IDOK), noText);
        d.Sync();
        EXPECT_TRUE(::IsWindow(d.shown.load()));
        EXPECT_EQ(d.Text(IDC_ED_NAME), "kept as typed");

        d.Type(IDC_ED_TEXT, "text");
        ::SendMessageA(d.Item(IDC_ED_FILTER_ONLY), BM_CLICK, 0, 0);
        d.Type(IDC_ED_FILTER_LIST, "Editor;");
        d.Click(IDOK);
        EXPECT_EQ(AnswerMessageBox(d.shown.load(), IDOK), emptyEntry);
        d.Sync();
        EXPECT_TRUE(::IsWindow(d.shown.load()));
    });
    // Neither OK succeeded, so the driver's final cancel ends the dialog and the macro keeps its
    // empty name.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(macro->name, "");
    EXPECT_EQ(root.children[0].get(), macro);
}

TEST_F(MacroEditorTest, TypingAsKeystrokesAsksHowLineBreaksAreTypedAndRewritesTheText) {
    auto* paste = Add<kv::CPasteMacro>("Lines");
    paste->text = "a\r\nb$(Tab)\r\nc";
    kv::CMacro* macro = paste;
    const INT_PTR result = RunDriven(macro, [&](DrivenEditor& d) {
        ::PostMessageA(d.Item(IDC_ED_TYPE_KEYS), BM_CLICK, 0, 0);
        const HWND question = WaitForDialogWithControl(IDC_PLAYKEYS_FIRST);
        ASSERT_NE(question, nullptr);
        ::SendDlgItemMessageA(question, IDC_PLAYKEYS_SECOND, BM_CLICK, 0, 0);
        ::PostMessageA(question, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        WaitUntil([&] { return !::IsWindow(question); });
        d.Sync();
        // Choosing the second line-break option changes the text, as this expected value shows:
        // "a\r\nb$(Tab)\r\nc" becomes "a$(Ctrl+Enter)\r\nb$(Tab)\r\nc".
        EXPECT_EQ(d.Text(IDC_ED_TEXT), "a$(Ctrl+Enter)\r\nb$(Tab)\r\nc");
        EXPECT_EQ(::IsDlgButtonChecked(d.shown.load(), IDC_ED_TYPE_KEYS), BST_CHECKED);
        d.Click(IDOK);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(paste->text, "a$(Ctrl+Enter)\r\nb$(Tab)\r\nc");
    EXPECT_EQ(paste->typeKeys, 1u);
}

TEST_F(MacroEditorTest, CancellingTheLineBreakQuestionUnchecksTypingAndKeepsTheText) {
    auto* paste = Add<kv::CPasteMacro>("Lines");
    paste->text = "a\r\nb";
    kv::CMacro* macro = paste;
    RunDriven(macro, [&](DrivenEditor& d) {
        ::PostMessageA(d.Item(IDC_ED_TYPE_KEYS), BM_CLICK, 0, 0);
        const HWND question = WaitForDialogWithControl(IDC_PLAYKEYS_FIRST);
        ASSERT_NE(question, nullptr);
        ::PostMessageA(question, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        WaitUntil([&] { return !::IsWindow(question); });
        d.Sync();
        EXPECT_EQ(d.Text(IDC_ED_TEXT), "a\r\nb");
        EXPECT_EQ(::IsDlgButtonChecked(d.shown.load(), IDC_ED_TYPE_KEYS), BST_UNCHECKED);
        d.Click(IDOK);
    });
    EXPECT_EQ(paste->typeKeys, 0u);
}

TEST_F(MacroEditorTest, LeavingAMenuKindAsksFirstAndNoKeepsTheMenu) {
    auto* menu = Add<kv::CMenuMacro>("Tools");
    // A sequence mode with a repeat count makes the repeat control enabled and filled with "3".
    menu->displayMode = kv::kDisplaySequence;
    menu->repeatCount = 3;
    auto child = std::make_unique<kv::CPasteMacro>();
    child->name = "inside";
    menu->AddChild(std::move(child));
    kv::CMacro* macro = menu;
    const std::string question = kv::LoadResString(IDS_ED_LEAVE_MENU);
    const INT_PTR result = RunDriven(macro, [&](DrivenEditor& d) {
        EXPECT_EQ(d.Kind(), static_cast<int>(kv::kKindMenu));
        EXPECT_FALSE(::IsWindowEnabled(d.Item(IDC_ED_MENU_NEW)));
        EXPECT_TRUE(::IsWindowEnabled(d.Item(IDC_ED_MENU_REPEAT)));
        EXPECT_EQ(d.Text(IDC_ED_MENU_REPEAT), "3");
        d.Shot("editor_menu");
        d.ChooseKind(kv::kKindPaste);
        // Answering No to leaving the menu kind returns the kind list to the menu and keeps the
        // children.
        EXPECT_EQ(AnswerMessageBox(d.shown.load(), IDNO), question);
        d.Sync();
        EXPECT_EQ(d.Kind(), static_cast<int>(kv::kKindMenu));
        EXPECT_TRUE(d.Visible(IDC_ED_MENU_SEQUENCE));
        // A count typed beyond the spin's range is brought into it.
        d.Type(IDC_ED_MENU_REPEAT, "5000");
        d.Click(IDOK);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(macro, menu);
    EXPECT_EQ(menu->repeatCount, static_cast<uint32_t>(kv::kMaxMenuRepeat));
    ASSERT_EQ(menu->children.size(), 1u);
}

TEST_F(MacroEditorTest, LinkTargetLeadingBackToTheEditedMacroIsRefused) {
    auto* edited = Add<kv::CLinkMacro>("edited link");
    auto* toEdited = Add<kv::CLinkMacro>("back");
    // toEdited links to the edited macro, so choosing it as the target would lead back to the
    // macro being edited.
    toEdited->target = edited->guid;
    auto* text = Add<kv::CPasteMacro>("Signature");
    text->text = "Regards";
    kv::CMacro* macro = edited;
    const std::string refusal = kv::LoadResString(IDS_ED_LINK_CYCLE);
    const INT_PTR result = RunDriven(macro, [&](DrivenEditor& d) {
        // Set before each click, so the browse answer the editor receives depends on the order of
        // these steps.
        host.browseResult = toEdited;
        d.Click(IDC_ED_LINK_CHOOSE);
        EXPECT_EQ(AnswerMessageBox(d.shown.load(), IDOK), refusal);
        d.Sync();
        // The refused choice leaves the path empty, and only the later valid choice fills the path
        // and the description.
        EXPECT_EQ(d.Text(IDC_ED_LINK_PATH), "");
        host.browseResult = text;
        d.Click(IDC_ED_LINK_CHOOSE);
        d.Sync();
        EXPECT_EQ(d.Text(IDC_ED_LINK_PATH), "Signature");
        EXPECT_EQ(d.Text(IDC_ED_LINK_DESCRIPTION), text->DescribeAction());
        d.Click(IDOK);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(edited->target, text->guid);
}

TEST_F(MacroEditorTest, DelaySpinNeverGoesBelowATenthAndWaitModeEnablesItsControls) {
    auto* delay = Add<kv::CDelayMacro>("Pause");
    delay->seconds = 0.1;
    kv::CMacro* macro = delay;
    const INT_PTR result = RunDriven(macro, [&](DrivenEditor& d) {
        EXPECT_EQ(d.Text(IDC_ED_SECONDS), "0.1");
        EXPECT_TRUE(::IsWindowEnabled(d.Item(IDC_ED_SECONDS)));
        EXPECT_FALSE(::IsWindowEnabled(d.Item(IDC_ED_WAIT_TITLES)));
        d.Shot("editor_delay");
        // WM_NOTIFY is sent to the dialog as the spin would send it, so the dialog's own handling
        // of UDN_DELTAPOS is what gets checked.
        NMUPDOWN change{};
        change.hdr.hwndFrom = d.Item(IDC_ED_SECONDS_SPIN);
        change.hdr.idFrom = IDC_ED_SECONDS_SPIN;
        change.hdr.code = UDN_DELTAPOS;
        change.iDelta = -1;
        ::SendMessageA(d.shown.load(), WM_NOTIFY, IDC_ED_SECONDS_SPIN, reinterpret_cast<LPARAM>(&change));
        // A step of -1 from 0.1 is refused: the value does not go below a tenth.
        EXPECT_EQ(d.Text(IDC_ED_SECONDS), "0.1");
        change.iDelta = 4;
        ::SendMessageA(d.shown.load(), WM_NOTIFY, IDC_ED_SECONDS_SPIN, reinterpret_cast<LPARAM>(&change));
        // A delta of 4 from 0.1 gives 0.5, so each step is a tenth.
        EXPECT_EQ(d.Text(IDC_ED_SECONDS), "0.5");
        ::SendMessageA(d.Item(IDC_ED_WAIT_WINDOW), BM_CLICK, 0, 0);
        d.Sync();
        // The wait-for-window mode disables the seconds box and enables the titles, and OK still
        // stores the last seconds value, 0.5.
        EXPECT_FALSE(::IsWindowEnabled(d.Item(IDC_ED_SECONDS)));
        EXPECT_TRUE(::IsWindowEnabled(d.Item(IDC_ED_WAIT_TITLES)));
        d.Type(IDC_ED_WAIT_TITLES, "Editor");
        d.Click(IDOK);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_DOUBLE_EQ(delay->seconds, 0.5);
    EXPECT_EQ(delay->waitForWindow, 1u);
    EXPECT_EQ(delay->windowTitles, "Editor");
}

TEST_F(MacroEditorTest, RecordingUsesTheNotesAndFillsTheEventArray) {
    auto* play = Add<kv::CPlayMacro>("Keys");
    kv::CMacro* macro = play;
    const INT_PTR result = RunDriven(macro, [&](DrivenEditor& d) {
        d.Click(IDC_ED_RECORD);
        d.Sync();
        d.Click(IDOK);
    });
    ASSERT_EQ(result, IDOK);
    // Two notes in this order, recorded by FakeHost around the recording.
    EXPECT_EQ(host.notes, (std::vector<int>{3, 0}));
    // The single event comes from FakeHost's StartRecording.
    ASSERT_EQ(play->events.size(), 1u);
    EXPECT_EQ(play->speedNum, 1u);
    EXPECT_EQ(play->speedDen, 1u);
}

TEST_F(MacroEditorTest, KindsWhoseServiceIsMissingShowTheNoteInsteadOfTheirControls) {
    kv::CMacro* macro = Add<kv::CMacro>("plain");
    RunDriven(macro, [&](DrivenEditor& d) {
        for (const uint32_t kind : {kv::kKindVolume, kv::kKindDial, kv::kKindCDPlayer}) {
            // For each kind the unavailable note is visible exactly when the dialog reports that
            // kind as unavailable.
            d.ChooseKind(kind);
            d.Sync();
            bool available = true;
            d.Run([&] { available = d.IsKindAvailable(kind); });
            EXPECT_EQ(d.Visible(IDC_ED_UNAVAILABLE), !available) << kind;
        }
        // Under Wine the phone book is a stub and no CD drive opens.
        bool dial = true;
        bool cd = true;
        d.Run([&] {
            dial = d.IsKindAvailable(kv::kKindDial);
            cd = d.IsKindAvailable(kv::kKindCDPlayer);
        });
        EXPECT_FALSE(dial);
        EXPECT_FALSE(cd);
        // The CD player kind was chosen last and is unavailable, so its note shows and its
        // controls stay hidden.
        EXPECT_TRUE(d.Visible(IDC_ED_UNAVAILABLE));
        EXPECT_FALSE(d.Visible(IDC_ED_CD));
    });
}

TEST(EditorInsertMenu, TemplatesPositionsAndTheCustomKeyInsert) {
    DialogsLibraryScope library;
    EXPECT_EQ(kv::InsertTemplate(20001), "$(Enter)");
    EXPECT_EQ(kv::InsertTemplate(ID_INSERT_FILE), "$(File:%1)");
    // 1 is no insert command, so its template is empty.
    EXPECT_EQ(kv::InsertTemplate(1), "");
    // Positions 0 to 12 are the parts the enlarged text's buttons open.
    EXPECT_EQ(kv::InsertDirectCommand(0), 0u);
    EXPECT_EQ(kv::InsertDirectCommand(9), static_cast<UINT>(ID_INSERT_FILE));
    EXPECT_EQ(kv::InsertDirectCommand(12), static_cast<UINT>(ID_INSERT_CUSTOM_KEY));
    // Position 13 is beyond the 0 to 12 range, so it maps to no command.
    EXPECT_EQ(kv::InsertDirectCommand(13), 0u);
    EXPECT_EQ(kv::InsertCommandText(nullptr, 20061), "$(selection)");
    // Control+Shift+F5.
    EXPECT_EQ(kv::CustomKeyInsert(kv::InsertTemplate(ID_INSERT_CUSTOM_KEY), kv::kHotkeyControl | kv::kHotkeyShift, 0x74),
              "$(Key:03,74)");
    // Every command in 20001 to 20064 that has a template must parse as macro text.
    for (UINT command = 20001; command <= 20064; ++command) {
        const std::string pattern = kv::InsertTemplate(command);
        // The file and custom key templates are checked once their insert is filled.
        if (!pattern.empty() && command != ID_INSERT_FILE && command != ID_INSERT_CUSTOM_KEY) {
            EXPECT_TRUE(kv::TextMacroParses(pattern, true)) << pattern;
        }
    }
}

TEST(FileVariablePath, ParenthesesTakeTheShortFormOrAreRefused) {
    char temp[MAX_PATH] = {};
    ::GetTempPathA(sizeof temp, temp);
    // The folder name contains parentheses, which the file variable cannot take as they stand.
    const std::string folder = std::string(temp) + "kv editor (x86) folder";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    const std::string file = folder + "\\notes.txt";
    ::CloseHandle(::CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // A path without parentheses comes back unchanged.
    EXPECT_EQ(kv::PathForFileVariable(std::string(temp) + "plain.txt"), std::string(temp) + "plain.txt");
    const auto usable = kv::PathForFileVariable(file);
    // The short form may not exist; when it does, it must be free of ')' and must name an existing
    // file.
    if (usable) {
        EXPECT_EQ(usable->find(')'), std::string::npos);
        EXPECT_NE(::GetFileAttributesA(usable->c_str()), INVALID_FILE_ATTRIBUTES);
    }
    // A path that does not exist has no short form.
    EXPECT_FALSE(kv::PathForFileVariable(std::string(temp) + "missing (1)\\x.txt"));
    ::DeleteFileA(file.c_str());
    ::RemoveDirectoryA(folder.c_str());
}

} // namespace
} // namespace kv_test
