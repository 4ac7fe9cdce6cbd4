#pragma once
// The common word table: 18 words from one resource string, separated by '|' (consecutive separators
// count as one; missing words stay empty). Entry k names macro kind k; other parts pick words by index.

#include <array>
#include <string>
#include <string_view>

namespace kv {

inline constexpr size_t kCommonWordCount = 18;
using CommonWordTable = std::array<std::string, kCommonWordCount>;

CommonWordTable SplitCommonWords(std::string_view text);

// The program's table, filled at start.
CommonWordTable& CommonWords() noexcept;

} // namespace kv
