/*
 * Supplies the Windows side of the macro seams: the foreground window's title, the system
 * upper-case table, special-folder item lists and their display names, the speakers' volume
 * control id, and insertion into the macro tree view. Shell memory is copied into byte vectors and
 * freed right away, so callers hold only plain bytes. Going the other way, a byte list is checked
 * and copied into shell-allocated memory before the shell sees it. Failures return empty values or
 * -1 instead of raising errors.
 */
#include "macro_platform_win.h"

#include "macro_process.h"

#include <commctrl.h>
#include <mmsystem.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>

namespace kv {

namespace {

constexpr int kMaxTitle = 1024;

// Size of an identifier list with its terminator; 0 when it is malformed within `limit` bytes.
size_t ItemListSize(const uint8_t* list, size_t limit) noexcept {
    // Same walk as IsValidItemList, but it returns the length including the 2-byte terminator.
    // Bytes 5,0,a,b,c,0,0 give 7, so bytes past the terminator are never passed on.
    size_t offset = 0;
    while (offset + 2 <= limit) {
        const size_t item = static_cast<size_t>(list[offset]) | static_cast<size_t>(list[offset + 1]) << 8;
        if (item == 0) {
            return offset + 2;
        }
        if (item < 2 || item > limit - offset) {
            return 0;
        }
        offset += item;
    }
    return 0;
}

} // namespace

std::optional<std::string> ForegroundWindowWin::Title() {
    // There is no value only when there is no window or the window has gone. An untitled window,
    // or a failed read, gives an empty string.
    if (window_ == nullptr || !::IsWindow(window_)) {
        return std::nullopt;
    }
    // The zeroed buffer holds up to kMaxTitle characters plus the terminator, and longer titles
    // are cut to fit.
    char buffer[kMaxTitle + 1] = {};
    const int length = ::GetWindowTextA(window_, buffer, sizeof buffer);
    return std::string(buffer, static_cast<size_t>(length > 0 ? length : 0));
}

void InstallSystemUpperCaseTable() {
    // Each byte value from 0 to 255 goes through the system's ANSI upper-casing once. table[c]
    // then holds the upper-case form of c, so 'a' maps to 'A', and the table is published through
    // MacroState for later lookups.
    std::array<uint8_t, 256> table{};
    char characters[256];
    for (size_t c = 0; c < 256; ++c) {
        characters[c] = static_cast<char>(c);
    }
    // Character 0 would end nothing here: CharUpperBuff works on a length.
    ::CharUpperBuffA(characters, 256);
    for (size_t c = 0; c < 256; ++c) {
        table[c] = static_cast<uint8_t>(characters[c]);
    }
    MacroState().upperCase = table;
}

std::vector<uint8_t> ShellLocationsWin::SpecialFolderItemList(int csidl) {
    LPITEMIDLIST list = nullptr;
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, csidl, &list)) || list == nullptr) {
        return {};
    }
    // ILGetSize counts the terminator, so the copy is a complete list. The shell's block is freed
    // after copying, and an empty vector signals failure.
    const size_t size = ::ILGetSize(list);
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(list),
                               reinterpret_cast<const uint8_t*>(list) + size);
    ::CoTaskMemFree(list);
    return bytes;
}

std::string ShellLocationsWin::ItemListDisplayName(std::span<const uint8_t> itemList) {
    // Malformed input gives an empty name without calling the shell.
    const size_t size = ItemListSize(itemList.data(), itemList.size());
    if (size == 0) {
        return {};
    }
    // An aligned copy from the shell's allocator, as the shell expects.
    auto* copy = static_cast<uint8_t*>(::CoTaskMemAlloc(size));
    if (copy == nullptr) {
        return {};
    }
    std::memcpy(copy, itemList.data(), size);
    SHFILEINFOA info{};
    std::string name;
    // SHGFI_PIDL makes the first argument an item list rather than a path, hence the cast. On
    // failure the name stays empty, and the copy is freed either way.
    if (::SHGetFileInfoA(reinterpret_cast<LPCSTR>(copy), 0, &info, sizeof info,
                         SHGFI_PIDL | SHGFI_DISPLAYNAME)) {
        name = info.szDisplayName;
    }
    ::CoTaskMemFree(copy);
    return name;
}

int32_t VolumeDefaultsWin::DefaultVolumeControl() {
    // Returns -1 when there is no mixer, mixer 0 cannot be opened, or the speakers line has no
    // volume control. The mixer is closed on every path after a successful open.
    if (::mixerGetNumDevs() == 0) {
        return -1;
    }
    HMIXER mixer = nullptr;
    if (::mixerOpen(&mixer, 0, 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR) {
        return -1;
    }
    int32_t id = -1;
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    if (::mixerGetLineInfoA(reinterpret_cast<HMIXEROBJ>(mixer), &line,
                            MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) == MMSYSERR_NOERROR) {
        MIXERCONTROLA control{};
        MIXERLINECONTROLSA controls{};
        controls.cbStruct = sizeof controls;
        controls.dwLineID = line.dwLineID;
        // ONEBYTYPE asks for the first volume-type control of the speakers line and fills the
        // single MIXERCONTROLA.
        controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
        controls.cControls = 1;
        controls.cbmxctrl = sizeof control;
        controls.pamxctrl = &control;
        control.cbStruct = sizeof control;
        if (::mixerGetLineControlsA(reinterpret_cast<HMIXEROBJ>(mixer), &controls,
                                    MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) ==
            MMSYSERR_NOERROR) {
            id = static_cast<int32_t>(control.dwControlID);
        }
    }
    ::mixerClose(mixer);
    return id;
}

void* MacroTreeViewWin::InsertItem(void* parent, const std::string& text, int image, CMacro* macro) {
    TVINSERTSTRUCTA insert{};
    // Appends the item as the last child of parent, and a null parent puts it at the root. The
    // control copies the text during the call, and lParam carries the macro pointer. The result is
    // the new item handle, or null on failure.
    insert.hParent = static_cast<HTREEITEM>(parent);
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = const_cast<char*>(text.c_str());
    insert.item.iImage = image;
    insert.item.iSelectedImage = image;
    insert.item.lParam = reinterpret_cast<LPARAM>(macro);
    return reinterpret_cast<void*>(
        ::SendMessageA(tree_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

} // namespace kv
