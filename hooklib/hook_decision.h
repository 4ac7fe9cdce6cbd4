#pragma once
// The decisions of the keyboard and mouse hooks, free of the system: the hook procedures turn the
// system's event into a KeyEvent or MouseEvent, ask HookDecision what to do, and carry it out.
// Portable: no Windows headers.

#include <bitset>
#include <cstdint>
#include <shared_mutex>
#include <vector>

namespace kvhook {

struct KeyEvent {
    std::uint32_t vk = 0; // 0 or 0xFF with a scan code: a key without a virtual-key code
    std::uint32_t scan = 0;
    bool extended = false;
    bool released = false;
    bool injected = false; // the system marks the event as injected
    bool altFlag = false;  // the system's context flag: Alt is down
    std::uint64_t extra = 0;
    std::uint32_t time = 0;
    std::uint32_t held = 0; // kModAlt/kModControl/kModShift/kModWin the user holds before this event
};

struct MouseEvent {
    std::uint32_t message = 0; // WM_MOUSEMOVE ... WM_MOUSEHWHEEL
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t mouseData = 0;
    bool injected = false;
    std::uint64_t extra = 0;
    std::uint32_t time = 0;
};

// Which windows are set in the library at the moment of the event.
struct HookTargets {
    bool target = false;
    bool keyObserver = false;
    bool mouseObserver = false;
};

struct KeyActions {
    bool swallow = false;
    bool postHotkey = false; // WM_HOTKEY to the target
    std::uint32_t hotkeyLParam = 0;
    bool postReport = false; // 0x8066 to the key observer
    std::uint32_t reportWord = 0;
    bool reportWantsChar = false; // the caller puts the typed character in bits 8-15
    bool sendConfirm = false;     // 0x806C to the key observer
    std::uint32_t confirmWParam = 0;
    std::uint32_t confirmLParam = 0;
    bool signalEnd = false; // the end of one of the program's key sequences passed
    // The release of Alt or a Windows key after a combination with it was taken: swallowed here, the
    // caller sends a neutral key and then this release as the program's own, so that the system
    // does not take it for Alt or the Windows key pressed alone (menu bar, Start menu).
    bool maskRelease = false;
};

struct MouseActions {
    bool swallow = false;
    bool sendConfirm = false; // 0x806D to the mouse observer
    std::uint32_t confirmWParam = 0;
    std::uint32_t confirmLParam = 0;
    bool postReport = false;       // 0x806B to the mouse observer: (0, reportTime), (reportCode, reportPoint)
    bool reportActivation = false; // first (1, top-level window under the pointer)
    std::uint32_t reportTime = 0;
    std::uint32_t reportCode = 0;
    std::uint32_t reportPoint = 0;
    bool signalEnd = false; // the end of one of the program's mouse sequences passed
};

// The combinations claimed through the library. Claims are counted: a pair added twice needs two
// removals. Changed by the program's threads, read by the hook thread.
class HotkeyTable {
public:
    // False for an invalid key or when memory runs out. Modifiers beyond kModAll are ignored.
    bool Add(std::uint32_t key, std::uint32_t modifiers) noexcept;
    // Removes one claim of the pair; when there is none, one of the pair with the extended-key bit
    // toggled (a claim may have been made while the bit was being ignored). False when nothing matched.
    bool Remove(std::uint32_t key, std::uint32_t modifiers) noexcept;
    // The claimed modifiers of the entry that a press of `key` with `modifiers` matches, or -1.
    std::int32_t Find(std::uint32_t key, std::uint32_t modifiers, bool extendedMatters) const noexcept;
    bool Empty() const noexcept;
    void Clear() noexcept;

private:
    struct Entry {
        std::uint16_t key;
        std::uint8_t modifiers;
        std::uint32_t claims;
    };
    bool RemoveExact(std::uint32_t key, std::uint32_t modifiers) noexcept;

    mutable std::shared_mutex lock_;
    std::vector<Entry> entries_;
};

// The key word of an event (without the typed character): the layout of the 0x8066 report.
std::uint32_t KeyWordOf(const KeyEvent& e) noexcept;

class HookDecision {
public:
    KeyActions OnKey(const KeyEvent& e, std::uint32_t flags, const HookTargets& targets,
                     const HotkeyTable& hotkeys) noexcept;
    MouseActions OnMouse(const MouseEvent& e, std::uint32_t flags, const HookTargets& targets) noexcept;
    // Forgets the keys whose release is still to be swallowed (the hook starts afresh).
    void Reset() noexcept;

private:
    std::bitset<512> swallowedDown_;    // by key id: virtual key, or 0x100 plus the scan code
    std::uint32_t winAlonePending_ = 0; // the Windows key pressed with no other key since, or 0
    bool maskWinRelease_ = false;       // a key was taken while a Windows key was held
    bool maskAltRelease_ = false;       // a key was taken while Alt was held
};

} // namespace kvhook
