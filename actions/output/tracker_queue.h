#pragma once
// The injected-input tracker's queues: at most one key event and one mouse event wait for the hook
// library's confirmation at any time. Matching a confirmation to the queued event, and the packing
// both sides agree on. Portable and not synchronised: the tracker guards it with its lock.

#include <cstdint>
#include <optional>

namespace kv {

// Key message flags of a key event: scan code in bits 16 to 23, extended bit 24, release bit 31; the
// virtual key in the low byte.
constexpr uint32_t PackKeyWord(uint32_t virtualKey, uint32_t scan, bool extended, bool release) noexcept {
    return (virtualKey & 0xFF) | (scan & 0xFF) << 16 | (extended ? 1u << 24 : 0) | (release ? 1u << 31 : 0);
}

// The key word a key confirmation (wParam virtual key, lParam key flags) stands for.
constexpr uint32_t KeyWordOfConfirmation(uint32_t wParam, uint32_t lParam) noexcept {
    return (lParam & 0x81FF0000u) | (wParam & 0xFF);
}

// A mouse position as the confirmation carries it: y in the high half, x in the low half.
constexpr uint32_t PackPoint(int32_t x, int32_t y) noexcept {
    return (static_cast<uint32_t>(y) & 0xFFFF) << 16 | (static_cast<uint32_t>(x) & 0xFFFF);
}

// With swapped mouse buttons the left button's flags become the right button's and back; only the
// first of the four that applies is changed.
uint32_t SwapButtonFlags(uint32_t mouseEventFlags) noexcept;

struct QueuedKey {
    uint32_t word = 0;
    uint32_t extra = 0;
};

struct QueuedMouse {
    uint32_t message = 0;
    uint32_t point = 0;
    uint32_t extra = 0;
};

class ConfirmationQueues {
public:
    // False when an event of the kind is still waiting.
    bool PutKey(const QueuedKey& key) noexcept;
    bool PutMouse(const QueuedMouse& mouse) noexcept;
    bool KeyWaiting() const noexcept { return key_.has_value(); }
    bool MouseWaiting() const noexcept { return mouse_.has_value(); }
    void DropKey() noexcept { key_.reset(); }
    void DropMouse() noexcept { mouse_.reset(); }

    // A confirmation from the hook library (0x806C for keys, 0x806D for mouse events): removes the
    // matching queued event and returns its extra information; 0 when nothing matches, and the queued
    // event stays.
    uint32_t Confirm(uint32_t message, uint32_t wParam, uint32_t lParam) noexcept;

private:
    std::optional<QueuedKey> key_;
    std::optional<QueuedMouse> mouse_;
};

} // namespace kv
