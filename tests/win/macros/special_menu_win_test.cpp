// Popup menus of a registration pass as real menus: items, title band, measuring and drawing.

#include "macro_win_test_support.h"

#include "macros/hotkey_claims_win.h"
#include "macros/macro_kinds.h"
#include "macros/menu_macro.h"
#include "macros/registration.h"
#include "macros/special_menu_win.h"

#include "framework/win/scoped_win.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// Records the macros it is asked to run, in order.
class RecordingRunner : public IMacroRunner {
public:
    std::vector<CMacro*> ran;
    void Run(CMacro& macro) override { ran.push_back(&macro); }
};

class SpecialMenuWinTest : public MacroWinTest {
protected:
    // Builds a root "Root" that holds a submenu "Mail", which in turn holds "E&xit", and then a
    // leaf "Notes" at the root.
    void SetUp() override {
        MacroWinTest::SetUp();
        root.name = "Root";
        sub = static_cast<CMenuMacro*>(root.AddChild(std::make_unique<CMenuMacro>()));
        sub->name = "Mail";
        auto text = std::make_unique<CPasteMacro>();
        text->name = "E&xit";
        inSub = sub->AddChild(std::move(text));
        leaf = root.AddChild(std::make_unique<CPasteMacro>());
        leaf->name = "Notes";
    }

    void Pass() {
        // The factory makes the pass build real popup menus.
        RegistrationPass pass(claims, &factory);
        pass.Register(root);
    }

    static std::string ItemText(HMENU menu, UINT position) {
        char text[256] = {};
        ::GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
        return text;
    }

    HiddenWindow window;
    // Members are initialised in declaration order, so the window exists before claims takes its
    // handle.
    SystemHotkeyClaims claims{window.get(), nullptr};
    SpecialMenuFactory factory;
    CRootMacro root;
    CMenuMacro* sub = nullptr;
    CMacro* inSub = nullptr;
    CMacro* leaf = nullptr;
};

TEST_F(SpecialMenuWinTest, PassBuildsRealMenusWithTitleSubmenuAndCommands) {
    Pass();
    ASSERT_NE(root.popup, nullptr);
    HMENU menu = static_cast<CSpecialMenu&>(*root.popup).Handle();
    HMENU subMenu = static_cast<CSpecialMenu&>(*sub->popup).Handle();
    // The menu has three items: the title band, the submenu and the leaf.
    ASSERT_EQ(::GetMenuItemCount(menu), 3);

    MENUITEMINFOA title{};
    title.cbSize = sizeof title;
    title.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA;
    ASSERT_TRUE(::GetMenuItemInfoA(menu, 0, TRUE, &title));
    // The title is an owner-drawn, disabled separator with id 0. Its item data is a key from which
    // TitleText gets "Root".
    EXPECT_EQ(title.fType & (MFT_OWNERDRAW | MFT_SEPARATOR),
              static_cast<UINT>(MFT_OWNERDRAW | MFT_SEPARATOR));
    EXPECT_NE(title.fState & MFS_DISABLED, 0u);
    EXPECT_EQ(title.wID, 0u);
    EXPECT_EQ(CSpecialMenu::TitleText(title.dwItemData), "Root");

    EXPECT_EQ(::GetSubMenu(menu, 1), subMenu);
    // Items are numbered with the accelerators &1, &2 followed by two spaces. A name with its own
    // '&' letter uses that letter instead, so "E&xit" shows as "&X  Exit". Position 1 is used
    // because position 0 holds the title.
    EXPECT_EQ(ItemText(menu, 1), "&1  Mail");
    // Command ids are kMenuCommandBase plus the macro's hotkeyId.
    EXPECT_EQ(::GetMenuItemID(menu, 2), kMenuCommandBase + leaf->hotkeyId);
    EXPECT_EQ(ItemText(menu, 2), "&2  Notes");
    EXPECT_EQ(::GetMenuItemID(subMenu, 1), kMenuCommandBase + inSub->hotkeyId);
    EXPECT_EQ(ItemText(subMenu, 1), "&X  Exit");

    // A new pass rebuilds the menus; the old submenu handle is gone with its owner only.
    Pass();
    // A second pass destroys both old menus, the submenu included.
    EXPECT_FALSE(::IsMenu(menu));
    EXPECT_FALSE(::IsMenu(subMenu));
    HMENU newSub = static_cast<CSpecialMenu&>(*sub->popup).Handle();
    EXPECT_EQ(::GetSubMenu(static_cast<CSpecialMenu&>(*root.popup).Handle(), 1), newSub);
    ReleaseHotkeys(root, claims);
    // ReleaseHotkeys destroys the menus of the last pass.
    EXPECT_FALSE(::IsMenu(newSub));
}

