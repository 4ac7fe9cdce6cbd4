/*
 * Answers the macro editor's questions about the system through Win32 calls: the titles of other
 * processes' windows, the first mixer's lines with their volume controls, the dial-up phone book,
 * whether url.dll loads and whether a CD audio device opens, and a menu of the user's Favorites
 * shortcuts. Every probe stops at its first failing call and reports the service as missing,
 * either as an empty or absent result or as false. Handles are held by UniqueHandle wrappers, so
 * each early return releases what was opened before it. PickFavorite builds its menu through the
 * recursive AddFavorites, which also fills the list that the returned command IDs index.
 */
#include "editing/macro_editor/editor_services_win.h"

#include <mmsystem.h>
#include <shlobj.h>

#include <map>

#include "framework/win/handle_win.h"

namespace kv {

namespace {

// EnumWindows callback; it always returns TRUE, so a skipped window never stops the enumeration.
BOOL CALLBACK CollectWindow(HWND window, LPARAM lParam) {
    // The vector that OpenWindowTitles passes through the LPARAM.
    auto& titles = *reinterpret_cast<std::vector<std::string>*>(lParam);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    // Windows of this process and hidden windows are left out.
    if (process == ::GetCurrentProcessId() || !::IsWindowVisible(window)) {
        return TRUE;
    }
    char title[512] = {};
    // A zero length covers both an empty title and a failed read; such windows are left out.
    if (::GetWindowTextA(window, title, sizeof title) <= 0) {
        return TRUE;
    }
    char className[64] = {};
    ::GetClassNameA(window, className, sizeof className);
    // The desktop window (class "Progman") is visible and titled but is not listed.
    if (::lstrcmpiA(className, "Progman") == 0) {
        return TRUE;
    }
    titles.emplace_back(title);
    return TRUE;
}

// Traits for UniqueHandle: the handle type, its empty value, and mixerClose as the closer.
struct MixerCloser {
    using pointer = HMIXER;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer mixer) noexcept { ::mixerClose(mixer); }
};
using UniqueMixer = UniqueHandle<MixerCloser>;

// The line's volume control, if it has one.
std::optional<MIXERCONTROLA> VolumeControlOf(HMIXER mixer, DWORD lineId) {
    // cbStruct must be set so that the API knows the structure's size.
    MIXERCONTROLA control{};
    control.cbStruct = sizeof control;
    MIXERLINECONTROLSA controls{};
    controls.cbStruct = sizeof controls;
    controls.dwLineID = lineId;
    // With MIXER_GETLINECONTROLSF_ONEBYTYPE the call fills the one control of this type, so the
    // array is one element long (cControls, cbmxctrl, pamxctrl).
    controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    controls.cControls = 1;
    controls.cbmxctrl = sizeof control;
    controls.pamxctrl = &control;
    if (::mixerGetLineControlsA(reinterpret_cast<HMIXEROBJ>(mixer), &controls,
                                MIXER_GETLINECONTROLSF_ONEBYTYPE | MIXER_OBJECTF_HMIXER) != MMSYSERR_NOERROR) {
        // Any error, including a line without a volume control, counts as no control.
        return std::nullopt;
    }
    return control;
}

// A phone-book entry as RasEnumEntriesA fills it: its size, then the name.
struct RasEntryName {
    DWORD size;
    char name[260];
};
// A 4-byte size followed by 260 name characters; RasEnumEntriesA reads the size field to tell
// which layout the caller uses.
static_assert(sizeof(RasEntryName) == 264);
using RasEnumEntriesFunction = DWORD(WINAPI*)(LPCSTR, LPCSTR, RasEntryName*, LPDWORD, LPDWORD);

// Favorite command IDs start at 1 because TrackPopupMenu with TPM_RETURNCMD returns 0 when the
// menu is dismissed.
constexpr UINT kFirstFavorite = 1;
// Links beyond this many are skipped, which bounds the menu and the command ID range.
constexpr size_t kMostFavorites = 1000;
// Subfolders are opened only while depth is below 4. The root is depth 0, so folders at depth 4
// contribute their links but no further submenus.
constexpr int kDeepestFavorites = 4;

// Fills `menu` from the folder: subfolders first as submenus, then the shortcuts.
void AddFavorites(HMENU menu, const std::string& folder, std::vector<Favorite>& favorites, int depth) {
    WIN32_FIND_DATAA found{};
    if (depth < kDeepestFavorites) {
        // The first pass matches every entry and keeps only directories, which puts the submenus
        // above the links.
        UniqueFindHandle folders(::FindFirstFileA((folder + "\\*").c_str(), &found));
        if (folders) {
            do {
                const std::string name = found.cFileName;
                // "." and ".." would recurse into the same folder or its parent.
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || name == "." || name == "..") {
                    continue;
                }
                HMENU sub = ::CreatePopupMenu();
                AddFavorites(sub, folder + "\\" + name, favorites, depth + 1);
                // A subfolder that yielded no items at any depth is destroyed instead of being
                // added as an empty popup.
                if (::GetMenuItemCount(sub) > 0) {
                    ::AppendMenuA(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), name.c_str());
                } else {
                    ::DestroyMenu(sub);
                }
            } while (::FindNextFileA(folders.get(), &found));
        }
    }
    // The second pass takes only .url files, searched again with their own pattern.
    UniqueFindHandle links(::FindFirstFileA((folder + "\\*.url").c_str(), &found));
    if (!links) {
        return;
    }
    do {
        // The loop keeps running past the cap and only skips, so the find handle is still walked
        // to its end.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || favorites.size() >= kMostFavorites) {
            continue;
        }
        // The .url shortcut is an INI file; its target is the URL key of its InternetShortcut
        // section.
        const std::string file = folder + "\\" + found.cFileName;
        char url[2048] = {};
        ::GetPrivateProfileStringA("InternetShortcut", "URL", "", url, sizeof url, file.c_str());
        // A shortcut without a URL is left out of both the list and the menu.
        if (url[0] == '\0') {
            continue;
        }
        std::string title = found.cFileName;
        // Drops the ".url" that the search pattern matched, so "News.url" becomes "News".
        title.resize(title.size() - 4);
        // The item's ID is its index plus kFirstFavorite. For example, the third favorite, at
        // index 2, gets ID 3, which PickFavorite maps back.
        favorites.push_back({title, url});
        ::AppendMenuA(menu, MF_STRING, kFirstFavorite + favorites.size() - 1, title.c_str());
    } while (::FindNextFileA(links.get(), &found));
}

} // namespace

