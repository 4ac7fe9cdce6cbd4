/*
 * Shows the tray popup menu loaded from a resource, with a title band and a default item, and can
 * append the desktop folder's objects as extra items. DesktopItems enumerates the desktop folder
 * through the shell interfaces and keeps each object's identifier list together with its display
 * name. Their positions become command ids 1 to n. TrackTrayMenu opens a chosen desktop item
 * itself and returns 0 for it; any other choice is returned. COM objects and identifier lists are
 * held by unique_ptr with matching deleters.
 */
#include "shell/main_window/tray_menu_win.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/win/handle_win.h"
#include "framework/win/resource_module_win.h"
#include "macros/macro_process.h"
#include "macros/special_menu_win.h"
#include "resources/main_window_ids.h"

namespace kv {

namespace {

// Calls Release once and never AddRef, so a ComPtr takes over a reference that was already counted
// for it.
struct ComRelease {
    void operator()(IUnknown* object) const noexcept {
        if (object != nullptr) {
            object->Release();
        }
    }
};
template <class T> using ComPtr = std::unique_ptr<T, ComRelease>;

struct ItemListFree {
    void operator()(ITEMIDLIST* list) const noexcept { ::CoTaskMemFree(list); }
};
using ItemList = std::unique_ptr<ITEMIDLIST, ItemListFree>;

// The desktop folder's objects with their display names, in enumeration order.
struct DesktopItem {
    // The identifier list from the enumerator, relative to the desktop folder and freed with
    // CoTaskMemFree.
    ItemList relative;
    std::string name;
};

std::vector<DesktopItem> DesktopItems(IShellFolder& desktop) {
    std::vector<DesktopItem> items;
    IEnumIDList* rawEnum = nullptr;
    if (FAILED(desktop.EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &rawEnum)) || rawEnum == nullptr) {
        return items;
    }
    ComPtr<IEnumIDList> enumerator(rawEnum);
    for (;;) {
        ITEMIDLIST* raw = nullptr;
        ULONG fetched = 0;
        // The loop ends on S_FALSE, meaning no more objects, or on any error.
        if (enumerator->Next(1, &raw, &fetched) != S_OK || raw == nullptr) {
            break;
        }
        ItemList item(raw);
        STRRET name{};
        char text[MAX_PATH] = {};
        // Objects whose display name cannot be read are skipped and so get no menu item; a name
        // longer than the buffer is cut to MAX_PATH characters.
        if (SUCCEEDED(desktop.GetDisplayNameOf(item.get(), SHGDN_NORMAL, &name)) &&
            SUCCEEDED(::StrRetToBufA(&name, item.get(), text, sizeof text))) {
            items.push_back({std::move(item), text});
        }
    }
    return items;
}

void OpenDesktopItem(HWND window, const ITEMIDLIST* relative) {
    // The desktop's relative identifier lists are also absolute ones.
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_IDLIST | SEE_MASK_FLAG_NO_UI;
    info.hwnd = window;
    info.lpIDList = const_cast<ITEMIDLIST*>(relative);
    info.nShow = SW_SHOWNORMAL;
    ::ShellExecuteExA(&info);
}

} // namespace

uint32_t TrackTrayMenu(HWND window, bool desktopItems) {
    UniqueHmenu resource(LoadResMenu(IDM_TRAY));
    if (!resource) {
        return 0;
    }
    HMENU popup = ::GetSubMenu(resource.get(), 0);
    if (popup == nullptr) {
        return 0;
    }
    CSpecialMenu::InsertTitle(popup, MacroState().registration.AddMenuTitle(LoadResString(IDS_TRAY_TOOLTIP)));
    ::SetMenuDefaultItem(popup, IDC_CMD_SHOW_WINDOW, FALSE);

    std::vector<DesktopItem> items;
    ComPtr<IShellFolder> desktop;
    if (desktopItems) {
        IShellFolder* raw = nullptr;
        if (SUCCEEDED(::SHGetDesktopFolder(&raw)) && raw != nullptr) {
            desktop.reset(raw);
            items = DesktopItems(*desktop);
        }
        if (!items.empty()) {
            ::AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
        }
        // Desktop items take the commands 1, 2, 3 ... which no program command uses.
        for (size_t i = 0; i < items.size(); ++i) {
            ::AppendMenuA(popup, MF_STRING, i + 1, items[i].name.c_str());
        }
    }
    POINT cursor{};
    ::GetCursorPos(&cursor);
    // TPM_RETURNCMD makes the call return the chosen id instead of posting WM_COMMAND, and
    // TPM_NONOTIFY keeps menu notifications from the window; 0 means nothing was chosen.
    const UINT command = static_cast<UINT>(::TrackPopupMenu(popup, TPM_RIGHTALIGN | TPM_RETURNCMD | TPM_NONOTIFY,
                                                            cursor.x, cursor.y, 0, window, nullptr));
    // Example: with three desktop items, command 2 opens items[1]; 0 fails the lower bound and is
    // returned as none.
    if (command >= 1 && command <= items.size()) {
        OpenDesktopItem(window, items[command - 1].relative.get());
        return 0;
    }
    return command;
}

} // namespace kv