TEST_F(SpecialMenuWinTest, DestroyingAMenuLeavesItsSubmenusToTheirOwners) {
    Pass();
    HMENU subMenu = static_cast<CSpecialMenu&>(*sub->popup).Handle();
    // Destroying the root's menu leaves the submenu alive, still holding its title and its item.
    root.popup.reset();
    EXPECT_TRUE(::IsMenu(subMenu));
    EXPECT_EQ(::GetMenuItemCount(subMenu), 2);
}

TEST_F(SpecialMenuWinTest, TitleBandGoesOnTopOfAnyPopup) {
    UniqueHmenu menu(::CreatePopupMenu());
    ::AppendMenuA(menu.get(), MF_STRING, 1, "Text");
    ::AppendMenuA(menu.get(), MF_STRING, 2, "Program");
    // AddMenuTitle returns the key for the title text, which InsertTitle stores as the item data.
    const uint32_t titleKey = MacroState().registration.AddMenuTitle("New macro");
    ASSERT_TRUE(CSpecialMenu::InsertTitle(menu.get(), titleKey));
    // The title is inserted at position 0 and moves the existing items down by one.
    ASSERT_EQ(::GetMenuItemCount(menu.get()), 3);
    MENUITEMINFOA title{};
    title.cbSize = sizeof title;
    title.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_ID;
    ASSERT_TRUE(::GetMenuItemInfoA(menu.get(), 0, TRUE, &title));
    EXPECT_NE(title.fType & MFT_OWNERDRAW, 0u);
    EXPECT_EQ(title.wID, 0u);
    EXPECT_EQ(CSpecialMenu::TitleText(title.dwItemData), "New macro");
    EXPECT_EQ(::GetMenuItemID(menu.get(), 1), 1u);
    // An item counts as the title when it belongs to ODT_MENU and has id 0.
    EXPECT_TRUE(CSpecialMenu::IsTitleItem(ODT_MENU, title.wID));
}

// Ends the menu loop a moment after it started, or picks an item by its accelerator.
VOID CALLBACK EndMenuSoon(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    ::EndMenu();
}

TEST_F(SpecialMenuWinTest, TrackingAPopupThatIsDismissedChoosesNothing) {
    Pass();
    ::ShowWindow(window.get(), SW_SHOW);
    ::SetForegroundWindow(window.get());
    // A thread timer with no window. Its callback runs while the menu loop dispatches messages,
    // and it ends the menu after about 300 ms.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 300, &EndMenuSoon);
    ASSERT_NE(timer, 0u);
    bool alreadyActive = true;
    const DWORD start = ::GetTickCount();
    // A dismissed menu chooses nothing, and alreadyActive comes back false.
    EXPECT_EQ(TrackMacroPopup(window.get(), root, &alreadyActive), 0u);
    EXPECT_FALSE(alreadyActive);
    EXPECT_GE(::GetTickCount() - start, 250u); // the menu was up until the timer ended it

    // A sequence has no popup: nothing is shown.
    sub->displayMode = kDisplaySequence;
    Pass();
    // In sequence display mode the pass builds no popup, so tracking returns 0 at once.
    EXPECT_EQ(sub->popup, nullptr);
    EXPECT_EQ(TrackMacroPopup(window.get(), *sub, &alreadyActive), 0u);
}

// The fallback that ends a menu the keys did not reach; killed once the menu is back, so that it
// cannot end a later test's menu.
UINT_PTR g_fallbackTimer = 0;

VOID CALLBACK PressTwoSoon(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    // Sends '2' down and up, which picks "&2  Notes" in the open menu.
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = '2';
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, keys, sizeof(INPUT));
    // Should the key not reach the menu, end it so that the test fails instead of hanging.
    g_fallbackTimer = ::SetTimer(nullptr, 0, 2000, &EndMenuSoon);
}

TEST_F(SpecialMenuWinTest, AcceleratorLetterChoosesItsMacro) {
    RecordingRunner runner;
    MacroState().runner = &runner;
    Pass();
    ::ShowWindow(window.get(), SW_SHOW);
    ::SetForegroundWindow(window.get());
    ASSERT_NE(::SetTimer(nullptr, 0, 300, &PressTwoSoon), 0u);
    // TrackMacroPopup returns the command id of the chosen item.
    const uint32_t command = TrackMacroPopup(window.get(), root);
    if (g_fallbackTimer != 0) {
        ::KillTimer(nullptr, g_fallbackTimer);
        g_fallbackTimer = 0;
    }
    EXPECT_EQ(command, kMenuCommandBase + leaf->hotkeyId); // '&2  Notes'
    // RunIfCommand finds the macro by its command id and runs only that leaf.
    EXPECT_TRUE(root.RunIfCommand(command));
    EXPECT_EQ(runner.ran, std::vector<CMacro*>{leaf});
}

