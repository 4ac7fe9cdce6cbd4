#pragma once
// CSpecialMenu: a popup menu with an owner-drawn title band (the menu macro's name in a bold italic
// serif font over a blue gradient). The window that tracks the menu passes WM_MEASUREITEM and
// WM_DRAWITEM of menu items with command 0 to MeasureTitle and DrawTitle.

#include "macro_seams.h"

#include "framework/win/handle_win.h"

#include <windows.h>

#include <memory>
#include <string>

namespace kv {

class CSpecialMenu final : public IPopupMenu {
public:
    // Creates an empty popup menu (CreatePopupMenu); Handle() is null when the system made none.
    CSpecialMenu();
    ~CSpecialMenu() override;
    CSpecialMenu(const CSpecialMenu&) = delete;
    CSpecialMenu& operator=(const CSpecialMenu&) = delete;

    HMENU Handle() const noexcept { return menu_.get(); }

    void AppendTitle(uint32_t titleKey) override;
    void AppendCommand(uint32_t command, const std::string& text) override;
    void AppendSubmenu(IPopupMenu& submenu, const std::string& text) override;
    // The title band at position 0 of any popup (the new-macro kind menu puts one above its items).
    static bool InsertTitle(HMENU menu, uint32_t titleKey) noexcept;

    // The text of the title item with this item data (from the registration state's title map).
    static std::string TitleText(ULONG_PTR itemData);
    // Size of a title item: the text's width in the title font, its height plus 5.
    static void MeasureTitle(MEASUREITEMSTRUCT& item) noexcept;
    static void DrawTitle(const DRAWITEMSTRUCT& item) noexcept;
    // True for the WM_MEASUREITEM / WM_DRAWITEM of a title item (a menu item with command 0).
    static bool IsTitleItem(UINT controlType, UINT itemId) noexcept {
        return controlType == ODT_MENU && itemId == 0;
    }

    // The process's title font, created with the first CSpecialMenu.
    static HFONT TitleFont() noexcept;

private:
    UniqueHmenu menu_;
};

class CMenuMacro;

// Tracks a menu macro's popup at the centre of the screen, owned by `owner` (which the caller has brought
// to the foreground). Returns the chosen command, 0 for none; `alreadyActive` (when given) tells that
// another popup was open and this one could not be shown. The caller runs the command with the menu's
// RunIfCommand.
uint32_t TrackMacroPopup(HWND owner, const CMenuMacro& menu, bool* alreadyActive = nullptr) noexcept;

// Makes CSpecialMenu objects for the registration pass.
class SpecialMenuFactory final : public IPopupMenuFactory {
public:
    std::unique_ptr<IPopupMenu> CreatePopup() override;
};

} // namespace kv
