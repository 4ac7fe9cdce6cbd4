// Feeds arbitrary bytes to the bitmap header reader and checks what it accepts against the bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "shell/dialogs/dib_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> dib(data, size);
    const auto layout = kv::ReadDibLayout(dib);
    if (!layout) {
        return 0;
    }
    // An accepted layout must keep the pixels inside the input and the 4-byte color entries before
    // them, stay within kDibMaxColors, and at 8 bits or fewer have no more colors than the bits
    // can index, e.g. 16 for 4 bits.
    if (layout->pixelOffset > size || layout->pixelBytes > size - layout->pixelOffset ||
        layout->colorTableOffset + static_cast<size_t>(layout->colorCount) * 4 > layout->pixelOffset ||
        layout->colorCount > kv::kDibMaxColors ||
        (layout->bitCount <= 8 && layout->colorCount > (1u << layout->bitCount))) {
        std::abort();
    }
    const auto colors = kv::ReadDibColors(dib, *layout);
    const auto info = kv::MakeDrawingInfo(dib, *layout);
    // The readers must give one color per entry and drawing info at least a full info header long.
    if (colors.size() != layout->colorCount || info.size() < kv::kDibInfoHeaderSize) {
        std::abort();
    }
    return 0;
}
