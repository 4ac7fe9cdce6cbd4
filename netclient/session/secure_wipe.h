#pragma once
// Overwrites secrets (password digests, challenges, login responses) so that they do not linger in
// memory after use; the writes go through a volatile pointer so that the compiler keeps them.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv::net {

inline void SecureWipe(void* data, size_t size) noexcept {
    volatile uint8_t* bytes = static_cast<volatile uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = 0;
    }
}

template <class Bytes> void SecureWipe(Bytes& bytes) noexcept {
    SecureWipe(bytes.data(), bytes.size() * sizeof(bytes[0]));
}

// Wipes a secret on every way out of a scope.
template <class Bytes> class WipeOnExit {
public:
    explicit WipeOnExit(Bytes& bytes) noexcept : bytes_(bytes) {}
    ~WipeOnExit() { SecureWipe(bytes_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    Bytes& bytes_;
};

} // namespace kv::net
