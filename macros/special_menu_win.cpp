/*
 * Wraps a Win32 popup menu in which title items are owner-drawn separators. Each title item's item
 * data is a key into the registration state's title map; the owning window routes WM_MEASUREITEM
 * and WM_DRAWITEM for command 0 to MeasureTitle and DrawTitle. The title font is process-wide and
 * is made by the first CSpecialMenu. The band is a horizontal gradient through msimg32's
 * GradientFill when it can be loaded, and solid blue otherwise. TrackMacroPopup shows a menu
 * macro's popup at the screen centre and returns the chosen command.
 */
#include "special_menu_win.h"

#include "macro_process.h"
#include "menu_macro.h"

#include "framework/win/scoped_win.h"

namespace kv {

namespace {

constexpr UINT kTitleFlags = MF_OWNERDRAW | MF_SEPARATOR | MF_DISABLED; // 0x0902
constexpr COLORREF kSolidBand = RGB(0, 0, 128);
constexpr COLORREF kGradientLeft = RGB(0, 0, 0x80);
constexpr COLORREF kGradientRight = RGB(0x80, 0x80, 0xF0);

// A function-local static, so the font is shared by every menu and lives until the process ends.
UniqueHfont& TitleFontHolder() {
    static UniqueHfont font;
    return font;
}

void CreateTitleFont() {
    UniqueHfont& font = TitleFontHolder();
    if (font) {
        return;
    }
    WindowDc screen(nullptr);
    // Without a screen DC, 96 pixels per inch is assumed; at 96 the height is 96 * 16 / 72 = 21
    // pixels after integer division.
    const int pixelsPerInch = screen ? ::GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
    LOGFONTA logFont{};
    logFont.lfHeight = pixelsPerInch * 16 / 72; // a cell height of 16 points
    logFont.lfWeight = FW_BOLD;
    logFont.lfItalic = TRUE;
    logFont.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(logFont.lfFaceName, "Times New Roman", LF_FACESIZE);
    font.reset(::CreateFontIndirectA(&logFont));
}

using GradientFillFunction = BOOL(WINAPI*)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);

// GradientFill of msimg32.dll from the system folder, looked up on first use; null when unavailable.
GradientFillFunction GradientFillEntry() noexcept {
    static const GradientFillFunction entry = []() -> GradientFillFunction {
        char folder[MAX_PATH];
        const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);
        // The appended "\\msimg32.dll" is 12 characters plus the terminator, so the limit keeps
        // the whole path within MAX_PATH.
        if (length == 0 || length >= MAX_PATH - 13) {
            return nullptr;
        }
        std::string path(folder, length);
        path += "\\msimg32.dll";
        // Kept loaded for the life of the process.
        HMODULE module = ::LoadLibraryExA(path.c_str(), nullptr, 0);
        if (module == nullptr) {
            return nullptr;
        }
        return reinterpret_cast<GradientFillFunction>(
            reinterpret_cast<void*>(::GetProcAddress(module, "GradientFill")));
    }();
    return entry;
}

void FillBand(HDC dc, const RECT& band) noexcept {
    GradientFillFunction gradientFill = GradientFillEntry();
    // GetDeviceCaps(NUMCOLORS) is -1 on devices deeper than 8 bits per pixel, so palette displays,
    // and systems without GradientFill, get the solid band.
    if (::GetDeviceCaps(dc, NUMCOLORS) >= 0 || gradientFill == nullptr) {
        UniqueHbrush brush(::CreateSolidBrush(kSolidBand));
        if (brush) {
            ::FillRect(dc, &band, brush.get());
        }
        return;
    }
    TRIVERTEX vertices[2] = {};
    vertices[0].x = band.left;
    vertices[0].y = band.top;
    // TRIVERTEX channels are 16-bit, so each 8-bit component becomes the high byte; 0x80 becomes
    // 0x8000.
    vertices[0].Red = static_cast<COLOR16>(GetRValue(kGradientLeft) << 8);
    vertices[0].Green = static_cast<COLOR16>(GetGValue(kGradientLeft) << 8);
    vertices[0].Blue = static_cast<COLOR16>(GetBValue(kGradientLeft) << 8);
    vertices[1].x = band.right;
    vertices[1].y = band.bottom;
    vertices[1].Red = static_cast<COLOR16>(GetRValue(kGradientRight) << 8);
    vertices[1].Green = static_cast<COLOR16>(GetGValue(kGradientRight) << 8);
    vertices[1].Blue = static_cast<COLOR16>(GetBValue(kGradientRight) << 8);
    // Vertex 0 is the upper-left corner and vertex 1 the lower-right, filled horizontally from the
    // dark left colour to the light right colour.
    GRADIENT_RECT rect = {0, 1};
    if (!gradientFill(dc, vertices, 2, &rect, 1, GRADIENT_FILL_RECT_H)) {
        UniqueHbrush brush(::CreateSolidBrush(kSolidBand));
        if (brush) {
            ::FillRect(dc, &band, brush.get());
        }
    }
}

void Line(HDC dc, int left, int right, int y, COLORREF color) noexcept {
    UniqueHpen pen(::CreatePen(PS_SOLID, 1, color));
    if (!pen) {
        return;
    }
    // Declared after the pen, so it is destroyed first and the pen leaves the DC before the pen
    // handle is released.
    SelectedObject selected(dc, pen.get());
    ::MoveToEx(dc, left, y, nullptr);
    ::LineTo(dc, right, y);
}

} // namespace

CSpecialMenu::CSpecialMenu() : menu_(::CreatePopupMenu()) {
    CreateTitleFont();
}

