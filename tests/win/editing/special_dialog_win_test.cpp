// The dialog base with in-place help on a small test dialog of the tests' language library, run
// modally while a second thread drives it: the pane follows the setting while the dialog is open
// (the dialog grows and shrinks by the pane's height and stays centred), the help text follows the
// mouse (the edit inside a combo box counts as the combo box) and the keyboard, a long text scrolls
// with its note, menus and F1.

#include "editing/dialog_base/special_dialog_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "editing/dialog_base/dialog_help.h"
#include "shell/dialogs/dialogs_test_ids.h"
#include "shell/dialogs/dialogs_test_support_win.h"
#include "shell/dialogs/help_win.h"
#include "shell/dialogs/program_dialog_help_win.h"
#include "shell/settings/settings.h"

namespace kv_test {
namespace {

constexpr UINT kRunOnDialog = WM_APP + 42;
constexpr UINT kCountPosted = WM_APP + 43;

class TestDialog final : public kv::CSpecialDialog {
public:
    explicit TestDialog(bool inPlaceHelp = true) : CSpecialDialog(KV_DLG_TEST_DIALOG) {
        if (!inPlaceHelp) {
            SetNoInPlaceHelp();
        }
        OnMessage(kRunOnDialog, [](WPARAM, LPARAM lParam) {
            (*reinterpret_cast<std::function<void()>*>(lParam))();
            return LRESULT{0};
        });
        OnMessage(kCountPosted, [this](WPARAM, LPARAM) {
            ++m_countedPosts;
            return LRESULT{0};
        });
    }
    using CSpecialDialog::ShowHelpFor;

    std::atomic<HWND> shown{nullptr};

