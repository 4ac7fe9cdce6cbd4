#pragma once
// Where the parts of a packed device-independent bitmap lie (a BITMAP resource: the info header,
// the colour masks, the colour table and the pixels), read from the bytes and checked against
// their size, so that nothing taken from the header can point outside them. Portable: the picture
// control (stretch_view_win.h) draws with what this gives.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kv {

inline constexpr uint32_t kDibRgb = 0;
inline constexpr uint32_t kDibRle8 = 1;
inline constexpr uint32_t kDibRle4 = 2;
inline constexpr uint32_t kDibBitfields = 3;
inline constexpr size_t kDibInfoHeaderSize = 40; // BITMAPINFOHEADER
inline constexpr uint32_t kDibMaxColors = 256;

struct DibLayout {
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0; // negative: the rows run top-down
    uint16_t bitCount = 0;
    uint32_t compression = kDibRgb;
    // Entries of the colour table: the colours-used field, or 2^bits when it is 0, never more than
    // 2^bits; 0 above 8 bits per pixel (no table, no palette).
    uint32_t colorCount = 0;
    // Offsets from the start of the bytes. The masks are present with BI_BITFIELDS: after a 40-byte
    // header, inside a larger one.
    std::optional<size_t> masksOffset;
    size_t colorTableOffset = 0;
    size_t pixelOffset = 0;
    // The pixel bytes drawing reads: whole rows for uncompressed bitmaps, the image size for RLE.
    size_t pixelBytes = 0;
};

// The layout of `dib`, or nullopt when the header is malformed or any part lies past the end:
// a header shorter than a BITMAPINFOHEADER or longer than the bytes, no width or height, a bit
// count other than 1, 4, 8, 16, 24 or 32, a compression the bit count cannot have, or pixel rows
// that do not fit.
std::optional<DibLayout> ReadDibLayout(std::span<const uint8_t> dib) noexcept;

struct DibColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const DibColor&, const DibColor&) = default;
};

// The colour table's entries (colorCount of them), for the palette.
std::vector<DibColor> ReadDibColors(std::span<const uint8_t> dib, const DibLayout& layout);

// The info block to draw with: a 40-byte header with the layout's values (its colours-used field
// set to colorCount), followed by the three masks for BI_BITFIELDS and the colour table, so that
// the system reads nothing the layout has not checked.
std::vector<uint8_t> MakeDrawingInfo(std::span<const uint8_t> dib, const DibLayout& layout);

} // namespace kv
