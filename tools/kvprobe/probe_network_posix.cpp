/*
 * Provides the POSIX sockets behind INetwork. Every descriptor is opened non-blocking and owned by
 * a UniqueFd. Each operation first tries the system call; on EAGAIN it waits in Wait with poll
 * until the caller's deadline and then tries again, and on EINTR it simply retries. Addresses must
 * be numeric text: MakeAddress tries IPv4 and then IPv6 and does no name lookup. A datagram socket
 * remembers its family and refuses to send to the other one. PosixNetwork hands out one shared,
 * stateless instance.
 */
#include "tools/kvprobe/probe_network_posix.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace kv::probe {

namespace {

// The one owner of a descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    // The source is left at -1, so only one object ever closes the descriptor.
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            // The self-move guard keeps the descriptor from being closed and then adopted again;
            // Reset closes the current descriptor before taking the other one.
            Reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    void Reset(int fd = -1) noexcept {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    // -1 means no descriptor; any negative value tests false.
    int fd_ = -1;
};

struct SocketAddress {
    // sockaddr_storage is large enough for either family; length stays 0 until MakeAddress fills
    // it.
    sockaddr_storage storage{};
    socklen_t length = 0;

    const sockaddr* Get() const noexcept { return reinterpret_cast<const sockaddr*>(&storage); }
    int Family() const noexcept { return storage.ss_family; }
};

bool MakeAddress(const std::string& text, uint16_t port, SocketAddress& out) {
    // Reset first, so a failed parse leaves zeroed storage with length 0.
    out = SocketAddress{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out.storage);
    if (::inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        out.length = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
    if (::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        out.length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

Endpoint EndpointOf(const sockaddr_storage& storage) {
    // Zero-filled, so an unknown family gives an empty address and port 0.
    char text[INET6_ADDRSTRLEN] = {};
    Endpoint endpoint;
    if (storage.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&storage);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        endpoint.port = ntohs(v4->sin_port);
    } else if (storage.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&storage);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        endpoint.port = ntohs(v6->sin6_port);
    }
    endpoint.address = text;
    return endpoint;
}

uint16_t LocalPortOf(int fd) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    // Port 0 when the local name cannot be read.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        return 0;
    }
    return EndpointOf(storage).port;
}

