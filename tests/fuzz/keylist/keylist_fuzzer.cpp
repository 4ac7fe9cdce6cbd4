// Fuzzer over the key list reader: any bytes either are refused or give a list that keeps the reader's
// bounds, that the writer writes back to the same list, and that fills the custom key name table.

#include "keyscout/key_list.h"
#include "macros/keynames/key_name_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool HasLineEnd(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<kv::KeyList> list = kv::ParseKeyList(bytes);
    if (!list) {
        return 0;
    }
    Check(list->keyboardName.size() >= 1 && list->keyboardName.size() <= kv::kKeyListLineLimit - 2);
    Check(!HasLineEnd(list->keyboardName));
    for (const kv::KeyListEntry& entry : list->keys) {
        Check(entry.code <= kv::kKeyCodeMask);
        Check(!entry.name.empty() && entry.name.size() <= kv::kKeyListLineLimit);
        Check(!HasLineEnd(entry.name));
    }

    const std::string written = kv::FormatKeyList(list->keyboardName, list->keys);
    Check(kv::ParseKeyList(written) == list);

    kv::KeyNameTable table;
    table.Apply(*list);
    if (!list->keys.empty()) {
        Check(table.Name(list->keys.back().code) == list->keys.back().name);
    }
    return 0;
}
