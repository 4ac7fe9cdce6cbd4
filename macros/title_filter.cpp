/*
 * Decides whether a macro is active for the foreground window title. The filter list is cut at
 * each ';' into pieces, each piece is trimmed, and each is searched for in the title by a
 * byte-by-byte comparison through the caller's upper-case table. The first piece found settles the
 * result.
 */
#include "title_filter.h"

namespace kv {

namespace {

bool IsWhiteSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) noexcept {
    while (!text.empty() && IsWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool ContainsUpper(std::string_view title, std::string_view piece,
                   const std::array<uint8_t, 256>& upper) noexcept {
    if (piece.size() > title.size()) {
        return false;
    }
    // Tries every start position at which the piece still fits, comparing bytes after mapping both
    // through the table.
    for (size_t start = 0; start + piece.size() <= title.size(); ++start) {
        size_t i = 0;
        while (i < piece.size() &&
               upper[static_cast<uint8_t>(title[start + i])] == upper[static_cast<uint8_t>(piece[i])]) {
            ++i;
        }
        if (i == piece.size()) {
            return true;
        }
    }
    return false;
}

} // namespace

bool TitleFilterAdmits(uint32_t filterMode, std::string_view filterList,
                       const std::optional<std::string>& title,
                       const std::array<uint8_t, 256>& upperCase) noexcept {
    if (filterMode == 0) {
        return true;
    }
    if (!title) {
        return filterMode == 2;
    }
    std::string_view rest = filterList;
    for (;;) {
        const size_t end = rest.find(';');
        // Example: list "note; calc" and title "Calculator" in mode 1. "note" is not found, "calc"
        // is, so the window is admitted. An empty list, or a trailing ';', yields an empty piece
        // that matches any title.
        const std::string_view piece = Trim(rest.substr(0, end));
        if (ContainsUpper(*title, piece, upperCase)) {
            return filterMode == 1;
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return filterMode == 2;
}

} // namespace kv
