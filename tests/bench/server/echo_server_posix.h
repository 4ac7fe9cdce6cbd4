#pragma once
// The baseline of the server benchmark: a TCP server on loopback that sends every byte back as it
// comes, on its own thread, one connection at a time. Requests over the probe's socket path to it cost
// what the path costs, without a server's work.

#include <atomic>
#include <cstdint>
#include <thread>

namespace kv::bench {

class EchoServer {
public:
    EchoServer(); // listens on 127.0.0.1, a free port
    ~EchoServer();
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

    uint16_t Port() const noexcept { return port_; }

private:
    void Run();

    int listener_ = -1; // owned; closed by the destructor after the thread ended
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace kv::bench
