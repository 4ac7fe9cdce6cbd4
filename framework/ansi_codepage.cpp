#include "ansi_codepage.h"

#include <cstdint>

namespace kv {

namespace {

// Unicode code points of the bytes 0x80 to 0x9F in Windows-1252. The five bytes the code page leaves
// undefined map to the C1 control of the same number, as the system's own table does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char ToCp1252(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        return static_cast<char>(unit);
    }
    for (unsigned i = 0; i < 32; ++i) {
        if (kCp1252High[i] == unit) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

class Cp1252 final : public IAnsiConverter {
public:
    std::string FromUtf16(std::u16string_view text) const override {
        std::string result;
        result.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t unit = text[i];
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] <= 0xDFFF) {
                ++i; // a character beyond the basic plane: one replacement for the pair
                result.push_back('?');
            } else {
                result.push_back(ToCp1252(unit));
            }
        }
        return result;
    }
};

} // namespace

const IAnsiConverter& Cp1252Converter() noexcept {
    static const Cp1252 converter;
    return converter;
}

} // namespace kv
