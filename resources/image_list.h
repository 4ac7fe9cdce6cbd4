#pragma once
// The shared 16x16 image list: bitmap 24000 of the language library is a horizontal strip of
// 16x16 pictures with the mask colour RGB(255,0,255). Picture k is macro kind code k for the codes
// 0 to 17; the additional-data record (kind 254) has the picture after them. When the program
// builds the list it appends its own 16x16 icon after the strip.
//
// resources/art/kinds.art draws the pictures in this order; tools/mkart.py refuses another order.

#define KV_IMAGE_SIZE 16
#define KV_IMAGE_MASK_RGB 0xFF00FF        // RGB(255,0,255) as 0xRRGGBB
#define KV_IMAGE_INDEX_ADDITIONAL_DATA 18 // kind 254
#define KV_IMAGE_STRIP_COUNT 19           // pictures in bitmap 24000
#define KV_IMAGE_INDEX_PROGRAM_ICON 19    // appended by the program, not in the bitmap

#ifndef RC_INVOKED
#include <cstdint>

namespace kv {

// Image index of a macro kind code in the shared image list; kinds without a picture get 0 (the
// plain macro).
constexpr int ImageIndexOfKind(uint32_t kind) {
    if (kind <= 17) {
        return static_cast<int>(kind);
    }
    return kind == 254 ? KV_IMAGE_INDEX_ADDITIONAL_DATA : 0;
}

} // namespace kv
#endif
