// The input prompt under Wine: the real dialog of the language library run modally while a second
// thread drives it with messages (answers typed with WM_SETTEXT, the buttons, Tab, Enter, Escape),
// the preview line it draws, and the sources read from the real clipboard, also a text block that
// another program left without a terminator.

#include "editing/input_prompt/input_dlg_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "editing/input_prompt/prompt_sources_win.h"
#include "framework/test_library_win.h"
#include "framework/win/handle_win.h"
#include "framework/win/scoped_win.h"
#include "resources/prompt_ids.h"
#include "shell/dialogs/dialogs_test_support_win.h"
#include "shell/settings/settings.h"

namespace kv_test {
namespace {

// A private message number in the WM_APP range; the handler registered in the constructor takes
// lParam as a pointer to a std::function<void()> and calls it on the dialog's own thread, so that
// pointer must stay valid until the message is handled.
constexpr UINT kRunOnDialog = WM_APP + 43;

// Sources that the dialog tests do not use.
class NoSources final : public kv::IPromptSources {
public:
    // Fixed strings keep the dialog tests independent of whatever the machine's clipboard and
    // selection hold, should either source be asked.
    std::string ClipboardText() override { return "clip"; }
    std::string SelectionText() override { return {}; }
};

// A CInputDlg that publishes its window handle once it is built and accepts kRunOnDialog, so the
// driver thread can read the dialog's state on the thread that owns it.
class DrivenInputDlg final : public kv::CInputDlg {
public:
    DrivenInputDlg(const std::string& caption, const kv::ExpandedText& text, kv::IPromptSources& sources)
        : CInputDlg(caption, text, sources) {
        // Run keeps the function alive by sending, and Sync by waiting for it to run, so the cast
        // pointer never outlives the object it points to.
        OnMessage(kRunOnDialog, [](WPARAM, LPARAM lParam) {
            (*reinterpret_cast<std::function<void()>*>(lParam))();
            return LRESULT{0};
        });
    }
    // Null until OnInitDialog sets it. It is atomic because the driver thread polls it while
    // DoModal's thread writes it. Every helper addresses this handle, so helpers may only be used
    // after it is set.
    std::atomic<HWND> shown{nullptr};

