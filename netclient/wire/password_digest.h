#pragma once
// Password digests and the login response. The password itself never travels and is never kept:
// client and server work with its MD5 digest.

#include "netclient/wire/md5.h"
#include "netclient/wire/packet_bodies.h"

#include <string_view>

namespace kv::wire {

// MD5 of the password's bytes as typed, without terminator.
Md5Digest PasswordDigest(std::string_view password) noexcept;

// MD5 over the 32 bytes password digest ‖ challenge: what Login carries.
Md5Digest LoginResponse(const Md5Digest& passwordDigest, const Challenge& challenge) noexcept;

// Compares in time independent of where the digests differ (a server checking a login response).
bool DigestsEqual(const Md5Digest& a, const Md5Digest& b) noexcept;

} // namespace kv::wire
