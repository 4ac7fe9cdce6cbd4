#pragma once
// The ChangePassword body: the new digest masked by the old digest and the session's challenge, and a
// check digest that proves the sender knew the old one.
//   bytes 0-15:  old digest XOR new digest XOR challenge
//   bytes 16-31: MD5(new digest ‖ challenge)

#include "netclient/wire/md5.h"
#include "netclient/wire/packet_bodies.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace kv::wire {

inline constexpr size_t kChangePasswordBodySize = 2 * kDigestSize;

// Client side.
std::array<uint8_t, kChangePasswordBodySize> BuildChangePasswordBody(const Md5Digest& oldDigest,
                                                                     const Md5Digest& newDigest,
                                                                     const Challenge& challenge) noexcept;

// Server side: unmasks the new digest with the stored old digest and the session's challenge and
// checks it against the check digest. Nothing when the body is not exactly 32 bytes or the check
// digest does not match (a wrong old password, or another session's challenge).
std::optional<Md5Digest> OpenChangePasswordBody(std::span<const uint8_t> body,
                                                const Md5Digest& storedOldDigest,
                                                const Challenge& challenge) noexcept;

} // namespace kv::wire