    // Runs `f` on the dialog's thread and waits for it.
    void Run(std::function<void()> f) {
        ::SendMessageA(shown.load(), kRunOnDialog, 0, reinterpret_cast<LPARAM>(&f));
    }
    // The -2 remains if Run's message is never handled, which keeps it apart from the zero-based
    // field indices and from the -1 that the key test uses for an ended dialog.
    int Current() {
        int k = -2;
        Run([&] { k = CurrentField(); });
        return k;
    }
    // The preview belongs to the dialog's thread, so its drawn line is read inside Run rather than
    // from the driver thread.
    std::string Drawn() {
        std::string line;
        Run([&] { line = Preview().DrawnLine(); });
        return line;
    }
    // Presses `key` in the edit box with Shift and Control as given (the dialog thread's key state).
    void Press(WPARAM key, bool shift = false, bool control = false) {
        // Keyboard state is kept per thread, so it is set inside Run on the dialog's thread, where
        // the posted WM_KEYDOWN is later handled and where these modifiers are then seen.
        Run([&] {
            // The whole table is read first so that only Shift and Control change; 0x80 is the
            // high bit that marks a key as down.
            BYTE state[256] = {};
            ::GetKeyboardState(state);
            state[VK_SHIFT] = shift ? 0x80 : 0;
            state[VK_CONTROL] = control ? 0x80 : 0;
            ::SetKeyboardState(state);
        });
        ::PostMessageA(Item(IDC_INPUT_ANSWER), WM_KEYDOWN, key, 1);
        // The key was posted, so without this wait a Current or Drawn sent afterwards would be
        // handled before the key.
        Sync();
    }
    // WM_SETTEXT is sent, so the text is in the answer box when Type returns and no Sync is
    // needed.
    void Type(const char* answer) {
        ::SendMessageA(Item(IDC_INPUT_ANSWER), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(answer));
    }
    // The WM_COMMAND carries the button's handle in lParam, as a real click would, and the Sync
    // makes the field switch or the ending complete before the next check.
    void Click(int id) {
        ::PostMessageA(shown.load(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                       reinterpret_cast<LPARAM>(Item(id)));
        Sync();
    }
    // Waits until the messages posted so far have been handled (sent messages would overtake them).
    // Nothing to wait for once the dialog has ended.
    void Sync() {
        // Both the flag and the function are locals; the wait keeps them alive until the dialog
        // thread has run mark.
        std::atomic<bool> done{false};
        std::function<void()> mark = [&] { done = true; };
        // If the post fails because the window is already gone, there is nothing to wait for.
        if (::PostMessageA(shown.load(), kRunOnDialog, 0, reinterpret_cast<LPARAM>(&mark))) {
            // A dialog that ends before reaching the marker never runs it, so the window's
            // disappearance also ends the wait.
            WaitUntil([&] { return done.load() || !::IsWindow(shown.load()); });
        }
    }

protected:
    // The base runs first so that shown is only published once the dialog is fully built; the
    // driver waits for that handle and for visibility.
    BOOL OnInitDialog() override {
        const BOOL result = CInputDlg::OnInitDialog();
        shown = Hwnd();
        return result;
    }
};

// Builds the expanded text in the given order: a 'P' piece is appended as a prompt and any other
// letter as plain text. For example, {'T',"Hi "},{'P',"$(input:x)"} gives the text "Hi " followed
// by one prompt.
kv::ExpandedText Text(std::initializer_list<std::pair<char, const char*>> pieces) {
    kv::ExpandedText text;
    for (const auto& [kind, body] : pieces) {
        if (kind == 'P') {
            text.AppendPrompt(body);
        } else {
            text.AppendText(body);
        }
    }
    return text;
}

class InputPromptDialogTest : public ::testing::Test {
protected:
    // The settings are copied before inPlaceHelp is changed, and the destructor puts the copy back
    // so that no other test sees the change.
    InputPromptDialogTest() : m_saved(kv::AppSettings()) { kv::AppSettings().inPlaceHelp = 0; }
    ~InputPromptDialogTest() override { kv::AppSettings() = m_saved; }

