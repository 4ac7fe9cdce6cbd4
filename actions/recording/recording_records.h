#pragma once
// What a recording holds, built from the hook library's reports: key records from the key word and
// its time, mouse records from the mouse report, the leading pseudo-records, and window-context
// records only when the active window or its position changed. Portable: the Windows side reads the
// pointer, the screen and the windows and hands their values in.

#include "macros/event_array.h"

#include <cstddef>
#include <cstdint>

namespace kv {

// Event arrays being recorded into grow by this many records at a time.
inline constexpr std::size_t kRecordingGrowth = 4000;

// The key that ends a recording (Control+Break); it is never recorded.
inline constexpr uint32_t kVirtualKeyCancel = 3;

// Appends `record`, growing the array's room in steps of kRecordingGrowth.
void AppendRecord(EventArray& events, const EventMsg& record);

// True when the hook library's key word is Control+Break.
constexpr bool IsRecordingStopKey(uint32_t keyWord) noexcept {
    return (keyWord & 0xFF) == kVirtualKeyCancel;
}

// The record of a key report: WM_SYSKEYDOWN/UP while Alt is held (bit 29), else WM_KEYDOWN/UP, the
// release form for bit 31; paramL = scan << 8 | virtual key; paramH = the scan code with Alt, else 1,
// plus 0x8000 for an extended key (bit 24).
EventMsg KeyRecordOf(uint32_t keyWord, uint32_t time) noexcept;

// The record of a mouse report: `code` holds the mouse message in its low word and the message's
// high data in its high word, `point` x in its low word and y in its high word (each 16 bits, signed).
// paramL = x, paramH = high data << 16 | y.
EventMsg MouseRecordOf(uint32_t code, uint32_t point, uint32_t time) noexcept;

// A window and its top-left corner, as window-context records remember it.
struct WindowContext {
    uint64_t window = 0;
    int32_t left = 0;
    int32_t top = 0;

    friend bool operator==(const WindowContext&, const WindowContext&) = default;
};

// The state of one recording: where it records to, the last window context and the time stamp the
// next mouse record gets.
class RecordingBuffer {
public:
    // Starts recording into `target`: appends the pointer record (0x80C9) and the screen-size record
    // (0x80C8) and forgets the last window context. The caller then records the window context.
    void Begin(EventArray& target, int32_t pointerX, int32_t pointerY, int32_t screenWidth,
               int32_t screenHeight, uint32_t time);
    // Stops recording; what was recorded stays in the target.
    void End() noexcept { target_ = nullptr; }
    bool Active() const noexcept { return target_ != nullptr; }
    EventArray* Target() const noexcept { return target_; }

    // Appends a window-context record (0x80CA, left, top) unless window, left and top equal the last
    // one's. True when a record was appended.
    bool RecordWindowContext(const WindowContext& context, uint32_t time);

    // What a key report asks for.
    enum class KeyResult { Ignored, Recorded, Stop };
    // Appends the key's record, or asks for the end of the recording for Control+Break (nothing is
    // appended). Ignored while not recording.
    KeyResult RecordKey(uint32_t keyWord, uint32_t time);

    // Handles a mouse report other than a window activation (code 1, which needs the system): code 0
    // remembers the time for the next mouse record, any other code appends a mouse record. False for
    // code 1 and while not recording.
    bool RecordMouse(uint32_t code, uint32_t value);

private:
    EventArray* target_ = nullptr;
    // No window handle is all ones, so the first context is always recorded.
    WindowContext last_{~uint64_t{0}, 0, 0};
    uint32_t mouseTime_ = 0;
};

} // namespace kv
