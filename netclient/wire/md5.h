#pragma once
// MD5 message digest (RFC 1321): the protocol's password digests and login responses.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kv::wire {

using Md5Digest = std::array<uint8_t, 16>;

// Incremental: Update with the message in pieces of any size, then Final once.
class Md5 {
public:
    Md5() noexcept;
    void Update(std::span<const uint8_t> bytes) noexcept;
    void Update(std::string_view text) noexcept;
    // Pads, returns the digest and starts over with an empty message.
    Md5Digest Final() noexcept;

private:
    void Reset() noexcept;
    void Transform(const uint8_t* block) noexcept;

    std::array<uint32_t, 4> state_{};
    uint64_t length_ = 0; // message bytes so far
    std::array<uint8_t, 64> pending_{};
    size_t pendingSize_ = 0;
};

Md5Digest Md5Of(std::span<const uint8_t> bytes) noexcept;
Md5Digest Md5Of(std::string_view text) noexcept;

} // namespace kv::wire
