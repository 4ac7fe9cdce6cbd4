// Text macros run as the program runs them, under Wine with kvhook21: pasted and typed texts arrive
// in the focused edit, the clipboard comes back after the countdown, `finished` is called exactly
// once on every path, and data typed from a file never becomes a key command.

#include "output_test_window_win.h"

#include "actions/output/clipboard_win.h"
#include "actions/output/keyboard_win.h"
#include "actions/output/output_host_win.h"
#include "actions/text/expand_sources_win.h"
#include "actions/text/paste_macro_win.h"
#include "framework/win/scoped_win.h"
#include "macros/macro_kinds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace kv {
namespace {

using test::HeldModifiersOnceSettled;
using test::HoldControlAndShift;
using test::InjectFromThread;
using test::OutputStage;
using test::UserKey;

// Each test gets its own OutputStage. The macro code's last-foreground source is pointed at the
// `foreground` member, and every hook, prompt and typing player set here is undone in TearDown.
class PasteMacroWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stage.Ready());
        // The lambda reads the member each time it is called, so a test can change `foreground`
        // later and the next run sees the new value.
        SetLastForegroundSource([this] { return foreground; });
        foreground = stage.Window();
    }
    void TearDown() override {
        // Restores any clipboard countdown still pending, so a test that stopped early leaves the
        // user's clipboard as it found it. Then it unsets the prompt and the typing player and
        // releases the modifiers.
        ClipboardRestoreNow();
        SetLastForegroundSource(nullptr);
        SetInputPrompt(nullptr);
        SetTypingPlayer(nullptr);
        InjectFromThread({UserKey(VK_LCONTROL, false), UserKey(VK_LSHIFT, false)});
    }

    // Runs the macro and returns how often `finished` was called right away.
    int Run(const std::string& text, bool typing) {
        // `finished` is reset before each run, so the value returned counts only the calls made
        // before RunPasteMacro returned; later calls show in `finished`.
        macro.text = text;
        macro.typeKeys = typing ? 1 : 0;
        finished = 0;
        RunPasteMacro(macro, [this] { ++finished; });
        return finished;
    }

    std::string ClipboardText() {
        const ClipboardSession clipboard(stage.Window());
        const LockedGlobal text(clipboard ? ::GetClipboardData(CF_TEXT) : nullptr);
        return text ? std::string(static_cast<const char*>(text.data())) : std::string("<none>");
    }

    void PutClipboardText(const char* text) {
        const ClipboardSession clipboard(stage.Window());
        ASSERT_TRUE(clipboard);
        ::EmptyClipboard();
        UniqueHglobal memory(::GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1));
        std::memcpy(LockedGlobal(memory.get()).data(), text, std::strlen(text) + 1);
        ASSERT_NE(::SetClipboardData(CF_TEXT, memory.get()), nullptr);
        (void)memory.release();
    }

    OutputStage stage;
    HWND foreground = nullptr;
    CPasteMacro macro;
    int finished = 0;
};

TEST_F(PasteMacroWinTest, ClipboardModePastesAndGivesTheClipboardBackAfterThreeTicks) {
    PutClipboardText("the user's");
    // Returns 0 because clipboard mode does not report finished until the restore. The edit and
    // the clipboard both end up holding "Hello$ x", so the key commands add no characters.
    EXPECT_EQ(Run("Hello$$ $(Key:02,41)x$(Escape)", false), 0);
    EXPECT_EQ(stage.WaitForEditText("Hello$ x"), "Hello$ x");
    EXPECT_EQ(ClipboardText(), "Hello$ x");
    // After two ticks `finished` is still 0. The third tick gives back the user's text and calls
    // it once, and a fourth tick does not call it again.
    ClipboardRestoreTick();
    ClipboardRestoreTick();
    EXPECT_EQ(finished, 0);
    ClipboardRestoreTick();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(ClipboardText(), "the user's");
    ClipboardRestoreTick();
    EXPECT_EQ(finished, 1);
}

