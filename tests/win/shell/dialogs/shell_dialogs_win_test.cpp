// The shell's small dialogs from the language library, run modally and driven from a second
// thread (or from their own message loop): the About dialog's version line, bold labels, credit,
// picture and link; the one-time notes and their flags; the subscription offer with its
// remind-later menu; the help call's route.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "framework/win/handle_win.h"
#include "framework/win/resource_module_win.h"
#include "framework/win/resource_strings_win.h"
#include "resources/dialog_ids.h"
#include "resources/resource_ids.h"
#include "shell/dialogs/about_dialog_win.h"
#include "shell/dialogs/dialogs_test_support_win.h"
#include "shell/dialogs/help_win.h"
#include "shell/dialogs/message_with_option_dialog_win.h"
#include "shell/dialogs/notes_win.h"
#include "shell/dialogs/subscribe_dialog_win.h"
#include "shell/settings/settings.h"

namespace kv_test {
namespace {

// A private message that OnInitDialog posts, so the scripted steps run inside the dialog's own
// modal loop once the dialog is fully set up.
constexpr UINT kRunScript = WM_APP + 41;
// Version 7.3, build 123456. It shows up in the expected version line and in the mail subject.
const kv::ProgramVersion kVersion{7, 3, 123456};

// Keeps the process-wide settings of a test from reaching the next one.
class SettingsScope {
public:
    // The copy is taken before `changed` is cleared. The destructor assigns it back, so noteFlags,
    // subscribe and changed all return to their earlier values.
    SettingsScope() : m_saved(kv::AppSettings()) { kv::AppSettings().changed = false; }
    ~SettingsScope() { kv::AppSettings() = m_saved; }

private:
    kv::Settings m_saved;
};

// What the About dialog showed, taken from its own message loop once it is up.
class ObservedAbout final : public kv::CAboutDlg {
public:
    explicit ObservedAbout(std::string shotName = {})
        : CAboutDlg(nullptr, kVersion), m_shotName(std::move(shotName)) {
        // Records what the dialog shows, then ends it with IDOK, so DoModal's result tells whether
        // the handler ran.
        OnMessage(kRunScript, [this](WPARAM, LPARAM) {
            Observe();
            EndDialog(IDOK);
            return LRESULT{0};
        });
    }

    std::string versionLine;
    bool creditVisible = true;
    bool translatorVisible = true;
    LONG nameWeight = 0;
    LONG creditWeight = 0;
    COLORREF linkColor = 0;
    bool linkColorHandled = false;
    bool cursorSet = false;
    HCURSOR cursorAfter = nullptr;
    HCURSOR linkCursor = nullptr;
    std::string shot;

protected:
    BOOL OnInitDialog() override {
        const BOOL result = CAboutDlg::OnInitDialog();
        ::PostMessageA(Hwnd(), kRunScript, 0, 0);
        return result;
    }

private:
    // Reads the weight of the font the control reports through WM_GETFONT.
    static LONG Weight(HWND control) {
        LOGFONTA font{};
        ::GetObjectA(reinterpret_cast<HFONT>(::SendMessageA(control, WM_GETFONT, 0, 0)), sizeof font, &font);
        return font.lfWeight;
    }

    void Observe() {
        versionLine = WindowText(Item(IDC_ABOUT_VERSION));
        creditVisible = ::IsWindowVisible(Item(IDC_ABOUT_CREDIT)) != FALSE;
        translatorVisible = ::IsWindowVisible(Item(IDC_ABOUT_TRANSLATOR)) != FALSE;
        nameWeight = Weight(Item(IDC_ABOUT_NAME));
        creditWeight = Weight(Item(IDC_ABOUT_CREDIT));

        kv::UniqueHdc dc(::CreateCompatibleDC(nullptr));
        // Asks the dialog for the link's colors the way the system would. A non-zero brush means
        // the dialog handled the message, and the text color it set is then read from the memory
        // DC.
        const LRESULT brush = ::SendMessageA(Hwnd(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.get()),
                                             reinterpret_cast<LPARAM>(Item(IDC_ABOUT_LINK)));
        linkColorHandled = brush != 0;
        linkColor = ::GetTextColor(dc.get());

        // Simulates the mouse over the link. A non-zero result means the link set the cursor,
        // which must then be the link's own cursor.
        cursorSet =
            ::SendMessageA(Item(IDC_ABOUT_LINK), WM_SETCURSOR, reinterpret_cast<WPARAM>(Item(IDC_ABOUT_LINK)),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)) != 0;
        cursorAfter = ::GetCursor();
        linkCursor = Link().Cursor();
        if (!m_shotName.empty()) {
            shot = SaveWindowShot(Hwnd(), m_shotName);
        }
    }

