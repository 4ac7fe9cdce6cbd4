/*
 * Turns the hook library's key and mouse reports into event records and appends them to the array
 * being recorded into. RecordingBuffer::Begin has to come first: it points the buffer at the
 * target and writes the pointer and screen-size records. After that, RecordKey, RecordMouse and
 * RecordWindowContext append through AppendRecord until End clears the target, and from then on
 * they append nothing. A time report only updates the stamp that later mouse records carry.
 */
#include "actions/recording/recording_records.h"

#include "actions/output/key_events.h"
#include "actions/playback/playback_schedule.h"
#include "hooklib/hook_protocol.h"

namespace kv {

void AppendRecord(EventArray& events, const EventMsg& record) {
    if (events.size() == events.capacity()) {
        // Room is rounded up to the next multiple of kRecordingGrowth: at 4000 records, (4000 /
        // 4000 + 1) * 4000 = 8000, so reserve runs once per 4000 appends, not once per record.
        events.reserve((events.size() / kRecordingGrowth + 1) * kRecordingGrowth);
    }
    events.push_back(record);
}

EventMsg KeyRecordOf(uint32_t keyWord, uint32_t time) noexcept {
    const uint32_t virtualKey = keyWord & 0xFF;
    const uint32_t scan = keyWord >> 16 & 0xFF;
    const bool alt = (keyWord & kvhook::kKeyWordAlt) != 0;
    const bool released = (keyWord & kvhook::kKeyWordReleased) != 0;
    const bool extended = (keyWord & kvhook::kKeyWordExtended) != 0;
    EventMsg record;
    if (alt) {
        record.message = released ? kMsgSysKeyUp : kMsgSysKeyDown;
    } else {
        record.message = released ? kMsgKeyUp : kMsgKeyDown;
    }
    // Example: key word 0x001E0041 (no Alt, not released) gives virtual key 0x41 and scan 0x1E, so
    // message kMsgKeyDown, paramL 0x1E41 and paramH 1.
    record.paramL = scan << 8 | virtualKey;
    record.paramH = (alt ? scan : 1) | (extended ? 0x8000u : 0);
    record.time = time;
    return record;
}

EventMsg MouseRecordOf(uint32_t code, uint32_t point, uint32_t time) noexcept {
    // x keeps its sign in the 32-bit field; y keeps its 16 bits beside the high data, which the
    // playback reads back as signed.
    const auto x = static_cast<int32_t>(static_cast<int16_t>(point & 0xFFFF));
    EventMsg record;
    record.message = code & 0xFFFF;
    record.paramL = static_cast<uint32_t>(x);
    // Example: point 0xFFF6000A gives x 10 in paramL, and y's raw 0xFFF6 sits in paramH's low
    // word, where the playback reads it as -10.
    record.paramH = (code & 0xFFFF0000u) | (point >> 16);
    record.time = time;
    return record;
}

void RecordingBuffer::Begin(EventArray& target, int32_t pointerX, int32_t pointerY, int32_t screenWidth,
                            int32_t screenHeight, uint32_t time) {
    target_ = &target;
    // The reset makes the first context after Begin differ from last_, so it is recorded even when
    // it matches the previous recording's last window.
    last_ = WindowContext{~uint64_t{0}, 0, 0};
    mouseTime_ = time;
    AppendRecord(target, {kRecPointerAtStart, static_cast<uint32_t>(pointerX),
                          static_cast<uint32_t>(pointerY), time, 0});
    AppendRecord(target, {kRecScreenSize, static_cast<uint32_t>(screenWidth),
                          static_cast<uint32_t>(screenHeight), time, 0});
}

bool RecordingBuffer::RecordWindowContext(const WindowContext& context, uint32_t time) {
    // A repeated report of the same window at the same place adds nothing, but the same handle at
    // a new position is recorded again.
    if (target_ == nullptr || context == last_) {
        return false;
    }
    AppendRecord(*target_, {kRecWindowContext, static_cast<uint32_t>(context.left),
                            static_cast<uint32_t>(context.top), time, 0});
    last_ = context;
    return true;
}

RecordingBuffer::KeyResult RecordingBuffer::RecordKey(uint32_t keyWord, uint32_t time) {
    if (target_ == nullptr) {
        return KeyResult::Ignored;
    }
    // The stop key is checked before anything is appended, so Control+Break never reaches the
    // target.
    if (IsRecordingStopKey(keyWord)) {
        return KeyResult::Stop;
    }
    AppendRecord(*target_, KeyRecordOf(keyWord, time));
    return KeyResult::Recorded;
}

bool RecordingBuffer::RecordMouse(uint32_t code, uint32_t value) {
    if (target_ == nullptr || code == kvhook::kMouseReportActivation) {
        return false;
    }
    // A time report appends nothing; its stamp goes on every following mouse record until the next
    // time report.
    if (code == kvhook::kMouseReportTime) {
        mouseTime_ = value;
        return true;
    }
    AppendRecord(*target_, MouseRecordOf(code, value, mouseTime_));
    return true;
}

} // namespace kv
