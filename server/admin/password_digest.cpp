/*
 * Gives the server the same password digest as the clients' wire code.
 */
#include "password_digest.h"

#include "netclient/wire/password_digest.h"

namespace kv::server {

PasswordDigest DigestOfPassword(std::string_view codePageBytes) noexcept {
    return wire::PasswordDigest(codePageBytes);
}

} // namespace kv::server