    // Runs the dialog modally while `drive` runs on a second thread; returns the dialog's end code.
    INT_PTR RunDriven(DrivenInputDlg& dialog, const std::function<void(DrivenInputDlg&)>& drive) {
        // The driver starts before DoModal and waits until the dialog is both created and visible
        // before it drives.
        std::thread driver([&] {
            if (WaitUntil([&] {
                    return dialog.shown.load() != nullptr && ::IsWindowVisible(dialog.shown.load());
                })) {
                drive(dialog);
            } else {
                // Even on this failure the thread goes on to the cancel below, which lets DoModal
                // return.
                ADD_FAILURE() << "the prompt did not come up";
            }
            // Whatever the driver left open ends here.
            if (::IsWindow(dialog.shown.load())) {
                ::PostMessageA(dialog.shown.load(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
        });
        // DoModal runs the modal loop on this thread, so this thread is also the dialog thread
        // that Run and Press address. The join follows because the driver only finishes once the
        // dialog is ending.
        const INT_PTR result = dialog.DoModal();
        driver.join();
        // Press set Shift and Control in the dialog thread's key state, which is this thread's
        // state, so both are released here and the next case starts with the keys up.
        BYTE state[256] = {};
        ::GetKeyboardState(state);
        state[VK_SHIFT] = state[VK_CONTROL] = 0;
        ::SetKeyboardState(state);
        return result;
    }

    TestLibraryScope library;
    // Each dialog keeps these sources by reference; as a fixture member they outlive every dialog
    // a test creates.
    NoSources sources;

private:
    kv::Settings m_saved;
};

// "name" appears twice but is asked once, so there are two fields, and its single answer fills
// both places.
TEST_F(InputPromptDialogTest, AsksEachDistinctFieldOnceAndJoinsTheAnswers) {
    DrivenInputDlg dialog("Letter",
                          Text({{'T', "Dear "},
                                {'P', "$(input:name)"},
                                {'T', ", "},
                                {'P', "$(input:city)"},
                                {'T', " greets "},
                                {'P', "$(input:name)"},
                                {'T', "."}}),
                          sources);
    ASSERT_EQ(dialog.FieldCount(), 2);
    const INT_PTR result = RunDriven(dialog, [](DrivenInputDlg& d) {
        const HWND hwnd = d.shown.load();
        EXPECT_EQ(WindowText(hwnd), "Letter [1/2]");
        EXPECT_EQ(WindowText(d.Item(IDC_INPUT_ANSWER)), "name");
        // The start values form an impossible selection, so a failed EM_GETSEL cannot pass. The
        // expected 0 to 4 means the default answer "name" is fully selected.
        DWORD from = 1, to = 0;
        ::SendMessageA(d.Item(IDC_INPUT_ANSWER), EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                       reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(from, 0u);
        EXPECT_EQ(to, 4u);
        EXPECT_FALSE(::IsWindowEnabled(d.Item(IDC_INPUT_PREVIOUS)));
        EXPECT_EQ(WindowText(d.Item(IDC_INPUT_NEXT)), "&Next >");

        d.Type("Ann");
        d.Click(IDC_INPUT_NEXT);
        EXPECT_EQ(WindowText(hwnd), "Letter [2/2]");
        EXPECT_EQ(WindowText(d.Item(IDC_INPUT_ANSWER)), "city");
        EXPECT_TRUE(::IsWindowEnabled(d.Item(IDC_INPUT_PREVIOUS)));
        EXPECT_EQ(WindowText(d.Item(IDC_INPUT_NEXT)), "&Finish");
        d.Type("Oslo");
        // Going back keeps the answer typed on the second field, as the later Next shows "Oslo"
        // again.
        d.Click(IDC_INPUT_PREVIOUS);
        EXPECT_EQ(WindowText(hwnd), "Letter [1/2]");
        EXPECT_EQ(WindowText(d.Item(IDC_INPUT_ANSWER)), "Ann");
        d.Click(IDC_INPUT_NEXT);
        EXPECT_EQ(WindowText(d.Item(IDC_INPUT_ANSWER)), "Oslo");
        d.Click(IDC_INPUT_NEXT); // finishes on the last field
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.Result().Joined(), "Dear Ann, Oslo greets Ann.");
}

TEST_F(InputPromptDialogTest, KeysMoveBetweenFieldsFinishAndCancel) {
    struct Step {
        WPARAM key;
        bool shift;
        bool control;
        // Zero-based field index; the caption shows it plus one.
        int fieldAfter; // -1: the dialog has ended
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        INT_PTR result;
    };
    const Case cases[] = {
        {"Tab stops at the last field, Shift+Tab at the first",
         {{VK_TAB, false, false, 1},
          {VK_TAB, false, false, 2},
          {VK_TAB, false, false, 2},
          {VK_TAB, true, false, 1},
          {VK_TAB, true, false, 0},
          {VK_TAB, true, false, 0},
          {VK_ESCAPE, false, false, -1}},
         IDCANCEL},
        {"Enter moves on and finishes on the last field",
         {{VK_RETURN, false, false, 1}, {VK_RETURN, false, false, 2}, {VK_RETURN, false, false, -1}},
         IDOK},
        {"Control+Enter finishes from the first field", {{VK_RETURN, false, true, -1}}, IDOK},
    };
    // Each case gets a fresh dialog, so the field and the key state left by one case do not carry
    // into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrivenInputDlg dialog(
            "Three",
            Text({{'P', "$(input:a)"}, {'T', "-"}, {'P', "$(input:b)"}, {'T', "-"}, {'P', "$(input:c)"}}),
            sources);
        const INT_PTR result = RunDriven(dialog, [&](DrivenInputDlg& d) {
            EXPECT_EQ(WindowText(d.shown.load()), "Three [1/3]");
            for (const Step& step : c.steps) {
                d.Press(step.key, step.shift, step.control);
                if (step.fieldAfter < 0) {
                    // An ending key destroys the window, so the case waits for that and stops
                    // instead of asking for the current field.
                    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(d.shown.load()); }));
                    return;
                }
                EXPECT_EQ(d.Current(), step.fieldAfter);
                EXPECT_EQ(WindowText(d.shown.load()),
                          "Three [" + std::to_string(step.fieldAfter + 1) + "/3]");
            }
        });
        EXPECT_EQ(result, c.result);
        if (c.result == IDOK) {
            // No answer was typed, so each field keeps its default answer, its own name, and the
            // text joins to "a-b-c".
            EXPECT_EQ(dialog.Result().Joined(), "a-b-c");
        }
    }
}

TEST_F(InputPromptDialogTest, PreviewShowsTheTextAroundTheAnswerBeingTyped) {
    DrivenInputDlg dialog(
        "Preview",
        Text({{'T', "Hello "}, {'P', "$(input:name)"}, {'T', ", it is\r\n"}, {'P', "$(input:day)"}}),
        sources);
    RunDriven(dialog, [](DrivenInputDlg& d) {
        const HWND preview = d.Item(IDC_INPUT_PREVIEW);
        ASSERT_NE(preview, nullptr);
        char className[64] = {};
        ::GetClassNameA(preview, className, sizeof className);
        EXPECT_STREQ(className, kv::kInputDisplayerClass);
        // The drawn line shows answers in quotes and the text's line break as '|'. It is polled
        // because drawing follows the change rather than the sent message; the last value is
        // printed on failure.
        EXPECT_TRUE(WaitUntil([&] { return d.Drawn() == "Hello 'name', it is|'day'"; })) << d.Drawn();
        d.Type("Zoe"); // no button: the preview follows the typing
        EXPECT_TRUE(WaitUntil([&] { return d.Drawn() == "Hello 'Zoe', it is|'day'"; })) << d.Drawn();
        d.Press(VK_TAB);
        // After Tab the focus is on 'day', yet the drawn line is unchanged because it shows every
        // answer either way.
        EXPECT_TRUE(WaitUntil([&] { return d.Drawn() == "Hello 'Zoe', it is|'day'"; })) << d.Drawn();
        SaveWindowShot(d.shown.load(), "input_prompt_preview");
    });
}

TEST_F(InputPromptDialogTest, PreviewStopsAtTheControlsEdge) {
    // Sixty prompts give a preview line far longer than the control, so the drawn part must be
    // cut.
    kv::ExpandedText text;
    for (int i = 0; i < 60; ++i) {
        text.AppendText(" and ");
        text.AppendPrompt("$(input:field " + std::to_string(i) + ")");
    }
    DrivenInputDlg dialog("Long", text, sources);
    RunDriven(dialog, [](DrivenInputDlg& d) {
        ASSERT_TRUE(WaitUntil([&] { return !d.Drawn().empty(); }));
        const std::string drawn = d.Drawn();
        std::string whole;
        d.Run([&] { whole = d.Text().PreviewLine(0); });
        // rfind with position 0 is a starts-with test: the drawn line must begin at the text's
        // start.
        EXPECT_EQ(drawn.rfind(" and 'field 0'", 0), 0u) << drawn;
        EXPECT_LT(drawn.size(), whole.size());
    });
}

// Puts `size` bytes of `bytes` on the clipboard as CF_TEXT, exactly as they are.
void PutTextBlock(const char* bytes, std::size_t size) {
    // The clipboard is opened for the length of this function; the assertions stop the function
    // early if opening, allocating, locking or handing over fails.
    const kv::ClipboardSession clipboard(nullptr);
    ASSERT_TRUE(clipboard);
    ::EmptyClipboard();
    // UniqueHglobal frees the block if an assertion ends the function before the handover.
    kv::UniqueHglobal memory(::GlobalAlloc(GMEM_MOVEABLE, size));
    ASSERT_TRUE(memory);
    {
        // The inner block releases the lock before the memory is given to the clipboard.
        const kv::LockedGlobal lock(memory.get());
        ASSERT_TRUE(lock);
        std::memcpy(lock.data(), bytes, size);
    }
    // After a successful SetClipboardData the system owns the memory, hence the release below
    // instead of a free.
    ASSERT_NE(::SetClipboardData(CF_TEXT, memory.get()), nullptr);
    (void)memory.release();
}

TEST(InputPromptSourcesTest, ClipboardTextIsReadWithinItsBlock) {
    struct Case {
        const char* name;
        std::string block;
        std::string expected;
    };
    const Case cases[] = {
        {"terminated", std::string("clip text\0", 10), "clip text"},
        {"no terminator inside the block", std::string(4096, 'x'), std::string(4096, 'x')},
        {"a terminator in the middle", std::string("ab\0cd", 5), "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutTextBlock(c.block.data(), c.block.size());
        const std::string read = kv::ReadClipboardText(nullptr);
        // Wine itself terminates a text block on its last byte; Windows hands the block over as it is.
        // Either way nothing beyond the block is read.
        if (read.size() + 1 == c.expected.size() && c.expected.back() != '\0') {
            EXPECT_EQ(read, c.expected.substr(0, read.size()));
        } else {
            EXPECT_EQ(read, c.expected);
        }
    }
}

// Both "$(clipboard)" and "$(input:$Clipboard)" are filled straight from the clipboard, so no
// field is asked and FieldCount is 0.
TEST(InputPromptSourcesTest, ClipboardSourcesNeedNoDialog) {
    const std::string clip = "from the clipboard";
    // size() + 1 puts the terminator into the block as well.
    PutTextBlock(clip.c_str(), clip.size() + 1);
    kv::WinPromptSources sources(nullptr);
    const kv::CInputDlg dialog(
        "Sources", Text({{'P', "$(clipboard)"}, {'T', " / "}, {'P', "$(input:$Clipboard)"}}), sources);
    EXPECT_EQ(dialog.FieldCount(), 0);
    EXPECT_EQ(dialog.Result().Joined(), clip + " / " + clip);

    {
        // The clipboard is emptied and closed again in this scope before the next dialog reads it.
        const kv::ClipboardSession clipboard(nullptr);
        ASSERT_TRUE(clipboard);
        ::EmptyClipboard();
    }
    const kv::CInputDlg empty("Sources", Text({{'T', "<"}, {'P', "$(clipboard)"}, {'T', ">"}}), sources);
    // An empty clipboard yields empty text, leaving only the two surrounding pieces.
    EXPECT_EQ(empty.Result().Joined(), "<>");
}

// A window with an edit control on a thread of its own: the copy keys the selection source sends
// are handled there while the test's thread waits for the clipboard.
class SelectionWindow {
public:
    explicit SelectionWindow(const char* text) {
        // The windows are created on the new thread so that they belong to it and to its message
        // loop. ready_ is set only after both handles and the thread id are stored.
        thread_ = std::thread([this, text] {
            window_ = ::CreateWindowExA(0, "#32770", "Selection", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300,
                                        120, nullptr, nullptr, nullptr, nullptr);
            edit_ = ::CreateWindowExA(0, "EDIT", text, WS_CHILD | WS_VISIBLE | WS_BORDER, 5, 5, 250, 24, window_,
                                      nullptr, nullptr, nullptr);
            threadId_ = ::GetCurrentThreadId();
            ready_ = true;
            MSG message;
            // The loop runs until the destructor's WM_QUIT, and the window is destroyed afterwards
            // on the thread that created it.
            while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
                ::TranslateMessage(&message);
                ::DispatchMessageA(&message);
            }
            ::DestroyWindow(window_);
        });
        // A failure is recorded if the window is not created within 5000 ms, but the object stays
        // usable for the rest of the test.
        EXPECT_TRUE(WaitUntil([this] { return ready_.load(); }, 5000)) << "the selection window did not come";
    }
    // WM_QUIT is posted to the thread rather than to a window, because GetMessageA returns 0 for
    // it and that ends the loop.
    ~SelectionWindow() {
        ::PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    // Selects characters [from, to) and puts the focus there, in front.
    void Select(int from, int to) {
        ::SendMessageA(edit_, EM_SETSEL, static_cast<WPARAM>(from), to);
        // Attaching this thread's input to the window's thread lets SetForegroundWindow and
        // SetFocus act on a window of another thread. The threads are detached only if the attach
        // succeeded.
        const bool attached = ::AttachThreadInput(::GetCurrentThreadId(), threadId_, TRUE) != FALSE;
        ::SetForegroundWindow(window_);
        ::SetFocus(edit_);
        if (attached) {
            ::AttachThreadInput(::GetCurrentThreadId(), threadId_, FALSE);
        }
        // In front with the focus in the edit, and the window's thread has handled what came with it.
        EXPECT_TRUE(WaitUntil([this] {
            // GetGUIThreadInfo reads the window thread's focus, which GetFocus on this thread
            // could not report.
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            return ::GetForegroundWindow() == window_ && ::GetGUIThreadInfo(threadId_, &info) &&
                   info.hwndFocus == edit_;
        })) << "the selection window did not take the focus";
        // A nonzero result means the window answered within 5000 ms.
        EXPECT_NE(::SendMessageTimeoutA(window_, WM_NULL, 0, 0, SMTO_BLOCK, 5000, nullptr), 0);
    }

private:
    // The handles and the thread id are written on the window thread before ready_ and are read
    // here only after it, so ready_ alone needs to be atomic.
    std::atomic<bool> ready_{false};
    std::thread thread_;
    HWND window_ = nullptr;
    HWND edit_ = nullptr;
    DWORD threadId_ = 0;
};

TEST(InputPromptSourcesTest, SelectionIsCopiedFromTheFocusedWindowAndTheClipboardComesBack) {
    const std::string before = "the user's clipboard";
    PutTextBlock(before.c_str(), before.size() + 1);
    SelectionWindow window("alpha beta gamma");
    // Characters 6 to 10 of "alpha beta gamma" are "beta".
    window.Select(6, 10);

    kv::WinPromptSources sources(nullptr);
    const kv::CInputDlg dialog("Sources", Text({{'T', "["}, {'P', "$(selection)"}, {'T', "]"}}), sources);
    EXPECT_EQ(dialog.FieldCount(), 0);
    EXPECT_EQ(dialog.Result().Joined(), "[beta]");
    // The selection is taken through the clipboard, yet the text placed there beforehand must be
    // back afterwards.
    EXPECT_EQ(kv::ReadClipboardText(nullptr), before) << "the clipboard was not given back";

    // Nothing selected: the selection is empty and the clipboard still comes back.
    window.Select(3, 3);
    const kv::CInputDlg empty("Sources", Text({{'T', "<"}, {'P', "$(selection)"}, {'T', ">"}}), sources);
    EXPECT_EQ(empty.Result().Joined(), "<>");
    EXPECT_EQ(kv::ReadClipboardText(nullptr), before);
}

} // namespace
} // namespace kv_test
