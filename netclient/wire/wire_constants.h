#pragma once
// Fixed numbers of the macro server protocol: header fields, sizes, ports and the packet codes.

#include <cstddef>
#include <cstdint>

namespace kv::wire {

inline constexpr uint16_t kMagic = 0x4B56;             // the bytes 0x56 0x4B
inline constexpr uint16_t kProtocolVersion = 0x0100;   // sent, and the highest accepted
inline constexpr size_t kHeaderSize = 24;              // the header as sent; received ones may be longer
inline constexpr uint32_t kMaxPacketLength = 0x100000; // total length, header included (1 MiB)
inline constexpr size_t kGuidSize = 16;
inline constexpr size_t kDigestSize = 16;
inline constexpr uint16_t kDefaultServerPort = 21328; // TCP, and UDP for keep-alives
inline constexpr size_t kDatagramBufferSize = 8192;   // a received datagram is read into this much
inline constexpr size_t kReceivePieceSize = 8192;     // largest single read of a packet's rest

// Requests of the client.
enum class CommandCode : uint16_t {
    Login = 1,
    Logout = 2,
    GetMacro = 3,
    LockMacro = 4,
    UnlockMacro = 5,
    StoreMacro = 6,
    DeleteMacro = 7,
    KeepAlive = 8, // a datagram
    ChangePassword = 10,
    AttachSession = 11,
};

// Replies and notifications of the server.
enum class ServerCode : uint16_t {
    Status = 100,
    Challenge = 101,
    LoginAccepted = 102,
    MacroChanged = 103, // a datagram
    MacroDeleted = 104, // a datagram
    Disconnected = 106, // a datagram
    MacroData = 107,
    Greeting = 108,
};

// The header's code field holds either kind.
constexpr uint16_t CodeOf(CommandCode code) noexcept {
    return static_cast<uint16_t>(code);
}
constexpr uint16_t CodeOf(ServerCode code) noexcept {
    return static_cast<uint16_t>(code);
}

} // namespace kv::wire
