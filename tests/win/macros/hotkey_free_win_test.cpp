// Desktop shortcuts and the hotkey availability test: a shortcut holding a hotkey is found, the hotkey is
// taken from it when the user agrees, and a combination another program holds is reported.

#include "macro_win_test_support.h"

#include "macros/hotkey_free_win.h"
#include "macros/macro_kinds.h"
#include "macros/macro_strings.h"
#include "macros/menu_macro.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>

namespace kv::test {
namespace {

// Answers every yes/no question with `answer`. It records each question and each message as a
// string id plus its inserts, so that tests can check what the user would have been shown.
class FakeQuestions : public IHotkeyQuestions {
public:
    bool answer = false;
    std::vector<std::pair<uint32_t, std::vector<std::string>>> asked;
    std::vector<std::pair<uint32_t, std::vector<std::string>>> shown;
    bool AskYesNo(uint32_t id, const std::vector<std::string>& inserts) override {
        asked.emplace_back(id, inserts);
        return answer;
    }
    void ShowMessage(uint32_t id, const std::vector<std::string>& inserts) override {
        shown.emplace_back(id, inserts);
    }
};

// Replaces the hotkey formatter with the packed number, so that inserts compare exactly. The
// second argument is ignored.
std::string TestHotkeyText(Hotkey hotkey, bool) {
    return "hotkey " + std::to_string(hotkey.Pack());
}

// Turns each char into one wchar_t, which keeps ASCII text as it is.
std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

class HotkeyFreeWinTest : public MacroWinTest {
protected:
    // Initialises a COM apartment for the shell link objects and installs the test formatter. It
    // then builds a link path on the desktop that includes the process id, so that runs in
    // parallel do not share a file.
    void SetUp() override {
        MacroWinTest::SetUp();
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        MacroState().hotkeyText = &TestHotkeyText;
        char desktop[MAX_PATH] = {};
        // The result of CreateDirectoryA is not checked, because the desktop folder normally
        // exists already.
        ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop)));
        ::CreateDirectoryA(desktop, nullptr);
        linkPath = std::string(desktop) + "\\Keyvane test shortcut " +
                   std::to_string(::GetCurrentProcessId()) + ".lnk";
    }
    // Deletes the link file, then shuts COM down, then restores the macro state through the base
    // class.
    void TearDown() override {
        ::DeleteFileA(linkPath.c_str());
        ::CoUninitialize();
        MacroWinTest::TearDown();
    }

    // A link to the system folder with a hotkey (virtual key and HOTKEYF_* flags).
    void MakeShortcut(BYTE vk, BYTE flags) {
        // Creates a link to the system directory. The hotkey word is MAKEWORD(vk, flags): the
        // virtual key in the low byte and the HOTKEYF_* flags in the high byte. The link is saved
        // to linkPath through IPersistFile, and both interfaces are released.
        IShellLinkA* link = nullptr;
        ASSERT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                                 IID_IShellLinkA, reinterpret_cast<void**>(&link))));
        char system[MAX_PATH] = {};
        ::GetSystemDirectoryA(system, MAX_PATH);
        link->SetPath(system);
        link->SetHotkey(MAKEWORD(vk, flags));
        IPersistFile* file = nullptr;
        ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
        EXPECT_TRUE(SUCCEEDED(file->Save(Wide(linkPath).c_str(), TRUE)));
        file->Release();
        link->Release();
    }

    // Looks for this test's link among the results of DesktopShortcuts, comparing paths without
    // regard to case. It gives nothing when the link is not listed.
    std::optional<DesktopShortcut> OurShortcut() {
        for (DesktopShortcut& shortcut : DesktopShortcuts()) {
            if (::lstrcmpiA(shortcut.path.c_str(), linkPath.c_str()) == 0) {
                return shortcut;
            }
        }
        return std::nullopt;
    }

    std::string linkPath;
    // Google Test builds a new fixture for each test, so every test gets a fresh window and fresh
    // recorded questions.
    HiddenWindow window;
    FakeQuestions questions;
};

// Modifiers in the HOTKEYF_* form that a shell link stores.
constexpr BYTE kCtrlAlt = HOTKEYF_CONTROL | HOTKEYF_ALT;

TEST_F(HotkeyFreeWinTest, DesktopShortcutsListLinksWithTheirHotkeys) {
    MakeShortcut(VK_F11, kCtrlAlt);
    auto shortcut = OurShortcut();
    ASSERT_TRUE(shortcut) << "the link on the desktop was not listed";
    // The shell's HOTKEYF_* flags come back converted into the program's own flags.
    EXPECT_EQ(shortcut->hotkey, (Hotkey{VK_F11, kHotkeyControl | kHotkeyAlt}));
    EXPECT_FALSE(shortcut->displayName.empty());
}