// Waits for `events` on the descriptor. Ok, TimedOut or Failed.
IoResult Wait(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // Rounding up keeps a deadline 2.3 ms away from becoming 2 ms; with 0 ms or less left the
        // wait ends as TimedOut without calling poll.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return IoResult::TimedOut;
        }
        pollfd polled{fd, events, 0};
        // Each poll lasts at most 60 s and the loop recomputes what is left: with 90 s left it
        // polls 60 s, then about 30 s. The cap also keeps the value within int.
        const int ready = ::poll(&polled, 1, static_cast<int>(std::min<long long>(left, 60'000)));
        // poll also counts error and hang-up events that were not asked for, so Ok can mean the
        // following send or recv will report the error itself.
        if (ready > 0) {
            return IoResult::Ok;
        }
        // A zero return or EINTR loops, and the next pass turns an expired deadline into TimedOut.
        if (ready < 0 && errno != EINTR) {
            return IoResult::Failed;
        }
    }
}

std::string ErrnoText(const char* what) {
    // strerror reads errno right away, so this must be called before any other call can change it.
    return std::string(what) + ": " + std::strerror(errno);
}

class PosixStreamSocket final : public IStreamSocket {
public:
    explicit PosixStreamSocket(UniqueFd fd) : fd_(std::move(fd)) {}

    IoResult SendAll(std::span<const uint8_t> bytes, Clock::time_point deadline) override {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns writing to a closed peer into EPIPE instead of a SIGPIPE that
            // would end the process. A partial send just moves the offset forward.
            const ssize_t put = ::send(fd_.Get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (put >= 0) {
                sent += static_cast<size_t>(put);
                continue;
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // Every wait uses the same deadline, so the whole send, not each piece of it, is
                // bounded.
                if (const IoResult waited = Wait(fd_.Get(), POLLOUT, deadline); waited != IoResult::Ok) {
                    return waited;
                }
                continue;
            }
            return errno == EPIPE || errno == ECONNRESET ? IoResult::Closed : IoResult::Failed;
        }
        return IoResult::Ok;
    }

    IoResult ReceiveSome(std::span<uint8_t> buffer, size_t& received, Clock::time_point deadline) override {
        received = 0;
        for (;;) {
            const ssize_t got = ::recv(fd_.Get(), buffer.data(), buffer.size(), 0);
            if (got > 0) {
                received = static_cast<size_t>(got);
                return IoResult::Ok;
            }
            if (got == 0) {
                // A zero return with a non-empty buffer is the end of the stream.
                return IoResult::Closed;
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (const IoResult waited = Wait(fd_.Get(), POLLIN, deadline); waited != IoResult::Ok) {
                    return waited;
                }
                continue;
            }
            return errno == ECONNRESET ? IoResult::Closed : IoResult::Failed;
        }
    }

    // Half-close: the peer sees the end of the stream while this side can still receive.
    void ShutdownSending() override { ::shutdown(fd_.Get(), SHUT_WR); }
    uint16_t LocalPort() const override { return LocalPortOf(fd_.Get()); }

private:
    UniqueFd fd_;
};

class PosixDatagramSocket final : public IDatagramSocket {
public:
    PosixDatagramSocket(UniqueFd fd, int family) : fd_(std::move(fd)), family_(family) {}

    uint16_t LocalPort() const override { return LocalPortOf(fd_.Get()); }

    bool SendTo(const Endpoint& to, std::span<const uint8_t> bytes) override {
        SocketAddress address;
        // An IPv4 socket cannot send to an IPv6 address (or the other way round), so this gives
        // false before trying.
        if (!MakeAddress(to.address, to.port, address) || address.Family() != family_) {
            return false;
        }
        const ssize_t put =
            ::sendto(fd_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL, address.Get(), address.length);
        // True only when the whole datagram went out.
        return put == static_cast<ssize_t>(bytes.size());
    }

    IoResult Receive(Datagram& datagram, size_t capacity, Clock::time_point deadline) override {
        // The buffer is sized to capacity before the read; a longer datagram is cut to capacity
        // bytes, and the resize below keeps only what was read.
        datagram.bytes.resize(capacity);
        for (;;) {
            sockaddr_storage from{};
            socklen_t fromLength = sizeof from;
            const ssize_t got = ::recvfrom(fd_.Get(), datagram.bytes.data(), capacity, 0,
                                           reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got >= 0) {
                // The time is taken when the datagram is read from the socket, not when it
                // arrived.
                datagram.at = Clock::now();
                datagram.bytes.resize(static_cast<size_t>(got));
                datagram.from = EndpointOf(from);
                return IoResult::Ok;
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Cleared on failure and on timeout, so the caller never sees a stale buffer of
                // capacity bytes.
                datagram.bytes.clear();
                return IoResult::Failed;
            }
            if (const IoResult waited = Wait(fd_.Get(), POLLIN, deadline); waited != IoResult::Ok) {
                datagram.bytes.clear();
                return waited;
            }
        }
    }

private:
    UniqueFd fd_;
    int family_;
};

class PosixNetworkImpl final : public INetwork {
public:
    std::unique_ptr<IStreamSocket> Connect(const Endpoint& server, const std::string& localAddress,
                                           Clock::time_point deadline, std::string& error) override {
        SocketAddress address;
        if (!MakeAddress(server.address, server.port, address)) {
            error = "not an IP address: " + server.address;
            return nullptr;
        }
        // Non-blocking, so connect returns EINPROGRESS and the deadline below is honoured; the
        // family follows the server's address.
        UniqueFd fd(::socket(address.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd) {
            error = ErrnoText("socket");
            return nullptr;
        }
        const int one = 1;
        ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (!localAddress.empty()) {
            SocketAddress local;
            // Port 0 lets the kernel choose the local port; the family must match the server's or
            // bind and connect could not pair them.
            if (!MakeAddress(localAddress, 0, local) || local.Family() != address.Family()) {
                error = "not a local address of the server's family: " + localAddress;
                return nullptr;
            }
            if (::bind(fd.Get(), local.Get(), local.length) != 0) {
                error = ErrnoText("bind");
                return nullptr;
            }
        }
        if (::connect(fd.Get(), address.Get(), address.length) != 0) {
            if (errno != EINPROGRESS) {
                error = ErrnoText("connect");
                return nullptr;
            }
            // Writable means the connect finished either way; SO_ERROR tells success from failure.
            if (Wait(fd.Get(), POLLOUT, deadline) != IoResult::Ok) {
                error = "connect: no answer in time";
                return nullptr;
            }
            int failure = 0;
            socklen_t length = sizeof failure;
            ::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &failure, &length);
            if (failure != 0) {
                error = std::string("connect: ") + std::strerror(failure);
                return nullptr;
            }
        }
        return std::make_unique<PosixStreamSocket>(std::move(fd));
    }

    std::unique_ptr<IDatagramSocket> OpenDatagramSocket(const std::string& localAddress,
                                                        std::string& error) override {
        SocketAddress local;
        if (!MakeAddress(localAddress.empty() ? "0.0.0.0" : localAddress, 0, local)) {
            error = "not an IP address: " + localAddress;
            return nullptr;
        }
        UniqueFd fd(::socket(local.Family(), SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd) {
            error = ErrnoText("socket");
            return nullptr;
        }
        if (::bind(fd.Get(), local.Get(), local.length) != 0) {
            error = ErrnoText("bind");
            return nullptr;
        }
        return std::make_unique<PosixDatagramSocket>(std::move(fd), local.Family());
    }
};

} // namespace

INetwork& PosixNetwork() {
    // A function-local static is built on the first call, and that first construction is
    // thread-safe.
    static PosixNetworkImpl network;
    return network;
}

} // namespace kv::probe
