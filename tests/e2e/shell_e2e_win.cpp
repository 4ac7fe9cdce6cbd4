// The program as a user meets it: one instance however it is started, requests from the command line
// reaching the running instance (or the next start), and hotkeys pressed in another program's window.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "macros/macro_kinds.h"
#include "screenshot_win.h"
#include "macros/menu_macro.h"
#include "program_session_win.h"
#include "target_window_win.h"

namespace kv::e2e {
namespace {

constexpr DWORD kStartMs = 20000;
constexpr uint16_t kVkF9 = VK_F9;
constexpr uint16_t kHotkeyControl = 0x02;
constexpr uint16_t kHotkeyAlt = 0x04;

// A tree with a folder "Tools" holding a popup menu "Menu" (Ctrl+Alt+F9) with one text macro, and a
// popup menu "Filtered" (Ctrl+Alt+F8) that runs only while a window titled "...AlphaDoc..." is in front.
std::unique_ptr<CRootMacro> SampleTree() {
    auto root = std::make_unique<CRootMacro>();
    root->guid = NewMacroGuid();
    auto tools = MakeMacro<CMenuMacro>("Tools");
    auto menu = MakeMacro<CMenuMacro>("Menu", kVkF9, kHotkeyControl | kHotkeyAlt);
    menu->displayMode = kDisplayPopup;
    auto text = MakeMacro<CPasteMacro>("Greeting");
    text->text = "Hello";
    menu->AddChild(std::move(text));
    tools->AddChild(std::move(menu));
    root->AddChild(std::move(tools));
    auto filtered = MakeMacro<CMenuMacro>("Filtered", VK_F8, kHotkeyControl | kHotkeyAlt);
    filtered->displayMode = kDisplayPopup;
    filtered->filterMode = kFilterOnlyListed;
    filtered->filterList = "AlphaDoc";
    auto inner = MakeMacro<CPasteMacro>("Inner");
    inner->text = "x";
    filtered->AddChild(std::move(inner));
    root->AddChild(std::move(filtered));
    auto link = MakeMacro<CLinkMacro>("Link to menu");
    root->AddChild(std::move(link));
    auto typed = MakeMacro<CPasteMacro>("Typed", VK_F7, kHotkeyControl | kHotkeyAlt);
    typed->text = "Hello world";
    typed->typeKeys = 1;
    root->AddChild(std::move(typed));
    auto pasted = MakeMacro<CPasteMacro>("Pasted", VK_F6, kHotkeyControl | kHotkeyAlt);
    pasted->text = "Pasted text";
    root->AddChild(std::move(pasted));
    auto program = MakeMacro<CExecuteMacro>("Notepad");
    root->AddChild(std::move(program));

    // A sequence of two typed texts (Ctrl+Alt+F5), and one that types "x" every 0.3 s until stopped
    // (Ctrl+Alt+F4).
    auto sequence = MakeMacro<CMenuMacro>("Sequence", VK_F5, kHotkeyControl | kHotkeyAlt);
    sequence->displayMode = kDisplaySequence;
    for (const char* piece : {"first ", "second"}) {
        auto step = MakeMacro<CPasteMacro>(piece);
        step->text = piece;
        step->typeKeys = 1;
        sequence->AddChild(std::move(step));
    }
    root->AddChild(std::move(sequence));
    auto forever = MakeMacro<CMenuMacro>("Forever", VK_F4, kHotkeyControl | kHotkeyAlt);
    forever->displayMode = kDisplaySequence;
    forever->repeatForever = 1;
    auto letter = MakeMacro<CPasteMacro>("Letter");
    letter->text = "x";
    letter->typeKeys = 1;
    forever->AddChild(std::move(letter));
    auto pause = MakeMacro<CDelayMacro>("Pause");
    pause->seconds = 0.3;
    forever->AddChild(std::move(pause));
    root->AddChild(std::move(forever));

    // A text with an input field (Ctrl+Alt+F2).
    auto asking = MakeMacro<CPasteMacro>("Asking", VK_F2, kHotkeyControl | kHotkeyAlt);
    asking->text = "Dear $(input:Name),";
    asking->typeKeys = 1;
    root->AddChild(std::move(asking));

    // A recording of "ab" typed (Ctrl+Alt+F3).
    auto played = MakeMacro<CPlayMacro>("Played", VK_F3, kHotkeyControl | kHotkeyAlt);
    played->events = {{0x80C9, 10, 10, 1000, 0}, {0x80C8, 1024, 768, 1000, 0}, {0x80CA, 0, 0, 1000, 0},
                      {WM_KEYDOWN, 0x1E00 | 'A', 1, 1010, 0}, {WM_KEYUP, 0x1E00 | 'A', 1, 1030, 0},
                      {WM_KEYDOWN, 0x3000 | 'B', 1, 1050, 0}, {WM_KEYUP, 0x3000 | 'B', 1, 1070, 0}};
    root->AddChild(std::move(played));
    return root;
}

bool PopupAppears(const ProgramProcess& program, DWORD timeoutMs) {
    return WaitUntil([&] { return VisiblePopupMenuOf(program.Id()) != nullptr; }, timeoutMs);
}

void ClosePopup(const ProgramProcess& program) {
    ASSERT_TRUE(PressKeys({VK_ESCAPE}));
    WaitUntil([&] { return VisiblePopupMenuOf(program.Id()) == nullptr; }, 3000);
}

// "running" or "ended with code N" (hexadecimal: a crash shows as its exception code).
std::string Fate(ProgramProcess& program) {
    if (program.Running()) {
        return "running";
    }
    char code[16];
    std::snprintf(code, sizeof code, "0x%X", static_cast<unsigned>(program.WaitForExit(0)));
    return std::string("ended with code ") + code;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { PrepareProgramData(SampleTree()); }
};

TEST_F(ProgramTest, SecondStartShowsTheFirstInstanceAndEnds) {
    ProgramProcess first;
    ASSERT_TRUE(first.Start("-minimized"));
    HWND main = first.WaitForMainWindow(kStartMs);
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(::IsWindowVisible(main));

    ProgramProcess second;
    ASSERT_TRUE(second.Start(""));
    EXPECT_EQ(second.WaitForExit(kStartMs), 0);
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) != FALSE; }, 5000));
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(first.End());
}

