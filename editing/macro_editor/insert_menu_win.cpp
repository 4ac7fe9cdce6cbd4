/*
 * Drives the insert menu of variables. On first use, the menu resource is loaded once and for the
 * process, and SplitTemplates strips each command's "\t$(Template)" part into a map keyed by
 * command ID. InsertMenuPick shows the whole first popup or one of its submenus, or takes a direct
 * command at once. It passes the chosen ID to InsertCommandText, which looks up the template and,
 * for the file and custom key commands, first asks the user for a value to fill in. An empty
 * string means nothing is inserted at every step.
 */
#include "editing/macro_editor/insert_menu_win.h"

#include <commdlg.h>

#include <cstdio>
#include <map>

#include "editing/hotkey_entry/custom_key_dlg_win.h"
#include "editing/macro_editor/editor_services_win.h"
#include "framework/resource_strings.h"
#include "framework/win/handle_win.h"
#include "framework/win/message_box_win.h"
#include "framework/win/resource_module_win.h"
#include "resources/macro_editor_ids.h"

namespace kv {

namespace {

// The loaded menu together with the templates split off its items; the two are filled together.
struct InsertMenu {
    UniqueHmenu menu;
    std::map<UINT, std::string> templates;
};

// Keeps every enabled command's text after its tab as the template and shows only the caption.
void SplitTemplates(HMENU menu, std::map<UINT, std::string>& templates) {
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        // Submenu items carry no command of their own, so the function only recurses into them.
        if (HMENU sub = ::GetSubMenu(menu, i)) {
            SplitTemplates(sub, templates);
            continue;
        }
        const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        // Separators and disabled items keep their text and get no template, so InsertTemplate
        // returns empty for them.
        if ((state & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) != 0) {
            continue;
        }
        char text[512] = {};
        ::GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        const std::string whole = text;
        const size_t tab = whole.find('\t');
        // A command without a tab keeps its caption and has no template, so choosing it inserts
        // nothing.
        if (tab == std::string::npos) {
            continue;
        }
        const UINT id = ::GetMenuItemID(menu, i);
        templates[id] = whole.substr(tab + 1);
        std::string caption = whole.substr(0, tab);
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STRING;
        // SetMenuItemInfoA needs a writable buffer, which the non-const std::string::data
        // provides.
        info.dwTypeData = caption.data();
        ::SetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
    }
}

// Loaded on first use and kept for the process.
InsertMenu& TheInsertMenu() {
    // A function-local static is built once, on the first call. If the resource fails to load, the
    // menu and the map stay empty and every lookup gives nothing.
    static InsertMenu insert = [] {
        InsertMenu loaded;
        loaded.menu.reset(LoadResMenu(IDM_INSERT));
        if (loaded.menu) {
            SplitTemplates(loaded.menu.get(), loaded.templates);
        }
        return loaded;
    }();
    return insert;
}

HMENU FirstSubmenu() {
    const InsertMenu& insert = TheInsertMenu();
    // Only the resource's first popup is ever shown; its positions are the submenu indices that
    // callers pass.
    return insert.menu ? ::GetSubMenu(insert.menu.get(), 0) : nullptr;
}

std::string AskFile(HWND owner) {
    const std::string filter = LoadResFileFilter(IDS_ED_FILE_FILTER);
    char file[MAX_PATH * 2] = {};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file;
    // The buffer is of char, so its size in bytes equals its length in characters.
    ofn.nMaxFile = sizeof file;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // A cancelled or failed dialog gives an empty path, which callers treat as no choice.
    return ::GetOpenFileNameA(&ofn) ? std::string(file) : std::string();
}

} // namespace

std::string InsertTemplate(UINT command) {
    const auto& templates = TheInsertMenu().templates;
    const auto found = templates.find(command);
    return found == templates.end() ? std::string() : found->second;
}

UINT InsertDirectCommand(int submenu) {
    HMENU first = FirstSubmenu();
    if (first == nullptr || submenu < 0 || submenu >= ::GetMenuItemCount(first) ||
        ::GetSubMenu(first, submenu) != nullptr) {
        return 0;
    }
    const UINT id = ::GetMenuItemID(first, submenu);
    // GetMenuItemID returns -1 when it finds no command there; this is mapped to 0, the value
    // callers read as none.
    return id == static_cast<UINT>(-1) ? 0 : id;
}

std::string CustomKeyInsert(const std::string& pattern, uint16_t modifiers, uint16_t key) {
    char pair[16];
    // Only the low byte of each value is written. For example, modifiers 0x12 and key 0x41 give
    // "12,41".
    std::snprintf(pair, sizeof pair, "%02X,%02X", static_cast<unsigned>(modifiers & 0xFF),
                  static_cast<unsigned>(key & 0xFF));
    const std::string insert = pair;
    // The pair fills the pattern's first insert.
    return FormatInserts(pattern, &insert, 1);
}

std::string InsertCommandText(HWND owner, UINT command) {
    const std::string pattern = InsertTemplate(command);
    if (pattern.empty()) {
        return {};
    }
    if (command == ID_INSERT_FILE) {
        const std::string path = AskFile(owner);
        if (path.empty()) {
            return {};
        }
        // The variable's argument ends at the first ")": such a path goes in by its short form.
        const auto usable = PathForFileVariable(path);
        if (!usable) {
            ProgramMessageBox(owner, IDS_ED_PATH_PARENTHESIS, MB_OK | MB_ICONERROR, {path});
            return {};
        }
        return FormatInserts(pattern, &*usable, 1);
    }
    if (command == ID_INSERT_CUSTOM_KEY) {
        uint16_t key = 0;
        uint16_t modifiers = 0;
        CCustomKeyDlg dialog(key, modifiers, owner);
        // A cancelled dialog, or a key left at 0, inserts nothing.
        if (dialog.DoModal() != IDOK || key == 0) {
            return {};
        }
        return CustomKeyInsert(pattern, modifiers, key);
    }
    return pattern;
}

std::string InsertMenuPick(HWND owner, POINT screenPoint, int submenu) {
    HMENU first = FirstSubmenu();
    if (first == nullptr) {
        return {};
    }
    HMENU shown = first;
    if (submenu >= 0) {
        // A position that holds a command is carried out at once, without showing a menu.
        if (const UINT direct = InsertDirectCommand(submenu)) {
            return InsertCommandText(owner, direct);
        }
        shown = ::GetSubMenu(first, submenu);
        if (shown == nullptr) {
            return {};
        }
    }
    const UINT chosen = static_cast<UINT>(::TrackPopupMenu(shown, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN,
                                                           screenPoint.x, screenPoint.y, 0, owner, nullptr));
    // TrackPopupMenu returns 0 when the menu is dismissed.
    return chosen == 0 ? std::string() : InsertCommandText(owner, chosen);
}

} // namespace kv
