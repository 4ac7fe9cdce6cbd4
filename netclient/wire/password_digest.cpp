#include "netclient/wire/password_digest.h"

namespace kv::wire {

Md5Digest PasswordDigest(std::string_view password) noexcept {
    return Md5Of(password);
}

Md5Digest LoginResponse(const Md5Digest& passwordDigest, const Challenge& challenge) noexcept {
    Md5 md5;
    md5.Update(passwordDigest);
    md5.Update(challenge);
    return md5.Final();
}

bool DigestsEqual(const Md5Digest& a, const Md5Digest& b) noexcept {
    // Volatile keeps the compiler from turning the loop into an early exit.
    volatile uint8_t difference = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        difference = static_cast<uint8_t>(difference | (a[i] ^ b[i]));
    }
    return difference == 0;
}

} // namespace kv::wire
