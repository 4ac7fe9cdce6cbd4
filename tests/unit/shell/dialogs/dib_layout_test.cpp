// The bitmap header reader: where masks, colour table and pixels lie for the header forms the
// program's pictures use, and refusal of headers that point outside the bytes.

#include "shell/dialogs/dib_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kv {
namespace {

// Describes one header for MakeDib to write; the defaults are a 40-byte header for 4 by 2 pixels
// at 24 bits, uncompressed, with nothing after it. Negative sizes are kept so the reader can be
// handed top-down or invalid values.
struct DibShape {
    uint32_t headerSize = 40;
    int32_t width = 4;
    int32_t height = 2;
    uint16_t bitCount = 24;
    uint32_t compression = kDibRgb;
    uint32_t sizeImage = 0;
    uint32_t colorsUsed = 0;
    size_t extraBytes = 0; // masks, table and pixels, zero-filled
};

// Writes the value little-endian, with the low byte first: 0x00FF0000 written at 40 gives bytes 00
// 00 FF 00 at 40..43. Indexing is unchecked, so at + 4 must not exceed the vector's size.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Fills the fields of the 40-byte info header and leaves every other byte zero, including the
// resolution fields at 24..31, the important-colours field at 36 and any extra bytes. The writes
// reach offset 35, so headerSize + extraBytes must be at least 36 even when headerSize itself is
// smaller. A case with a 12-byte header therefore needs extra bytes to hold the fields.
std::vector<uint8_t> MakeDib(const DibShape& shape) {
    std::vector<uint8_t> bytes(shape.headerSize + shape.extraBytes, 0);
    Put32(bytes, 0, shape.headerSize);
    // The cast keeps the two's-complement bits, so a width of -4 reaches the reader as 0xFFFFFFFC
    // and a height of -3 as 0xFFFFFFFD.
    Put32(bytes, 4, static_cast<uint32_t>(shape.width));
    Put32(bytes, 8, static_cast<uint32_t>(shape.height));
    bytes[12] = 1; // planes
    bytes[14] = static_cast<uint8_t>(shape.bitCount);
    bytes[15] = static_cast<uint8_t>(shape.bitCount >> 8);
    Put32(bytes, 16, shape.compression);
    Put32(bytes, 20, shape.sizeImage);
    Put32(bytes, 32, shape.colorsUsed);
    return bytes;
}

TEST(DibLayoutTest, PartsLieWhereTheHeaderFormSaysAndRowsArePaddedToFourBytes) {
    // Each case gives the expected table entry count, the offset where pixels start, the pixel
    // byte count, and whether a masks offset is reported.
    struct Case {
        const char* name;
        DibShape shape;
        uint32_t colors;
        size_t pixelOffset;
        size_t pixelBytes;
        bool masks;
    };
    const Case cases[] = {
        // 24 bits: no table; rows of 4 pixels are 12 bytes.
        {"24-bit", {40, 4, 2, 24, kDibRgb, 0, 0, 24}, 0, 40, 24, false},
        // 3 pixels of 24 bits: 9 bytes padded to 12.
        {"24-bit padded", {40, 3, 2, 24, kDibRgb, 0, 0, 24}, 0, 40, 24, false},
        // BI_BITFIELDS after a 40-byte header: three masks, pixels 12 bytes later.
        {"bitfields", {40, 4, 2, 16, kDibBitfields, 0, 0, 12 + 16}, 0, 52, 16, true},
        {"bitfields 32", {40, 1, 1, 32, kDibBitfields, 0, 0, 12 + 4}, 0, 52, 4, true},
        // Masks inside a larger header: no bytes added.
        {"bitfields v5", {124, 1, 1, 32, kDibBitfields, 0, 0, 4}, 0, 124, 4, true},
        // 4 bits with colours-used 0: 16 entries.
        {"4-bit full table", {40, 8, 1, 4, kDibRgb, 0, 0, 64 + 4}, 16, 40 + 64, 4, false},
        {"4-bit short table", {40, 8, 1, 4, kDibRgb, 0, 3, 12 + 4}, 3, 40 + 12, 4, false},
        {"1-bit", {40, 33, 2, 1, kDibRgb, 0, 0, 8 + 16}, 2, 48, 16, false},
        {"8-bit top-down", {40, 2, -3, 8, kDibRgb, 0, 0, 1024 + 12}, 256, 40 + 1024, 12, false},
        // Run-length pictures: the image size counts.
        {"rle8", {40, 100, 100, 8, kDibRle8, 10, 2, 8 + 10}, 2, 48, 10, false},
    };
    // Worked sizes from the cases: "1-bit" has 33 pixels, which is 5 bytes padded to 8, times 2
    // rows gives 16, and two 4-byte entries put the pixels at 48. "8-bit top-down" has 2 bytes
    // padded to 4 times 3 rows, which is 12. "rle8" takes its 10 bytes from the image size rather
    // than from 100 by 100.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> dib = MakeDib(c.shape);
        const auto layout = ReadDibLayout(dib);
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(layout->colorCount, c.colors);
        // The colour table must end exactly where the pixels begin, at 4 bytes an entry. With no
        // entries it sits at the pixel offset, which for "bitfields" is 52, just past the three
        // masks.
        EXPECT_EQ(layout->colorTableOffset, c.pixelOffset - c.colors * 4);
        EXPECT_EQ(layout->pixelOffset, c.pixelOffset);
        EXPECT_EQ(layout->pixelBytes, c.pixelBytes);
        EXPECT_EQ(layout->masksOffset.has_value(), c.masks);
        // Whatever the form, the reported pixels must lie wholly inside the bytes passed in.
        EXPECT_LE(layout->pixelOffset + layout->pixelBytes, dib.size());
    }
}

