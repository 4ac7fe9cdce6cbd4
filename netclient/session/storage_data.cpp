/*
 * Converts the remote options and the event list between a storage's additional data record and
 * the session's types; each value is kept as a byte array under its key.
 */
#include "netclient/session/storage_data.h"

#include "netclient/session/session_constants.h"

#include "macros/menu_macro.h"

namespace kv::net {

RemoteOptionUpdate ReadRemoteOptions(const CAdditionalData& record) {
    RemoteOptionUpdate values;
    for (uint32_t key = kFirstRemoteOptionKey; key <= kLastRemoteOptionKey; ++key) {
        const CBArray* value = record.Find(key);
        if (value == nullptr || value->bytes.size() < 4) {
            continue;
        }
        const std::vector<uint8_t>& b = value->bytes;
        // Bytes past the fourth are ignored; 01 02 00 00 reads as 0x0201, that is 513.
        values[key - kFirstRemoteOptionKey] = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                              static_cast<uint32_t>(b[2]) << 16 |
                                              static_cast<uint32_t>(b[3]) << 24;
    }
    return values;
}

void WriteRemoteOptions(CAdditionalData& record, const RemoteOptionValues& values) {
    for (uint32_t key = kFirstRemoteOptionKey; key <= kLastRemoteOptionKey; ++key) {
        const uint32_t v = values[key - kFirstRemoteOptionKey];
        CBArray value;
        value.bytes = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                       static_cast<uint8_t>(v >> 24)};
        // Every key 1-11 is set, replacing whatever value it held.
        record.Set(key, std::move(value));
    }
}

bool ReadStorageEvents(const CAdditionalData& record, TimerEventArray& events, const CalendarDate& today) {
    const CBArray* value = record.Find(kEventListKey);
    if (value == nullptr) {
        return false;
    }
    // A present key replaces the list with whatever DecodeServerEventList returns, so true is
    // returned even when the bytes cannot be decoded.
    events = DecodeServerEventList(value->bytes, today);
    return true;
}

void WriteStorageEvents(CAdditionalData& record, const TimerEventArray& events) {
    CBArray value;
    value.bytes = EncodeServerEventList(events);
    // Overwrites any list already held under kEventListKey.
    record.Set(kEventListKey, std::move(value));
}

} // namespace kv::net