TEST_F(HotkeyFreeWinTest, DecliningLeavesTheShortcutAndReportsNothing) {
    MakeShortcut(VK_F11, kCtrlAlt);
    questions.answer = false;
    // The extended bit of the hotkey plays no part against a shortcut.
    const Hotkey hotkey{VK_F11, kHotkeyControl | kHotkeyAlt | kHotkeyExtended};
    // A test that is not quiet asks the user, and a declined question makes the hotkey count as
    // not available.
    EXPECT_FALSE(HotkeyAvailabilityTest(window.get(), hotkey, false, &questions));
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].first, macro_strings::kTakeFromShortcut);
    // The question's first insert is the text of the hotkey as asked, extended bit included.
    EXPECT_EQ(questions.asked[0].second[0], TestHotkeyText(hotkey, false));
    EXPECT_TRUE(questions.shown.empty());
    // Declining leaves the link's stored hotkey untouched.
    EXPECT_EQ(OurShortcut()->hotkey, (Hotkey{VK_F11, kHotkeyControl | kHotkeyAlt}));
}

TEST_F(HotkeyFreeWinTest, AgreeingTakesTheHotkeyFromTheShortcut) {
    MakeShortcut(VK_F11, kCtrlAlt);
    questions.answer = true;
    EXPECT_TRUE(
        HotkeyAvailabilityTest(window.get(), Hotkey{VK_F11, kHotkeyControl | kHotkeyAlt}, false, &questions));
    EXPECT_EQ(questions.asked.size(), 1u);
    EXPECT_TRUE(questions.shown.empty());
    // Agreeing clears the link's hotkey, and no extra message follows.
    EXPECT_TRUE(OurShortcut()->hotkey.IsNone());
}

TEST_F(HotkeyFreeWinTest, QuietTestFreesWithoutAsking) {
    MakeShortcut(VK_F12, HOTKEYF_SHIFT | HOTKEYF_CONTROL);
    // A quiet test frees the hotkey from the shortcut without asking anything.
    EXPECT_TRUE(HotkeyAvailabilityTest(window.get(), Hotkey{VK_F12, kHotkeyControl | kHotkeyShift}, true,
                                       &questions));
    EXPECT_TRUE(questions.asked.empty());
    EXPECT_TRUE(OurShortcut()->hotkey.IsNone());
}

TEST_F(HotkeyFreeWinTest, CombinationOfAnotherProgramIsReported) {
    // Another process holds Ctrl+Alt+Shift+F8, while F7 with the same modifiers stays free.
    ProbeHolder holder(MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_F8);
    ASSERT_TRUE(holder.Ready());
    HotkeyAvailabilityWin availability(window.get(), &questions);
    const Hotkey taken{VK_F8, kHotkeyControl | kHotkeyAlt | kHotkeyShift};
    const Hotkey free{VK_F7, kHotkeyControl | kHotkeyAlt | kHotkeyShift};
    EXPECT_TRUE(availability.IsFree(free));
    EXPECT_TRUE(questions.shown.empty());
    // A taken combination is reported once, with kHotkeyTaken and the hotkey's text. A free one
    // shows nothing.
    EXPECT_FALSE(availability.IsFree(taken));
    ASSERT_EQ(questions.shown.size(), 1u);
    EXPECT_EQ(questions.shown[0].first, macro_strings::kHotkeyTaken);
    EXPECT_EQ(questions.shown[0].second, std::vector<std::string>{TestHotkeyText(taken, false)});

    // CheckHotkeyFree over a tree asks for every macro with a hotkey, unless greedy mode is on.
    CRootMacro root;
    root.AddChild(std::make_unique<CPasteMacro>())->SetHotkey(taken);
    root.AddChild(std::make_unique<CPasteMacro>())->SetHotkey(free);
    // In greedy mode the tree check reports success without showing anything.
    MacroState().settings.greedyMode = true;
    EXPECT_TRUE(root.CheckHotkeyFree(availability));
    MacroState().settings.greedyMode = false;
    // Without greedy mode the check fails. Only the taken hotkey adds a message, which brings the
    // count from 1 to 2.
    EXPECT_FALSE(root.CheckHotkeyFree(availability));
    EXPECT_EQ(questions.shown.size(), 2u);
}

} // namespace
} // namespace kv::test
