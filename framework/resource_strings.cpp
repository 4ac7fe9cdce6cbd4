/*
 * Expands %1 to %9 and %% in one left-to-right pass, copying every other character unchanged.
 */
#include "resource_strings.h"

namespace kv {

std::string FormatInserts(const std::string& pattern, const std::string* inserts, size_t count) {
    std::string result;
    result.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // A '%' at the very end is copied as is, as is one followed by anything but '%' or 1-9.
        // Only one digit is read, so "%12" is insert 1 followed by "2".
        if (c != '%' || i + 1 == pattern.size()) {
            result.push_back(c);
            continue;
        }
        const char next = pattern[i + 1];
        if (next == '%') {
            result.push_back('%');
            ++i;
        } else if (next >= '1' && next <= '9') {
            const size_t n = static_cast<size_t>(next - '1');
            if (inserts != nullptr && n < count) {
                result += inserts[n];
            }
            ++i;
        } else {
            result.push_back(c);
        }
    }
    return result;
}

} // namespace kv
