/*
 * Buffers stream bytes and hands out packets from the front. Taken bytes are not removed at once:
 * start_ moves past them, and Feed compacts the buffer only when new bytes arrive, so several
 * packets from one chunk are taken without shifting memory each time.
 */
#include "netclient/wire/packet_reader.h"

namespace kv::wire {

namespace {

// An emptied buffer bigger than this is given back, so that one large packet does not keep its memory
// for the rest of a long connection.
constexpr size_t kKeptCapacity = 64 * 1024;

} // namespace

void PacketReader::Feed(std::span<const uint8_t> bytes) {
    if (fault_ != HeaderCheck::Ok || bytes.empty()) {
        return;
    }
    if (start_ > 0) {
        // Compaction happens before the append, so the consumed prefix is never copied along with
        // the new bytes.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

ReadStatus PacketReader::Next(Packet& packet) {
    if (fault_ != HeaderCheck::Ok) {
        return ReadStatus::Fault;
    }
    const size_t available = buffer_.size() - start_;
    if (available < kHeaderSize) {
        return ReadStatus::NeedMore;
    }
    const uint8_t* front = buffer_.data() + start_;
    const PacketHeader header = DecodeHeader(std::span<const uint8_t, kHeaderSize>(front, kHeaderSize));
    const HeaderCheck check = ValidateHeader(header);
    if (check != HeaderCheck::Ok) {
        fault_ = check;
        // Swapping with an empty vector frees the memory, not just the contents; the refused
        // stream then holds nothing.
        std::vector<uint8_t>().swap(buffer_);
        start_ = 0;
        return ReadStatus::Fault;
    }
    // For example, a header that announces 100 bytes with 60 buffered returns NeedMore and leaves
    // start_ where it is, so the same header is decoded and checked again on the next call.
    if (available < header.totalLength) {
        return ReadStatus::NeedMore;
    }
    packet.header = header;
    packet.body.assign(front + header.headerLength, front + header.totalLength);
    start_ += header.totalLength;
    if (start_ == buffer_.size()) {
        start_ = 0;
        if (buffer_.capacity() > kKeptCapacity) {
            std::vector<uint8_t>().swap(buffer_);
        } else {
            buffer_.clear();
        }
    }
    return ReadStatus::Ready;
}

} // namespace kv::wire
