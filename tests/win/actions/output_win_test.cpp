// The keystroke output engine under Wine with kvhook21 running: keys played through the tracker
// arrive in an edit control of this thread, modifiers the user holds are released for the output,
// the clipboard is saved and restored across formats, and every wait for the hook is bounded.

#include "output_test_window_win.h"

#include "actions/output/clipboard_win.h"
#include "actions/output/keyboard_win.h"
#include "actions/output/player_win.h"
#include "actions/output/tracker_win.h"
#include "actions/text/text_keys.h"
#include "framework/win/scoped_win.h"
#include "hooklib/hook_protocol.h"
#include "hooklib/injection_tags.h"
#include "hooklib/kvhook.h"
#include "resources/actions_ids.h"

#include <gtest/gtest.h>

#include <mmsystem.h>

#include <algorithm>
#include <cstring>

namespace kv {
namespace {

using test::HeldModifiersOnceSettled;
using test::HoldControlAndShift;
using test::InjectFromThread;
using test::OutputStage;
using test::UserKey;

constexpr WORD kQuietKey = VK_F24; // a key no window here acts on

class OutputEngineWinTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(stage.Ready()) << "window, edit or hook library missing"; }
    void TearDown() override {
        // Nothing the test pressed stays down.
        InjectFromThread({UserKey(VK_LCONTROL, false), UserKey(VK_LSHIFT, false), UserKey(VK_LMENU, false)});
    }

    EventArray TypingKeysFor(const std::string& text) {
        ExpandedText expanded;
        expanded.AppendText(text);
        return BuildTypingKeys(expanded, ModifiersToRelease(), WinKeyboardLayout(LayoutOfWindow(stage.Edit())),
                               ::timeGetTime());
    }

    OutputStage stage;
};

bool PutClipboardText(HWND owner, const char* text) {
    const ClipboardSession clipboard(owner);
    if (!clipboard || !::EmptyClipboard()) {
        return false;
    }
    const std::size_t size = std::strlen(text) + 1;
    UniqueHglobal memory(::GlobalAlloc(GMEM_MOVEABLE, size));
    {
        const LockedGlobal lock(memory.get());
        std::memcpy(lock.data(), text, size);
    }
    if (::SetClipboardData(CF_TEXT, memory.get()) == nullptr) {
        return false;
    }
    (void)memory.release();
    return true;
}

TEST_F(OutputEngineWinTest, PlayedKeysArriveInTheFocusedEdit) {
    const std::string text = "Hello World 42$";
    EXPECT_TRUE(PlayKeysNow(TypingKeysFor(text)));
    EXPECT_EQ(stage.WaitForEditText(text), text);

    // The player returns as soon as the hook reports the sequence's end, not after its time limit.
    const WinKeyboardLayout layout;
    const EventArray tap = {ToEventRecord(MakeKeyStroke(kQuietKey, true, layout), 0),
                            ToEventRecord(MakeKeyStroke(kQuietKey, false, layout), 0)};
    const DWORD start = ::GetTickCount();
    EXPECT_TRUE(PlayKeysNow(tap));
    EXPECT_LT(::GetTickCount() - start, 700u);
    EXPECT_TRUE(stage.notices.empty());
}

