// Fuzzer over the opening of ChangePassword bodies. Input: stored old digest (16 bytes), challenge (16),
// then the body. A body that opens is exactly what the client would build for the recovered digest;
// and a body built from the input's first 48 bytes as old digest, new digest and challenge always opens
// to its new digest, but not with another challenge.

#include "fuzz_check.h"

#include "netclient/wire/change_password.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

using kv::wire::Challenge;
using kv::wire::Md5Digest;
using kvfuzz::Check;

namespace {

template <class Block> Block BlockAt(std::span<const uint8_t> bytes, size_t at) {
    Block block{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), block.size(), block.begin());
    return block;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 32) {
        return 0;
    }
    const std::span<const uint8_t> input(data, size);
    const Md5Digest stored = BlockAt<Md5Digest>(input, 0);
    const Challenge challenge = BlockAt<Challenge>(input, 16);
    const std::span<const uint8_t> body = input.subspan(32);

    const std::optional<Md5Digest> opened = kv::wire::OpenChangePasswordBody(body, stored, challenge);
    if (opened) {
        const auto rebuilt = kv::wire::BuildChangePasswordBody(stored, *opened, challenge);
        Check(body.size() == rebuilt.size() && std::equal(body.begin(), body.end(), rebuilt.begin()));
    }

    if (size >= 48) {
        const Md5Digest newDigest = BlockAt<Md5Digest>(input, 32);
        const auto built = kv::wire::BuildChangePasswordBody(stored, newDigest, challenge);
        Check(kv::wire::OpenChangePasswordBody(built, stored, challenge) == newDigest);
        Challenge other = challenge;
        other[size % other.size()] ^= 0x01;
        Check(!kv::wire::OpenChangePasswordBody(built, stored, other).has_value());
    }
    return 0;
}
