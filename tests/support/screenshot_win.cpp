/*
 * Reads the screen through GDI to save or compare what it shows. CaptureScreen copies the whole
 * virtual screen, which spans every monitor and may start at negative coordinates, into a top-down
 * 24-bit DIB section. It then repacks that section's blue-green-red rows, padded to four bytes,
 * into the packed RGB rows of a ScreenPicture. SaveScreen passes the picture to the PNG writer or
 * to WriteBmp, which flips it back to bottom-up BGR. ScreenShowsClientArea copies the same
 * rectangle from the window's own DC and from the screen DC and compares them as 32-bit pixels.
 */
#include "screenshot_win.h"

#include <windows.h>

#include <fstream>

#include "framework/win/handle_win.h"
#include "framework/win/scoped_win.h"
#include "png_writer.h"

namespace kv_test {

namespace {

// Compares the tail case-insensitively, so "shot.PNG" also matches; a text shorter than the tail
// never does.
bool EndsWith(const std::string& text, const char* tail) {
    const std::string end(tail);
    if (text.size() < end.size()) {
        return false;
    }
    return ::lstrcmpiA(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

// A bottom-up 24-bit BMP file, blue-green-red with rows padded to four bytes.
bool WriteBmp(const std::string& path, const ScreenPicture& picture) {
    // Rows are padded to a multiple of four bytes: width 5 gives 15 bytes, rounded up to 16.
    const std::size_t stride = (static_cast<std::size_t>(picture.width) * 3 + 3) & ~std::size_t{3};
    std::vector<uint8_t> pixels(stride * picture.height);
    for (std::size_t y = 0; y < picture.height; ++y) {
        const uint8_t* from = &picture.rgb[y * picture.width * 3];
        // Picture row y goes to file row height − 1 − y because a positive biHeight means
        // bottom-up, and each pixel swaps red and blue.
        uint8_t* to = &pixels[(picture.height - 1 - y) * stride];
        for (std::size_t x = 0; x < picture.width; ++x) {
            to[x * 3] = from[x * 3 + 2];
            to[x * 3 + 1] = from[x * 3 + 1];
            to[x * 3 + 2] = from[x * 3];
        }
    }
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = static_cast<LONG>(picture.width);
    header.biHeight = static_cast<LONG>(picture.height);
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(pixels.size());
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42; // "BM"
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    out.close();
    // The stream is checked after close, so a failed open, write or flush all give false.
    return static_cast<bool>(out);
}

// The pixels of `area` of what `dc` shows.
std::vector<uint32_t> Pixels(HDC dc, const RECT& area) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    const kv::UniqueHdc memory(::CreateCompatibleDC(dc));
    const kv::UniqueHbitmap bitmap(::CreateCompatibleBitmap(dc, width, height));
    if (!memory || !bitmap) {
        return {};
    }
    {
        // The selection lasts only for the copy, so GetDIBits reads the bitmap after `selected` is
        // gone.
        const kv::SelectedObject selected(memory.get(), bitmap.get());
        ::BitBlt(memory.get(), 0, 0, width, height, dc, area.left, area.top, SRCCOPY);
    }
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    // A negative height asks for the top row first; at 32 bits a pixel is one uint32_t and rows
    // need no padding, so the vector holds exactly width × height values.
    header.biHeight = -height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    ::GetDIBits(memory.get(), bitmap.get(), 0, static_cast<UINT>(height), pixels.data(),
                reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    return pixels;
}

} // namespace

bool ScreenShowsClientArea(HWND window) {
    RECT client{};
    // The client rectangle starts at 0, 0, so right and bottom are its size; an unreadable or
    // empty client area counts as shown.
    if (!::GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) {
        return true;
    }
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);
    const RECT onScreen{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    const kv::WindowDc own(window);
    const kv::WindowDc screen(nullptr);
    return own && screen && Pixels(own.get(), client) == Pixels(screen.get(), onScreen);
}

ScreenPicture CaptureScreen() {
    // The virtual screen's left and top can be negative when a monitor lies left of or above the
    // primary one.
    const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (width <= 0 || height <= 0) {
        return {};
    }
    const kv::WindowDc screen(nullptr);
    if (!screen) {
        return {};
    }
    const kv::UniqueHdc memory(::CreateCompatibleDC(screen.get()));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const kv::UniqueHbitmap bitmap(
        ::CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!memory || !bitmap || bits == nullptr) {
        return {};
    }
    {
        // GdiFlush runs before the block ends, so batched GDI work has reached `bits` before they
        // are read below.
        const kv::SelectedObject selected(memory.get(), bitmap.get());
        if (!selected.ok() ||
            !::BitBlt(memory.get(), 0, 0, width, height, screen.get(), left, top, SRCCOPY)) {
            return {};
        }
        ::GdiFlush();
    }
    ScreenPicture picture;
    picture.width = static_cast<uint32_t>(width);
    picture.height = static_cast<uint32_t>(height);
    picture.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // The DIB section's rows are padded to four bytes like the BMP's, so rows are read at `stride`
    // and red and blue are swapped back; the copy is made while `bitmap`, which owns `bits`, is
    // still alive.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    const auto* source = static_cast<const uint8_t*>(bits);
    for (std::size_t y = 0; y < picture.height; ++y) {
        const uint8_t* from = source + y * stride;
        uint8_t* to = &picture.rgb[y * picture.width * 3];
        for (std::size_t x = 0; x < picture.width; ++x) {
            to[x * 3] = from[x * 3 + 2];
            to[x * 3 + 1] = from[x * 3 + 1];
            to[x * 3 + 2] = from[x * 3];
        }
    }
    return picture;
}

bool SaveScreen(const std::string& path) {
    const ScreenPicture picture = CaptureScreen();
    // An empty picture means the capture failed, so nothing is written.
    if (picture.rgb.empty()) {
        return false;
    }
    if (EndsWith(path, ".png")) {
        return WritePng(path, picture.width, picture.height, picture.rgb);
    }
    return WriteBmp(path, picture);
}

} // namespace kv_test