    // Runs `f` on the dialog's thread and waits for it.
    void Run(std::function<void()> f) {
        ::SendMessageA(shown.load(), kRunOnDialog, 0, reinterpret_cast<LPARAM>(&f));
    }
    // Waits until the modal loop has handled what was posted to the dialog so far and has taken its
    // pass after that: a message posted now is handled only then.
    bool WaitForPostedMessages() {
        const int target = m_countedPosts.load() + 1;
        ::PostMessageA(shown.load(), kCountPosted, 0, 0);
        return WaitUntil([&] { return m_countedPosts.load() >= target; });
    }
    template <class T> T Get(const std::function<T()>& f) {
        T value{};
        Run([&] { value = f(); });
        return value;
    }
    int HelpId() {
        return Get<int>([this] { return CurrentHelpId(); });
    }
    std::string PaneText() {
        return Get<std::string>([this] { return Pane().Text(); });
    }

protected:
    BOOL OnInitDialog() override {
        const BOOL result = CSpecialDialog::OnInitDialog();
        shown = Hwnd();
        return result;
    }

private:
    std::atomic<int> m_countedPosts{0};
};

// Runs the dialog modally while `drive` runs on a second thread; the dialog ends when it returns.
void RunDriven(TestDialog& dialog, const std::function<void(TestDialog&)>& drive) {
    std::thread driver([&] {
        if (WaitUntil(
                [&] { return dialog.shown.load() != nullptr && ::IsWindowVisible(dialog.shown.load()); })) {
            drive(dialog);
            ::PostMessageA(dialog.shown.load(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        } else {
            ADD_FAILURE() << "the dialog did not come up";
        }
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    driver.join();
}

class SpecialDialogTest : public ::testing::Test {
protected:
    // The cursor starts away from the dialog, so that no mouse move chooses a help text unasked.
    SpecialDialogTest() : m_saved(kv::AppSettings()) { ::SetCursorPos(0, 0); }
    ~SpecialDialogTest() override { kv::AppSettings() = m_saved; }

    DialogsLibraryScope library;
    // The dialogs use the program's help, as the application installs it at start.
    kv::ProgramDialogHelp programHelp;
    kv::DialogHelpScope helpScope{&programHelp};

private:
    kv::Settings m_saved;
};

RECT WindowRect(HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return rect;
}

// Changes "In-place help" on the dialog's thread and has the modal loop take another pass.
void SetInPlaceHelp(TestDialog& d, uint32_t value) {
    d.Run([value] { kv::AppSettings().inPlaceHelp = value; });
    ::PostMessageA(d.shown.load(), WM_NULL, 0, 0);
}

TEST_F(SpecialDialogTest, PaneFollowsTheSettingWhileOpenAndTheDialogStaysCentred) {
    kv::AppSettings().inPlaceHelp = 0;
    TestDialog dialog;
    RunDriven(dialog, [](TestDialog& d) {
        const HWND hwnd = d.shown.load();
        const RECT closed = WindowRect(hwnd);
        const int paneHeight = d.Get<int>([&] { return d.PaneHeight(); });
        EXPECT_GT(paneHeight, 0);
        EXPECT_FALSE(d.Get<bool>([&] { return d.IsPaneShown(); }));
        EXPECT_FALSE(::IsWindowVisible(d.Pane().Hwnd()));

        // Centred on the work area at the start.
        RECT work{};
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        EXPECT_NEAR((closed.left + closed.right) / 2, (work.left + work.right) / 2, 1);
        EXPECT_NEAR((closed.top + closed.bottom) / 2, (work.top + work.bottom) / 2, 1);

        SetInPlaceHelp(d, 1);
        ASSERT_TRUE(WaitUntil([&] { return d.Get<bool>([&] { return d.IsPaneShown(); }); }));
        const RECT open = WindowRect(hwnd);
        EXPECT_EQ(open.bottom - open.top, closed.bottom - closed.top + paneHeight);
        EXPECT_EQ(open.left, closed.left);
        EXPECT_EQ(open.right, closed.right);
        EXPECT_NEAR(open.top + open.bottom, closed.top + closed.bottom, 1);
        EXPECT_TRUE(::IsWindowVisible(d.Pane().Hwnd()));
        EXPECT_EQ(d.PaneText(), "Own text of the test dialog.");
        // The pane lies inside the client area, along its bottom.
        RECT pane = WindowRect(d.Pane().Hwnd());
        RECT client{};
        ::GetClientRect(hwnd, &client);
        ::MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
        EXPECT_GE(pane.top, client.top);
        EXPECT_LE(pane.bottom, client.bottom);
        EXPECT_GT(pane.bottom - pane.top, paneHeight * 8 / 10);

        SetInPlaceHelp(d, 0);
        ASSERT_TRUE(WaitUntil([&] { return !d.Get<bool>([&] { return d.IsPaneShown(); }); }));
        const RECT closedAgain = WindowRect(hwnd);
        EXPECT_EQ(closedAgain.top, closed.top);
        EXPECT_EQ(closedAgain.bottom, closed.bottom);
        EXPECT_FALSE(::IsWindowVisible(d.Pane().Hwnd()));
        EXPECT_EQ(d.PaneText(), "");
    });
}

TEST_F(SpecialDialogTest, DialogWithoutInPlaceHelpNeverShowsThePane) {
    kv::AppSettings().inPlaceHelp = 1;
    TestDialog dialog(false);
    RunDriven(dialog, [](TestDialog& d) {
        const RECT before = WindowRect(d.shown.load());
        SetInPlaceHelp(d, 1);
        ASSERT_TRUE(d.WaitForPostedMessages());
        EXPECT_FALSE(d.Get<bool>([&] { return d.IsPaneShown(); }));
        EXPECT_EQ(d.Pane().Hwnd(), nullptr);
        const RECT after = WindowRect(d.shown.load());
        EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    });
}

// Puts the cursor on the middle of `window` and tells it the mouse moved.
void MoveMouseOver(HWND window, POINT offset = {-1, -1}) {
    RECT rect = WindowRect(window);
    POINT screen{offset.x >= 0 ? rect.left + offset.x : (rect.left + rect.right) / 2,
                 offset.y >= 0 ? rect.top + offset.y : (rect.top + rect.bottom) / 2};
    ::SetCursorPos(screen.x, screen.y);
    POINT client = screen;
    ::ScreenToClient(window, &client);
    ::PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y));
}

TEST_F(SpecialDialogTest, HelpTextFollowsTheMouseAndTheComboEditCountsAsTheCombo) {
    kv::AppSettings().inPlaceHelp = 1;
    TestDialog dialog;
    RunDriven(dialog, [](TestDialog& d) {
        const HWND hwnd = d.shown.load();
        const HWND edit = ::GetDlgItem(hwnd, KV_DLG_TEST_EDIT);
        const HWND combo = ::GetDlgItem(hwnd, KV_DLG_TEST_COMBO);
        const HWND comboEdit = ::FindWindowExA(combo, nullptr, "Edit", nullptr);
        ASSERT_NE(comboEdit, nullptr);
        EXPECT_EQ(d.Get<int>([&] { return d.HelpIdOf(comboEdit); }), KV_DLG_TEST_COMBO);
        EXPECT_EQ(d.Get<int>([&] { return d.HelpIdOf(::GetDesktopWindow()); }), 0);
        EXPECT_EQ(d.Get<int>([&] { return d.HelpIdOf(hwnd); }), 0);

        const RECT none = WindowRect(::GetDlgItem(hwnd, KV_DLG_TEST_NO_HELP));
        const RECT whole = WindowRect(hwnd);
        const POINT emptyPlace{(none.left + none.right) / 2 - whole.left, none.bottom + 15 - whole.top};
        struct Step {
            HWND target;
            POINT offset;
            int id;
            const char* text;
        };
        const Step steps[] = {
            {edit, {-1, -1}, KV_DLG_TEST_EDIT, "Help of the <b>edit</b> box."},
            {comboEdit, {-1, -1}, KV_DLG_TEST_COMBO, "Help of the combo box."},
            // A control without a help string brings back the dialog's own text.
            {::GetDlgItem(hwnd, KV_DLG_TEST_NO_HELP), {-1, -1}, 0, "Own text of the test dialog."},
            {edit, {-1, -1}, KV_DLG_TEST_EDIT, "Help of the <b>edit</b> box."},
            // An empty place of the dialog, below the buttons: the dialog's own text.
            {hwnd, emptyPlace, 0, "Own text of the test dialog."},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.text);
            MoveMouseOver(step.target, step.offset);
            EXPECT_TRUE(WaitUntil([&] { return d.HelpId() == step.id && d.PaneText() == step.text; }))
                << "id " << d.HelpId() << ", text \"" << d.PaneText() << '"';
        }
    });
}

TEST_F(SpecialDialogTest, KeyboardFocusChoosesTheHelpText) {
    kv::AppSettings().inPlaceHelp = 1;
    TestDialog dialog;
    RunDriven(dialog, [](TestDialog& d) {
        const HWND edit = ::GetDlgItem(d.shown.load(), KV_DLG_TEST_EDIT);
        d.Run([&] { ::SetFocus(edit); });
        // Tab moves from the edit to the combo box.
        ::PostMessageA(edit, WM_KEYDOWN, VK_TAB, 0);
        EXPECT_TRUE(WaitUntil([&] { return d.HelpId() == KV_DLG_TEST_COMBO; })) << d.HelpId();
        EXPECT_EQ(d.PaneText(), "Help of the combo box.");
    });
}

TEST_F(SpecialDialogTest, LongTextScrollsWithItsNoteUntilItsEndIsInView) {
    kv::AppSettings().inPlaceHelp = 1;
    TestDialog dialog;
    RunDriven(dialog, [](TestDialog& d) {
        d.Run([&] { d.ShowHelpFor(KV_DLG_TEST_LONG); });
        const HWND pane = d.Pane().Hwnd();
        RECT client{};
        ::GetClientRect(pane, &client);
        const int textHeight = d.Get<int>([&] { return d.Pane().TextHeight(); });
        EXPECT_GT(textHeight, client.bottom);
        EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(d.Pane().Note().Hwnd()) != FALSE; }));
        EXPECT_EQ(d.Pane().Note().Text(), "More follows...");
        // The real timer moves it on, one pixel every 100 ms.
        EXPECT_TRUE(
            WaitUntil([&] { return d.Get<int>([&] { return d.Pane().ScrollOffset(); }) >= 3; }, 2000));
        const int offset = d.Get<int>([&] { return d.Pane().ScrollOffset(); });
        EXPECT_LT(offset, 30);
        // The rest of the way, tick by tick.
        for (int i = offset; i < textHeight + 5; ++i) {
            ::SendMessageA(pane, WM_TIMER, kv::CInPlaceHelp::kScrollTimerId, 0);
        }
        EXPECT_EQ(d.Get<int>([&] { return d.Pane().ScrollOffset(); }), textHeight);
        EXPECT_EQ(d.Get<int>([&] { return d.Pane().Shift(); }), textHeight - client.bottom);
        EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(d.Pane().Note().Hwnd()) == FALSE; }));
        const std::string shot = SaveWindowShot(d.shown.load(), "special_dialog_scrolled");
        if (!shot.empty()) {
            std::printf("Dialog with in-place help screenshot: %s\n", shot.c_str());
        }
    });
}