CSpecialMenu::~CSpecialMenu() {
    if (!menu_) {
        return;
    }
    // Submenus belong to their own menu macros: detach them so that destroying this menu leaves them be.
    for (int position = ::GetMenuItemCount(menu_.get()) - 1; position >= 0; --position) {
        if (::GetSubMenu(menu_.get(), position) != nullptr) {
            ::RemoveMenu(menu_.get(), static_cast<UINT>(position), MF_BYPOSITION);
        }
    }
}

HFONT CSpecialMenu::TitleFont() noexcept {
    return static_cast<HFONT>(TitleFontHolder().get());
}

// The owner-draw item carries the title key as its item data instead of a string pointer;
// TitleText later turns the key back into text.
void CSpecialMenu::AppendTitle(uint32_t titleKey) {
    if (menu_) {
        ::AppendMenuA(menu_.get(), kTitleFlags, 0,
                      reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(titleKey)));
    }
}

bool CSpecialMenu::InsertTitle(HMENU menu, uint32_t titleKey) noexcept {
    return ::InsertMenuA(menu, 0, MF_BYPOSITION | kTitleFlags, 0,
                         reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(titleKey))) != FALSE;
}

void CSpecialMenu::AppendCommand(uint32_t command, const std::string& text) {
    if (menu_) {
        // A command of 0 has nothing to run, so the item is shown greyed.
        const UINT flags = command != 0 ? MF_STRING : MF_STRING | MF_GRAYED;
        ::AppendMenuA(menu_.get(), flags, command, text.c_str());
    }
}

void CSpecialMenu::AppendSubmenu(IPopupMenu& submenu, const std::string& text) {
    // Only submenus that are CSpecialMenu objects with a handle can be attached; any other
    // IPopupMenu is silently left out.
    auto* special = dynamic_cast<CSpecialMenu*>(&submenu);
    if (menu_ && special != nullptr && special->Handle() != nullptr) {
        ::AppendMenuA(menu_.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(special->Handle()), text.c_str());
    }
}

std::string CSpecialMenu::TitleText(ULONG_PTR itemData) {
    const auto& titles = MacroState().registration.menuTitles;
    auto found = titles.find(static_cast<uint32_t>(itemData));
    // A key missing from the map gives an empty title.
    return found != titles.end() ? found->second : std::string();
}

void CSpecialMenu::MeasureTitle(MEASUREITEMSTRUCT& item) noexcept {
    // These defaults (no width, 5 pixels high) stay when the title lookup throws, no screen DC is
    // available, or measuring fails.
    item.itemWidth = 0;
    item.itemHeight = 5;
    std::string text;
    try {
        text = TitleText(item.itemData);
    } catch (...) {
        return;
    }
    WindowDc screen(nullptr);
    if (!screen) {
        return;
    }
    SelectedObject font(screen.get(),
                        TitleFont() != nullptr ? TitleFont() : ::GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    if (::GetTextExtentPoint32A(screen.get(), text.c_str(), static_cast<int>(text.size()), &size)) {
        item.itemWidth = static_cast<UINT>(size.cx);
        // Example: text 21 pixels high makes an item 26 pixels high, leaving room below the band
        // for the two lines.
        item.itemHeight = static_cast<UINT>(size.cy) + 5;
    }
}

void CSpecialMenu::DrawTitle(const DRAWITEMSTRUCT& item) noexcept {
    HDC dc = item.hDC;
    RECT band = item.rcItem;
    // The bottom 2 pixels are kept free for the black and white lines drawn at the end.
    band.bottom -= 2;
    FillBand(dc, band);

    std::string text;
    try {
        text = TitleText(item.itemData);
    } catch (...) {
    }
    RECT textRect = band;
    textRect.left += 2;
    textRect.bottom -= 1;
    // A transparent background lets the gradient show through the text; the old mode and colour
    // are restored after drawing.
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = ::SetTextColor(dc, RGB(255, 255, 255));
    {
        SelectedObject font(dc, TitleFont() != nullptr ? TitleFont() : ::GetStockObject(DEFAULT_GUI_FONT));
        ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    ::SetTextColor(dc, oldColor);
    ::SetBkMode(dc, oldMode);

    // A black line over a white one gives the etched edge below the band.
    Line(dc, item.rcItem.left, item.rcItem.right, item.rcItem.bottom - 2, RGB(0, 0, 0));
    Line(dc, item.rcItem.left, item.rcItem.right, item.rcItem.bottom - 1, RGB(255, 255, 255));
}

uint32_t TrackMacroPopup(HWND owner, const CMenuMacro& menu, bool* alreadyActive) noexcept {
    if (alreadyActive != nullptr) {
        *alreadyActive = false;
    }
    const auto* special = dynamic_cast<const CSpecialMenu*>(menu.popup.get());
    if (special == nullptr || special->Handle() == nullptr) {
        return 0;
    }
    const int x = ::GetSystemMetrics(SM_CXSCREEN) / 2;
    const int y = ::GetSystemMetrics(SM_CYSCREEN) / 2;
    ::SetLastError(0);
    const BOOL command =
        ::TrackPopupMenu(special->Handle(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_CENTERALIGN | TPM_VCENTERALIGN,
                         x, y, 0, owner, nullptr);
    // TrackPopupMenu returns 0 both when nothing was chosen and when it failed, so only the last
    // error shows that another popup was already open.
    if (command == 0 && ::GetLastError() == ERROR_POPUP_ALREADY_ACTIVE && alreadyActive != nullptr) {
        *alreadyActive = true;
    }
    return static_cast<uint32_t>(command);
}

std::unique_ptr<IPopupMenu> SpecialMenuFactory::CreatePopup() {
    auto menu = std::make_unique<CSpecialMenu>();
    // The registration pass gets null rather than a menu with no system handle.
    if (menu->Handle() == nullptr) {
        return nullptr;
    }
    return menu;
}

} // namespace kv
