#include "hook_decision.h"

#include "hook_protocol.h"
#include "injection_tags.h"

#include <mutex>

namespace kvhook {

namespace {

constexpr std::uint32_t kVkCancel = 0x03;
constexpr std::uint32_t kVkPause = 0x13;
constexpr std::uint32_t kVkLeftWin = 0x5B;
constexpr std::uint32_t kVkRightWin = 0x5C;

constexpr bool IsModifierKey(std::uint32_t vk) noexcept {
    switch (vk) {
    case 0x10: // VK_SHIFT
    case 0x11: // VK_CONTROL
    case 0x12: // VK_MENU
    case 0xA0: // VK_LSHIFT ... VK_RMENU
    case 0xA1:
    case 0xA2:
    case 0xA3:
    case 0xA4:
    case 0xA5:
    case kVkLeftWin:
    case kVkRightWin:
        return true;
    default:
        return false;
    }
}

constexpr bool IsAltKey(std::uint32_t vk) noexcept {
    return vk == 0x12 || vk == 0xA4 || vk == 0xA5;
}

constexpr bool HasNoVirtualKey(const KeyEvent& e) noexcept {
    return (e.vk == 0 || e.vk == 0xFF) && (e.scan & 0xFF) != 0;
}

// The key as hotkeys name it: the virtual key, or 0xFF with the scan code in the high byte.
constexpr std::uint32_t HotkeyKeyOf(const KeyEvent& e) noexcept {
    return HasNoVirtualKey(e) ? NoVirtualKeyWord(e.scan) : (e.vk & 0xFF);
}

// Index into the swallowed-press set.
constexpr std::size_t KeyIdOf(const KeyEvent& e) noexcept {
    return HasNoVirtualKey(e) ? 0x100 + (e.scan & 0xFF) : (e.vk & 0xFF);
}

constexpr bool IsButtonPress(std::uint32_t message) noexcept {
    return message == 0x201 || message == 0x204 || message == 0x207 || message == 0x20B;
}

} // namespace

bool HotkeyTable::Add(std::uint32_t key, std::uint32_t modifiers) noexcept {
    key = NormaliseHotkeyKey(key);
    if (key == 0) {
        return false;
    }
    modifiers &= kModAll;
    try {
        std::unique_lock guard(lock_);
        for (Entry& entry : entries_) {
            if (entry.key == key && entry.modifiers == modifiers) {
                ++entry.claims;
                return true;
            }
        }
        entries_.push_back(Entry{static_cast<std::uint16_t>(key), static_cast<std::uint8_t>(modifiers), 1});
        return true;
    } catch (...) {
        return false;
    }
}

bool HotkeyTable::RemoveExact(std::uint32_t key, std::uint32_t modifiers) noexcept {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key == key && it->modifiers == modifiers) {
            if (--it->claims == 0) {
                entries_.erase(it);
            }
            return true;
        }
    }
    return false;
}

bool HotkeyTable::Remove(std::uint32_t key, std::uint32_t modifiers) noexcept {
    key = NormaliseHotkeyKey(key);
    if (key == 0) {
        return false;
    }
    modifiers &= kModAll;
    try {
        std::unique_lock guard(lock_);
        return RemoveExact(key, modifiers) || RemoveExact(key, modifiers ^ kModExtended);
    } catch (...) {
        return false;
    }
}

std::int32_t HotkeyTable::Find(std::uint32_t key, std::uint32_t modifiers,
                               bool extendedMatters) const noexcept {
    const std::uint32_t compared = extendedMatters ? kModAll : (kModAll & ~kModExtended);
    modifiers &= compared;
    try {
        std::shared_lock guard(lock_);
        for (const Entry& entry : entries_) {
            if (entry.key == key && (entry.modifiers & compared) == modifiers) {
                return entry.modifiers;
            }
        }
    } catch (...) {
    }
    return -1;
}

bool HotkeyTable::Empty() const noexcept {
    try {
        std::shared_lock guard(lock_);
        return entries_.empty();
    } catch (...) {
        return true;
    }
}

void HotkeyTable::Clear() noexcept {
    try {
        std::unique_lock guard(lock_);
        entries_.clear();
    } catch (...) {
    }
}

std::uint32_t KeyWordOf(const KeyEvent& e) noexcept {
    std::uint32_t vk = e.vk & 0xFF;
    if (HasNoVirtualKey(e)) {
        vk = 0xFF;
    } else if (vk == kVkPause && (e.held & kModControl) != 0) {
        vk = kVkCancel; // Control+Break, whichever way the system names it
    }
    std::uint32_t word = vk | (e.scan & 0xFF) << 16;
    if (e.extended) {
        word |= kKeyWordExtended;
    }
    if (e.altFlag || (e.held & kModAlt) != 0) {
        word |= kKeyWordAlt;
    }
    if (e.released) {
        word |= kKeyWordReleased;
    }
    return word;
}

