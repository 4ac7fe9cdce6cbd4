/*
 * A thread started in the constructor reads datagrams from the owned socket, decodes each as a
 * server notice, and appends it to a locked list in arrival order, then wakes every waiter. The
 * wait methods block on one condition variable whose predicate is checked again on each arrival,
 * so a datagram that came before the call is found at once. The destructor raises the stop flag
 * and joins, and since each receive gives up after the stop-check interval, shutdown waits at most
 * about that long.
 */
#include "tools/kvprobe/datagram_inbox.h"

#include "netclient/wire/wire_constants.h"

namespace kv::probe {

namespace {

// How often the thread looks at the stop flag while no datagram comes.
constexpr std::chrono::milliseconds kStopCheck{50};

} // namespace

// thread_ is the last member in the class, so the socket, mutex and list already exist when Run
// starts from this initializer.
DatagramInbox::DatagramInbox(std::unique_ptr<IDatagramSocket> socket)
    : socket_(std::move(socket)), thread_([this] { Run(); }) {}

DatagramInbox::~DatagramInbox() {
    stop_ = true;
    thread_.join();
}

void DatagramInbox::Run() {
    while (!stop_) {
        CapturedDatagram captured;
        if (socket_->Receive(captured.datagram, wire::kDatagramBufferSize, Clock::now() + kStopCheck) !=
            IoResult::Ok) {
            // A timeout or failed receive only loops back, so the stop flag is checked at least
            // once per kStopCheck.
            continue;
        }
        captured.notice = wire::ReadServerNotice(captured.datagram.bytes);
        const wire::DatagramFrame frame = wire::CheckDatagram(captured.datagram.bytes);
        // Shorter datagrams keep sessionNumber at 0 rather than reading a header they do not have.
        if (captured.datagram.bytes.size() >= wire::kHeaderSize) {
            captured.sessionNumber = frame.header.sessionNumber;
        }
        {
            const std::lock_guard lock(mutex_);
            captured_.push_back(std::move(captured));
        }
        arrived_.notify_all();
    }
}

std::optional<CapturedDatagram>
DatagramInbox::WaitFor(const std::function<bool(const CapturedDatagram&)>& match,
                       std::chrono::milliseconds wait) const {
    std::unique_lock lock(mutex_);
    std::optional<CapturedDatagram> found;
    // wait_for checks the predicate before it sleeps and returns false on timeout; the scan runs
    // from the front each time, so `found` is the earliest match and stays empty if none arrives
    // in time.
    arrived_.wait_for(lock, wait, [&] {
        for (const CapturedDatagram& captured : captured_) {
            if (match(captured)) {
                found = captured;
                return true;
            }
        }
        return false;
    });
    return found;
}

bool DatagramInbox::WaitUntil(const std::function<bool(const std::vector<CapturedDatagram>&)>& done,
                              std::chrono::milliseconds wait) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, wait, [&] { return done(captured_); });
}

// The count covers everything since construction or the last Clear, not only datagrams arriving
// during this wait.
bool DatagramInbox::WaitForCount(size_t count, std::chrono::milliseconds wait) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, wait, [&] { return captured_.size() >= count; });
}

std::vector<CapturedDatagram> DatagramInbox::All() const {
    const std::lock_guard lock(mutex_);
    return captured_;
}

void DatagramInbox::Clear() {
    const std::lock_guard lock(mutex_);
    captured_.clear();
}

std::function<bool(const CapturedDatagram&)> IsNotice(wire::NoticeKind kind, const MacroGuid& id) {
    return [kind, id](const CapturedDatagram& captured) {
        return captured.notice.kind == kind && captured.notice.guid == id;
    };
}

std::function<bool(const CapturedDatagram&)> IsDisconnect() {
    return [](const CapturedDatagram& captured) {
        // Both kinds count, so a caller waiting for the end of a session accepts either.
        return captured.notice.kind == wire::NoticeKind::Disconnect ||
               captured.notice.kind == wire::NoticeKind::Reconnect;
    };
}

} // namespace kv::probe
