/*
 * Holds at most one key and one mouse event that wait for confirmation. Put refuses a second event
 * of the same kind, and Confirm removes the waiting event only when the confirmation's fields
 * equal its packed values.
 */
#include "actions/output/tracker_queue.h"

#include "hooklib/hook_protocol.h"

namespace kv {

namespace {
constexpr uint32_t kLeftDown = 0x02;
constexpr uint32_t kLeftUp = 0x04;
constexpr uint32_t kRightDown = 0x08;
constexpr uint32_t kRightUp = 0x10;
} // namespace

// The loop returns at the first flag found, so 0x02 becomes 0x08, and 0x06 becomes 0x0C with 0x04
// left as is.
uint32_t SwapButtonFlags(uint32_t flags) noexcept {
    struct Swap {
        uint32_t from, to;
    };
    constexpr Swap kSwaps[] = {
        {kLeftDown, kRightDown}, {kLeftUp, kRightUp}, {kRightDown, kLeftDown}, {kRightUp, kLeftUp}};
    for (const Swap& s : kSwaps) {
        if ((flags & s.from) != 0) {
            return (flags & ~s.from) | s.to;
        }
    }
    return flags;
}

bool ConfirmationQueues::PutKey(const QueuedKey& key) noexcept {
    if (key_) {
        return false;
    }
    key_ = key;
    return true;
}

bool ConfirmationQueues::PutMouse(const QueuedMouse& mouse) noexcept {
    if (mouse_) {
        return false;
    }
    mouse_ = mouse;
    return true;
}

uint32_t ConfirmationQueues::Confirm(uint32_t message, uint32_t wParam, uint32_t lParam) noexcept {
    // The confirmation's wParam and lParam are packed the same way PackKeyWord packed the queued
    // key, so equal words mean the same key, direction and scan.
    if (message == kvhook::kMsgKeyConfirm && key_ && key_->word == KeyWordOfConfirmation(wParam, lParam)) {
        const uint32_t extra = key_->extra;
        key_.reset();
        return extra;
    }
    if (message == kvhook::kMsgMouseConfirm && mouse_ && mouse_->message == wParam &&
        mouse_->point == lParam) {
        const uint32_t extra = mouse_->extra;
        mouse_.reset();
        return extra;
    }
    return 0;
}

} // namespace kv