KeyActions HookDecision::OnKey(const KeyEvent& e, std::uint32_t flags, const HookTargets& targets,
                               const HotkeyTable& hotkeys) noexcept {
    KeyActions a;
    const bool own = IsOwnInjection(e.extra);
    a.signalEnd = own && IsEndOfOwnSequence(e.extra);
    if (SwallowsEverything(flags)) {
        a.swallow = true;
        return a;
    }
    const std::uint32_t word = KeyWordOf(e);
    if ((flags & kFlagConfirm) != 0 && targets.keyObserver) {
        a.sendConfirm = true;
        a.confirmWParam = e.vk & 0xFF;
        a.confirmLParam = word & (0xFF0000u | kKeyWordExtended | kKeyWordReleased);
    }
    if (own || (e.injected && (flags & kFlagOwnOutput) != 0)) {
        return a; // the program's own output passes untouched
    }

    const std::size_t id = KeyIdOf(e);
    const std::uint32_t vk = e.vk & 0xFF;
    const bool capture = (flags & kFlagCapture) != 0;
    const std::uint32_t extendedBit = e.extended ? kModExtended : 0;

    if (e.released) {
        if (swallowedDown_[id]) {
            swallowedDown_[id] = false; // the release of a key whose press was taken
            a.swallow = true;
            a.sendConfirm = false;
            return a;
        }
        const bool isWin = vk == kVkLeftWin || vk == kVkRightWin;
        if ((isWin && maskWinRelease_) || (IsAltKey(vk) && maskAltRelease_)) {
            (isWin ? maskWinRelease_ : maskAltRelease_) = false;
            a.swallow = true;
            a.maskRelease = true;
            a.sendConfirm = false;
        }
        if (isWin && winAlonePending_ == vk && !capture && targets.target) {
            // The Windows key alone: delivered on its release, which the system still gets, behind
            // a neutral key so that it opens no Start menu.
            const std::uint32_t mods = (e.held & ~kModWin & kModAll) | extendedBit;
            const std::int32_t claimed = hotkeys.Find(vk, mods, (flags & kFlagExtendedKeys) != 0);
            if (claimed >= 0) {
                a.postHotkey = true;
                a.hotkeyLParam = vk << 16 | static_cast<std::uint32_t>(claimed);
                a.swallow = true;
                a.maskRelease = true;
                a.sendConfirm = false;
            }
        }
        if (vk == winAlonePending_) {
            winAlonePending_ = 0;
        }
    } else if (vk == kVkLeftWin || vk == kVkRightWin) {
        winAlonePending_ = vk;
    } else if (!IsModifierKey(vk)) {
        winAlonePending_ = 0;
        const std::uint32_t key = HotkeyKeyOf(e);
        if (capture) {
            if (targets.target && (HasNoVirtualKey(e) || (e.held & kModWin) != 0)) {
                a.postHotkey = true;
                a.hotkeyLParam = key << 16 | (e.held & ~kModExtended & kModAll) | extendedBit;
            }
        } else if (targets.target) {
            const std::int32_t claimed =
                hotkeys.Find(key, (e.held & kModAll) | extendedBit, (flags & kFlagExtendedKeys) != 0);
            if (claimed >= 0) {
                a.postHotkey = true;
                a.hotkeyLParam = key << 16 | static_cast<std::uint32_t>(claimed);
            }
        }
        if (a.postHotkey) {
            a.swallow = true;
            swallowedDown_[id] = true;
            maskWinRelease_ = maskWinRelease_ || (e.held & kModWin) != 0;
            maskAltRelease_ = maskAltRelease_ || (e.held & kModAlt) != 0;
            a.sendConfirm = false;
            return a;
        }
    }

    if (targets.keyObserver && !a.sendConfirm) {
        a.postReport = true;
        a.reportWord = word;
        a.reportWantsChar = (flags & kFlagTypedChars) != 0 && !e.released && !IsModifierKey(vk) &&
                            !HasNoVirtualKey(e) && vk != 0;
    }
    return a;
}

MouseActions HookDecision::OnMouse(const MouseEvent& e, std::uint32_t flags,
                                   const HookTargets& targets) noexcept {
    MouseActions a;
    const bool own = IsOwnInjection(e.extra);
    a.signalEnd = own && IsEndOfOwnSequence(e.extra);
    if (SwallowsEverything(flags)) {
        a.swallow = true;
        return a;
    }
    const std::uint32_t point =
        (static_cast<std::uint32_t>(e.y) & 0xFFFF) << 16 | (static_cast<std::uint32_t>(e.x) & 0xFFFF);
    if ((flags & kFlagConfirm) != 0 && (flags & kFlagConfirmMouse) != 0 && targets.mouseObserver) {
        a.sendConfirm = true;
        a.confirmWParam = e.message;
        a.confirmLParam = point;
        return a;
    }
    if (own || (e.injected && (flags & kFlagOwnOutput) != 0)) {
        return a;
    }
    if ((flags & kFlagRecording) != 0 && targets.mouseObserver) {
        a.postReport = true;
        a.reportActivation = IsButtonPress(e.message);
        a.reportTime = e.time;
        a.reportCode = (e.message & 0xFFFF) | (e.mouseData & 0xFFFF0000u);
        a.reportPoint = point;
    }
    return a;
}

void HookDecision::Reset() noexcept {
    swallowedDown_.reset();
    winAlonePending_ = 0;
    maskWinRelease_ = false;
    maskAltRelease_ = false;
}

} // namespace kvhook