TEST_F(OutputEngineWinTest, ModifiersTheUserHoldsAreReleasedForTheOutput) {
    ASSERT_TRUE(HoldControlAndShift());
    constexpr uint32_t kBoth = held::kLeftControl | held::kLeftShift;

    // Typing: "abc" arrives as letters, not as Control+Shift combinations; the user still holds both,
    // so they are down again afterwards.
    EXPECT_TRUE(PlayKeysNow(TypingKeysFor("abc")));
    EXPECT_EQ(stage.WaitForEditText("abc"), "abc");
    EXPECT_EQ(HeldModifiersOnceSettled(kBoth, kBoth), kBoth);

    // Let go of during the output (here: before the keys go out, once the output has read them as held):
    // nothing is pressed again.
    const EventArray typed = TypingKeysFor("de");
    ASSERT_EQ(InjectFromThread({UserKey(VK_LCONTROL, false), UserKey(VK_LSHIFT, false)}), 2u);
    EXPECT_TRUE(PlayKeysNow(typed));
    EXPECT_EQ(stage.WaitForEditText("abcde"), "abcde");
    EXPECT_EQ(HeldModifiersOnceSettled(held::kControl | held::kShift, 0), 0u);

    // A paste releases them for Shift+Insert and presses them again afterwards while they are held.
    ASSERT_TRUE(HoldControlAndShift());
    stage.ClearEdit();
    ASSERT_TRUE(PutClipboardText(stage.Window(), "pasted"));
    const EventArray paste =
        BuildPasteKeys(ModifiersToRelease(), IsNumLockOn(), WinKeyboardLayout(nullptr), ::timeGetTime());
    EXPECT_TRUE(PasteWithShiftInsert(paste));
    EXPECT_EQ(stage.WaitForEditText("pasted"), "pasted");
    EXPECT_EQ(HeldModifiersOnceSettled(kBoth, kBoth), kBoth);
    EXPECT_EQ(HookFlagsChange(0, 0) & (kvhook::kFlagOwnOutput | kvhook::kFlagConfirm), 0u)
        << "the player gives back the flags it set";
    ASSERT_EQ(InjectFromThread({UserKey(VK_LCONTROL, false), UserKey(VK_LSHIFT, false)}), 2u);
    EXPECT_EQ(HeldModifiersOnceSettled(held::kControl | held::kShift, 0), 0u);
}

// ---- clipboard

constexpr int kBitmapSide = 8;

std::vector<uint32_t> BitmapPixels(HBITMAP bitmap) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = kBitmapSide;
    info.bmiHeader.biHeight = kBitmapSide;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(kBitmapSide * kBitmapSide);
    const WindowDc screen(nullptr);
    if (::GetDIBits(screen.get(), bitmap, 0, kBitmapSide, pixels.data(), &info, DIB_RGB_COLORS) !=
        kBitmapSide) {
        return {};
    }
    return pixels;
}

UniqueHbitmap MakeBitmap() {
    const WindowDc screen(nullptr);
    UniqueHbitmap bitmap(::CreateCompatibleBitmap(screen.get(), kBitmapSide, kBitmapSide));
    UniqueHdc dc(::CreateCompatibleDC(screen.get()));
    const SelectedObject selected(dc.get(), bitmap.get());
    for (int y = 0; y < kBitmapSide; ++y) {
        for (int x = 0; x < kBitmapSide; ++x) {
            ::SetPixel(dc.get(), x, y, RGB(x * 30, y * 30, (x + y) % 2 == 0 ? 255 : 0));
        }
    }
    return bitmap;
}

struct ClipboardContents {
    std::string text;
    std::vector<uint8_t> custom;
    std::vector<uint32_t> bitmap;
};

ClipboardContents ReadClipboard(HWND owner, UINT customFormat) {
    ClipboardContents contents;
    const ClipboardSession clipboard(owner);
    if (!clipboard) {
        return contents;
    }
    if (const LockedGlobal text(::GetClipboardData(CF_TEXT)); text) {
        contents.text.assign(static_cast<const char*>(text.data()),
                             strnlen(static_cast<const char*>(text.data()), text.size()));
    }
    if (const LockedGlobal custom(::GetClipboardData(customFormat)); custom) {
        const auto* bytes = static_cast<const uint8_t*>(custom.data());
        contents.custom.assign(bytes, bytes + 6);
    }
    if (const auto bitmap = static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP))) {
        contents.bitmap = BitmapPixels(bitmap);
    }
    return contents;
}

