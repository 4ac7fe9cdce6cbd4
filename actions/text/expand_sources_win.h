#pragma once
// What text expansion reads from the system: the local time, files and the user's currency symbol.

#include "actions/text/text_expand.h"

namespace kv {

// The most a $(File:...) variable reads; the contents are cut there.
inline constexpr std::size_t kMaxFileVariableBytes = 1u << 20;

class WinExpandSources : public IExpandSources {
public:
    std::optional<std::tm> LocalTime() override;
    // Only ordinary disk files: device names, pipes and consoles give nothing, so that a read can
    // never wait for a writer.
    std::string FileContents(const std::string& path) override;
    std::string CurrencySymbol() override;
};

} // namespace kv
