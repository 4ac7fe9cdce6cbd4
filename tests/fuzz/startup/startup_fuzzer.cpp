// Fuzzer over the handover block reader and the command line: any bytes either are refused or give a
// request that the writer writes back to the same bytes; any line walks to an end, and every request
// it gives can be handed over and read back.

#include "shell/startup/command_line.h"
#include "shell/startup/handover_block.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Aborts so libFuzzer keeps the failing input.
void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// CheckLine uses this to accept a refused build: a request whose strings hold a NUL may fail to
// build.
bool HasNul(const kv::HandoverRequest& request) {
    for (const std::string* text : {&request.first, &request.second, &request.third}) {
        if (text->find('\0') != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Reads the same bytes three ways. Exact must fill the whole block, within allows bytes after the
// block, and body reads without the length prefix. An exact read must agree with within, rebuild
// to the same bytes, and read the same body after the prefix. A within read must rebuild to a
// prefix of the input. A body read must rebuild to the length prefix followed by these bytes.
void CheckBlocks(std::span<const uint8_t> bytes) {
    const std::optional<kv::HandoverRequest> exact = kv::ParseHandoverBlock(bytes, kv::HandoverFit::kExact);
    const std::optional<kv::HandoverRequest> within = kv::ParseHandoverBlock(bytes, kv::HandoverFit::kWithin);
    if (exact) {
        Check(within == exact);
        const std::optional<std::vector<uint8_t>> built = kv::BuildHandoverBlock(*exact);
        Check(built && std::span<const uint8_t>(*built).size() == bytes.size());
        Check(std::equal(built->begin(), built->end(), bytes.begin()));
        Check(kv::ParseHandoverBody(bytes.subspan(kv::kHandoverLengthSize)) == exact);
    }
    if (within) {
        const std::optional<std::vector<uint8_t>> built = kv::BuildHandoverBlock(*within);
        Check(built && built->size() <= bytes.size());
        Check(std::equal(built->begin(), built->end(), bytes.begin()));
    }
    const std::optional<kv::HandoverRequest> body = kv::ParseHandoverBody(bytes);
    if (body) {
        const std::optional<std::vector<uint8_t>> built = kv::BuildHandoverBlock(*body);
        Check(built && built->size() == bytes.size() + kv::kHandoverLengthSize);
        Check(std::equal(built->begin() + kv::kHandoverLengthSize, built->end(), bytes.begin()));
    }
}

// Each token is non-empty and lies inside the line, so there can be at most line.size() tokens.
// This bounds the loop, and once it ends Next must stay empty.
void CheckLine(std::string_view line) {
    kv::TokenWalk walk(line);
    size_t count = 0;
    while (const std::optional<std::string_view> token = walk.Next()) {
        Check(!token->empty());
        Check(token->data() >= line.data() && token->data() + token->size() <= line.data() + line.size());
        Check(++count <= line.size());
    }
    Check(!walk.Next());

    // Both parsers must give requests with a first string and no third. A request that builds must
    // read back exactly; one that fails to build must contain a NUL or come from a line longer
    // than the body cap.
    for (const kv::CommandLineOptions& options :
         {kv::ParseCommandLineArguments(line), kv::ParseFullCommandLine(line)}) {
        Check(options.requests.size() <= line.size());
        for (const kv::HandoverRequest& request : options.requests) {
            Check(!request.first.empty());
            Check(request.third.empty());
            const std::optional<std::vector<uint8_t>> built = kv::BuildHandoverBlock(request);
            if (!built) {
                Check(HasNul(request) || line.size() > kv::kHandoverBodyCap);
                continue;
            }
            Check(kv::ParseHandoverBlock(*built, kv::HandoverFit::kExact) == request);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    CheckBlocks(bytes);
    CheckLine(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
