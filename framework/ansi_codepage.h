#pragma once
// Conversion of UTF-16 text to the system's ANSI code page, for the wide strings that archives may hold.

#include <string>
#include <string_view>

namespace kv {

class IAnsiConverter {
public:
    virtual ~IAnsiConverter() = default;
    // Converts UTF-16 code units to ANSI bytes; characters without an ANSI form become '?'.
    virtual std::string FromUtf16(std::u16string_view text) const = 0;
};

// Windows-1252: code points below 0x80 as they are, the Latin-1 range and the 1252 specials to their
// bytes, everything else (and unpaired surrogates) to '?'. Portable; the same on every machine.
const IAnsiConverter& Cp1252Converter() noexcept;

// The system's ANSI code page: the Windows conversion (CP_ACP) in the Windows build, Windows-1252 elsewhere.
const IAnsiConverter& SystemAnsiConverter() noexcept;

} // namespace kv
