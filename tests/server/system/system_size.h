#pragma once
// Tests with a CI size and a long size: the long one runs with --full on the command line.

namespace kv::system_test {

bool FullSize() noexcept;

// The CI size, or the full size with --full.
template <class T> T SizeOf(T ci, T full) noexcept {
    return FullSize() ? full : ci;
}

} // namespace kv::system_test
