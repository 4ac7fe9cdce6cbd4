/*
 * Encodes 8-bit RGB pixels as a PNG file. EncodePng applies the Sub filter to each row and
 * compresses the result with Deflate into one fixed-code block. It wraps that block in a zlib
 * stream ending in Adler32, then packs IHDR, IDAT and IEND chunks, each closed by Crc32 over its
 * type and data. Deflate writes through BitWriter, emitting literals with Symbol and
 * back-references with Match, found only at distance 1 or one filtered row back.
 */
#include "png_writer.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace kv_test {

namespace {

// Byte-wise table for the reflected CRC-32 polynomial 0xEDB88320 that PNG uses: entry n is n
// shifted through eight rounds.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Deflate's length and distance alphabets (RFC 1951, 3.2.5): the smallest value of each code and the
// number of extra bits that follow it.
constexpr std::array<uint16_t, 29> kLengthBase{3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                               15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                               67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistanceBase{
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kWindow = 32768;

// Deflate packs bits from the least significant end of each byte.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : m_out(out) {}

    // Appends the low count bits of value, least significant first. Example: Bits(1, 1) then
    // Bits(1, 2) on an empty writer set bits 0 and 1, giving byte 0x03 once flushed.
    void Bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            m_current |= static_cast<uint8_t>(((value >> i) & 1u) << m_used);
            if (++m_used == 8) {
                Flush();
            }
        }
    }
    // Huffman codes go most significant bit first.
    void Code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) {
            Bits((code >> i) & 1u, 1);
        }
    }
    void Finish() {
        if (m_used > 0) {
            Flush();
        }
    }

private:
    void Flush() {
        m_out.push_back(m_current);
        m_current = 0;
        m_used = 0;
    }

    std::vector<uint8_t>& m_out;
    uint8_t m_current = 0;
    int m_used = 0;
};

// The fixed literal/length code (RFC 1951, 3.2.6).
void Symbol(BitWriter& bits, uint32_t symbol) {
    // Example: literal 65 is 0x71 in 8 bits; end-of-block 256 is seven zero bits; symbol 285 is
    // 0xC5 in 8 bits.
    if (symbol <= 143) {
        bits.Code(0x30 + symbol, 8);
    } else if (symbol <= 255) {
        bits.Code(0x190 + (symbol - 144), 9);
    } else if (symbol <= 279) {
        bits.Code(symbol - 256, 7);
    } else {
        bits.Code(0xC0 + (symbol - 280), 8);
    }
}

// Walks down from the last base to the first one not above value. Example: length 257 gives index
// 27 (base 227), length 258 gives index 28. Value must be at least bases[0].
template <std::size_t N> std::size_t CodeIndex(const std::array<uint16_t, N>& bases, std::size_t value) {
    std::size_t index = N - 1;
    while (bases[index] > value) {
        --index;
    }
    return index;
}

