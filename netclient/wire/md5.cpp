/*
 * Computes MD5 incrementally. Update buffers input into 64-byte blocks and hands each full block
 * to Transform, which mixes it into four 32-bit state words. Final appends the padding and bit
 * length through Update itself, writes the state out little-endian and resets for a new message.
 */
#include "netclient/wire/md5.h"

namespace kv::wire {

namespace {

// Per-round shift amounts and the sine table T[i] = floor(2^32 × |sin(i + 1)|).
constexpr std::array<uint32_t, 64> kShift = {
    7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
    14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
    4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21,
};

constexpr std::array<uint32_t, 64> kSine = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr uint32_t RotateLeft(uint32_t x, uint32_t n) noexcept {
    // Every shift in kShift is between 4 and 23, so neither shift here reaches 32.
    return (x << n) | (x >> (32 - n));
}

} // namespace

Md5::Md5() noexcept {
    Reset();
}

void Md5::Reset() noexcept {
    state_ = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    length_ = 0;
    pendingSize_ = 0;
}

void Md5::Transform(const uint8_t* block) noexcept {
    std::array<uint32_t, 16> m{};
    for (size_t i = 0; i < 16; ++i) {
        // Each 4-byte group is read as a little-endian word, whatever the host's byte order.
        m[i] = static_cast<uint32_t>(block[i * 4]) | static_cast<uint32_t>(block[i * 4 + 1]) << 8 |
               static_cast<uint32_t>(block[i * 4 + 2]) << 16 | static_cast<uint32_t>(block[i * 4 + 3]) << 24;
    }
    uint32_t a = state_[0];
    uint32_t b = state_[1];
    uint32_t c = state_[2];
    uint32_t d = state_[3];
    for (size_t i = 0; i < 64; ++i) {
        uint32_t f = 0;
        size_t g = 0;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // g picks the message word for each step: in step 17, (5 × 17 + 1) % 16 = 6.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The roles rotate after each step: the old d becomes a, c becomes d, b becomes c, and the
        // new value becomes b.
        const uint32_t next = b + RotateLeft(a + f + kSine[i] + m[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Adding the block's result to the old state chains this block onto all earlier ones.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5::Update(std::span<const uint8_t> bytes) noexcept {
    length_ += bytes.size();
    size_t used = 0;
    if (pendingSize_ > 0) {
        // A partial block is topped up first; if the input runs out before 64 bytes, everything
        // stays pending.
        while (pendingSize_ < pending_.size() && used < bytes.size()) {
            pending_[pendingSize_++] = bytes[used++];
        }
        if (pendingSize_ < pending_.size()) {
            return;
        }
        Transform(pending_.data());
        pendingSize_ = 0;
    }
    // used never passes the size, so the subtraction cannot wrap; whole blocks are hashed straight
    // from the input without copying.
    for (; bytes.size() - used >= 64; used += 64) {
        Transform(bytes.data() + used);
    }
    // pendingSize_ is 0 here, and fewer than 64 bytes remain.
    while (used < bytes.size()) {
        pending_[pendingSize_++] = bytes[used++];
    }
}

void Md5::Update(std::string_view text) noexcept {
    Update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

Md5Digest Md5::Final() noexcept {
    // 0x80, zeros up to 56 bytes modulo 64, then the message length in bits (64 bits, little-endian).
    const uint64_t bits = length_ * 8;
    std::array<uint8_t, 72> padding{};
    padding[0] = 0x80;
    // Example: 10 pending bytes take 46 padding bytes plus 8 length bytes to fill one block; 60
    // pending bytes take 60 + 8 to fill two, which is why padding holds up to 72.
    const size_t padSize = pendingSize_ < 56 ? 56 - pendingSize_ : 120 - pendingSize_;
    for (size_t i = 0; i < 8; ++i) {
        padding[padSize + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    Update(std::span<const uint8_t>(padding.data(), padSize + 8));

    Md5Digest digest{};
    for (size_t i = 0; i < 4; ++i) {
        for (size_t j = 0; j < 4; ++j) {
            digest[i * 4 + j] = static_cast<uint8_t>(state_[i] >> (8 * j));
        }
    }
    Reset();
    return digest;
}

Md5Digest Md5Of(std::span<const uint8_t> bytes) noexcept {
    Md5 md5;
    md5.Update(bytes);
    return md5.Final();
}

Md5Digest Md5Of(std::string_view text) noexcept {
    Md5 md5;
    md5.Update(text);
    return md5.Final();
}

} // namespace kv::wire
