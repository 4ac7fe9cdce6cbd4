/*
 * Reads a packed DIB's header fields as little-endian values and checks each part that drawing
 * needs against the byte count: header size, dimensions, bit count with compression, masks, colour
 * table and pixel bytes. ReadDibLayout must succeed first. ReadDibColors and MakeDrawingInfo then
 * take their offsets and counts from the layout it returns, so they should only be given a layout
 * read from the same bytes.
 */
#include "shell/dialogs/dib_layout.h"

#include <algorithm>

namespace kv {

namespace {

// The caller keeps at+3 inside the bytes: the fixed header offsets lie below the 40 bytes already
// checked, and the mask offsets are covered by the later table check.
uint32_t ReadU32(std::span<const uint8_t> bytes, size_t at) noexcept {
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

uint16_t ReadU16(std::span<const uint8_t> bytes, size_t at) noexcept {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void WriteU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// Field offsets of a BITMAPINFOHEADER.
constexpr size_t kWidthAt = 4;
constexpr size_t kHeightAt = 8;
constexpr size_t kBitCountAt = 14;
constexpr size_t kCompressionAt = 16;
constexpr size_t kSizeImageAt = 20;
constexpr size_t kColorsUsedAt = 32;
constexpr size_t kMasksSize = 12;
// Larger widths are not pictures this program ships; the bound keeps the row arithmetic small.
constexpr int64_t kMaxWidth = 1 << 20;

// Run-length compression needs its exact bit count and bitfields need 16 or 32 bits; any other
// compression code is refused.
bool CompressionFits(uint32_t compression, uint16_t bitCount) noexcept {
    switch (compression) {
    case kDibRgb:
        return true;
    case kDibRle8:
        return bitCount == 8;
    case kDibRle4:
        return bitCount == 4;
    case kDibBitfields:
        return bitCount == 16 || bitCount == 32;
    default:
        return false;
    }
}

} // namespace

std::optional<DibLayout> ReadDibLayout(std::span<const uint8_t> dib) noexcept {
    if (dib.size() < kDibInfoHeaderSize) {
        return std::nullopt;
    }
    DibLayout layout;
    layout.headerSize = ReadU32(dib, 0);
    if (layout.headerSize < kDibInfoHeaderSize || layout.headerSize > dib.size()) {
        return std::nullopt;
    }
    layout.width = static_cast<int32_t>(ReadU32(dib, kWidthAt));
    layout.height = static_cast<int32_t>(ReadU32(dib, kHeightAt));
    layout.bitCount = ReadU16(dib, kBitCountAt);
    layout.compression = ReadU32(dib, kCompressionAt);
    const uint32_t sizeImage = ReadU32(dib, kSizeImageAt);
    const uint32_t colorsUsed = ReadU32(dib, kColorsUsedAt);

    // The sign of the height gives only the row order. The magnitude is taken in 64 bits, so
    // negating the most negative 32-bit height cannot overflow.
    const int64_t rows = layout.height < 0 ? -static_cast<int64_t>(layout.height) : layout.height;
    if (layout.width <= 0 || layout.width > kMaxWidth || rows == 0) {
        return std::nullopt;
    }
    switch (layout.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return std::nullopt;
    }
    if (!CompressionFits(layout.compression, layout.bitCount)) {
        return std::nullopt;
    }
    const bool rle = layout.compression == kDibRle8 || layout.compression == kDibRle4;
    if (rle && layout.height < 0) {
        return std::nullopt; // run-length pictures are bottom-up only
    }

    size_t at = layout.headerSize;
    // After a 40-byte header, the three 4-byte masks follow it and push the colour table 12 bytes
    // further. A header of 52 bytes or more holds them at offset 40. A header of 41 to 51 bytes
    // has room for neither and is refused.
    if (layout.compression == kDibBitfields) {
        if (layout.headerSize == kDibInfoHeaderSize) {
            layout.masksOffset = at;
            at += kMasksSize;
        } else if (layout.headerSize >= kDibInfoHeaderSize + kMasksSize) {
            layout.masksOffset = kDibInfoHeaderSize; // the masks are the larger header's next fields
        } else {
            return std::nullopt;
        }
    }
    // Only 8 bits per pixel or fewer have a table. At 4 bits, colours-used 0 gives 16 entries, 300
    // gives 16 and 5 gives 5.
    if (layout.bitCount <= 8) {
        const uint32_t full = 1u << layout.bitCount;
        layout.colorCount = colorsUsed == 0 ? full : std::min(colorsUsed, full);
    }
    layout.colorTableOffset = at;
    // At 4 bytes per entry, the 64-bit sum cannot wrap before it is compared with the size.
    const uint64_t afterTable = static_cast<uint64_t>(at) + static_cast<uint64_t>(layout.colorCount) * 4;
    if (afterTable > dib.size()) {
        return std::nullopt;
    }
    layout.pixelOffset = static_cast<size_t>(afterTable);

    const uint64_t remaining = dib.size() - layout.pixelOffset;
    uint64_t needed = 0;
    // Run-length data has no row size to derive it from, so the header's image size is taken as it
    // stands and must not be zero.
    if (rle) {
        needed = sizeImage;
        if (needed == 0) {
            return std::nullopt;
        }
    } else {
        // Rows are padded to 4 bytes: width 13 at 24 bits is 312 bits, rounded up to 320, a stride
        // of 40 bytes. With width at most 2^20, stride times rows stays far inside 64 bits.
        const uint64_t stride = (static_cast<uint64_t>(layout.width) * layout.bitCount + 31) / 32 * 4;
        needed = stride * static_cast<uint64_t>(rows);
    }
    if (needed > remaining) {
        return std::nullopt;
    }
    layout.pixelBytes = static_cast<size_t>(needed);
    return layout;
}

// Stops early rather than read past the bytes, so a layout from other bytes can yield fewer than
// colorCount entries.
std::vector<DibColor> ReadDibColors(std::span<const uint8_t> dib, const DibLayout& layout) {
    std::vector<DibColor> colors;
    colors.reserve(layout.colorCount);
    for (uint32_t i = 0; i < layout.colorCount; ++i) {
        const size_t at = layout.colorTableOffset + static_cast<size_t>(i) * 4;
        if (at + 4 > dib.size()) {
            break;
        }
        // RGBQUAD: blue, green, red, reserved.
        colors.push_back(DibColor{dib[at + 2], dib[at + 1], dib[at]});
    }
    return colors;
}

std::vector<uint8_t> MakeDrawingInfo(std::span<const uint8_t> dib, const DibLayout& layout) {
    // The header size field is rewritten to 40, and colours-used and colours-important become
    // colorCount and 0. Width, height, bit count, compression and image size are copied as read.
    std::vector<uint8_t> info(dib.begin(), dib.begin() + static_cast<std::ptrdiff_t>(kDibInfoHeaderSize));
    info[0] = static_cast<uint8_t>(kDibInfoHeaderSize);
    info[1] = info[2] = info[3] = 0;
    for (size_t i = 0; i < 4; ++i) {
        info[kColorsUsedAt + i] = static_cast<uint8_t>(layout.colorCount >> (8 * i));
        info[kColorsUsedAt + 4 + i] = 0; // colours important: all
    }
    // The masks go right after the 40-byte header wherever they sat in the source, which is where
    // a 40-byte BI_BITFIELDS header expects them.
    if (layout.masksOffset) {
        for (size_t i = 0; i < 3; ++i) {
            WriteU32(info, ReadU32(dib, *layout.masksOffset + i * 4));
        }
    }
    // Above 8 bits per pixel colorCount is 0 and no table is appended.
    const auto table = dib.subspan(layout.colorTableOffset, static_cast<size_t>(layout.colorCount) * 4);
    info.insert(info.end(), table.begin(), table.end());
    return info;
}

} // namespace kv
