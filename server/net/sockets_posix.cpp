/*
 * Opens the TCP listener and UDP socket on one address and port and converts between Endpoint and
 * sockaddr. It wraps recv, send, recvfrom and sendto into IoResult, retrying EINTR each time.
 */
#include "server/net/sockets_posix.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kv::server::net {

namespace {

// sockaddr_storage gives the union room for either family, which is read through the member named
// by sa_family.
union SocketAddress {
    sockaddr any;
    sockaddr_in v4;
    sockaddr_in6 v6;
    sockaddr_storage storage;
};

// An IPv4 socket takes only the last four bytes of the mapped address, an IPv6 one all sixteen.
// The memset clears fields that are not set here, and the returned length is what bind and sendto
// expect.
socklen_t ToSockaddr(const Endpoint& endpoint, bool ipv4Socket, SocketAddress& out) noexcept {
    std::memset(&out, 0, sizeof out);
    if (ipv4Socket) {
        out.v4.sin_family = AF_INET;
        out.v4.sin_port = htons(endpoint.port);
        std::memcpy(&out.v4.sin_addr, endpoint.address.bytes.data() + 12, 4);
        return sizeof out.v4;
    }
    out.v6.sin6_family = AF_INET6;
    out.v6.sin6_port = htons(endpoint.port);
    std::memcpy(&out.v6.sin6_addr, endpoint.address.bytes.data(), 16);
    return sizeof out.v6;
}

// An IPv4 peer is stored in mapped form so it compares equal to the same address arriving over
// IPv6. Other families leave the endpoint default.
Endpoint FromSockaddr(const SocketAddress& address) noexcept {
    Endpoint endpoint;
    if (address.any.sa_family == AF_INET) {
        endpoint.address = IpAddress::FromIpv4(ntohl(address.v4.sin_addr.s_addr));
        endpoint.port = ntohs(address.v4.sin_port);
    } else if (address.any.sa_family == AF_INET6) {
        std::memcpy(endpoint.address.bytes.data(), &address.v6.sin6_addr, 16);
        endpoint.port = ntohs(address.v6.sin6_port);
    }
    return endpoint;
}

// SO_DOMAIN gives the socket's family. A failing getsockopt counts as not IPv4.
bool IsIpv4Socket(int fd) noexcept {
    int domain = 0;
    socklen_t length = sizeof domain;
    return ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 && domain == AF_INET;
}

// Reads errno, so it must run right after the failing call.
std::string ErrorText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

UniqueFd OpenBound(const IpAddress& bind, uint16_t port, int type, std::string& error) {
    const bool ipv4 = bind.IsIpv4();
    // The family follows the bind address.
    UniqueFd fd(::socket(ipv4 ? AF_INET : AF_INET6, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) {
        error = ErrorText("socket");
        return {};
    }
    const int on = 1;
    const int off = 0;
    // SO_REUSEADDR is set only on TCP, so the listener can rebind while old connections on the
    // port sit in TIME_WAIT.
    if (type == SOCK_STREAM) {
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    // With IPV6_V6ONLY off, an IPv6 socket also takes IPv4 peers; they arrive as AF_INET6 with
    // mapped bytes, which IsIpv4 recognizes.
    if (!ipv4) {
        ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    }
    SocketAddress address;
    const socklen_t length = ToSockaddr(Endpoint{bind, port}, ipv4, address);
    if (::bind(fd.get(), &address.any, length) != 0) {
        error = ErrorText("bind");
        return {};
    }
    return fd;
}

// Returns 0 when getsockname fails.
uint16_t LocalPort(int fd) noexcept {
    SocketAddress address;
    socklen_t length = sizeof address;
    if (::getsockname(fd, &address.any, &length) != 0) {
        return 0;
    }
    return FromSockaddr(address).port;
}

} // namespace

std::optional<ListeningSockets> OpenListeningSockets(const IpAddress& bind, uint16_t port,
                                                     std::string& error) {
    // With port 0 the TCP port is the kernel's choice, and UDP may find that number taken: try again.
    const int attempts = port == 0 ? 32 : 1;
    // Only a UDP bind failure leads to another attempt; a TCP socket or listen failure returns at
    // once. With a fixed port there is one attempt, and error keeps the UDP bind's reason.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        ListeningSockets sockets;
        sockets.tcp = OpenBound(bind, port, SOCK_STREAM, error);
        if (!sockets.tcp) {
            return std::nullopt;
        }
        if (::listen(sockets.tcp.get(), SOMAXCONN) != 0) {
            error = ErrorText("listen");
            return std::nullopt;
        }
        sockets.port = LocalPort(sockets.tcp.get());
        // UDP binds to the listener's actual port, so with port 0 both share the kernel's choice.
        sockets.udp = OpenBound(bind, sockets.port, SOCK_DGRAM, error);
        if (sockets.udp) {
            return sockets;
        }
    }
    return std::nullopt;
}

// Every failure, EAGAIN included, returns nothing, which ends AcceptConnections for the round.
std::optional<Accepted> AcceptConnection(int listener) {
    SocketAddress address;
    socklen_t length = sizeof address;
    const int fd = ::accept4(listener, &address.any, &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    return Accepted{UniqueFd(fd), FromSockaddr(address)};
}

IoResult ReadSome(int fd, std::span<uint8_t> buffer, size_t& count) {
    count = 0;
    for (;;) {
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got > 0) {
            count = static_cast<size_t>(got);
            return IoResult::Done;
        }
        // recv returning 0 means the peer shut down its sending side.
        if (got == 0) {
            return IoResult::EndOfInput;
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK ? IoResult::WouldBlock : IoResult::Failed;
    }
}

IoResult WriteSome(int fd, std::span<const uint8_t> bytes, size_t& count) {
    count = 0;
    for (;;) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE, reported as Failed, instead
        // of raising SIGPIPE. A partial write is Done with a smaller count.
        const ssize_t put = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (put >= 0) {
            count = static_cast<size_t>(put);
            return IoResult::Done;
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK ? IoResult::WouldBlock : IoResult::Failed;
    }
}

IoResult ReceiveDatagram(int fd, std::span<uint8_t> buffer, size_t& count, Endpoint& from) {
    count = 0;
    for (;;) {
        SocketAddress address;
        socklen_t length = sizeof address;
        // MSG_TRUNC makes recvfrom return the full datagram length; the min trims it, so a
        // 70000-byte datagram read into 65536 bytes gives count 65536.
        const ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_TRUNC, &address.any, &length);
        if (got >= 0) {
            count = std::min(static_cast<size_t>(got), buffer.size());
            from = FromSockaddr(address);
            return IoResult::Done;
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK ? IoResult::WouldBlock : IoResult::Failed;
    }
}

void SendDatagram(int fd, const Endpoint& to, std::span<const uint8_t> bytes) {
    SocketAddress address;
    const bool ipv4 = IsIpv4Socket(fd);
    // An IPv6 destination cannot be reached from an IPv4 socket, so nothing is sent. Only EINTR is
    // retried; any other error loses the datagram.
    if (ipv4 && !to.address.IsIpv4()) {
        return;
    }
    const socklen_t length = ToSockaddr(to, ipv4, address);
    while (::sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, &address.any, length) < 0 &&
           errno == EINTR) {
    }
}

void ResetOnClose(int fd) {
    // Linger on with a zero timeout makes close send a reset and discard unsent data.
    const linger immediately{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
}

std::optional<WakePipe> OpenWakePipe() {
    int ends[2] = {-1, -1};
    // Non-blocking ends keep a signal handler's write from blocking and let DrainPipe stop once
    // the pipe is empty.
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    return WakePipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

void DrainPipe(int fd) {
    uint8_t buffer[64];
    // Reads until read returns 0 or fails, EAGAIN included once the pipe is empty.
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

} // namespace kv::server::net