TEST_F(ProgramTest, PairsOfStartsCloseTogetherLeaveExactlyOneInstance) {
    for (int pair = 0; pair < 50; ++pair) {
        ProgramProcess a;
        ProgramProcess b;
        ASSERT_TRUE(a.Start("-minimized"));
        ::Sleep(10);
        ASSERT_TRUE(b.Start("-minimized"));
        // What each of the two did, for a failure's message: a crash or a failed start shows as its code.
        const auto both = [&] { return "pair " + std::to_string(pair) + ": a " + Fate(a) + ", b " + Fate(b); };
        // One of them ends on its own; the other keeps running with its relay window.
        ASSERT_TRUE(WaitUntil([&] { return !a.Running() || !b.Running(); }, kStartMs)) << both();
        ProgramProcess& survivor = a.Running() ? a : b;
        ASSERT_TRUE(WaitUntil([&] { return survivor.RelayWindow() != nullptr; }, kStartMs)) << both();
        GiveTimeToMisbehave(200);
        EXPECT_TRUE(survivor.Running()) << both();
        EXPECT_FALSE(a.Running() && b.Running()) << both();
        EXPECT_TRUE(survivor.End()) << both();
    }
}

TEST_F(ProgramTest, HotkeyRunsTheMacroOnlyInTray) {
    ProgramProcess program;
    ASSERT_TRUE(program.Start("-minimized"));
    HWND main = program.WaitForMainWindow(kStartMs);
    ASSERT_NE(main, nullptr);
    TargetWindow target("Target");
    target.Activate();
    ASSERT_TRUE(program.Follows(target.Window()));

    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, kVkF9}));
    EXPECT_TRUE(PopupAppears(program, 5000)) << "the hotkey did not show the menu macro's popup in Tray";
    ClosePopup(program);

    // Shown, the window gives its hotkeys back: the state change releases them before the state is
    // Window. The user works in it: it stays in front (another window in front would send it to the
    // tray, where the hotkeys are claimed again).
    ::PostMessageA(program.RelayWindow(), 0x8064, 1, WM_LBUTTONDBLCLK);
    ASSERT_TRUE(program.WaitForState(MainState::Window));
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) && ::GetForegroundWindow() == main; }, 5000));
    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, kVkF9}));
    GiveTimeToMisbehave(1500);
    EXPECT_EQ(VisiblePopupMenuOf(program.Id()), nullptr) << "a hotkey ran while the main window was shown";
    EXPECT_EQ(program.Query(MainQuery::State), static_cast<LONG_PTR>(MainState::Window));

    // Minimised, it claims them again.
    ::PostMessageA(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(program.WaitForState(MainState::Tray));
    EXPECT_FALSE(::IsWindowVisible(main));
    target.Activate();
    ASSERT_TRUE(program.Follows(target.Window()));
    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, kVkF9}));
    EXPECT_TRUE(PopupAppears(program, 5000));
    ClosePopup(program);
    EXPECT_TRUE(program.End());
}