void Match(BitWriter& bits, std::size_t length, std::size_t distance) {
    const std::size_t l = CodeIndex(kLengthBase, length);
    Symbol(bits, static_cast<uint32_t>(257 + l));
    bits.Bits(static_cast<uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
    const std::size_t d = CodeIndex(kDistanceBase, distance);
    // Fixed distance codes are 5 bits equal to the index. Example: distance 601 lands on base 513,
    // index 18, with 8 extra bits holding 88.
    bits.Code(static_cast<uint32_t>(d), 5);
    bits.Bits(static_cast<uint32_t>(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

// Returns 0 when the distance reaches before the data or past the window. Copies may overlap: at
// distance 1 each byte is compared with the one just before it, so a whole run becomes one match.
std::size_t MatchLength(std::span<const uint8_t> data, std::size_t at, std::size_t distance) {
    if (distance == 0 || distance > at || distance > kWindow) {
        return 0;
    }
    const std::size_t limit = std::min(kMaxMatch, data.size() - at);
    std::size_t length = 0;
    while (length < limit && data[at + length] == data[at + length - distance]) {
        ++length;
    }
    return length;
}

// One final block with the fixed codes. Matches are sought at distance 1 (runs) and at `rowDistance`
// (the same place in the row above).
std::vector<uint8_t> Deflate(std::span<const uint8_t> data, std::size_t rowDistance) {
    std::vector<uint8_t> out;
    out.reserve(data.size() / 8 + 64);
    BitWriter bits(out);
    bits.Bits(1, 1); // the last block
    bits.Bits(1, 2); // fixed codes
    std::size_t at = 0;
    while (at < data.size()) {
        // Greedy choice: the run at distance 1 wins ties with the row above.
        std::size_t length = MatchLength(data, at, 1);
        std::size_t distance = 1;
        const std::size_t above = MatchLength(data, at, rowDistance);
        if (above > length) {
            length = above;
            distance = rowDistance;
        }
        // Deflate has no match shorter than 3, so the byte goes out as a literal.
        if (length >= kMinMatch) {
            Match(bits, length, distance);
            at += length;
        } else {
            Symbol(bits, data[at]);
            ++at;
        }
    }
    Symbol(bits, 256);
    bits.Finish();
    return out;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// The length field counts only the data; the CRC covers type and data, which is why typeAt marks
// where the type begins.
void Chunk(std::vector<uint8_t>& png, const char (&type)[5], std::span<const uint8_t> data) {
    PutBigEndian(png, static_cast<uint32_t>(data.size()));
    const std::size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBigEndian(png, Crc32(std::span<const uint8_t>(png).subspan(typeAt)));
}

} // namespace

// Inverts before and after the table loop as CRC-32 does, so passing an earlier result as crc
// continues it over more bytes.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) {
    uint32_t c = ~crc;
    for (uint8_t b : bytes) {
        c = kCrcTable[(c ^ b) & 0xFFu] ^ (c >> 8);
    }
    return ~c;
}

// a and b are reduced modulo 65521 after each block of at most 5552 bytes, so neither 32-bit sum
// overflows in between.
uint32_t Adler32(std::span<const uint8_t> bytes, uint32_t adler) {
    constexpr uint32_t kBase = 65521;
    constexpr std::size_t kBlock = 5552; // the most bytes before the sums can overflow
    uint32_t a = adler & 0xFFFFu;
    uint32_t b = adler >> 16;
    while (!bytes.empty()) {
        const std::size_t n = std::min(kBlock, bytes.size());
        for (uint8_t byte : bytes.first(n)) {
            a += byte;
            b += a;
        }
        a %= kBase;
        b %= kBase;
        bytes = bytes.subspan(n);
    }
    return (b << 16) | a;
}

std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, std::span<const uint8_t> rgb) {
    constexpr uint32_t kMaxSide = 0x7FFFFFFFu;
    // An empty result marks bad input: a zero or oversized side, or an rgb size other than
    // width*height*3, computed in 64 bits.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        static_cast<uint64_t>(width) * height * 3 != rgb.size()) {
        return {};
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::vector<uint8_t> filtered;
    filtered.reserve((rowBytes + 1) * height);
    for (std::size_t y = 0; y < height; ++y) {
        const std::span<const uint8_t> row = rgb.subspan(y * rowBytes, rowBytes);
        filtered.push_back(1); // "Sub": each byte less the same colour of the pixel to its left
        for (std::size_t x = 0; x < rowBytes; ++x) {
            // Bytes wrap modulo 256, and the first pixel keeps its values. Example: 58 after 58
            // becomes 0.
            filtered.push_back(static_cast<uint8_t>(row[x] - (x >= 3 ? row[x - 3] : 0)));
        }
    }

    std::vector<uint8_t> stream{0x78, 0x01}; // deflate with a 32 KB window, no dictionary
    // The filter byte makes each filtered row rowBytes+1 long, so that is the distance to the same
    // byte one row up.
    const std::vector<uint8_t> compressed = Deflate(filtered, rowBytes + 1);
    stream.insert(stream.end(), compressed.begin(), compressed.end());
    // Adler32 is taken over the uncompressed data, as zlib requires.
    PutBigEndian(stream, Adler32(filtered));

    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian(header, width);
    PutBigEndian(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, adaptive filters, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", stream);
    Chunk(png, "IEND", {});
    return png;
}

bool WritePng(const std::string& path, uint32_t width, uint32_t height, std::span<const uint8_t> rgb) {
    const std::vector<uint8_t> png = EncodePng(width, height, rgb);
    if (png.empty()) {
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Closing first makes a failure of the final flush show in the stream state.
    out.close();
    return static_cast<bool>(out);
}

} // namespace kv_test