    std::string m_shotName;
};

TEST(AboutDialog, VersionLineNoteCreditAndBoldLabels) {
    struct Case {
        int variant;
        const char* versionLine;
        bool creditShown;
    };
    // Three language library variants, which differ in the edition string and in whether the
    // credit is kept.
    const Case cases[] = {
        // The shipped "edition/Standard edition": what follows the slash; the English credit hidden.
        {1, "Version 7.3 (build 123456) Standard edition", false},
        // No slash: the whole string; another language's credit stays.
        {2, "Version 7.3 (build 123456) Beta 3", true},
        // No string: an empty note.
        {3, "Version 7.3 (build 123456) ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        DialogsLibraryScope library(c.variant);
        // Only variant 1 saves a screenshot, and only when an output folder is set.
        ObservedAbout dialog(c.variant == 1 ? "about_dialog" : "");
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.versionLine, c.versionLine);
        EXPECT_EQ(dialog.creditVisible, c.creditShown);
        EXPECT_EQ(dialog.translatorVisible, c.creditShown);
        EXPECT_EQ(dialog.nameWeight, FW_BOLD);
        EXPECT_EQ(dialog.creditWeight, FW_BOLD);
        EXPECT_TRUE(dialog.Picture().HasPicture());
        EXPECT_EQ(dialog.Picture().Layout()->width, 164);
        EXPECT_TRUE(dialog.linkColorHandled);
        EXPECT_EQ(dialog.linkColor, RGB(0, 0, 255));
        EXPECT_TRUE(dialog.cursorSet);
        EXPECT_NE(dialog.linkCursor, nullptr);
        EXPECT_EQ(dialog.cursorAfter, dialog.linkCursor);
        if (!dialog.shot.empty()) {
            std::printf("About dialog screenshot: %s\n", dialog.shot.c_str());
        }
    }
}

TEST(AboutDialog, NoteIsWhatFollowsTheFirstSlash) {
    // Everything after the first slash is kept. With no slash the whole string is kept, and a lone
    // slash or an empty string gives an empty note.
    EXPECT_EQ(kv::AboutNoteText("a/b/c"), "b/c");
    EXPECT_EQ(kv::AboutNoteText("whole"), "whole");
    EXPECT_EQ(kv::AboutNoteText("/"), "");
    EXPECT_EQ(kv::AboutNoteText(""), "");
}

enum class NoteAction { Ok, ClearAndOk, Cancel };

// Runs ShowNote(1) while a second thread answers the note as `action` says.
struct NoteRun {
    // What the driver thread saw of the note, plus what ShowNote returned.
    bool result = false;
    bool seen = false;
    std::string title;
    std::string text;
    std::string shot;
};

// The driver thread waits up to 3 s for a window holding the show-again box. It reads the title
// and text, saves a screenshot if asked, clears the box for ClearAndOk, then posts OK or Cancel.
// Meanwhile this thread is blocked in ShowNote's modal loop. If no dialog appears, `seen` stays
// false and ShowNote's own result is returned.
NoteRun RunNote(int note, NoteAction action, const std::string& shotName = {}) {
    NoteRun run;
    std::thread driver([&] {
        const HWND dialog = WaitForDialogWithControl(IDC_NOTE_SHOW_AGAIN, 3000);
        if (dialog == nullptr) {
            return;
        }
        run.seen = true;
        run.title = WindowText(dialog);
        run.text = WindowText(::GetDlgItem(dialog, IDC_NOTE_TEXT));
        // The show-again box starts checked when the note's bit is set.
        EXPECT_EQ(::SendDlgItemMessageA(dialog, IDC_NOTE_SHOW_AGAIN, BM_GETCHECK, 0, 0), BST_CHECKED);
        if (!shotName.empty()) {
            run.shot = SaveWindowShot(dialog, shotName);
        }
        if (action == NoteAction::ClearAndOk) {
            ::SendDlgItemMessageA(dialog, IDC_NOTE_SHOW_AGAIN, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        ::PostMessageA(dialog, WM_COMMAND,
                       MAKEWPARAM(action == NoteAction::Cancel ? IDCANCEL : IDOK, BN_CLICKED), 0);
    });
    run.result = kv::ShowNote(nullptr, note);
    // The driver writes into `run` by reference, so it is joined before `run` is returned.
    driver.join();
    return run;
}

TEST(Notes, AnswersDecideTheActionAndTheNotesBit) {
    DialogsLibraryScope library;
    struct Case {
        NoteAction action;
        bool result;
        bool bitKept;
    };
    // Only clearing the box and pressing OK removes note 1's bit (0xFFFFFFFF becomes 0xFFFFFFFD)
    // and marks the settings changed. Cancel keeps the bit and makes ShowNote return false.
    const Case cases[] = {
        {NoteAction::ClearAndOk, true, false},
        {NoteAction::Ok, true, true},
        {NoteAction::Cancel, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        SettingsScope settings;
        // With every bit set, the note is shown.
        kv::AppSettings().noteFlags = 0xFFFFFFFF;
        const NoteRun run = RunNote(1, c.action, c.action == NoteAction::Ok ? "note_1" : "");
        ASSERT_TRUE(run.seen);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.title, "Welcome to Keyvane"); // string 10097
        EXPECT_EQ(run.text.rfind("Keyvane runs in the background", 0), 0u) << run.text;
        EXPECT_EQ(kv::AppSettings().noteFlags, c.bitKept ? 0xFFFFFFFFu : 0xFFFFFFFDu);
        EXPECT_EQ(kv::AppSettings().changed, !c.bitKept);
        if (!run.shot.empty()) {
            std::printf("Note screenshot: %s\n", run.shot.c_str());
        }
    }
}

TEST(Notes, EachNoteHasItsStringsAndAClearedBitShowsNothing) {
    DialogsLibraryScope library;
    SettingsScope settings;
    // Only note 3's bit is set: notes 0 to 2 are not shown and let their actions go ahead.
    kv::AppSettings().noteFlags = 1u << 3;
    for (int note = 0; note < 3; ++note) {
        // A note whose bit is clear is not shown, and ShowNote returns true so the action goes
        // ahead.
        EXPECT_TRUE(kv::ShowNote(nullptr, note)) << note;
    }
    const NoteRun run = RunNote(3, NoteAction::ClearAndOk);
    EXPECT_TRUE(run.seen);
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.title, "Recording mouse actions");
    // Clearing note 3's box removes the only bit that was set, leaving 0.
    EXPECT_EQ(kv::AppSettings().noteFlags, 0u);

    kv::ResourceModuleStrings strings;
    for (int note = 0; note < kv::kNoteCount; ++note) {
        const auto ids = kv::NoteStringsOf(note);
        ASSERT_TRUE(ids.has_value());
        EXPECT_FALSE(strings.Load(ids->textId).empty()) << note;
        EXPECT_FALSE(strings.Load(ids->titleId).empty()) << note;
    }
    // Note 4 has no strings, and ShowNote returns true for it without a dialog for the driver to
    // answer.
    EXPECT_FALSE(kv::NoteStringsOf(4).has_value());
    EXPECT_TRUE(kv::ShowNote(nullptr, 4));
}

TEST(Notes, MissingTitleKeepsTheTemplatesTitle) {
    DialogsLibraryScope library;
    int32_t showAgain = 0;
    // The title id has no string in the test library, so the dialog keeps the title from its
    // template.
    kv::CMessageWithOptionDlg dialog(nullptr, IDS_NOTE2_TEXT, 65000, showAgain);
    std::string title;
    LRESULT check = -1;
    std::thread driver([&] {
        if (const HWND window = WaitForDialogWithControl(IDC_NOTE_SHOW_AGAIN, 3000)) {
            title = WindowText(window);
            check = ::SendDlgItemMessageA(window, IDC_NOTE_SHOW_AGAIN, BM_GETCHECK, 0, 0);
            ::SendDlgItemMessageA(window, IDC_NOTE_SHOW_AGAIN, BM_SETCHECK, BST_CHECKED, 0);
            ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    driver.join();
    EXPECT_EQ(title, "Keyvane");
    EXPECT_EQ(check, BST_UNCHECKED); // the caller's 0
    EXPECT_EQ(showAgain, 1);         // the box's state after OK
}

// The offer with the mail program replaced by a record of the command line, and a script that runs
// from its own message loop once it is up.
class ScriptedOffer final : public kv::CSubscribeDialog {
public:
    // Records mail command lines through the StartMail override instead of starting a mail
    // program.
    ScriptedOffer() : CSubscribeDialog(nullptr, kVersion) {
        OnMessage(kRunScript, [this](WPARAM, LPARAM) {
            script(*this);
            return LRESULT{0};
        });
    }
    std::function<void(ScriptedOffer&)> script;
    std::vector<std::string> mails;
    // SendMessage handles the click before Press returns. A click that opens a menu therefore
    // blocks here until the menu closes.
    void Press(int id) { ::SendMessageA(Hwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

protected:
    BOOL OnInitDialog() override {
        const BOOL result = CSubscribeDialog::OnInitDialog();
        ::PostMessageA(Hwnd(), kRunScript, 0, 0);
        return result;
    }
    void StartMail(const std::string& commandLine) override { mails.push_back(commandLine); }
};

TEST(SubscribeDialog, SubscribingAndDecliningBothEndTheOffer) {
    DialogsLibraryScope library;
    struct Case {
        int button;
        size_t mails;
    };
    // OK starts one mail and Cancel none, but both end the offer: subscribe becomes -1 and the
    // settings are marked changed.
    for (const Case c : {Case{IDOK, 1}, Case{IDCANCEL, 0}}) {
        SCOPED_TRACE(c.button);
        SettingsScope settings;
        kv::AppSettings().subscribe = 3;
        ScriptedOffer dialog;
        dialog.script = [&](ScriptedOffer& d) { d.Press(c.button); };
        EXPECT_EQ(dialog.DoModal(), c.button);
        EXPECT_EQ(kv::AppSettings().subscribe, -1);
        EXPECT_TRUE(kv::AppSettings().changed);
        ASSERT_EQ(dialog.mails.size(), c.mails);
        if (c.mails > 0) {
            EXPECT_EQ(dialog.mails[0],
                      "rundll32 url.dll,FileProtocolHandler "
                      "mailto:news-subscribe@glimmerfold.example?subject=KVBD 7.3 (build 123456)");
        }
    }
}

// A one-shot timer: it kills itself, then ends whatever menu is active.
VOID CALLBACK EndMenuSoon(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    ::EndMenu();
}

// The fallback that ends a menu the keys did not reach; killed once the menu is back, so that it
// cannot end a later test's menu.
UINT_PTR g_fallbackTimer = 0;

// After killing itself, sends Down, Down, Enter as key-down and key-up pairs (six inputs). The
// test expects them to select the remind-later menu's second item.
VOID CALLBACK ChooseSecondItemSoon(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    INPUT keys[6] = {};
    const WORD sequence[3] = {VK_DOWN, VK_DOWN, VK_RETURN};
    for (int i = 0; i < 3; ++i) {
        // Even slots are key-downs; odd slots carry the KEYEVENTF_KEYUP flag.
        keys[2 * i].type = keys[2 * i + 1].type = INPUT_KEYBOARD;
        keys[2 * i].ki.wVk = keys[2 * i + 1].ki.wVk = sequence[i];
        keys[2 * i + 1].ki.dwFlags = KEYEVENTF_KEYUP;
    }
    ::SendInput(6, keys, sizeof(INPUT));
    // Should the keys not reach the menu, end it so that the test fails instead of hanging.
    g_fallbackTimer = ::SetTimer(nullptr, 0, 2000, &EndMenuSoon);
}

TEST(SubscribeDialog, RemindLaterMenuDismissedKeepsTheOfferAndAChoiceStoresTheCount) {
    DialogsLibraryScope library;
    SettingsScope settings;
    kv::AppSettings().subscribe = 0;
    ScriptedOffer dialog;
    bool openAfterDismiss = false;
    int32_t valueAfterDismiss = -99;
    bool changedAfterDismiss = true;
    DWORD menuTime = 0;
    // The first press opens the menu and is held in it until the 300 ms timer ends it with no
    // choice, so the offer stays and the settings are untouched. The second press is answered by
    // the keys, which choose a count.
    dialog.script = [&](ScriptedOffer& d) {
        ::SetForegroundWindow(d.Hwnd());
        ::SetTimer(nullptr, 0, 300, &EndMenuSoon);
        const DWORD start = ::GetTickCount();
        d.Press(IDC_SUBSCRIBE_LATER);
        // How long Press blocked, which equals how long the menu stayed up.
        menuTime = ::GetTickCount() - start;
        openAfterDismiss = ::IsWindowVisible(d.Hwnd()) != FALSE;
        valueAfterDismiss = kv::AppSettings().subscribe;
        changedAfterDismiss = kv::AppSettings().changed;

        ::SetTimer(nullptr, 0, 300, &ChooseSecondItemSoon);
        d.Press(IDC_SUBSCRIBE_LATER);
        // The menu is back, so the fallback timer is killed here; it would otherwise end a later
        // test's menu.
        if (g_fallbackTimer != 0) {
            ::KillTimer(nullptr, g_fallbackTimer);
            g_fallbackTimer = 0;
        }
    };
    // Choosing a count ends the dialog with kRemindLater and stores the count: the second item
    // gives 10.
    EXPECT_EQ(dialog.DoModal(), kv::CSubscribeDialog::kRemindLater);
    EXPECT_GE(menuTime, 250u); // the menu was up until the timer ended it
    EXPECT_TRUE(openAfterDismiss);
    EXPECT_EQ(valueAfterDismiss, 0);
    EXPECT_FALSE(changedAfterDismiss);
    EXPECT_EQ(kv::AppSettings().subscribe, 10); // "After 10 starts"
    EXPECT_TRUE(kv::AppSettings().changed);
    EXPECT_TRUE(dialog.mails.empty());
}

TEST(SubscribeDialog, MenuOfStartsCarriesCountsAsCommandIds) {
    DialogsLibraryScope library;
    // The start counts are the menu items' command ids, so the id itself is the count: 5, 10, 20
    // and 50. The minutes submenu starts with 5.
    kv::UniqueHmenu menu(kv::LoadResMenu(IDM_SMALL_CHOICES));
    ASSERT_TRUE(menu);
    const HMENU minutes = ::GetSubMenu(menu.get(), IDM_SMALL_CHOICES_MINUTES);
    const HMENU starts = ::GetSubMenu(menu.get(), IDM_SMALL_CHOICES_STARTS);
    ASSERT_NE(minutes, nullptr);
    ASSERT_NE(starts, nullptr);
    std::vector<UINT> counts;
    for (int i = 0; i < ::GetMenuItemCount(starts); ++i) {
        counts.push_back(::GetMenuItemID(starts, i));
    }
    EXPECT_EQ(counts, (std::vector<UINT>{5, 10, 20, 50}));
    EXPECT_EQ(::GetMenuItemID(minutes, 0), 5u);
}

std::vector<unsigned> g_fallbackCalls;
void RecordFallback(unsigned command) {
    g_fallbackCalls.push_back(command);
}

std::string MakeTempFolder() {
    char base[MAX_PATH] = {};
    ::GetTempPathA(sizeof base, base);
    // The process id and tick count make the folder name unlikely to clash with another run.
    const std::string folder = std::string(base) + "kv_help_" + std::to_string(::GetCurrentProcessId()) +
                               "_" + std::to_string(::GetTickCount());
    ::CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

TEST(Help, FallbackWithoutTheFileAndHtmlHelpWithItCheckedOncePerFolder) {
    const std::string folder = MakeTempFolder();
    const std::string file = folder + "\\" + kv::kHelpFileName;
    g_fallbackCalls.clear();
    kv::SetHelpFallback(&RecordFallback);
    kv::SetHelpFolder(folder);

    // With no help file in the folder, the call takes the fallback route with command 11, and
    // ShowHelp passes 11 to the fallback.
    kv::HelpCall call = kv::ResolveHelpCall("options_help.htm");
    EXPECT_FALSE(call.htmlHelp);
    EXPECT_EQ(call.command, 11u);
    kv::ShowHelp("options_help.htm");
    EXPECT_EQ(g_fallbackCalls, std::vector<unsigned>{11});

    // The file appears after the check: the route stays until the folder is set again.
    std::ofstream(file) << "not a real help file";
    // The route is decided once per folder, so a help file that appears later changes nothing
    // until SetHelpFolder is called again.
    EXPECT_FALSE(kv::ResolveHelpCall("x.htm").htmlHelp);
    // Setting the folder again, here with a trailing backslash, repeats the check. The resolved
    // file still equals the path without a doubled backslash.
    kv::SetHelpFolder(folder + "\\");
    call = kv::ResolveHelpCall("options_help.htm");
    EXPECT_TRUE(call.htmlHelp);
    EXPECT_EQ(call.file, file);
    EXPECT_EQ(call.topic, "options_help.htm");
    // An empty topic becomes index.htm.
    EXPECT_EQ(kv::ResolveHelpCall("").topic, "index.htm");

    // Restores the fallback, removes the file and folder, and clears the help folder so later
    // tests start with no route set.
    kv::SetHelpFallback(nullptr);
    ::DeleteFileA(file.c_str());
    ::RemoveDirectoryA(folder.c_str());
    kv::SetHelpFolder("");
}

} // namespace
} // namespace kv_test