TEST_F(ProgramTest, TitleFilteredHotkeyFollowsTheForegroundTitle) {
    ProgramProcess program;
    ASSERT_TRUE(program.Start("-minimized"));
    ASSERT_NE(program.WaitForMainWindow(kStartMs), nullptr);
    TargetWindow target("AlphaDoc - Editor");
    target.Activate();
    ASSERT_TRUE(program.Follows(target.Window()));
    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, VK_F8}));
    EXPECT_TRUE(PopupAppears(program, 5000)) << "the filter refused a listed title";
    ClosePopup(program);

    // Only the title changes (a new document in the same window): the claims follow it.
    const LONG_PTR passes = program.Query(MainQuery::RegistrationPasses);
    target.SetTitle("BetaDoc - Editor");
    target.Activate();
    ASSERT_TRUE(program.RegisteredAgainSince(passes));
    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, VK_F8}));
    EXPECT_FALSE(PopupAppears(program, 1500)) << "the filter admitted a title that is not listed";

    const LONG_PTR passesBefore = program.Query(MainQuery::RegistrationPasses);
    target.SetTitle("AlphaDoc 2 - Editor");
    target.Activate();
    ASSERT_TRUE(program.RegisteredAgainSince(passesBefore));
    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, VK_F8}));
    EXPECT_TRUE(PopupAppears(program, 5000));
    ClosePopup(program);
    EXPECT_TRUE(program.End());
}

TEST_F(ProgramTest, RunMacroRequestRunsWithoutAndWithARunningInstance) {
    TargetWindow target("Target");
    {
        // Without an instance the request waits in the registry for the main window.
        ProgramProcess program;
        ASSERT_TRUE(program.Start("-minimized -RUNMACRO Tools\\Menu"));
        EXPECT_TRUE(PopupAppears(program, kStartMs)) << "the stored request did not run the macro";
        ClosePopup(program);
        EXPECT_TRUE(program.End());
    }
    ProgramProcess program;
    ASSERT_TRUE(program.Start("-minimized"));
    HWND main = program.WaitForMainWindow(kStartMs);
    ASSERT_NE(main, nullptr);
    target.Activate();
    ASSERT_TRUE(program.Follows(target.Window()));
    ProgramProcess second;
    ASSERT_TRUE(second.Start("-runmacro Tools\\Menu"));
    EXPECT_EQ(second.WaitForExit(kStartMs), 0);
    // The request waits for the sender's turn and then for a tick of the running instance.
    EXPECT_TRUE(PopupAppears(program, 15000)) << "the handed-over request did not run the macro";
    EXPECT_FALSE(::IsWindowVisible(main)) << "-runmacro showed the window";
    // The menu waits for the user: the program's timer ticks meanwhile (foreground tracking among
    // them) leave it open.
    GiveTimeToMisbehave(1000);
    EXPECT_NE(VisiblePopupMenuOf(program.Id()), nullptr) << "the menu closed by itself";
    ClosePopup(program);

    // A path whose first part names a macro that is no folder finds nothing: no menu, no text.
    ProgramProcess third;
    ASSERT_TRUE(third.Start("-runmacro Pasted\\Greeting"));
    EXPECT_EQ(third.WaitForExit(kStartMs), 0);
    EXPECT_TRUE(WaitUntil([&] { return program.Query(MainQuery::RequestPending) == 0; }, 10000));
    GiveTimeToMisbehave(500);
    EXPECT_EQ(VisiblePopupMenuOf(program.Id()), nullptr);
    EXPECT_EQ(target.EditText(), "") << "a macro ran";
    EXPECT_TRUE(program.End());
}