// The titles come back in EnumWindows' top-level order, filtered by CollectWindow.
std::vector<std::string> OpenWindowTitles() {
    std::vector<std::string> titles;
    ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&titles));
    return titles;
}

std::vector<MixerLineItem> MixerLines() {
    std::vector<MixerLineItem> items;
    // Only mixer device 0 is read; without any device the list is empty.
    if (::mixerGetNumDevs() == 0) {
        return items;
    }
    MIXERCAPSA caps{};
    // The capabilities give the number of destination lines that the loop walks.
    if (::mixerGetDevCapsA(0, &caps, sizeof caps) != MMSYSERR_NOERROR) {
        return items;
    }
    UniqueMixer mixer;
    HMIXER opened = nullptr;
    if (::mixerOpen(&opened, 0, 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR) {
        return items;
    }
    // The handle is adopted only after mixerOpen succeeded, so a failed open leaves nothing to
    // close.
    mixer.reset(opened);
    for (DWORD d = 0; d < caps.cDestinations; ++d) {
        MIXERLINEA line{};
        line.cbStruct = sizeof line;
        line.dwDestination = d;
        // A destination line that cannot be read is skipped, together with all its sources.
        if (::mixerGetLineInfoA(reinterpret_cast<HMIXEROBJ>(mixer.get()), &line,
                                MIXER_GETLINEINFOF_DESTINATION | MIXER_OBJECTF_HMIXER) != MMSYSERR_NOERROR) {
            continue;
        }
        MixerLineItem item;
        item.text = line.szName;
        // A destination is listed even without a volume control; it then keeps controlId -1.
        if (const auto control = VolumeControlOf(mixer.get(), line.dwLineID)) {
            item.text += " - ";
            item.text += control->szName;
            item.controlId = static_cast<int32_t>(control->dwControlID);
        }
        items.push_back(item);
        // Sources follow their destination; a source is listed only when it has a volume control,
        // and it is indented by six blanks.
        for (DWORD s = 0; s < line.cConnections; ++s) {
            MIXERLINEA source{};
            source.cbStruct = sizeof source;
            source.dwDestination = d;
            source.dwSource = s;
            if (::mixerGetLineInfoA(reinterpret_cast<HMIXEROBJ>(mixer.get()), &source,
                                    MIXER_GETLINEINFOF_SOURCE | MIXER_OBJECTF_HMIXER) != MMSYSERR_NOERROR) {
                continue;
            }
            if (const auto control = VolumeControlOf(mixer.get(), source.dwLineID)) {
                items.push_back({std::string("      ") + control->szName, static_cast<int32_t>(control->dwControlID)});
            }
        }
    }
    return items;
}

std::optional<std::vector<std::string>> DialUpEntries() {
    // rasapi32.dll is loaded at run time, so a system without it gives nothing instead of failing
    // to start.
    UniqueHmodule library(::LoadLibraryA("rasapi32.dll"));
    if (!library) {
        return std::nullopt;
    }
    const auto enumEntries = reinterpret_cast<RasEnumEntriesFunction>(
        reinterpret_cast<void*>(::GetProcAddress(library.get(), "RasEnumEntriesA")));
    if (enumEntries == nullptr) {
        return std::nullopt;
    }
    // The service may leave the counts untouched (a stub): they start at zero.
    std::vector<RasEntryName> entries(1);
    // RasEnumEntriesA checks this size field to pick the structure layout.
    entries[0].size = sizeof(RasEntryName);
    DWORD bytes = sizeof(RasEntryName);
    DWORD count = 0;
    // The first call with room for one entry is used only for the entry count it reports; its
    // return value is ignored.
    enumEntries(nullptr, nullptr, entries.data(), &bytes, &count);
    // The cap of 10000 bounds the second buffer to at most 2,640,000 bytes, which also keeps the
    // byte count within a DWORD.
    if (count == 0 || count > 10000) {
        return std::nullopt;
    }
    // Every entry of the new buffer needs its own size field set.
    entries.assign(count, RasEntryName{});
    for (auto& entry : entries) {
        entry.size = sizeof(RasEntryName);
    }
    bytes = static_cast<DWORD>(count * sizeof(RasEntryName));
    DWORD filled = 0;
    // The names are trusted only when the call returns 0 and reports from 1 up to the allocated
    // count.
    if (enumEntries(nullptr, nullptr, entries.data(), &bytes, &filled) != 0 || filled == 0 || filled > count) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (DWORD i = 0; i < filled; ++i) {
        // Terminates each name within its field before it is copied.
        entries[i].name[sizeof entries[i].name - 1] = '\0';
        names.emplace_back(entries[i].name);
    }
    return names;
}

bool HasUrlHandler() {
    UniqueHmodule library(::LoadLibraryA("url.dll"));
    // Only whether the load succeeded is reported; the handle is released when `library` goes out
    // of scope.
    return static_cast<bool>(library);
}

bool HasCdAudio() {
    MCI_OPEN_PARMSA open{};
    // With MCI_OPEN_TYPE_ID, lpstrDeviceType carries the device type's ID in place of a string
    // pointer.
    open.lpstrDeviceType = reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(MCI_DEVTYPE_CD_AUDIO));
    if (::mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_WAIT,
                          reinterpret_cast<DWORD_PTR>(&open)) != 0) {
        return false;
    }
    ::mciSendCommandA(open.wDeviceID, MCI_CLOSE, MCI_WAIT, 0);
    // The device is closed at once; opening it was only a probe.
    return true;
}

