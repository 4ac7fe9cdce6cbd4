#include "actions/playback/playback_schedule.h"

#include "hooklib/injection_tags.h"

#include <algorithm>
#include <limits>

namespace kv {

namespace {

constexpr uint32_t kMsgFirstKey = 0x0100;
constexpr uint32_t kMsgLastKey = 0x0108;
constexpr uint32_t kMsgFirstMouse = 0x0200;
constexpr uint32_t kMsgLastMouse = 0x020D;
constexpr uint32_t kMsgMouseWheel = 0x020A;
constexpr uint32_t kMsgXButtonDown = 0x020B;
constexpr uint32_t kMsgXButtonUp = 0x020C;

bool IsPlayedKey(uint32_t message) noexcept {
    return message >= kMsgFirstKey && message <= kMsgLastKey;
}

bool IsMouseMessage(uint32_t message) noexcept {
    return message >= kMsgFirstMouse && message <= kMsgLastMouse;
}

int32_t LowSigned(uint32_t value) noexcept {
    return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}

int32_t HighSigned(uint32_t value) noexcept {
    return static_cast<int16_t>(static_cast<uint16_t>(value >> 16));
}

} // namespace

int64_t ScaledDelay(uint32_t previousTime, uint32_t time, PlaybackSpeed speed) noexcept {
    if (speed.num == 0 || speed.den == 0) {
        return 0;
    }
    const int64_t delta = static_cast<int64_t>(time) - static_cast<int64_t>(previousTime);
    if (delta <= 0) {
        return 0; // time stamps that go backwards play at once
    }
    const int64_t num = speed.num;
    const int64_t den = speed.den;
    // delta and num are below 2^32 each; their product may not fit, and then the result is the cap.
    if (delta > std::numeric_limits<int64_t>::max() / num) {
        return kMaxPlaybackDelayMs;
    }
    return std::min(delta * num / den, kMaxPlaybackDelayMs);
}

uint32_t MouseEventFlags(uint32_t message) noexcept {
    switch (message) {
    case 0x200:
        return 0x0001; // move
    case 0x201:
        return 0x0002; // left down
    case 0x202:
        return 0x0004; // left up
    case 0x204:
        return 0x0008; // right down
    case 0x205:
        return 0x0010; // right up
    case 0x207:
        return 0x0020; // middle down
    case 0x208:
        return 0x0040; // middle up
    case kMsgMouseWheel:
        return 0x0800;
    case kMsgXButtonDown:
        return 0x0080;
    case kMsgXButtonUp:
        return 0x0100;
    default:
        return 0;
    }
}

std::vector<PlayStep> PlanPlaybackPass(const EventArray& records, const PlaybackSettings& settings) {
    std::vector<PlayStep> steps(records.size());
    if (records.empty()) {
        return steps;
    }
    const bool mouse = settings.withMouse;
    const uint32_t mode = settings.mouseMode;
    uint32_t previous = records.front().time;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const EventMsg& record = records[i];
        PlayStep& step = steps[i];
        step.delayMs = ScaledDelay(previous, record.time, settings.speed);
        previous = record.time;
        step.message = record.message;
        step.x = static_cast<int32_t>(record.paramL);
        step.y = static_cast<int32_t>(record.paramH);
        if (IsPlayedKey(record.message)) {
            step.action = PlayAction::Key;
            step.key.virtualKey = static_cast<uint8_t>(record.paramL & 0xFF);
            step.key.scan = static_cast<uint8_t>(record.paramL >> 8 & 0xFF);
            step.key.extended = (record.paramH & 0x8000) != 0;
            step.key.release = record.message == kMsgKeyUp || record.message == kMsgSysKeyUp;
            if (step.key.virtualKey == vkey::kPacket) {
                step.key.unicode = static_cast<uint16_t>(record.paramL >> 16);
            }
            step.x = step.y = 0;
        } else if (!mouse) {
            step.action = PlayAction::Skip;
        } else if (IsMouseMessage(record.message)) {
            step.action = PlayAction::Mouse;
            step.y = LowSigned(record.paramH);
            step.mouseFlags = MouseEventFlags(record.message);
            if (step.mouseFlags == 0) {
                // A double click carries no button of its own: only its position goes out.
                step.mouseFlags = kMouseMoveFlag;
                step.message = kMsgMouseMove;
            }
            if (record.message == kMsgMouseWheel || record.message == kMsgXButtonDown ||
                record.message == kMsgXButtonUp) {
                step.mouseData = static_cast<uint32_t>(HighSigned(record.paramH));
            }
        } else if (record.message == kRecWindowContext &&
                   (mode == kMouseActiveWindow || mode == kMouseFirstWindow)) {
            step.action = PlayAction::WindowContext;
        } else if (record.message == kRecScreenSize && mode == kMouseScreenCorner) {
            step.action = PlayAction::ScreenSize;
        } else if (record.message == kRecPointerAtStart && mode == kMousePointerStart) {
            step.action = PlayAction::PointerAtStart;
        } else {
            step.action = PlayAction::Skip;
        }
    }

    // Segments: the whole pass, or in mode 1 with mouse the stretches between window contexts. Each
    // has its last key and last mouse event (the markers) and its first mouse event.
    const bool segmented = mouse && mode == kMouseActiveWindow;
    std::size_t begin = 0;
    while (begin < records.size()) {
        std::size_t end = begin + 1;
        while (end < records.size() && !(segmented && records[end].message == kRecWindowContext)) {
            ++end;
        }
        std::size_t lastKey = end;
        std::size_t lastMouse = end;
        bool firstMouse = true;
        for (std::size_t i = begin; i < end; ++i) {
            if (steps[i].action == PlayAction::Key) {
                lastKey = i;
            } else if (steps[i].action == PlayAction::Mouse) {
                lastMouse = i;
                if (firstMouse) {
                    steps[i].moveFirst = steps[i].message != kMsgMouseMove;
                    firstMouse = false;
                }
            }
        }
        if (lastKey != end) {
            steps[lastKey].endsKeys = true;
        }
        if (lastMouse != end) {
            steps[lastMouse].endsMouse = true;
        }
        begin = end;
    }
    for (PlayStep& step : steps) {
        step.tag = step.endsKeys || step.endsMouse ? kvhook::kInjectTagEnd : kvhook::kInjectTagOrdinary;
    }
    return steps;
}

PlacedPoint PlaceMousePoint(int32_t x, int32_t y, const MouseOffset& offset, ScreenSize screen) noexcept {
    const int64_t width = std::max<int64_t>(screen.width, 1);
    const int64_t height = std::max<int64_t>(screen.height, 1);
    const int64_t px = std::clamp<int64_t>(int64_t{x} - offset.baseX + offset.currentX, 0, width - 1);
    const int64_t py = std::clamp<int64_t>(int64_t{y} - offset.baseY + offset.currentY, 0, height - 1);
    PlacedPoint placed;
    placed.x = static_cast<int32_t>(px);
    placed.y = static_cast<int32_t>(py);
    placed.nx = static_cast<int32_t>((px * 65536 + width / 2 + 32767) / width);
    placed.ny = static_cast<int32_t>((py * 65536 + height / 2 + 32767) / height);
    return placed;
}

} // namespace kv