TEST_F(ProgramTest, HotkeyTypesAndPastesATextIntoTheFocusedWindow) {
    ProgramProcess program;
    ASSERT_TRUE(program.Start("-minimized"));
    ASSERT_NE(program.WaitForMainWindow(kStartMs), nullptr);
    TargetWindow target("Editor");
    target.Activate();
    ASSERT_TRUE(program.Follows(target.Window()));
    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, VK_F7}));
    EXPECT_TRUE(WaitUntil([&] { return target.EditText() == "Hello world"; }, 10000))
        << "the edit holds \"" << target.EditText() << "\"";
    // A typed text is played in the playback state, which gives the hotkeys back until it has ended.
    ASSERT_TRUE(program.WaitForState(MainState::Tray));
    ASSERT_TRUE(program.WaitForOutputEnd());
    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, VK_F6}));
    EXPECT_TRUE(WaitUntil([&] { return target.EditText() == "Hello worldPasted text"; }, 10000))
        << "the edit holds \"" << target.EditText() << "\"";
    EXPECT_TRUE(program.End());
}

TEST_F(ProgramTest, HotkeyPlaysARecordingIntoTheFocusedWindowAndReturnsToTray) {
    ProgramProcess program;
    ASSERT_TRUE(program.Start("-minimized"));
    ASSERT_NE(program.WaitForMainWindow(kStartMs), nullptr);
    TargetWindow target("Editor");
    target.Activate();
    ASSERT_TRUE(program.Follows(target.Window()));
    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, VK_F3}));
    EXPECT_TRUE(WaitUntil([&] { return target.EditText() == "ab"; }, 10000))
        << "the edit holds \"" << target.EditText() << "\"";
    // Back in Tray after the playback: the hotkey plays it again.
    ASSERT_TRUE(program.WaitForState(MainState::Tray));
    ASSERT_TRUE(program.WaitForOutputEnd());
    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, VK_F3}));
    EXPECT_TRUE(WaitUntil([&] { return target.EditText() == "abab"; }, 10000))
        << "the edit holds \"" << target.EditText() << "\"";
    EXPECT_TRUE(program.End());
}

TEST_F(ProgramTest, InputPromptAsksTheFieldAndTheAnswerIsTyped) {
    ProgramProcess program;
    ASSERT_TRUE(program.Start("-minimized"));
    HWND main = program.WaitForMainWindow(kStartMs);
    ASSERT_NE(main, nullptr);
    TargetWindow target("Letter");
    target.Activate();
    ASSERT_TRUE(program.Follows(target.Window()));
    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, VK_F2}));
    HWND prompt = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (prompt = program.VisibleDialogOtherThan(main)) != nullptr; }, 10000))
        << "no input prompt";
    HWND answer = ::FindWindowExA(prompt, nullptr, "Edit", nullptr);
    ASSERT_NE(answer, nullptr);
    ::SendMessageA(answer, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Bob"));
    ::PostMessageA(prompt, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntil([&] { return target.EditText() == "Dear Bob,"; }, 10000))
        << "the edit holds \"" << target.EditText() << "\"";
    EXPECT_TRUE(program.End());
}

TEST_F(ProgramTest, SequencesRunTheirStepsInOrderAndStopOnATrayClick) {
    ProgramProcess program;
    ASSERT_TRUE(program.Start("-minimized"));
    ASSERT_NE(program.WaitForMainWindow(kStartMs), nullptr);
    TargetWindow target("Editor");
    target.Activate();
    ASSERT_TRUE(program.Follows(target.Window()));
    // The second step starts only after the first has finished typing.
    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, VK_F5}));
    EXPECT_TRUE(WaitUntil([&] { return target.EditText() == "first second"; }, 15000))
        << "the edit holds \"" << target.EditText() << "\"";
    // The text is there before the sequence has ended: no hotkey is taken while a sequence runs, nor
    // in the playback state, and the test's injected keys pass as the program's own while keys go out.
    ASSERT_TRUE(WaitUntil([&] { return program.Query(MainQuery::SequenceRunning) == 0; }, 10000));
    ASSERT_TRUE(program.WaitForState(MainState::Tray));
    ASSERT_TRUE(program.WaitForOutputEnd());

    const LONG_PTR passes = program.Query(MainQuery::RegistrationPasses);
    target.SetTitle("Editor 2");
    target.Activate();
    ASSERT_TRUE(program.RegisteredAgainSince(passes));
    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, VK_F4}));
    ASSERT_TRUE(WaitUntil([&] { return target.EditText().size() >= std::string("first second").size() + 3; }, 15000))
        << "the repeating sequence did not type";
    ::PostMessageA(program.RelayWindow(), 0x8064, 1, WM_LBUTTONDOWN);
    ASSERT_TRUE(WaitUntil([&] { return program.Query(MainQuery::SequenceRunning) == 0; }, 10000))
        << "the tray click did not stop the sequence";
    ASSERT_TRUE(program.WaitForState(MainState::Tray));
    const std::string stopped = target.EditText();
    GiveTimeToMisbehave(1500);
    EXPECT_EQ(target.EditText(), stopped) << "the sequence went on after the tray click";
    EXPECT_TRUE(program.End());
}

