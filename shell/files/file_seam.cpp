/*
 * Builds and recognizes the names of the temporary files that atomic writes go through, and joins
 * folder and file names. A temporary name is the file name, ".tmp-", the process id, "-" and a
 * count. The recognizer takes only that exact shape, so a cleanup that lists files by prefix can
 * filter its results through it.
 */
#include "file_seam.h"

#include <algorithm>
#include <cctype>

namespace kv {

namespace {
constexpr std::string_view kTemporaryMark = ".tmp-";

// Lengths must match first, because std::equal reads as many characters of b as a has; each byte
// is cast to unsigned char so characters above 127 reach tolower as valid values.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Takes a run of decimal digits off the front of `text`; false when there is none.
bool TakeDigits(std::string_view& text) {
    // Stops at the first non-digit, so "412-7" loses "412", leaves "-7" and returns true.
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    text.remove_prefix(digits);
    return digits > 0;
}
} // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '\\' && path.back() != '/') {
        path.push_back('\\');
    }
    path.append(name);
    return path;
}

std::string TemporaryPathOf(std::string_view path, uint32_t process, uint32_t count) {
    return TemporaryNamePrefix(path) + std::to_string(process) + "-" + std::to_string(count);
}

std::string TemporaryNamePrefix(std::string_view fileName) {
    std::string prefix(fileName);
    prefix.append(kTemporaryMark);
    return prefix;
}

bool IsTemporaryNameOf(std::string_view name, std::string_view fileName) {
    const size_t prefix = fileName.size() + kTemporaryMark.size();
    // There must be something after ".tmp-": with fileName "a.data" the prefix is 11 characters,
    // so "a.data.tmp-" itself is rejected.
    if (fileName.empty() || name.size() <= prefix ||
        !EqualNoCase(name.substr(0, fileName.size()), fileName) ||
        !EqualNoCase(name.substr(fileName.size(), kTemporaryMark.size()), kTemporaryMark)) {
        return false;
    }
    std::string_view rest = name.substr(prefix);
    // For "a.data.tmp-412-7" the rest is "412-7": digits leave "-7", the dash goes, "7" is taken
    // and nothing remains, so true; "a.data.tmp-412" fails here because nothing follows the first
    // digits.
    if (!TakeDigits(rest) || rest.empty() || rest.front() != '-') {
        return false;
    }
    rest.remove_prefix(1);
    return TakeDigits(rest) && rest.empty();
}

} // namespace kv