// Unclamped, 300 entries would need 1200 bytes after the header, but only 1028 follow it. The read
// succeeds only because the count is cut to 256 entries (1024 bytes). Likewise, 20 entries at 4
// bits would need 80 bytes where 68 are present.
TEST(DibLayoutTest, ColoursUsedIsLimitedToWhatTheBitCountCanAddress) {
    // 300 colours claimed at 8 bits and 20 at 4 bits: the table holds 256 and 16.
    DibShape eight{40, 4, 1, 8, kDibRgb, 0, 300, 1024 + 4};
    auto layout = ReadDibLayout(MakeDib(eight));
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->colorCount, 256u);
    EXPECT_EQ(layout->pixelOffset, 40u + 1024u);

    DibShape four{40, 8, 1, 4, kDibRgb, 0, 20, 64 + 4};
    layout = ReadDibLayout(MakeDib(four));
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->colorCount, 16u);
}

// Every case keeps at least 36 bytes so that MakeDib can write its fields. `cut` trims the
// finished buffer for the cases that need to fall just short of a valid size.
TEST(DibLayoutTest, MalformedHeadersAreRefused) {
    struct Case {
        const char* name;
        DibShape shape;
        size_t cut = 0; // bytes removed from the end
    };
    // Some of the numbers: "pixels cut short" needs 24 pixel bytes and keeps 23. "table cut short"
    // implies 256 entries (1024 bytes) with 1000 present. "masks cut short" has 8 of the 12 mask
    // bytes. In "rows that overflow a naive product", a 4 MiB row times 2^31 rows is 2^53 bytes,
    // and negating INT32_MIN overflows an int32.
    const Case cases[] = {
        {"header shorter than an info header", {12, 4, 2, 24, kDibRgb, 0, 0, 100}},
        {"header larger than the bytes", {4000, 4, 2, 24, kDibRgb, 0, 0, 0}},
        {"no width", {40, 0, 2, 24, kDibRgb, 0, 0, 100}},
        {"negative width", {40, -4, 2, 24, kDibRgb, 0, 0, 100}},
        {"no height", {40, 4, 0, 24, kDibRgb, 0, 0, 100}},
        {"bit count 0", {40, 4, 2, 0, kDibRgb, 0, 0, 100}},
        {"bit count 7", {40, 4, 2, 7, kDibRgb, 0, 0, 100}},
        {"jpeg", {40, 4, 2, 24, 4, 10, 0, 100}},
        {"bitfields at 24 bits", {40, 4, 2, 24, kDibBitfields, 0, 0, 100}},
        {"rle8 at 4 bits", {40, 4, 2, 4, kDibRle8, 10, 0, 200}},
        {"rle without an image size", {40, 4, 2, 8, kDibRle8, 0, 1, 100}},
        {"rle top-down", {40, 4, -2, 8, kDibRle8, 4, 1, 100}},
        {"rle image past the end", {40, 4, 2, 8, kDibRle8, 1000, 1, 100}},
        {"pixels cut short", {40, 4, 2, 24, kDibRgb, 0, 0, 24}, 1},
        {"table cut short", {40, 8, 1, 8, kDibRgb, 0, 0, 1000}},
        {"masks cut short", {40, 1, 1, 32, kDibBitfields, 0, 0, 8}},
        {"bitfields header too short for masks", {44, 1, 1, 32, kDibBitfields, 0, 0, 100}},
        {"rows that overflow a naive product", {40, 1 << 20, INT32_MIN, 32, kDibRgb, 0, 0, 100}},
        {"width beyond the bound", {40, 0x7FFFFFFF, 1, 32, kDibRgb, 0, 0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> dib = MakeDib(c.shape);
        dib.resize(dib.size() - c.cut);
        EXPECT_FALSE(ReadDibLayout(dib).has_value());
    }
    // An empty span, and a well-formed header cut to 39 bytes, one short of the 40-byte info
    // header, must both be refused before any field is read.
    EXPECT_FALSE(ReadDibLayout({}).has_value());
    std::vector<uint8_t> shortBytes = MakeDib(DibShape{});
    shortBytes.resize(39);
    EXPECT_FALSE(ReadDibLayout(shortBytes).has_value());
}

TEST(DibLayoutTest, ColoursAndDrawingInfoComeFromTheCheckedParts) {
    // Eight pixels at 4 bits make one 4-byte row, and colours-used 2 means an 8-byte table, so 12
    // bytes follow the header.
    DibShape shape{40, 8, 1, 4, kDibRgb, 0, 2, 8 + 4};
    std::vector<uint8_t> dib = MakeDib(shape);
    // Table entries are blue, green, red, reserved.
    const uint8_t table[] = {0x10, 0x20, 0x30, 0, 0xFF, 0x00, 0x80, 0};
    // The table goes directly after the 40-byte header, which is where the layout places it for
    // this shape.
    std::copy(std::begin(table), std::end(table), dib.begin() + 40);
    const auto layout = ReadDibLayout(dib);
    ASSERT_TRUE(layout.has_value());
    // The entry bytes 10 20 30 come back as red 0x30, green 0x20, blue 0x10, so the reader
    // reorders each entry and drops the reserved byte.
    const std::vector<DibColor> colors = ReadDibColors(dib, *layout);
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[0], (DibColor{0x30, 0x20, 0x10}));
    EXPECT_EQ(colors[1], (DibColor{0x80, 0x00, 0xFF}));

    // The drawing info is the header plus the table, 40 + 8 bytes, without the pixels; the
    // header's colours-used field at 32 is kept.
    const std::vector<uint8_t> info = MakeDrawingInfo(dib, *layout);
    ASSERT_EQ(info.size(), 40u + 8u);
    EXPECT_EQ(info[0], 40);
    EXPECT_EQ(info[32], 2); // colours used
    EXPECT_TRUE(std::equal(std::begin(table), std::end(table), info.begin() + 40));

    // A larger header with masks inside becomes a 40-byte header followed by the masks.
    DibShape v5{124, 1, 1, 32, kDibBitfields, 0, 0, 4};
    // In the 124-byte header the three masks sit at 40, 44 and 48, so they are part of the header
    // rather than extra bytes.
    std::vector<uint8_t> big = MakeDib(v5);
    Put32(big, 40, 0x00FF0000);
    Put32(big, 44, 0x0000FF00);
    Put32(big, 48, 0x000000FF);
    const auto bigLayout = ReadDibLayout(big);
    ASSERT_TRUE(bigLayout.has_value());
    // The result is 52 bytes: a header whose size field now reads 40, followed by the 12 mask
    // bytes copied from the larger header's offsets 40..51.
    const std::vector<uint8_t> bigInfo = MakeDrawingInfo(big, *bigLayout);
    ASSERT_EQ(bigInfo.size(), 52u);
    EXPECT_EQ(bigInfo[0], 40);
    EXPECT_TRUE(std::equal(big.begin() + 40, big.begin() + 52, bigInfo.begin() + 40));
}

} // namespace
} // namespace kv