std::optional<Favorite> PickFavorite(HWND owner, POINT screenPoint) {
    char folder[MAX_PATH] = {};
    // Without a Favorites folder no menu is built.
    if (FAILED(::SHGetFolderPathA(nullptr, CSIDL_FAVORITES, nullptr, SHGFP_TYPE_CURRENT, folder))) {
        return std::nullopt;
    }
    UniqueHmenu menu(::CreatePopupMenu());
    std::vector<Favorite> favorites;
    AddFavorites(menu.get(), folder, favorites, 0);
    // A folder tree without a single usable shortcut shows no menu.
    if (favorites.empty()) {
        return std::nullopt;
    }
    const UINT chosen = static_cast<UINT>(::TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN,
                                                           screenPoint.x, screenPoint.y, 0, owner, nullptr));
    // A dismissed menu returns 0, which is below kFirstFavorite. The unsigned difference bounds
    // any other ID to an index in `favorites`.
    if (chosen < kFirstFavorite || chosen - kFirstFavorite >= favorites.size()) {
        return std::nullopt;
    }
    return favorites[chosen - kFirstFavorite];
}

std::optional<std::string> PathForFileVariable(const std::string& path) {
    // A path without ")" is returned as it is.
    if (path.find(')') == std::string::npos) {
        return path;
    }
    char shortPath[MAX_PATH * 2] = {};
    // A zero return is a failure, and a return at or above the buffer size is the size the call
    // would need, so both are rejected.
    const DWORD length = ::GetShortPathNameA(path.c_str(), shortPath, sizeof shortPath);
    if (length == 0 || length >= sizeof shortPath) {
        return std::nullopt;
    }
    std::string result(shortPath, length);
    // The short form can still contain ")" where a name part has no short alias; then no usable
    // path exists.
    if (result.find(')') != std::string::npos) {
        return std::nullopt;
    }
    return result;
}

} // namespace kv
