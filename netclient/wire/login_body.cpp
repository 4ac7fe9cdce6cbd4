/*
 * Writes and reads the Login body; the builder refuses names that the parser could not read back
 * whole.
 */
#include "netclient/wire/login_body.h"

#include "netclient/wire/byte_order.h"
#include "netclient/wire/packet_builder.h"

#include <algorithm>

namespace kv::wire {

std::optional<std::vector<uint8_t>> BuildLoginBody(const LoginRequest& request) {
    const std::string& name = request.userName;
    // A NUL inside the name would make the parser end it early; the name "abc" gives 3 + 1 + 18 =
    // 22 body bytes.
    if (name.find('\0') != std::string::npos || name.size() + 1 + kLoginBodyTailSize > kMaxBodyLength) {
        return std::nullopt;
    }
    std::vector<uint8_t> body;
    body.reserve(name.size() + 1 + kLoginBodyTailSize);
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
    body.insert(body.end(), request.response.begin(), request.response.end());
    AppendU16(body, request.udpPort);
    return body;
}

std::optional<LoginRequest> ParseLoginBody(std::span<const uint8_t> body) {
    const auto nul = std::find(body.begin(), body.end(), uint8_t{0});
    if (nul == body.end()) {
        return std::nullopt;
    }
    const auto nameSize = static_cast<size_t>(nul - body.begin());
    // nul lies before the end, so nameSize + 1 never exceeds the size; an empty name (NUL first)
    // is accepted.
    if (body.size() - nameSize - 1 != kLoginBodyTailSize) {
        return std::nullopt;
    }
    LoginRequest request;
    request.userName.assign(body.begin(), nul);
    const uint8_t* tail = body.data() + nameSize + 1;
    std::copy(tail, tail + 16, request.response.begin());
    // The port is little-endian, as AppendU16 wrote it.
    request.udpPort = LoadU16(tail + 16);
    return request;
}

} // namespace kv::wire
