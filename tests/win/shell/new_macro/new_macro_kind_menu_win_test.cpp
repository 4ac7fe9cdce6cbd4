// The kind menu of a new macro from a selection, tracked for real under Wine: it opens at the
// centre of the screen with a title band above the five kinds and the suggested kind as default
// item; Enter without modifiers takes that item, Escape or a modified Enter takes nothing.

#include "shell/dialogs/dialogs_test_support_win.h"

#include "framework/win/handle_win.h"
#include "macros/special_menu_win.h"
#include "shell/new_macro/new_macro_kind_menu_win.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kv {
namespace {

// The menu's owner: draws the title band as the main window does and notes what the opened popup
// looked like. A timer ends a menu that nothing closed.
class MenuOwner {
public:
    MenuOwner() {
        static const ATOM cls = [] {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = &MenuOwner::Proc;
            wc.hInstance = ::GetModuleHandleA(nullptr);
            wc.lpszClassName = "KvKindMenuTestOwner";
            return ::RegisterClassA(&wc);
        }();
        window_.reset(::CreateWindowExA(0, MAKEINTATOM(cls), "Kind menu owner",
                                        WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 100, nullptr, nullptr,
                                        ::GetModuleHandleA(nullptr), this));
    }
    HWND get() const noexcept { return window_.get(); }

    UniqueKernelHandle opened{::CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    int items = 0;
    UINT defaultItem = 0;
    std::string firstItemText;
    std::vector<std::string> titles; // the title texts measured

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            ::SetWindowLongPtrA(
                hwnd, GWLP_USERDATA,
                reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
        }
        auto* self = reinterpret_cast<MenuOwner*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self == nullptr) {
            return ::DefWindowProcA(hwnd, message, wParam, lParam);
        }
        switch (message) {
        case WM_INITMENUPOPUP: {
            const auto menu = reinterpret_cast<HMENU>(wParam);
            self->items = ::GetMenuItemCount(menu);
            self->defaultItem = ::GetMenuDefaultItem(menu, FALSE, 0);
            char text[64] = {};
            ::GetMenuStringA(menu, 1, text, sizeof text, MF_BYPOSITION);
            self->firstItemText = text;
            ::SetTimer(hwnd, 1, 4000, nullptr);
            ::SetEvent(self->opened.get());
            break;
        }
        case WM_TIMER:
            ::KillTimer(hwnd, 1);
            ::EndMenu();
            return 0;
        case WM_MEASUREITEM: {
            auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (CSpecialMenu::IsTitleItem(item.CtlType, item.itemID)) {
                self->titles.push_back(CSpecialMenu::TitleText(item.itemData));
                CSpecialMenu::MeasureTitle(item);
                return TRUE;
            }
            break;
        }
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (CSpecialMenu::IsTitleItem(item.CtlType, item.itemID)) {
                CSpecialMenu::DrawTitle(item);
                return TRUE;
            }
            break;
        }
        default:
            break;
        }
        return ::DefWindowProcA(hwnd, message, wParam, lParam);
    }
    UniqueHwnd window_;
};

INPUT Key(WORD virtualKey, bool down) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = virtualKey;
    in.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    return in;
}

// Whether a popup menu of this process is on the screen.
bool MenuShown() {
    struct Search {
        DWORD process;
        bool found = false;
    } search{::GetCurrentProcessId()};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            char name[16] = {};
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            ::GetClassNameA(window, name, sizeof name);
            if (process == s->process && ::lstrcmpA(name, "#32768") == 0 && ::IsWindowVisible(window)) {
                s->found = true;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Waits on another thread until the menu is on the screen, then types the keys; Escape once the
// menu has had time to close, in case it is still open.
struct MenuTyper {
    HANDLE opened = nullptr;
    std::vector<INPUT> keys;
    bool sawMenu = false;

    static DWORD WINAPI Run(void* param) noexcept {
        auto* self = static_cast<MenuTyper*>(param);
        self->sawMenu = ::WaitForSingleObject(self->opened, 5000) == WAIT_OBJECT_0 &&
                        kv_test::WaitUntil(&MenuShown, 5000);
        ::SendInput(static_cast<UINT>(self->keys.size()), self->keys.data(), sizeof(INPUT));
        if (!kv_test::WaitUntil([] { return !MenuShown(); }, 3000)) {
            INPUT escape[] = {Key(VK_ESCAPE, true), Key(VK_ESCAPE, false)};
            ::SendInput(2, escape, sizeof(INPUT));
        }
        return 0;
    }
};

class KindMenuWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(owner.get(), nullptr);
        ::SetForegroundWindow(owner.get());
        ::SetFocus(owner.get());
    }
    uint32_t Ask(const std::string& content, std::vector<INPUT> keys) {
        MenuTyper typer{owner.opened.get(), std::move(keys)};
        UniqueKernelHandle thread(::CreateThread(nullptr, 0, &MenuTyper::Run, &typer, 0, nullptr));
        const uint32_t kind = AskNewMacroKind(owner.get(), content);
        ::WaitForSingleObject(thread.get(), 10000);
        ::KillTimer(owner.get(), 1);
        // Whatever the menu left unread (the late Escape) goes before the next case.
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::DispatchMessageA(&msg);
        }
        EXPECT_TRUE(typer.sawMenu) << content;
        return kind;
    }

    kv_test::DialogsLibraryScope library{1};
    MenuOwner owner;
};

TEST_F(KindMenuWinTest, TheSuggestedKindIsTheDefaultBelowTheTitleBand) {
    EXPECT_EQ(Ask("C:\\Data\\", {Key(VK_ESCAPE, true), Key(VK_ESCAPE, false)}), 0u);
    EXPECT_EQ(owner.items, 6); // the title band and the five kinds
    EXPECT_EQ(owner.defaultItem, 3u);
    EXPECT_EQ(owner.firstItemText, "&Text");
    ASSERT_FALSE(owner.titles.empty());
    EXPECT_EQ(owner.titles.front(), "New macro");

    EXPECT_EQ(Ask("just some words", {Key(VK_ESCAPE, true), Key(VK_ESCAPE, false)}), 0u);
    EXPECT_EQ(owner.defaultItem, 1u);
    EXPECT_EQ(Ask("", {Key(VK_ESCAPE, true), Key(VK_ESCAPE, false)}), 0u);
    EXPECT_EQ(owner.defaultItem, static_cast<UINT>(-1)) << "no suggestion, no default";
}

TEST_F(KindMenuWinTest, EnterTakesTheSuggestedKindOnlyWithoutModifiers) {
    struct Case {
        const char* content;
        std::vector<INPUT> keys;
        uint32_t kind;
    };
    const Case cases[] = {
        {"www.example.com", {Key(VK_RETURN, true), Key(VK_RETURN, false)}, 4},
        {"notepad.exe", {Key(VK_RETURN, true), Key(VK_RETURN, false)}, 2},
        {"Remember the milk\r\n", {Key(VK_RETURN, true), Key(VK_RETURN, false)}, 1},
        {"www.example.com",
         {Key(VK_LSHIFT, true), Key(VK_RETURN, true), Key(VK_RETURN, false), Key(VK_LSHIFT, false)},
         0},
        {"", {Key(VK_RETURN, true), Key(VK_RETURN, false)}, 0},
        // An accelerator still picks its own item.
        {"www.example.com", {Key('R', true), Key('R', false)}, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ask(c.content, c.keys), c.kind)
            << '"' << c.content << "\" with " << c.keys.size() << " keys";
    }
}

} // namespace
} // namespace kv
