/*
 * Finds whether a hotkey can be registered and tries to free it from desktop shortcuts that hold
 * it. IsFree first probes by registering and at once unregistering the probe id. On failure,
 * HotkeyAvailabilityTest enumerates the desktop's shell links, asks through IHotkeyQuestions
 * before clearing each matching shortcut's hotkey, then retries registration for up to
 * kFreeingWaitMs. The user sees a message only when nothing was declined. MessageBoxQuestions
 * answers those questions with program message boxes.
 */
#include "hotkey_free_win.h"

#include "macro_process.h"
#include "macro_strings.h"

#include "framework/win/message_box_win.h"

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <span>

namespace kv {

namespace {

// With 50 ms pauses, the 8 s window allows roughly 160 registration attempts.
constexpr DWORD kFreeingWaitMs = 8000;
constexpr DWORD kRetryPauseMs = 50;

// Releases a COM interface at the end of the scope.
template <class T> class ComPtr {
public:
    ComPtr() = default;
    // Releases without any AddRef of its own: the pointer comes filled in through put() or
    // putVoid().
    ~ComPtr() {
        if (p_ != nullptr) {
            p_->Release();
        }
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T** put() noexcept { return &p_; }
    void** putVoid() noexcept { return reinterpret_cast<void**>(&p_); }
    T* operator->() const noexcept { return p_; }
    T* get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// An item identifier list from the shell's allocator.
class ShellItemId {
public:
    ShellItemId() = default;
    ~ShellItemId() { ::CoTaskMemFree(p_); }
    ShellItemId(const ShellItemId&) = delete;
    ShellItemId& operator=(const ShellItemId&) = delete;
    // Frees any list still held before handing out the slot, so reusing the holder does not leak.
    LPITEMIDLIST* put() noexcept {
        ::CoTaskMemFree(p_);
        p_ = nullptr;
        return &p_;
    }
    LPCITEMIDLIST get() const noexcept { return p_; }

private:
    LPITEMIDLIST p_ = nullptr;
};

// Returns empty on any failure; DesktopShortcuts skips an item whose parsing path comes back
// empty.
std::string DisplayName(IShellFolder* folder, LPCITEMIDLIST item, SHGDNF flags) {
    STRRET name{};
    if (FAILED(folder->GetDisplayNameOf(item, flags, &name))) {
        return {};
    }
    char buffer[MAX_PATH * 2] = {};
    if (FAILED(::StrRetToBufA(&name, item, buffer, sizeof buffer))) {
        return {};
    }
    return buffer;
}

// The returned length counts the terminator, so it is dropped afterwards. Example: "ab" gives
// length 3 and a result of 2 characters; a conversion failure gives empty.
std::wstring Wide(const std::string& text) {
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

// Loads a link file; false when it is no readable shell link.
bool LoadLink(const std::string& path, ComPtr<IShellLinkA>& link, ComPtr<IPersistFile>& file) {
    // The ANSI link interface is used, but IPersistFile::Load takes a wide path, hence Wide.
    // Read/write mode lets ClearShortcutHotkey save through the same object.
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  link.putVoid()))) {
        return false;
    }
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.putVoid()))) {
        return false;
    }
    const std::wstring widePath = Wide(path);
    return !widePath.empty() && SUCCEEDED(file->Load(widePath.c_str(), STGM_READWRITE));
}

// Empty text when no hotkeyText function has been set in the process state.
std::string HotkeyTextOf(Hotkey hotkey) {
    const HotkeyTextFunction& text = MacroState().hotkeyText;
    return text ? text(hotkey, false) : std::string();
}

// The 0x0F mask keeps the Win flag. Registration is undone at once because this only probes. The
// unsigned tick difference stays correct across a GetTickCount wrap.
bool TryRegister(HWND window, Hotkey hotkey, DWORD forMs) {
    const UINT flags = TranslateModifierFlags(hotkey.modifiers) & 0x0F;
    const DWORD start = ::GetTickCount();
    for (;;) {
        if (::RegisterHotKey(window, kProbeHotkeyId, flags, hotkey.LowByte())) {
            ::UnregisterHotKey(window, kProbeHotkeyId);
            return true;
        }
        if (::GetTickCount() - start >= forMs) {
            return false;
        }
        ::Sleep(kRetryPauseMs);
    }
}

} // namespace

