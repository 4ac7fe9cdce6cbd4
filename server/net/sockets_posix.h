#pragma once
// The server's sockets: a non-blocking TCP listener and UDP socket on one port number, accepted
// connections, and the few calls the event loop makes on them. Every result is a plain value; errors
// never throw past these functions.

#include "server/net/endpoint.h"
#include "server/net/unique_fd_posix.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kv::server::net {

struct ListeningSockets {
    UniqueFd tcp;
    UniqueFd udp;
    uint16_t port = 0;
};

// Binds TCP and UDP to `bind` at `port`. Port 0 picks a free number that both transports can have.
// On failure `error` says why.
std::optional<ListeningSockets> OpenListeningSockets(const IpAddress& bind, uint16_t port,
                                                     std::string& error);

struct Accepted {
    UniqueFd fd;
    Endpoint peer;
};

// One pending connection, non-blocking; nothing when none is waiting or accept failed.
std::optional<Accepted> AcceptConnection(int listener);

enum class IoResult : uint8_t { Done, WouldBlock, EndOfInput, Failed };

// Reads what is there (at most buffer.size() bytes); `count` is what arrived.
IoResult ReadSome(int fd, std::span<uint8_t> buffer, size_t& count);
// Writes what the socket takes; `count` is how much.
IoResult WriteSome(int fd, std::span<const uint8_t> bytes, size_t& count);

// One datagram; `count` its length (cut to the buffer), `from` its sender.
IoResult ReceiveDatagram(int fd, std::span<uint8_t> buffer, size_t& count, Endpoint& from);
// Best effort: a datagram that the socket cannot take now is dropped.
void SendDatagram(int fd, const Endpoint& to, std::span<const uint8_t> bytes);

// Makes the coming close reset the connection at once instead of writing what is still queued in
// the kernel (for a peer that is being dropped).
void ResetOnClose(int fd);

// A pipe whose read end wakes poll; both ends non-blocking and close-on-exec.
struct WakePipe {
    UniqueFd read;
    UniqueFd write;
};
std::optional<WakePipe> OpenWakePipe();
// Drops every byte waiting in the pipe.
void DrainPipe(int fd);

} // namespace kv::server::net
