#pragma once
// The stored form of a password: the digest the clients compute from the password's bytes in their code
// page. Password-equivalent: never logged or shown.

#include "server/store/store_types.h"

#include <string_view>

namespace kv::server {

PasswordDigest DigestOfPassword(std::string_view codePageBytes) noexcept;

} // namespace kv::server
