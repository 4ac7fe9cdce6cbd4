#pragma once
// The plan of one playback pass over a recording: for every record the delay before it (the recorded
// gap scaled by the speed), what is done with it, and the tag it is injected with; and where a
// recorded mouse point lands on the present screen. Portable: the playback thread drives the plan.

#include "actions/output/key_events.h"
#include "macros/event_array.h"

#include <cstdint>
#include <vector>

namespace kv {

// The pseudo-records every recording starts with.
inline constexpr uint32_t kRecScreenSize = 0x80C8;     // width, height
inline constexpr uint32_t kRecPointerAtStart = 0x80C9; // x, y
inline constexpr uint32_t kRecWindowContext = 0x80CA;  // left and top edge of the active window

// How recorded mouse positions are adapted (the macro's mouseMode).
inline constexpr uint32_t kMouseAbsolute = 0;
inline constexpr uint32_t kMouseActiveWindow = 1; // re-anchored at every window change
inline constexpr uint32_t kMouseFirstWindow = 2;  // relative to the first active window only
inline constexpr uint32_t kMouseScreenCorner = 3; // relative to the bottom-right corner
inline constexpr uint32_t kMousePointerStart = 4; // relative to the pointer when playback starts

// The longest single pause: a gap in a recording (or a file's odd time stamps) never stalls for days.
inline constexpr int64_t kMaxPlaybackDelayMs = 60 * 60 * 1000;
// The number of passes that means "until stopped".
inline constexpr uint32_t kPassesUntilStopped = 0x7FFFFFFF;

// mouse_event flags the playback uses.
inline constexpr uint32_t kMouseMoveFlag = 0x0001;
inline constexpr uint32_t kMouseAbsoluteFlag = 0x8000;
inline constexpr uint32_t kMsgMouseMove = 0x0200;

struct PlaybackSpeed {
    uint32_t num = 1; // recorded delays are multiplied by it; 0 plays without delays
    uint32_t den = 1; // and divided by it; 0 counts as speed 0/1
};

struct PlaybackSettings {
    PlaybackSpeed speed;
    bool withMouse = false;
    uint32_t mouseMode = kMouseAbsolute;
};

// The wait between two records' time stamps at the speed, in ms: never negative, at most
// kMaxPlaybackDelayMs.
int64_t ScaledDelay(uint32_t previousTime, uint32_t time, PlaybackSpeed speed) noexcept;

// The passes a repeat count asks for.
constexpr uint32_t PlaybackPasses(uint32_t repeatCount) noexcept {
    return repeatCount == 0 || repeatCount > kPassesUntilStopped ? kPassesUntilStopped : repeatCount;
}

// mouse_event flags of a mouse message (without MOUSEEVENTF_ABSOLUTE); 0 for the double clicks and
// for messages that are not mouse messages.
uint32_t MouseEventFlags(uint32_t message) noexcept;

enum class PlayAction : uint8_t {
    Skip,           // waited for, nothing sent
    Key,            // `key` with `tag`
    Mouse,          // `mouseFlags` at (x, y) with `mouseData` and `tag`; first a move when `moveFirst`
    WindowContext,  // (x, y) is the recorded window's left and top (mode 1 and 2)
    ScreenSize,     // (x, y) is the recorded screen size (mode 3)
    PointerAtStart, // (x, y) is the recorded pointer position (mode 4)
};

struct PlayStep {
    PlayAction action = PlayAction::Skip;
    int64_t delayMs = 0;
    uint32_t tag = 0;
    KeyStroke key;
    uint32_t message = 0;
    uint32_t mouseFlags = 0;
    uint32_t mouseData = 0;
    bool moveFirst = false;
    bool endsKeys = false;  // the last key of its segment: the hook signals the key marker
    bool endsMouse = false; // the last mouse event of its segment: the hook signals the mouse marker
    int32_t x = 0;
    int32_t y = 0;

    friend bool operator==(const PlayStep&, const PlayStep&) = default;
};

// One step per record, in order. Key records (0x100 to 0x108) are always played; mouse records and
// the pseudo-records only with mouse and in the modes that use them. In mode 1 with mouse every window
// context starts a new segment with its own end markers and its own first mouse record.
std::vector<PlayStep> PlanPlaybackPass(const EventArray& records, const PlaybackSettings& settings);

struct ScreenSize {
    int32_t width = 0;
    int32_t height = 0;
};

// The shift from recorded to present positions: point - base + current.
struct MouseOffset {
    int32_t baseX = 0;
    int32_t baseY = 0;
    int32_t currentX = 0;
    int32_t currentY = 0;
};

// A mouse point on the present screen: (x, y) in pixels, clamped to the screen, and (nx, ny) in the
// 0 to 65535 units of an absolute mouse event.
struct PlacedPoint {
    int32_t x = 0;
    int32_t y = 0;
    int32_t nx = 0;
    int32_t ny = 0;

    friend bool operator==(const PlacedPoint&, const PlacedPoint&) = default;
};

PlacedPoint PlaceMousePoint(int32_t x, int32_t y, const MouseOffset& offset, ScreenSize screen) noexcept;

} // namespace kv