std::vector<unsigned> g_helpCalls;
void RecordHelp(unsigned command) {
    g_helpCalls.push_back(command);
}

TEST_F(SpecialDialogTest, MenuItemsShowTheirHelpAndF1OpensTheHelp) {
    kv::AppSettings().inPlaceHelp = 1;
    g_helpCalls.clear();
    kv::SetHelpFolder("C:\\no such folder");
    kv::SetHelpFallback(&RecordHelp);
    TestDialog dialog;
    RunDriven(dialog, [](TestDialog& d) {
        const HWND hwnd = d.shown.load();
        ::SendMessageA(hwnd, WM_ENTERMENULOOP, FALSE, 0);
        EXPECT_EQ(d.PaneText(), "");
        ::SendMessageA(hwnd, WM_MENUSELECT, MAKEWPARAM(KV_DLG_TEST_MENU_ITEM, MF_STRING), 0);
        EXPECT_EQ(d.PaneText(), "Help of a menu command.");
        ::SendMessageA(hwnd, WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP), 0);
        EXPECT_EQ(d.PaneText(), "");
        // While the menu is open the mouse is not followed.
        MoveMouseOver(::GetDlgItem(hwnd, KV_DLG_TEST_EDIT));
        ASSERT_TRUE(d.WaitForPostedMessages());
        EXPECT_EQ(d.HelpId(), 0);
        ::SendMessageA(hwnd, WM_EXITMENULOOP, FALSE, 0);

        HELPINFO info{};
        info.cbSize = sizeof info;
        ::SendMessageA(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDHELP, BN_CLICKED), 0);
    });
    kv::SetHelpFallback(nullptr);
    kv::SetHelpFolder("");
    EXPECT_EQ(g_helpCalls, (std::vector<unsigned>{11, 11}));
}

