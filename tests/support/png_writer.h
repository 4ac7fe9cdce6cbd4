#pragma once
// PNG pictures for people to look at after a test: 8-bit RGB, every row filtered with "Sub" and
// compressed with fixed-code deflate that only looks for runs and for the row above, which is what
// screen pictures are mostly made of. Portable; the checksums are exposed for their tests.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kv_test {

// `rgb` holds `height` rows of `width` pixels, top row first, three bytes (red, green, blue) each.
// Empty when the sizes are zero or do not match the data.
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, std::span<const uint8_t> rgb);

// Writes EncodePng's result to `path`; false when there was nothing to write or the file failed.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, std::span<const uint8_t> rgb);

// CRC-32 as PNG chunks use it (ISO-HDLC), continued from `crc` (0 to start).
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

// Adler-32 as the zlib stream ends with it, continued from `adler` (1 to start).
uint32_t Adler32(std::span<const uint8_t> bytes, uint32_t adler = 1);

} // namespace kv_test
