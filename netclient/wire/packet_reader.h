#pragma once
// Cuts a byte stream (a TCP connection) into packets. Bytes arrive in chunks of any size, down to one
// byte at a time; a packet comes out once all of its total length is in.
//
// The buffer holds only bytes that were received: a header's total length is checked but never used
// to reserve memory, so a peer that announces 1 MiB and sends ten bytes costs ten bytes.

#include "netclient/wire/packet_header.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kv::wire {

struct Packet {
    PacketHeader header;
    std::vector<uint8_t> body; // from the header length to the total length; longer headers are skipped
};

enum class ReadStatus : uint8_t {
    NeedMore, // no complete packet buffered
    Ready,    // a packet was taken
    Fault,    // a header was refused; the connection must be closed (see Fault())
};

class PacketReader {
public:
    // Appends received bytes. After a fault they are dropped.
    void Feed(std::span<const uint8_t> bytes);

    // Takes the next complete packet into `packet`. A header is judged as soon as its 24 bytes are in,
    // before the rest of the packet; a refused one makes every later call return Fault.
    ReadStatus Next(Packet& packet);

    // Why the stream was refused; HeaderCheck::Ok while it was not.
    HeaderCheck Fault() const noexcept { return fault_; }

    // Bytes received and not yet taken as packets: more than zero while a packet is started, which is
    // when a receiver's time-out for the rest applies.
    size_t PendingBytes() const noexcept { return buffer_.size() - start_; }

    // Memory the buffer holds at the moment (what a server watches per connection).
    size_t BufferCapacity() const noexcept { return buffer_.capacity(); }

private:
    std::vector<uint8_t> buffer_;
    size_t start_ = 0; // where the first untaken byte lies in buffer_
    HeaderCheck fault_ = HeaderCheck::Ok;
};

} // namespace kv::wire
