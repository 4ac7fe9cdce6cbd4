/*
 * Builds and opens the ChangePassword body. The new password digest is XOR-masked with the old
 * digest and the challenge, and a check digest over the new digest lets the server detect a wrong
 * old digest or challenge.
 */
#include "netclient/wire/change_password.h"

#include "netclient/wire/password_digest.h"

namespace kv::wire {

std::array<uint8_t, kChangePasswordBodySize> BuildChangePasswordBody(const Md5Digest& oldDigest,
                                                                     const Md5Digest& newDigest,
                                                                     const Challenge& challenge) noexcept {
    std::array<uint8_t, kChangePasswordBodySize> body{};
    for (size_t i = 0; i < kDigestSize; ++i) {
        // XOR undoes itself: with old 0x0F, new 0xF0 and challenge 0x33 the byte is 0xCC, and 0xCC
        // ^ 0x0F ^ 0x33 gives 0xF0 back on the server.
        body[i] = static_cast<uint8_t>(oldDigest[i] ^ newDigest[i] ^ challenge[i]);
    }
    // The check digest is built like a login response, over the new digest.
    const Md5Digest check = LoginResponse(newDigest, challenge);
    for (size_t i = 0; i < kDigestSize; ++i) {
        body[kDigestSize + i] = check[i];
    }
    return body;
}

std::optional<Md5Digest> OpenChangePasswordBody(std::span<const uint8_t> body,
                                                const Md5Digest& storedOldDigest,
                                                const Challenge& challenge) noexcept {
    if (body.size() != kChangePasswordBodySize) {
        return std::nullopt;
    }
    Md5Digest newDigest{};
    Md5Digest check{};
    for (size_t i = 0; i < kDigestSize; ++i) {
        newDigest[i] = static_cast<uint8_t>(body[i] ^ storedOldDigest[i] ^ challenge[i]);
        check[i] = body[kDigestSize + i];
    }
    // A wrong stored old digest unmasks a different new digest, whose login response then differs
    // from the check that was sent.
    if (!DigestsEqual(LoginResponse(newDigest, challenge), check)) {
        return std::nullopt;
    }
    return newDigest;
}

} // namespace kv::wire
