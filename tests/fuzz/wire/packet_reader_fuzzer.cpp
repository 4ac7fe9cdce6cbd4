// Fuzzer over the packet reader. The first byte seeds the chunk sizes the rest is fed in; the packets
// (and a fault) must be the same as when the whole stream arrives at once, every packet must be framed
// as its header says, and the buffer must never hold much more than what was received.

#include "fuzz_check.h"

#include "netclient/wire/packet_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using kv::wire::HeaderCheck;
using kv::wire::Packet;
using kv::wire::PacketReader;
using kv::wire::ReadStatus;
using kvfuzz::Check;

struct Outcome {
    std::vector<Packet> packets;
    HeaderCheck fault = HeaderCheck::Ok;
};

void TakeAll(PacketReader& reader, Outcome& outcome) {
    Packet packet;
    ReadStatus status;
    while ((status = reader.Next(packet)) == ReadStatus::Ready) {
        const kv::wire::PacketHeader& h = packet.header;
        Check(kv::wire::ValidateHeader(h) == HeaderCheck::Ok);
        Check(packet.body.size() == h.totalLength - h.headerLength);
        outcome.packets.push_back(packet);
    }
    if (status == ReadStatus::Fault) {
        Check(reader.Fault() != HeaderCheck::Ok);
        outcome.fault = reader.Fault();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    uint32_t state = data[0] * 2654435761u + 1;
    const std::span<const uint8_t> stream(data + 1, size - 1);

    Outcome whole;
    {
        PacketReader reader;
        reader.Feed(stream);
        TakeAll(reader, whole);
    }

    Outcome chunked;
    PacketReader reader;
    size_t largestBuffered = 0;
    for (size_t at = 0; at < stream.size();) {
        state = state * 1103515245u + 12345u;
        // Mostly small pieces, down to single bytes, now and then a large one.
        const size_t want = (state >> 16) % 8 == 0 ? (state >> 8) % 4096 : (state >> 16) % 30;
        const size_t piece = std::min(std::max<size_t>(want, 1), stream.size() - at);
        reader.Feed(stream.subspan(at, piece));
        at += piece;
        largestBuffered = std::max(largestBuffered, reader.PendingBytes());
        Check(reader.BufferCapacity() <= 2 * largestBuffered + 64);
        TakeAll(reader, chunked);
        Check(reader.PendingBytes() <= at);
    }

    Check(chunked.fault == whole.fault);
    Check(chunked.packets.size() == whole.packets.size());
    for (size_t i = 0; i < whole.packets.size(); ++i) {
        Check(chunked.packets[i].header == whole.packets[i].header);
        Check(chunked.packets[i].body == whole.packets[i].body);
    }
    return 0;
}
