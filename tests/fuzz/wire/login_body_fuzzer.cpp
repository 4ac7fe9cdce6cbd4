// Fuzzer over the Login body parser: an accepted body is exactly what the builder writes for what was
// read, and a refused one has no NUL or not exactly 18 bytes after its first.

#include "fuzz_check.h"

#include "netclient/wire/login_body.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

using kvfuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> body(data, size);
    const std::optional<kv::wire::LoginRequest> request = kv::wire::ParseLoginBody(body);

    const auto nul = std::find(body.begin(), body.end(), uint8_t{0});
    const bool wellFormed = nul != body.end() && body.end() - nul == 19;
    Check(request.has_value() == wellFormed);
    if (request) {
        const std::optional<std::vector<uint8_t>> built = kv::wire::BuildLoginBody(*request);
        Check(built.has_value());
        Check(*built == std::vector<uint8_t>(body.begin(), body.end()));
    }
    return 0;
}
