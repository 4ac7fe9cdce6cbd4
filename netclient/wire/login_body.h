#pragma once
// The Login body: the user name ending in NUL, the 16-byte login response, the client's UDP port.

#include "netclient/wire/md5.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv::wire {

inline constexpr size_t kLoginBodyTailSize = 16 + 2; // response and port, after the name's NUL

struct LoginRequest {
    std::string userName; // single-byte text in the client's code page, without NUL
    Md5Digest response{}; // LoginResponse(password digest, challenge)
    uint16_t udpPort = 0; // where the client takes notifications

    friend bool operator==(const LoginRequest&, const LoginRequest&) = default;
};

// Nothing when the name holds a NUL byte (it would end the name early) or the body would not fit in
// one packet.
std::optional<std::vector<uint8_t>> BuildLoginBody(const LoginRequest& request);

// Nothing when the body has no NUL or exactly 18 bytes do not follow the first NUL.
std::optional<LoginRequest> ParseLoginBody(std::span<const uint8_t> body);

} // namespace kv::wire