bool FileHasContent(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return ::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) != FALSE &&
           (data.nFileSizeLow > 0 || data.nFileSizeHigh > 0);
}

TEST_F(ProgramTest, FileRequestsReachTheRunningInstance) {
    const std::string folder = ScratchFolder() + "\\with blanks";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    const std::string exported = folder + "\\tools export.kvm";
    const std::string backup = folder + "\\all.kvbackup";
    ::DeleteFileA(exported.c_str());
    ::DeleteFileA(backup.c_str());

    ProgramProcess program;
    ASSERT_TRUE(program.Start("-minimized"));
    HWND main = program.WaitForMainWindow(kStartMs);
    ASSERT_NE(main, nullptr);

    // A quoted path with blanks arrives whole.
    ProgramProcess exporter;
    ASSERT_TRUE(exporter.Start("-export Tools \"" + exported + "\""));
    EXPECT_EQ(exporter.WaitForExit(kStartMs), 0);
    EXPECT_TRUE(WaitUntil([&] { return FileHasContent(exported); }, 10000)) << exported;
    EXPECT_FALSE(::IsWindowVisible(main)) << "-export showed the window";

    ProgramProcess backer;
    ASSERT_TRUE(backer.Start("-backup \"" + backup + "\""));
    EXPECT_EQ(backer.WaitForExit(kStartMs), 0);
    EXPECT_TRUE(WaitUntil([&] { return FileHasContent(backup); }, 10000)) << backup;

    // "-import" with one token sends nothing and shows the running instance.
    ProgramProcess incomplete;
    ASSERT_TRUE(incomplete.Start("-import o"));
    EXPECT_EQ(incomplete.WaitForExit(kStartMs), 0);
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) != FALSE; }, 5000));
    EXPECT_TRUE(program.End());
}

TEST_F(ProgramTest, ImportAddsTheFileAndShowsTheWindow) {
    const std::string folder = ScratchFolder();
    const std::string exported = folder + "\\menu.kvm";
    const std::string reexported = folder + "\\menu again.kvm";
    ::DeleteFileA(exported.c_str());
    ::DeleteFileA(reexported.c_str());
    {
        ProgramProcess program;
        ASSERT_TRUE(program.Start("-minimized -export Tools\\Menu \"" + exported + "\""));
        ASSERT_TRUE(WaitUntil([&] { return FileHasContent(exported); }, kStartMs));
        EXPECT_TRUE(program.End());
    }
    // A tree without the menu; the import brings it back under the root.
    auto root = std::make_unique<CRootMacro>();
    root->guid = NewMacroGuid();
    root->AddChild(MakeMacro<CPasteMacro>("Other"));
    PrepareProgramData(std::move(root));

    ProgramProcess program;
    ASSERT_TRUE(program.Start("-minimized"));
    HWND main = program.WaitForMainWindow(kStartMs);
    ASSERT_NE(main, nullptr);
    ProgramProcess importer;
    ASSERT_TRUE(importer.Start("-import a \"" + exported + "\""));
    EXPECT_EQ(importer.WaitForExit(kStartMs), 0);
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) != FALSE; }, 5000)) << "-import keeps the window hidden";

    ProgramProcess exporter;
    ASSERT_TRUE(exporter.Start("-export Menu \"" + reexported + "\""));
    EXPECT_EQ(exporter.WaitForExit(kStartMs), 0);
    EXPECT_TRUE(WaitUntil([&] { return FileHasContent(reexported); }, 10000)) << "the imported macro is not there";
    EXPECT_TRUE(program.End());
}

