/*
 * Fills the span from getrandom, looping because a call may return fewer bytes than asked.
 */
#include "server/net/random_source.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/random.h>

namespace kv::server::net {

void FillRandom(std::span<uint8_t> bytes) {
    size_t filled = 0;
    while (filled < bytes.size()) {
        // EINTR and zero-byte returns loop again. Any other error prints a message and aborts, so
        // the caller never gets a partly filled buffer.
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            std::fputs("kvserver: the system's random generator failed\n", stderr);
            std::abort();
        }
    }
}

} // namespace kv::server::net
