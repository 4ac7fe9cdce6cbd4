#pragma once
// SIGTERM and SIGINT ask for a graceful shutdown: while an instance lives, each writes one byte to the
// given descriptor (the event loop's stop pipe), which is all a signal handler may safely do. The
// previous handlers come back when it ends. One instance at a time.

namespace kv::server::net {

class ShutdownSignals {
public:
    explicit ShutdownSignals(int stopFd);
    ~ShutdownSignals();
    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;
};

} // namespace kv::server::net