TEST_F(ProgramTest, RestoreRequestReplacesTheTreeWithTheBackup) {
    const std::string folder = ScratchFolder();
    const std::string backup = folder + "\\restore.kvbackup";
    const std::string menu = folder + "\\restore-menu.kvm";
    const std::string check = folder + "\\restore-check.kvm";
    for (const std::string& path : {backup, menu, check}) {
        ::DeleteFileA(path.c_str());
    }
    ProgramProcess program;
    ASSERT_TRUE(program.Start("-minimized"));
    HWND main = program.WaitForMainWindow(kStartMs);
    ASSERT_NE(main, nullptr);
    auto request = [](const std::string& arguments) {
        ProgramProcess sender;
        return sender.Start(arguments) && sender.WaitForExit(kStartMs) == 0;
    };
    ASSERT_TRUE(request("-backup \"" + backup + "\""));
    ASSERT_TRUE(WaitUntil([&] { return FileHasContent(backup); }, 10000));
    // Changed after the backup: "Menu" also at the top level.
    ASSERT_TRUE(request("-export Tools\\Menu \"" + menu + "\""));
    ASSERT_TRUE(WaitUntil([&] { return FileHasContent(menu); }, 10000));
    ASSERT_TRUE(request("-import a \"" + menu + "\""));
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) != FALSE; }, 5000));
    ASSERT_TRUE(request("-export Menu \"" + check + "\""));
    ASSERT_TRUE(WaitUntil([&] { return FileHasContent(check); }, 10000)) << "the import did not arrive";
    ::DeleteFileA(check.c_str());

    // The second letter O has the backup's tree replace the local one: the top-level "Menu" is gone.
    ASSERT_TRUE(request("-restore \"" + backup + "\" aOc"));
    ASSERT_TRUE(WaitUntil([&] { return program.Query(MainQuery::RequestPending) == 0; }, 10000))
        << "the restore request was not carried out";
    ASSERT_TRUE(request("-export Menu \"" + check + "\""));
    HWND message = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (message = program.VisibleDialogOtherThan(main)) != nullptr; }, 10000))
        << "exporting a macro the restore removed showed no message";
    EXPECT_FALSE(FileHasContent(check));
    if (message != nullptr) {
        ::PostMessageA(message, WM_COMMAND, IDOK, 0);
    }
    EXPECT_TRUE(program.End());
}

// Pictures of the program for a person to look at: the main window with its tree, the tray menu,
// the About box and a note. Each check only asks that the window was there to be pictured.
TEST_F(ProgramTest, ScreenshotsOfTheMainWindowTrayMenuAboutBoxAndNote) {
    const std::string folder = ScratchFolder();
    PrepareProgramData(SampleTree(), 0x80000000u | 1u << 2);
    ProgramProcess program;
    ASSERT_TRUE(program.Start(""));
    HWND main = program.WaitForMainWindow(kStartMs);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) != FALSE; }, 5000));
    HWND tree = ::GetDlgItem(main, 1007);
    for (HTREEITEM item = TreeView_GetRoot(tree); item != nullptr; item = TreeView_GetNextSibling(tree, item)) {
        TreeView_Expand(tree, item, TVE_EXPAND);
    }
    TreeView_SelectItem(tree, TreeView_GetRoot(tree));
    PaintNow(main);
    EXPECT_TRUE(SaveScreen(folder + "\\main-window.bmp"));

    ::PostMessageA(main, 0x0111, 0xE140, 0); // About
    HWND about = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (about = program.VisibleDialogOtherThan(main)) != nullptr; }, 5000));
    PaintNow(about);
    EXPECT_TRUE(SaveScreen(folder + "\\about.bmp"));
    if (about != nullptr) {
        ::PostMessageA(about, WM_COMMAND, IDOK, 0);
        WaitUntil([&] { return program.VisibleDialogOtherThan(main) == nullptr; }, 5000);
    }

    ::PostMessageA(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) == FALSE; }, 5000));
    ::PostMessageA(program.RelayWindow(), 0x8064, 1, WM_RBUTTONDOWN);
    EXPECT_TRUE(PopupAppears(program, 5000)) << "no tray menu";
    PaintNow(VisiblePopupMenuOf(program.Id()));
    EXPECT_TRUE(SaveScreen(folder + "\\tray-menu.bmp"));
    ClosePopup(program);

    // The exit note (its bit was left set for this test).
    ::PostMessageA(main, WM_COMMAND, 0xE141, 0); // Exit
    HWND note = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (note = program.VisibleDialogOtherThan(main)) != nullptr; }, 5000));
    PaintNow(note);
    EXPECT_TRUE(SaveScreen(folder + "\\note.bmp"));
    if (note != nullptr) {
        ::PostMessageA(note, WM_COMMAND, IDOK, 0);
    }
    EXPECT_GE(program.WaitForExit(10000), 0) << "the program did not end after the exit note";
}

} // namespace
} // namespace kv::e2e
