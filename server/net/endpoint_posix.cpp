/*
 * Converts the 16-byte address to and from text with inet_pton and inet_ntop. IPv4 sits behind the
 * twelve-byte mapped prefix, so FromIpv4 writes that prefix, IsIpv4 tests it, and both text
 * functions switch on it.
 */
#include "server/net/endpoint.h"

#include <arpa/inet.h>

namespace kv::server::net {

namespace {

constexpr std::array<uint8_t, 12> kMappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

} // namespace

// Puts the host-order value into bytes 12 to 15, most significant byte first: 0x7F000001 becomes
// 7F 00 00 01, which ToText shows as 127.0.0.1.
IpAddress IpAddress::FromIpv4(uint32_t hostOrder) noexcept {
    IpAddress address;
    for (size_t i = 0; i < kMappedPrefix.size(); ++i) {
        address.bytes[i] = kMappedPrefix[i];
    }
    address.bytes[12] = static_cast<uint8_t>(hostOrder >> 24);
    address.bytes[13] = static_cast<uint8_t>(hostOrder >> 16);
    address.bytes[14] = static_cast<uint8_t>(hostOrder >> 8);
    address.bytes[15] = static_cast<uint8_t>(hostOrder);
    return address;
}

bool IpAddress::IsIpv4() const noexcept {
    for (size_t i = 0; i < kMappedPrefix.size(); ++i) {
        if (bytes[i] != kMappedPrefix[i]) {
            return false;
        }
    }
    return true;
}

std::string IpAddress::ToText() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (IsIpv4()) {
        ::inet_ntop(AF_INET, bytes.data() + 12, text, sizeof text);
    } else {
        ::inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
    }
    return text;
}

// The copy gives inet_pton the terminating NUL that a string_view may lack. IPv4 text is tried
// first, and ntohl turns its network-order result into the host order FromIpv4 expects.
std::optional<IpAddress> IpAddress::Parse(std::string_view text) {
    const std::string copy(text);
    IpAddress address;
    in_addr v4{};
    if (::inet_pton(AF_INET, copy.c_str(), &v4) == 1) {
        return FromIpv4(ntohl(v4.s_addr));
    }
    if (::inet_pton(AF_INET6, copy.c_str(), address.bytes.data()) == 1) {
        return address;
    }
    return std::nullopt;
}

std::string Endpoint::ToText() const {
    const std::string host = address.ToText();
    // Only IPv6 text gets brackets, so the colon before the port cannot be read as part of the
    // address.
    return (address.IsIpv4() ? host : "[" + host + "]") + ":" + std::to_string(port);
}

} // namespace kv::server::net