std::vector<DesktopShortcut> DesktopShortcuts() {
    std::vector<DesktopShortcut> shortcuts;
    ComPtr<IShellFolder> desktop;
    if (FAILED(::SHGetDesktopFolder(desktop.put()))) {
        return shortcuts;
    }
    ComPtr<IEnumIDList> items;
    if (desktop->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN,
                             items.put()) != S_OK ||
        !items) {
        return shortcuts;
    }
    for (;;) {
        ShellItemId item;
        ULONG fetched = 0;
        // Next returns S_FALSE at the end of the enumeration, which ends the loop.
        if (items->Next(1, item.put(), &fetched) != S_OK || fetched != 1) {
            break;
        }
        LPCITEMIDLIST child = item.get();
        SFGAOF attributes = SFGAO_LINK;
        // SFGAO_LINK is both the request and the answer: only items that still have it set are
        // shell links.
        if (FAILED(desktop->GetAttributesOf(1, &child, &attributes)) || (attributes & SFGAO_LINK) == 0) {
            continue;
        }
        DesktopShortcut shortcut;
        shortcut.path = DisplayName(desktop.get(), child, SHGDN_FORPARSING);
        shortcut.displayName = DisplayName(desktop.get(), child, SHGDN_NORMAL);
        if (shortcut.path.empty()) {
            continue;
        }
        ComPtr<IShellLinkA> link;
        ComPtr<IPersistFile> file;
        WORD hotkey = 0;
        if (!LoadLink(shortcut.path, link, file) || FAILED(link->GetHotkey(&hotkey))) {
            continue;
        }
        // The link's hotkey WORD keeps the key in its low byte and HOTKEYF flags in its high byte,
        // the same bits as the kHotkey modifiers.
        shortcut.hotkey =
            Hotkey{static_cast<uint16_t>(LOBYTE(hotkey)), static_cast<uint16_t>(HIBYTE(hotkey))};
        shortcuts.push_back(std::move(shortcut));
    }
    return shortcuts;
}

bool ClearShortcutHotkey(const std::string& linkPath) {
    ComPtr<IShellLinkA> link;
    ComPtr<IPersistFile> file;
    // SetHotkey(0) removes the hotkey, and Save with a null name writes back to the file that was
    // loaded. SHCNF_FLUSH makes the notification complete before returning.
    if (!LoadLink(linkPath, link, file) || FAILED(link->SetHotkey(0)) || FAILED(file->Save(nullptr, TRUE))) {
        return false;
    }
    ::SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_PATHA | SHCNF_FLUSH, linkPath.c_str(), nullptr);
    return true;
}

// Example: two shortcuts hold the key; the user declines the first and accepts the second, which
// is cleared, so `freed` is true. If the 8 s retry still fails, `declined` is true and false comes
// back without a message.
bool HotkeyAvailabilityTest(HWND window, Hotkey hotkey, bool quiet, IHotkeyQuestions* questions) {
    if (questions == nullptr) {
        quiet = true;
    }
    bool shortcutHolds = false;
    bool declined = false;
    bool freed = false;
    for (const DesktopShortcut& shortcut : DesktopShortcuts()) {
        // Shortcut hotkeys carry no extended bit.
        if (shortcut.hotkey.IsNone() || !HotkeysEqual(shortcut.hotkey, hotkey, false)) {
            continue;
        }
        shortcutHolds = true;
        if (!quiet && !questions->AskYesNo(macro_strings::kTakeFromShortcut,
                                           {HotkeyTextOf(hotkey), shortcut.displayName})) {
            declined = true;
            continue;
        }
        if (ClearShortcutHotkey(shortcut.path)) {
            freed = true;
        }
    }
    if (freed) {
        // The wait cursor shows while TryRegister blocks this thread for up to 8 seconds.
        HCURSOR previous = ::SetCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
        // The shell gives a shortcut's hotkey back with some delay. Typing the hotkey to make it let go is
        // left out until the hook library can swallow such keys before any program sees them.
        const bool registered = TryRegister(window, hotkey, kFreeingWaitMs);
        ::SetCursor(previous);
        if (registered) {
            return true;
        }
    }
    // A user who declined has already answered, so no further message is shown.
    if (!declined && !quiet) {
        if (shortcutHolds) {
            questions->ShowMessage(macro_strings::kShortcutNotFreed, {});
        } else {
            questions->ShowMessage(macro_strings::kHotkeyTaken, {HotkeyTextOf(hotkey)});
        }
    }
    return false;
}

bool HotkeyAvailabilityWin::IsFree(Hotkey hotkey) {
    // This first probe leaves out the Windows-key flag, whereas TryRegister in the fallback keeps
    // it.
    const UINT flags = TranslateModifierFlags(hotkey.modifiers) & 0x07; // the Windows-key flag left out
    if (::RegisterHotKey(window_, kProbeHotkeyId, flags, hotkey.LowByte())) {
        ::UnregisterHotKey(window_, kProbeHotkeyId);
        return true;
    }
    return HotkeyAvailabilityTest(window_, hotkey, false, questions_);
}

// True only when the user presses Yes; closing the box counts as No.
bool MessageBoxQuestions::AskYesNo(uint32_t stringId, const std::vector<std::string>& inserts) {
    return ProgramMessageBox(owner_, stringId, MB_YESNO | MB_ICONQUESTION,
                             std::span<const std::string>(inserts.data(), inserts.size())) == IDYES;
}

void MessageBoxQuestions::ShowMessage(uint32_t stringId, const std::vector<std::string>& inserts) {
    ProgramMessageBox(owner_, stringId, MB_OK | MB_ICONEXCLAMATION,
                      std::span<const std::string>(inserts.data(), inserts.size()));
}

} // namespace kv
