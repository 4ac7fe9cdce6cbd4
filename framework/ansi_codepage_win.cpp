/*
 * The Windows build's SystemAnsiConverter: a single static converter that first calls
 * WideCharToMultiByte with CP_ACP and no buffer to learn the output size, then converts a second
 * time into a string of exactly that size.
 */
#include "ansi_codepage.h"

#include <windows.h>

#include <climits>

namespace kv {

namespace {

class SystemCodePage final : public IAnsiConverter {
public:
    std::string FromUtf16(std::u16string_view text) const override {
        // Empty input, or more than INT_MAX / 4 units, gives an empty string.
        if (text.empty() || text.size() > INT_MAX / 4) {
            return {};
        }
        const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
        const int units = static_cast<int>(text.size());
        const int size = WideCharToMultiByte(CP_ACP, 0, wide, units, nullptr, 0, nullptr, nullptr);
        if (size <= 0) {
            return {};
        }
        std::string result(static_cast<size_t>(size), '\0');
        WideCharToMultiByte(CP_ACP, 0, wide, units, result.data(), size, nullptr, nullptr);
        return result;
    }
};

} // namespace

const IAnsiConverter& SystemAnsiConverter() noexcept {
    static const SystemCodePage converter;
    return converter;
}

} // namespace kv