TEST_F(OutputEngineWinTest, TheClipboardComesBackWithTextCustomFormatAndBitmap) {
    const UINT custom = ::RegisterClipboardFormatA("Keyvane Test Format");
    ASSERT_NE(custom, 0u);
    const std::vector<uint8_t> customBytes = {1, 0, 2, 0xFF, 3, 0};
    UniqueHbitmap bitmap = MakeBitmap();
    const std::vector<uint32_t> pixels = BitmapPixels(bitmap.get());
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(kBitmapSide * kBitmapSide));
    {
        const ClipboardSession clipboard(stage.Window());
        ASSERT_TRUE(clipboard);
        ASSERT_TRUE(::EmptyClipboard());
        UniqueHglobal text(::GlobalAlloc(GMEM_MOVEABLE, 10));
        std::memcpy(LockedGlobal(text.get()).data(), "user text", 10);
        UniqueHglobal data(::GlobalAlloc(GMEM_MOVEABLE, customBytes.size()));
        std::memcpy(LockedGlobal(data.get()).data(), customBytes.data(), customBytes.size());
        ASSERT_NE(::SetClipboardData(CF_TEXT, text.get()), nullptr);
        (void)text.release();
        ASSERT_NE(::SetClipboardData(custom, data.get()), nullptr);
        (void)data.release();
        ASSERT_NE(::SetClipboardData(CF_BITMAP, bitmap.get()), nullptr);
        (void)bitmap.release();
    }

    ASSERT_TRUE(SaveClipboard());
    std::vector<UINT> saved;
    for (const ClipData& entry : SavedClipboard()) {
        saved.push_back(entry.format);
    }
    EXPECT_EQ(std::count(saved.begin(), saved.end(), CF_BITMAP), 0)
        << "a bitmap is kept in its device-independent form";
    EXPECT_EQ(std::count(saved.begin(), saved.end(), CF_DIB), 1);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), custom), 1);

    ASSERT_TRUE(PutClipboardText(stage.Window(), "macro text"));
    ASSERT_TRUE(SaveClipboard()) << "a second save keeps the first copy";
    EXPECT_EQ(ReadClipboard(stage.Window(), custom).text, "macro text");
    ASSERT_TRUE(RestoreClipboard());
    EXPECT_FALSE(ClipboardSaved());

    const ClipboardContents after = ReadClipboard(stage.Window(), custom);
    EXPECT_EQ(after.text, "user text");
    EXPECT_EQ(after.custom, customBytes);
    EXPECT_EQ(after.bitmap, pixels);
}

TEST_F(OutputEngineWinTest, TheCountdownRestoresAtItsLastTickAndTellsOnce) {
    ASSERT_TRUE(PutClipboardText(stage.Window(), "before"));
    ASSERT_TRUE(SaveClipboard());
    ASSERT_TRUE(PutClipboardText(stage.Window(), "during"));
    int finished = 0;
    RestoreClipboardAfterTicks(3, [&finished] { ++finished; });
    ClipboardRestoreTick();
    ClipboardRestoreTick();
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(ReadClipboard(stage.Window(), CF_TEXT).text, "during");
    ClipboardRestoreTick();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(ReadClipboard(stage.Window(), CF_TEXT).text, "before");
    ClipboardRestoreTick();
    EXPECT_EQ(finished, 1);

    // While another program holds the clipboard the restore waits for a later tick; the macro is told
    // it finished once, at the first try.
    ASSERT_TRUE(SaveClipboard());
    ASSERT_TRUE(PutClipboardText(stage.Window(), "during"));
    RestoreClipboardAfterTicks(1, [&finished] { ++finished; });
    {
        const ClipboardSession held(stage.Edit());
        ASSERT_TRUE(held);
        struct Args {
            int* finished;
        };
        // The tick runs on another thread, which cannot open the clipboard this thread holds.
        Args args{&finished};
        UniqueKernelHandle thread(::CreateThread(
            nullptr, 0,
            [](void*) -> DWORD {
                ClipboardRestoreTick();
                return 0;
            },
            &args, 0, nullptr));
        ASSERT_TRUE(thread);
        ::WaitForSingleObject(thread.get(), 10000);
    }
    EXPECT_EQ(finished, 2);
    EXPECT_TRUE(ClipboardSaved());
    ClipboardRestoreTick();
    EXPECT_FALSE(ClipboardSaved());
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(ReadClipboard(stage.Window(), CF_TEXT).text, "before");
}

