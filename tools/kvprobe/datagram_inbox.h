#pragma once
// A UDP socket whose datagrams a thread takes in as they arrive, each with the time it was read and
// what a client makes of it (MacroChanged, MacroDeleted, Disconnected). Tests wait for a datagram with
// a bound and measure how long after a change it came.

#include "netclient/wire/datagram.h"
#include "tools/kvprobe/probe_network.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kv::probe {

struct CapturedDatagram {
    Datagram datagram;          // bytes, sender, time of arrival
    wire::ServerNotice notice;  // as a client reads it (Ignored when it fails the checks)
    uint16_t sessionNumber = 0; // from the header, when it had one
};

class DatagramInbox {
public:
    explicit DatagramInbox(std::unique_ptr<IDatagramSocket> socket);
    ~DatagramInbox();
    DatagramInbox(const DatagramInbox&) = delete;
    DatagramInbox& operator=(const DatagramInbox&) = delete;

    uint16_t Port() const { return socket_->LocalPort(); }
    // Sends from the inbox's socket (keep-alives come from the port the client announced).
    bool SendTo(const Endpoint& to, std::span<const uint8_t> bytes) { return socket_->SendTo(to, bytes); }

    // The first captured datagram (earliest first) that `match` accepts, waiting at most `wait`. `match`
    // runs with the inbox locked: it must not call the inbox.
    std::optional<CapturedDatagram> WaitFor(const std::function<bool(const CapturedDatagram&)>& match,
                                            std::chrono::milliseconds wait) const;
    // True once `done` holds for everything captured so far (earliest first), waiting at most `wait`.
    // `done` runs with the inbox locked: it must not call the inbox.
    bool WaitUntil(const std::function<bool(const std::vector<CapturedDatagram>&)>& done,
                   std::chrono::milliseconds wait) const;
    // True when at least `count` datagrams were captured, waiting at most `wait`.
    bool WaitForCount(size_t count, std::chrono::milliseconds wait) const;
    // Everything captured so far.
    std::vector<CapturedDatagram> All() const;
    void Clear();

private:
    void Run();

    std::unique_ptr<IDatagramSocket> socket_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<CapturedDatagram> captured_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Matchers for WaitFor.
std::function<bool(const CapturedDatagram&)> IsNotice(wire::NoticeKind kind, const MacroGuid& id);
std::function<bool(const CapturedDatagram&)> IsDisconnect();

} // namespace kv::probe
