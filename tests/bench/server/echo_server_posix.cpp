#include "echo_server_posix.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kv::bench {

namespace {

// How often the thread looks at the stop flag while nothing happens.
constexpr int kStopCheckMs = 100;

// Sends every byte back until the peer closes or the server stops.
void Echo(int fd, const std::atomic<bool>& stop) {
    char buffer[65536];
    while (!stop) {
        pollfd polled{fd, POLLIN, 0};
        if (::poll(&polled, 1, kStopCheckMs) <= 0) {
            continue;
        }
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return;
        }
        // send may take fewer bytes than asked. For example, if 1000 bytes were received and the
        // first send puts 600, the next call sends the last 400.
        for (ssize_t sent = 0; sent < got;) {
            // With MSG_NOSIGNAL, a peer that closed makes send fail instead of raising SIGPIPE.
            const ssize_t put = ::send(fd, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
            if (put <= 0) {
                return;
            }
            sent += put;
        }
    }
}

} // namespace

EchoServer::EchoServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // sin_port is zero after value-initialisation, so bind picks a free port and getsockname
    // reports it.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener_ >= 0) {
            ::close(listener_);
        }
        // Throwing here happens before the thread exists, so no destructor runs.
        throw std::runtime_error("the echo server cannot listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
}

EchoServer::~EchoServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

void EchoServer::Run() {
    while (!stop_) {
        pollfd polled{listener_, POLLIN, 0};
        if (::poll(&polled, 1, kStopCheckMs) <= 0) {
            continue;
        }
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Blocks the accept loop until this connection ends, so later clients wait in the backlog
        // of 4.
        Echo(fd, stop_);
        ::close(fd);
    }
}

} // namespace kv::bench
