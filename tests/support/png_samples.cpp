// Writes sample pictures for check_png.py: for each, <name>.png and the pixels it should decode to,
// <name>.rgb. Usage: kv_png_samples FOLDER

#include "png_writer.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Sample {
    std::string name;
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> rgb;
};

Sample Make(std::string name, uint32_t width, uint32_t height, uint8_t (*colour)(uint32_t, uint32_t, int)) {
    Sample s{std::move(name), width, height, {}};
    s.rgb.reserve(static_cast<std::size_t>(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                s.rgb.push_back(colour(x, y, c));
            }
        }
    }
    return s;
}

// Noise that neither runs nor repeats the row above.
uint8_t Noise(uint32_t x, uint32_t y, int c) {
    uint32_t v = x * 2654435761u ^ (y + 1) * 40503u ^ static_cast<uint32_t>(c + 1) * 97u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return static_cast<uint8_t>(v >> 7);
}

// What a screen shows: a plain background, rectangles, identical rows, a band of noise.
uint8_t Screen(uint32_t x, uint32_t y, int c) {
    if (y >= 90 && y < 110) {
        return Noise(x, y, c);
    }
    if (x >= 40 && x < 160 && y >= 20 && y < 80) {
        return c == 1 ? 0 : 255;
    }
    if ((x / 7 + y / 5) % 11 == 0) {
        return static_cast<uint8_t>(x * (c + 1));
    }
    return static_cast<uint8_t>(c == 2 ? 168 : 58);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kv_png_samples FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<Sample> samples;
    samples.push_back({"two-by-two", 2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}});
    samples.push_back({"one-pixel", 1, 1, {12, 34, 56}});
    samples.push_back(Make("screen", 300, 200, &Screen));
    samples.push_back(Make("noise", 61, 7, &Noise));
    samples.push_back(Make("long-run", 1000, 2, [](uint32_t, uint32_t, int c) { return uint8_t(c * 40); }));
    // Rows longer than deflate's window: the row above is out of reach.
    samples.push_back(Make("wide", 11000, 3, [](uint32_t x, uint32_t, int c) { return uint8_t(x / 3 + c); }));
    for (const Sample& s : samples) {
        const std::string base = folder + "/" + s.name;
        if (!kv_test::WritePng(base + ".png", s.width, s.height, s.rgb)) {
            std::fprintf(stderr, "could not write %s.png\n", base.c_str());
            return 1;
        }
        std::ofstream raw(base + ".rgb", std::ios::binary | std::ios::trunc);
        raw.write(reinterpret_cast<const char*>(s.rgb.data()), static_cast<std::streamsize>(s.rgb.size()));
        if (!raw) {
            std::fprintf(stderr, "could not write %s.rgb\n", base.c_str());
            return 1;
        }
    }
    return 0;
}