TEST_F(PasteMacroWinTest, TypingModeTypesForTheTargetLayoutWithoutTheHeldModifiers) {
    ASSERT_TRUE(HoldControlAndShift());
    // Typing mode through the real player reports finished before Run returns, hence 1.
    EXPECT_EQ(Run("Line 1$(Enter)\r\nLine 2$(Tab)", true), 1);
    EXPECT_EQ(stage.WaitForEditText("Line 1\r\nLine 2\t"), "Line 1\r\nLine 2\t");
    // The user still holds Control and Shift: they are down again once the text is out.
    constexpr uint32_t kBoth = held::kLeftControl | held::kLeftShift;
    EXPECT_EQ(HeldModifiersOnceSettled(kBoth, kBoth), kBoth);
    EXPECT_FALSE(TypingRunActive());
    // Released before the next run, so the macro's Control+A is not sent with the user's Shift
    // still down.
    ASSERT_EQ(InjectFromThread({UserKey(VK_LCONTROL, false), UserKey(VK_LSHIFT, false)}), 2u);

    // The macro's own key command goes out as Control+A, which types no character.
    EXPECT_EQ(Run("$(Key:02,41)z", true), 1);
    EXPECT_EQ(stage.WaitForEditText("Line 1\r\nLine 2\tz"), "Line 1\r\nLine 2\tz");
}

TEST_F(PasteMacroWinTest, KeyCodesInAFileAreTypedAsTheCharactersTheyAre) {
    char folder[MAX_PATH] = {};
    ASSERT_GT(::GetTempPathA(MAX_PATH, folder), 0u);
    const std::string path = std::string(folder) + "kv_typed_codes.txt";
    {
        // Written in binary so the control bytes between the letters reach the file unchanged;
        // only the four letters may arrive in the edit.
        std::ofstream file(path, std::ios::binary);
        file << "a\x02\x03"
                "Ab\x01\x1B"
                "c";
    }
    EXPECT_EQ(Run("$(File:" + path + ")", true), 1);
    EXPECT_EQ(stage.WaitForEditText("aAbc"), "aAbc") << "no Control+A, Control+Enter or Escape";
    ::DeleteFileA(path.c_str());
}

TEST_F(PasteMacroWinTest, FinishedIsCalledOnceOnEveryPathThatOutputsNothing) {
    // Each run outputs nothing and calls finished before returning, and the clipboard is never
    // saved.
    EXPECT_EQ(Run("$(Foo)", true), 1) << "unknown variable";
    EXPECT_EQ(Run("$(Time)", false), 1) << "Time without its format";
    EXPECT_FALSE(ClipboardSaved());

    // A null foreground makes the run find no target; it is restored so the later runs have one.
    foreground = nullptr;
    EXPECT_EQ(Run("text", true), 1) << "no foreground window";
    foreground = stage.Window();

    int asked = 0;
    SetInputPrompt([&asked](const ExpandedText& text, const std::string&) {
        ++asked;
        EXPECT_TRUE(text.HasPromptVariables());
        return PromptOutcome{PromptOutcome::Result::Cancelled, {}};
    });
    EXPECT_EQ(Run("$(input:Name)", false), 1) << "prompt cancelled";
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(ClipboardSaved()) << "nothing was pasted";
    SetInputPrompt(nullptr);

    // A typing run while another one still plays is dropped, but reported as finished.
    std::function<void()> pending;
    // The fake player keeps `done` without calling it, so the first run stays active and returns
    // 0. The second run is dropped while the first is active, yet still reports 1. Calling
    // `pending` ends the first run, and the edit stays empty because the fake player sent nothing.
    SetTypingPlayer([&pending](EventArray, std::function<void()> done) { pending = std::move(done); });
    EXPECT_EQ(Run("first", true), 0);
    EXPECT_TRUE(TypingRunActive());
    EXPECT_EQ(Run("second", true), 1);
    ASSERT_TRUE(pending);
    pending();
    EXPECT_FALSE(TypingRunActive());
    EXPECT_EQ(stage.WaitForEditText(""), "");
}

// The file is written 4096 bytes past kMaxFileVariableBytes and comes back cut to exactly that
// size. The NUL device, the console input name and a missing file each give an empty string.
TEST(ExpandSourcesWinTest, FilesAreReadFromDiskOnlyAndCutAtOneMebibyte) {
    char folder[MAX_PATH] = {};
    ASSERT_GT(::GetTempPathA(MAX_PATH, folder), 0u);
    const std::string path = std::string(folder) + "kv_large_file.txt";
    {
        std::ofstream file(path, std::ios::binary);
        file << std::string(kMaxFileVariableBytes + 4096, 'x');
    }
    WinExpandSources sources;
    EXPECT_EQ(sources.FileContents(path).size(), kMaxFileVariableBytes);
    EXPECT_EQ(sources.FileContents("\\\\.\\NUL"), "");
    EXPECT_EQ(sources.FileContents("CONIN$"), "");
    EXPECT_EQ(sources.FileContents(std::string(folder) + "kv_no_such_file.txt"), "");
    ::DeleteFileA(path.c_str());
}

} // namespace
} // namespace kv
