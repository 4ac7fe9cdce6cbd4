// The picture control drawing real bitmaps of each header form into a 32-bit bitmap, read back
// pixel by pixel: 24 bits without a palette, 4 bits with a full table from colours-used 0,
// 16-bit BI_BITFIELDS with its masks, a missing or malformed picture that draws nothing.

#include "shell/dialogs/stretch_view_win.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/win/handle_win.h"
#include "framework/win/scoped_win.h"
#include "resources/resource_ids.h"
#include "shell/dialogs/dialogs_test_support_win.h"

namespace kv_test {
namespace {

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// A 40-byte header for a bitmap `width` x `height` (bottom-up).
std::vector<uint8_t> Header(int width, int height, int bitCount, uint32_t compression, uint32_t colorsUsed) {
    std::vector<uint8_t> bytes(40, 0);
    Put32(bytes, 0, 40);
    Put32(bytes, 4, static_cast<uint32_t>(width));
    Put32(bytes, 8, static_cast<uint32_t>(height));
    bytes[12] = 1;
    bytes[14] = static_cast<uint8_t>(bitCount);
    Put32(bytes, 16, compression);
    Put32(bytes, 32, colorsUsed);
    return bytes;
}

void Append32(std::vector<uint8_t>& bytes, uint32_t value) {
    bytes.resize(bytes.size() + 4);
    Put32(bytes, bytes.size() - 4, value);
}

// A 32-bit top-down drawing surface filled with grey.
class Surface {
public:
    static constexpr int kSize = 40;
    Surface() {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kSize;
        info.bmiHeader.biHeight = -kSize;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        m_dc.reset(::CreateCompatibleDC(nullptr));
        m_bitmap.reset(::CreateDIBSection(m_dc.get(), &info, DIB_RGB_COLORS,
                                          reinterpret_cast<void**>(&m_bits), nullptr, 0));
        m_old = ::SelectObject(m_dc.get(), m_bitmap.get());
        for (int i = 0; i < kSize * kSize; ++i) {
            m_bits[i] = 0x808080;
        }
    }
    ~Surface() { ::SelectObject(m_dc.get(), m_old); }
    HDC dc() const { return m_dc.get(); }
    // The pixel as 0xRRGGBB.
    uint32_t At(int x, int y) const {
        ::GdiFlush();
        return m_bits[y * kSize + x] & 0xFFFFFF;
    }

private:
    kv::UniqueHdc m_dc;
    kv::UniqueHbitmap m_bitmap;
    HGDIOBJ m_old = nullptr;
    uint32_t* m_bits = nullptr;
};

const RECT kWhole{0, 0, Surface::kSize, Surface::kSize};

TEST(StretchView, TwentyFourBitsAreDrawnStretchedWithoutAPalette) {
    // 2 x 2, bottom-up: the first row in the bytes is the bottom one. Pixels are blue, green, red.
    std::vector<uint8_t> dib = Header(2, 2, 24, 0, 0);
    const uint8_t rows[] = {0,   0, 255, 0,   255, 0,   0, 0,  // bottom: red, green, padding
                            255, 0, 0,   255, 255, 255, 0, 0}; // top: blue, white, padding
    dib.insert(dib.end(), std::begin(rows), std::end(rows));
    kv::CStretchView view;
    ASSERT_TRUE(view.LoadPictureData(dib));
    EXPECT_EQ(view.Palette(), nullptr);
    Surface surface;
    view.Draw(surface.dc(), kWhole);
    EXPECT_EQ(surface.At(5, 5), 0x0000FFu);   // top left: blue
    EXPECT_EQ(surface.At(35, 5), 0xFFFFFFu);  // top right: white
    EXPECT_EQ(surface.At(5, 35), 0xFF0000u);  // bottom left: red
    EXPECT_EQ(surface.At(35, 35), 0x00FF00u); // bottom right: green
}

TEST(StretchView, FourBitsWithColoursUsedZeroTakeSixteenColours) {
    std::vector<uint8_t> dib = Header(2, 1, 4, 0, 0);
    for (uint32_t i = 0; i < 16; ++i) {
        Append32(dib, i == 15 ? 0x00123456u : i * 0x010101u); // 0x00RRGGBB as an RGBQUAD
    }
    dib.push_back(0xF0); // pixel 0 is colour 15, pixel 1 colour 0
    dib.insert(dib.end(), 3, 0);
    kv::CStretchView view;
    ASSERT_TRUE(view.LoadPictureData(dib));
    ASSERT_NE(view.Palette(), nullptr);
    EXPECT_EQ(::GetPaletteEntries(view.Palette(), 0, 0, nullptr), 16u);
    PALETTEENTRY last{};
    ASSERT_EQ(::GetPaletteEntries(view.Palette(), 15, 1, &last), 1u);
    EXPECT_EQ(last.peRed, 0x12);
    EXPECT_EQ(last.peGreen, 0x34);
    EXPECT_EQ(last.peBlue, 0x56);
    Surface surface;
    view.Draw(surface.dc(), kWhole);
    EXPECT_EQ(surface.At(5, 20), 0x123456u);
    EXPECT_EQ(surface.At(35, 20), 0x000000u);
}

TEST(StretchView, BitfieldsPixelsStartAfterTheMasks) {
    // 5-6-5 masks; one pixel of pure green (0x07E0) and one of pure blue (0x001F).
    std::vector<uint8_t> dib = Header(2, 1, 16, 3, 0);
    Append32(dib, 0xF800);
    Append32(dib, 0x07E0);
    Append32(dib, 0x001F);
    const uint8_t pixels[] = {0xE0, 0x07, 0x1F, 0x00};
    dib.insert(dib.end(), std::begin(pixels), std::end(pixels));
    kv::CStretchView view;
    ASSERT_TRUE(view.LoadPictureData(dib));
    ASSERT_TRUE(view.Layout()->masksOffset.has_value());
    EXPECT_EQ(view.Layout()->pixelOffset, 52u);
    Surface surface;
    view.Draw(surface.dc(), kWhole);
    EXPECT_EQ(surface.At(5, 20) & 0xFF00FFu, 0u); // green only
    EXPECT_GE((surface.At(5, 20) >> 8) & 0xFF, 0xF0u);
    EXPECT_EQ(surface.At(35, 20) & 0xFFFF00u, 0u); // blue only
    EXPECT_GE(surface.At(35, 20) & 0xFF, 0xF0u);
}

TEST(StretchView, MissingOrMalformedPictureDrawsNothing) {
    DialogsLibraryScope library;
    kv::CStretchView view;
    EXPECT_FALSE(view.LoadPicture(65000));
    Surface surface;
    view.Draw(surface.dc(), kWhole);
    EXPECT_EQ(surface.At(20, 20), 0x808080u);

    // A header whose colours run past the bytes.
    std::vector<uint8_t> cut = Header(2, 1, 8, 0, 0);
    cut.resize(cut.size() + 40);
    EXPECT_FALSE(view.LoadPictureData(cut));
    view.Draw(surface.dc(), kWhole);
    EXPECT_EQ(surface.At(20, 20), 0x808080u);

    // The shipped picture loads and draws.
    EXPECT_TRUE(view.LoadPicture(IDB_ABOUT_PICTURE));
    view.Draw(surface.dc(), kWhole);
    EXPECT_NE(surface.At(20, 20), 0x808080u);
}

} // namespace
} // namespace kv_test
