// The PNG writer of the test pictures: its checksums against published values, and the layout of a
// small picture down to the filtered rows the checksum covers. That a real reader decodes what it
// writes is checked by check_png.py in the native tree.

#include "png_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv_test {
namespace {

// Copies the characters of `text` as bytes, without a terminating zero.
std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Reads four bytes at `at`, most significant first, the way PNG stores lengths, sizes and
// checksums; the caller keeps at + 3 inside `bytes`.
uint32_t BigEndianAt(const std::vector<uint8_t>& bytes, std::size_t at) {
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
           bytes[at + 3];
}

// Each text is summed whole and then in two halves split at size / 2, with the first half's sum
// passed on, so "123456789" is summed as 4 bytes and then 5.
TEST(PngWriterTest, ChecksumsMatchThePublishedValues) {
    struct Case {
        const char* text;
        uint32_t crc;
        uint32_t adler;
    };
    const Case cases[] = {
        {"", 0x00000000u, 0x00000001u},
        {"123456789", 0xCBF43926u, 0x091E01DEu},
        {"Wikipedia", 0xADAAC02Eu, 0x11E60398u},
        {"IEND", 0xAE426082u, 0x02D70121u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u, 0x5BDC0FDAu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<uint8_t> bytes = Bytes(c.text);
        EXPECT_EQ(Crc32(bytes), c.crc);
        EXPECT_EQ(Adler32(bytes), c.adler);
        // Continued over two parts, the sums are those of the whole.
        const std::size_t half = bytes.size() / 2;
        const std::span<const uint8_t> all(bytes);
        EXPECT_EQ(Crc32(all.subspan(half), Crc32(all.first(half))), c.crc);
        EXPECT_EQ(Adler32(all.subspan(half), Adler32(all.first(half))), c.adler);
    }
}

// The reference reduces a and b modulo 65521 after every byte. Left unreduced over these 100000
// bytes of 0xFF, b would reach about 255 × 100000² / 2, far past 2^32, so a sum that delays its
// reduction too long would differ here.
TEST(PngWriterTest, AdlerSumOfALongBlockOfHighBytesDoesNotOverflow) {
    const std::vector<uint8_t> bytes(100000, 0xFF);
    uint32_t a = 1;
    uint32_t b = 0;
    for (uint8_t byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(Adler32(bytes), (b << 16) | a);
}

TEST(PngWriterTest, APictureOfTwoByTwoPixelsHasItsHeaderChunksAndRows) {
    // Red, green / blue, white.
    const std::vector<uint8_t> rgb{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const std::vector<uint8_t> png = EncodePng(2, 2, rgb);
    // The size must exceed the 8-byte signature, an IHDR chunk with 13 data bytes (25) and two
    // bare 12-byte chunks; strictly more means the IDAT carries data.
    ASSERT_GT(png.size(), 8u + 25u + 12u + 12u);
    EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));

    std::vector<std::string> types;
    std::vector<uint8_t> header;
    std::vector<uint8_t> stream;
    std::size_t at = 8;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a CRC over type and data, 12
    // bytes besides the data; the ASSERT stops a bad length from reading past the end.
    while (at + 12 <= png.size()) {
        const uint32_t length = BigEndianAt(png, at);
        ASSERT_LE(at + 12 + length, png.size());
        const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        const std::span<const uint8_t> typeAndData(png.data() + at + 4, length + 4);
        EXPECT_EQ(BigEndianAt(png, at + 8 + length), Crc32(typeAndData)) << type;
        const std::vector<uint8_t> data(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                        png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        if (type == "IHDR") {
            header = data;
        } else if (type == "IDAT") {
            stream = data;
        }
        types.push_back(type);
        at += 12 + length;
    }
    // A tail shorter than 12 bytes ends the loop without being read, and this check catches it.
    EXPECT_EQ(at, png.size()) << "nothing after the last chunk";
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

    ASSERT_EQ(header.size(), 13u);
    EXPECT_EQ(BigEndianAt(header, 0), 2u);
    EXPECT_EQ(BigEndianAt(header, 4), 2u);
    // After width and height come bit depth 8, colour type 2 (RGB) and zero for compression,
    // filter and interlace.
    EXPECT_EQ(std::vector<uint8_t>(header.begin() + 8, header.end()), (std::vector<uint8_t>{8, 2, 0, 0, 0}));

    // A zlib stream whose checksum covers each row's filter byte ("Sub") and the differences to the
    // pixel on the left.
    ASSERT_GE(stream.size(), 6u);
    // The low four bits of the first zlib byte name the method, and the two header bytes read as a
    // 16-bit number must be a multiple of 31.
    EXPECT_EQ(stream[0] & 0x0F, 8) << "deflate";
    EXPECT_EQ((stream[0] * 256 + stream[1]) % 31, 0);
    // Row 1 is red as is, then green minus red = (0 − 255, 255 − 0, 0) mod 256 = (1, 255, 0); row
    // 2 is blue, then white minus blue = (255, 255, 0).
    const std::vector<uint8_t> rows{1, 255, 0, 0, 1, 255, 0, 1, 0, 0, 255, 255, 255, 0};
    EXPECT_EQ(BigEndianAt(stream, stream.size() - 4), Adler32(rows));
}

// The data must be exactly width × height × 3 bytes: 2×2 needs 12 and 3×1 needs 9, while 2×1 and
// 1×2 fit the six given.
TEST(PngWriterTest, SizesThatDoNotMatchThePixelsGiveNothing) {
    const std::vector<uint8_t> six(6, 0);
    EXPECT_TRUE(EncodePng(0, 2, six).empty());
    EXPECT_TRUE(EncodePng(2, 0, six).empty());
    EXPECT_TRUE(EncodePng(2, 2, six).empty());
    EXPECT_TRUE(EncodePng(3, 1, std::vector<uint8_t>(10, 0)).empty());
    EXPECT_FALSE(EncodePng(2, 1, six).empty());
    EXPECT_FALSE(EncodePng(1, 2, six).empty());
}

} // namespace
} // namespace kv_test
