// Fuzzer over the memory block reader: any bytes either are refused or give a request whose body
// (as the writer writes it) is exactly the block's front, ending at the third NUL within the cap.

#include "shell/handover/received_block.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> block(data, size);
    const std::optional<kv::HandoverRequest> request = kv::ParseHandoverMemoryBlock(block);
    const size_t nuls = static_cast<size_t>(
        std::count(block.begin() + std::min<size_t>(1, size),
                   block.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(size, kv::kHandoverBodyCap)),
                   uint8_t{0}));
    if (!request) {
        Check(size == 0 || nuls < 3);
        return 0;
    }
    Check(size >= kv::kHandoverBodyMin);
    const std::optional<std::vector<uint8_t>> built = kv::BuildHandoverBlock(*request);
    Check(built.has_value());
    const std::span<const uint8_t> body = std::span<const uint8_t>(*built).subspan(kv::kHandoverLengthSize);
    Check(body.size() <= size && body.size() <= kv::kHandoverBodyCap);
    Check(std::equal(body.begin(), body.end(), block.begin()));
    Check(body.back() == 0);
    return 0;
}
