#pragma once
// Network addresses as plain values: an IP address (IPv4 kept in its IPv6-mapped form, so that one type
// and one comparison serve both families) and an endpoint (address and port).

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::server::net {

struct IpAddress {
    std::array<uint8_t, 16> bytes{}; // network order; IPv4 as ::ffff:a.b.c.d

    static IpAddress FromIpv4(uint32_t hostOrder) noexcept;
    bool IsIpv4() const noexcept;
    // Dotted quad for IPv4, RFC 5952 text for IPv6.
    std::string ToText() const;
    // Nothing when the text is neither form.
    static std::optional<IpAddress> Parse(std::string_view text);

    friend auto operator<=>(const IpAddress&, const IpAddress&) = default;
};

struct Endpoint {
    IpAddress address;
    uint16_t port = 0;

    std::string ToText() const; // "1.2.3.4:5" or "[::1]:5"
    friend auto operator<=>(const Endpoint&, const Endpoint&) = default;
};

} // namespace kv::server::net
