#pragma once
// What a server storage keeps in its additional data record besides its macros: the remote options
// (keys 1-11, 4-byte little-endian values) and the storage's event list (key 256).

#include "netclient/session/session_seams.h"
#include "scheduler/event_lists.h"

namespace kv {
class CAdditionalData;
}

namespace kv::net {

// Keys 1-11; a missing key or a value shorter than 4 bytes gives no value.
RemoteOptionUpdate ReadRemoteOptions(const CAdditionalData& record);
void WriteRemoteOptions(CAdditionalData& record, const RemoteOptionValues& values);

// Key 256 into `events`: a missing key leaves the list as it is; an unreadable one empties it. True
// when the key was there.
bool ReadStorageEvents(const CAdditionalData& record, TimerEventArray& events, const CalendarDate& today);
void WriteStorageEvents(CAdditionalData& record, const TimerEventArray& events);

} // namespace kv::net