// The dialog base knows the help only through what is installed: without it the setting is not
// followed, and F1 and the Help button reach no help.
TEST_F(SpecialDialogTest, WithoutDialogHelpThePaneStaysHiddenAndNoHelpOpens) {
    kv::AppSettings().inPlaceHelp = 1;
    g_helpCalls.clear();
    kv::SetHelpFolder("C:\\no such folder");
    kv::SetHelpFallback(&RecordHelp);
    kv::DialogHelpScope none(nullptr);
    TestDialog dialog;
    RunDriven(dialog, [](TestDialog& d) {
        const HWND hwnd = d.shown.load();
        const RECT before = WindowRect(hwnd);
        SetInPlaceHelp(d, 1);
        ASSERT_TRUE(d.WaitForPostedMessages());
        EXPECT_TRUE(d.Get<bool>([&] { return d.PaneHeight() > 0; }));
        EXPECT_FALSE(d.Get<bool>([&] { return d.IsPaneShown(); }));
        EXPECT_FALSE(::IsWindowVisible(d.Pane().Hwnd()));
        const RECT after = WindowRect(hwnd);
        EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);

        HELPINFO info{};
        info.cbSize = sizeof info;
        ::SendMessageA(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDHELP, BN_CLICKED), 0);
    });
    kv::SetHelpFallback(nullptr);
    kv::SetHelpFolder("");
    EXPECT_TRUE(g_helpCalls.empty()) << g_helpCalls.size() << " help calls";
}

} // namespace
} // namespace kv_test