TEST_F(SpecialMenuWinTest, TitleMeasuresAndDrawsItsBand) {
    Pass();
    MENUITEMINFOA title{};
    title.cbSize = sizeof title;
    title.fMask = MIIM_DATA;
    ASSERT_TRUE(::GetMenuItemInfoA(static_cast<CSpecialMenu&>(*root.popup).Handle(), 0, TRUE, &title));

    MEASUREITEMSTRUCT measure{};
    measure.CtlType = ODT_MENU;
    measure.itemData = title.dwItemData;
    // The width matches the text extent of "Root" in the title font, and the height is that extent
    // plus 5.
    CSpecialMenu::MeasureTitle(measure);
    ASSERT_NE(CSpecialMenu::TitleFont(), nullptr);
    {
        WindowDc screen(nullptr);
        SelectedObject font(screen.get(), CSpecialMenu::TitleFont());
        SIZE size{};
        ASSERT_TRUE(::GetTextExtentPoint32A(screen.get(), "Root", 4, &size));
        EXPECT_EQ(measure.itemWidth, static_cast<UINT>(size.cx));
        EXPECT_EQ(measure.itemHeight, static_cast<UINT>(size.cy) + 5);
        LOGFONTA logFont{};
        ASSERT_TRUE(::GetObjectA(CSpecialMenu::TitleFont(), sizeof logFont, &logFont));
        EXPECT_EQ(logFont.lfWeight, FW_BOLD);
        EXPECT_TRUE(logFont.lfItalic);
        EXPECT_STREQ(logFont.lfFaceName, "Times New Roman");
        // lfHeight is 16 points converted at the screen's pixels per inch.
        EXPECT_EQ(logFont.lfHeight, ::GetDeviceCaps(screen.get(), LOGPIXELSY) * 16 / 72);
    }

    // Draw into a 32-bit bitmap and look at the pixels.
    const int width = 200;
    const int height = static_cast<int>(measure.itemHeight);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so row 0 is the top row.
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    UniqueHdc dc(::CreateCompatibleDC(nullptr));
    UniqueHbitmap bitmap(::CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    ASSERT_TRUE(bitmap);
    SelectedObject selected(dc.get(), bitmap.get());
    DRAWITEMSTRUCT draw{};
    draw.CtlType = ODT_MENU;
    draw.hDC = dc.get();
    draw.rcItem = {0, 0, width, height};
    draw.itemData = title.dwItemData;
    CSpecialMenu::DrawTitle(draw);
    ::GdiFlush();
    const auto* pixels = static_cast<const uint32_t*>(bits);
    // Each 32-bit pixel is read as 0x00RRGGBB, and the mask drops the top byte.
    auto pixel = [&](int x, int y) { return pixels[y * width + x] & 0xFFFFFF; }; // 0xRRGGBB
    // The bottom row is white and the row above it black, making a line under the band at both
    // ends.
    EXPECT_EQ(pixel(5, height - 1), 0xFFFFFFu);
    EXPECT_EQ(pixel(width - 5, height - 1), 0xFFFFFFu);
    EXPECT_EQ(pixel(5, height - 2), 0x000000u);
    // The band runs from dark blue at the left to a light blue at the right.
    const uint32_t left = pixel(0, 1);
    const uint32_t right = pixel(width - 1, 1);
    // At the left edge red is low and blue high. At the right edge red and blue are both high,
    // which makes a lighter blue.
    EXPECT_LE(left & 0xFF0000, 0x080000u);
    EXPECT_GE(left & 0xFF, 0x78u);
    EXPECT_GE((right >> 16) & 0xFF, 0x70u);
    EXPECT_GE(right & 0xFF, 0xE0u);
    // The title is written in white somewhere in the middle.
    bool white = false;
    // Looks for a white pixel above the bottom line, within 30 pixels either side of the centre.
    for (int y = 0; y < height - 2 && !white; ++y) {
        for (int x = width / 2 - 30; x < width / 2 + 30; ++x) {
            white = white || pixel(x, y) == 0xFFFFFFu;
        }
    }
    EXPECT_TRUE(white);
}

} // namespace
} // namespace kv::test