// ---- tracker

TEST_F(OutputEngineWinTest, AKeyThatIsNeverConfirmedEndsTheOutputWithinAboutASecond) {
    {
        SimRecBuffer tracker;
        ASSERT_TRUE(tracker.Start(kvhook::kFlagConfirm, true));
        ASSERT_TRUE(tracker.HasDaemon());
        KeyObserverStop(); // the hook has nobody to confirm to
        const DWORD start = ::GetTickCount();
        EXPECT_FALSE(tracker.SendKey(kQuietKey, 0, 0, kvhook::kInjectTagOrdinary));
        const DWORD took = ::GetTickCount() - start;
        EXPECT_GE(took, 900u);
        EXPECT_LT(took, 2500u);
        EXPECT_FALSE(tracker.SendKey(kQuietKey, 0, KEYEVENTF_KEYUP, kvhook::kInjectTagEnd)) << "still nobody";
    }
    // The synchronous player gives up the same way and says so.
    HookFlagsChange(kvhook::kFlagSwallowAll, 0); // swallowed keys are not confirmed
    const DWORD start = ::GetTickCount();
    EXPECT_FALSE(PlayKeysNow(TypingKeysFor("abcdef")));
    const DWORD took = ::GetTickCount() - start;
    HookFlagsChange(0, kvhook::kFlagSwallowAll);
    EXPECT_LT(took, 3000u);
    EXPECT_EQ(stage.notices, std::vector<uint32_t>{IDS_OUTPUT_STOPPED});
    EXPECT_EQ(stage.WaitForEditText(""), "");
}

TEST_F(OutputEngineWinTest, TwoTrackersAtOnceKeepTheirOwnQueues) {
    auto first = std::make_unique<SimRecBuffer>();
    SimRecBuffer second;
    ASSERT_TRUE(first->Start(kvhook::kFlagConfirm, true));
    ASSERT_TRUE(second.Start(kvhook::kFlagConfirm, true)); // now the key observer
    ASSERT_NE(first->DaemonWindow(), second.DaemonWindow());

    DWORD start = ::GetTickCount();
    EXPECT_TRUE(second.SendKey(kQuietKey, 0, 0, kvhook::kInjectTagOrdinary));
    EXPECT_TRUE(second.SendKey(kQuietKey, 0, KEYEVENTF_KEYUP, kvhook::kInjectTagOrdinary));
    EXPECT_LT(::GetTickCount() - start, 900u) << "confirmed, not timed out";

    // The first tracker's key is confirmed to the second's window, which does not take it for its own.
    EXPECT_FALSE(first->SendKey(kQuietKey, 0, 0, kvhook::kInjectTagOrdinary));

    // Ending the first leaves the second its observer, its flags and its daemon.
    first.reset();
    EXPECT_NE(HookFlagsChange(0, 0) & kvhook::kFlagConfirm, 0u);
    start = ::GetTickCount();
    EXPECT_TRUE(second.SendKey(kQuietKey, 0, KEYEVENTF_KEYUP, kvhook::kInjectTagEnd));
    EXPECT_LT(::GetTickCount() - start, 900u);
    second.Stop();
    EXPECT_EQ(HookFlagsChange(0, 0) & kvhook::kFlagConfirm, 0u);
}

TEST_F(OutputEngineWinTest, TheDaemonHandsACancelledJournalToTheMainWindow) {
    SimRecBuffer tracker;
    ASSERT_TRUE(tracker.Start(kvhook::kFlagConfirm, true));
    ASSERT_TRUE(::PostMessageA(tracker.DaemonWindow(), WM_CANCELJOURNAL, 0, 0));
    EXPECT_TRUE(test::PumpUntil([this] { return stage.cancelJournals == 1; }, 2000));
}

} // namespace
} // namespace kv
