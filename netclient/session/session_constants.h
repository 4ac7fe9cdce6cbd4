#pragma once
// Numbers of the client session: messages of the language library, root names, timer counts and the
// bounds that keep a hostile server from exhausting the client.

#include <cstddef>
#include <cstdint>

namespace kv::net {

// Messages.
inline constexpr uint32_t IDS_NET_SOCKET_FAILED = 10034;      // the notification socket cannot be made
inline constexpr uint32_t IDS_NET_LOOKUP_FAILED = 10035;      // the server's name was not found
inline constexpr uint32_t IDS_NET_LOGIN_FAILED = 10036;       // connection or protocol failure at login
inline constexpr uint32_t IDS_NET_TREES_FAILED = 10037;       // the trees could not be loaded
inline constexpr uint32_t IDS_NET_SERVER_ENDED = 10038;       // the server ended the session
inline constexpr uint32_t IDS_NET_MACRO_LOCKED = 10039;       // retry or cancel
inline constexpr uint32_t IDS_NET_LOGIN_REFUSED = 10040;      // %1 the server's text
inline constexpr uint32_t IDS_NET_CONFIRM_DISCONNECT = 10041; // yes or no (asked by the main window)
inline constexpr uint32_t IDS_NET_SERVER_ERROR = 10042;       // %1 the server's text or the code's
inline constexpr uint32_t IDS_NET_NO_REPLY = 10043;           // no status was received

// Names of the roots.
inline constexpr uint32_t IDS_ROOT_LOCAL = 10106;
inline constexpr uint32_t IDS_ROOT_PERSONAL = 10107;
inline constexpr uint32_t IDS_ROOT_COMMON = 10108;

// Timer ticks (250 ms) between keep-alive datagrams.
inline constexpr int kKeepAliveTicks = 240;
// A Disconnected that asks for reconnection is followed at most once in this time.
inline constexpr int64_t kReconnectIntervalMs = 30'000;

// Most characters of the server's text that are shown.
inline constexpr size_t kMaxServerTextLength = 255;

// Bounds of one fetch: nesting below the storage root (the root's children are at depth 1) and nodes.
inline constexpr uint32_t kMaxFetchDepth = 64;
inline constexpr size_t kMaxFetchNodes = 100'000;

// Key of a storage's event list in its additional data record.
inline constexpr uint32_t kEventListKey = 256;

} // namespace kv::net
