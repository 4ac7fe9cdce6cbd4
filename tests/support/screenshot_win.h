#pragma once
// Pictures of the whole screen (the display the test runs on) for a person to look at after a test.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kv_test {

struct ScreenPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb; // rows top first, three bytes (red, green, blue) per pixel
};

// What the screen shows now; empty (zero size) when it could not be read.
ScreenPicture CaptureScreen();

// Saves the screen as a PNG file when `path` ends in ".png", otherwise as a 24-bit BMP file.
bool SaveScreen(const std::string& path);

// Whether the screen shows what `window` painted into its client area. A window's thread hands what
// it painted to the display in its own time; a window covered by another never matches.
bool ScreenShowsClientArea(HWND window);

} // namespace kv_test

// The end-to-end tests call it from their own namespace.
namespace kv::e2e {
using kv_test::SaveScreen;
} // namespace kv::e2e
