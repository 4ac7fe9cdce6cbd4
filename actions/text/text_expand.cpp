/*
 * Expands a text macro's "$" variables into ExpandedText, a list of pieces kept apart by kind:
 * plain text, key codes, and prompt variables that the input prompt resolves later. Expand scans
 * from left to right and copies text up to each '$'. For each "$(name)" or "$(name:argument)" it
 * appends the matching piece, taking the time, file contents and currency symbol from
 * IExpandSources. An unknown name, a missing or unwanted argument, or a missing ')' makes the
 * whole expansion fail with nullopt. The output mode decides whether $(Key:...), $(Escape) and
 * $(Ctrl+Enter) produce key codes.
 */
#include "actions/text/text_expand.h"

#include <array>
#include <cctype>

namespace kv {

// Strings of different lengths are never equal; otherwise each byte is compared after tolower.
bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

namespace {

// One hexadecimal number as "%x" reads it: blanks, an optional "0x", at least one digit.
std::optional<uint32_t> ReadHex(std::string_view text, std::size_t& pos) noexcept {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])) != 0) {
        ++pos;
    }
    // "0x" is skipped only when a hex digit follows, so "0x" alone reads as 0 and stops at the
    // 'x'.
    if (pos + 2 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[pos + 2])) != 0) {
        pos += 2;
    }
    uint32_t value = 0;
    const std::size_t start = pos;
    while (pos < text.size() && std::isxdigit(static_cast<unsigned char>(text[pos])) != 0) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[pos])));
        // Example: "1F" gives 1 * 16 + 15 = 31; with more than eight digits only the low 32 bits
        // remain.
        value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        ++pos;
    }
    if (pos == start) {
        return std::nullopt;
    }
    return value;
}

// "m,k" of $(Key:m,k).
std::optional<std::pair<uint32_t, uint32_t>> ReadKeyArgument(std::string_view argument) noexcept {
    std::size_t pos = 0;
    const auto modifiers = ReadHex(argument, pos);
    // Example: "10,41" gives modifiers 0x10 and key 0x41. A blank before the comma fails, a blank
    // after it is skipped by ReadHex, and text after the key is ignored.
    if (!modifiers || pos >= argument.size() || argument[pos] != ',') {
        return std::nullopt;
    }
    ++pos;
    const auto key = ReadHex(argument, pos);
    if (!key) {
        return std::nullopt;
    }
    return std::make_pair(*modifiers, *key);
}

// The position of the first ')' at or after `pos` that no backslash escapes, or npos.
std::size_t FindUnescapedClose(std::string_view text, std::size_t pos) noexcept {
    while (pos < text.size()) {
        // A backslash steps over itself and the next character, so "\)" does not close; a trailing
        // backslash steps past the end and gives npos.
        if (text[pos] == '\\') {
            pos += 2;
            continue;
        }
        if (text[pos] == ')') {
            return pos;
        }
        ++pos;
    }
    return std::string_view::npos;
}

// The conversion letters accepted after '%' (or after "%#").
constexpr std::string_view kTimeConversions = "aAbBcdHIjmMpSUwWxXyYzZ%";

} // namespace

void ExpandedText::Append(ExpandedPiece::Kind kind, std::string_view text) {
    if (text.empty()) {
        return;
    }
    // Pieces of the same kind merge, but each prompt piece stays separate so it can be resolved on
    // its own.
    if (!pieces_.empty() && pieces_.back().kind == kind && kind != ExpandedPiece::Kind::Prompt) {
        pieces_.back().text.append(text);
        return;
    }
    pieces_.push_back(ExpandedPiece{kind, std::string(text)});
}

std::string ExpandedText::Joined() const {
    std::string joined;
    for (const ExpandedPiece& piece : pieces_) {
        joined += piece.text;
    }
    return joined;
}

bool ExpandedText::HasPromptVariables() const noexcept {
    for (const ExpandedPiece& piece : pieces_) {
        if (piece.kind == ExpandedPiece::Kind::Prompt) {
            return true;
        }
    }
    return false;
}

bool IsSupportedTimeFormat(std::string_view format) noexcept {
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            continue;
        }
        ++i;
        if (i < format.size() && format[i] == '#') {
            ++i;
        }
        // Example: "%H:%M" and "%#d" pass, while "%Q" or a trailing '%' fails, so strftime never
        // sees them.
        if (i >= format.size() || kTimeConversions.find(format[i]) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

std::string FormatTime(const std::tm& time, std::string_view format) {
    if (format.empty() || !IsSupportedTimeFormat(format)) {
        return {};
    }
    const std::string terminated(format);
    std::array<char, kMaxTimeText + 1> buffer{};
    // strftime returns 0 when the result and its null do not fit in kMaxTimeText + 1 bytes, so an
    // overlong result becomes empty.
    const std::size_t length = std::strftime(buffer.data(), buffer.size(), terminated.c_str(), &time);
    return std::string(buffer.data(), length); // 0: too long (or nothing to write)
}

std::optional<ExpandedText> Expand(std::string_view text, OutputMode mode, IExpandSources& sources) {
    const bool typing = mode == OutputMode::Typing;
    ExpandedText out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t dollar = text.find('$', pos);
        out.AppendText(
            text.substr(pos, dollar == std::string_view::npos ? std::string_view::npos : dollar - pos));
        if (dollar == std::string_view::npos) {
            break;
        }
        pos = dollar + 1;
        // A '$' at the end or before any other character is kept as it is; "$$" gives a single
        // '$'.
        if (pos >= text.size() || (text[pos] != '$' && text[pos] != '(')) {
            out.AppendText("$"); // a lone '$' stays
            continue;
        }
        if (text[pos] == '$') {
            out.AppendText("$");
            ++pos;
            continue;
        }
        ++pos; // after "$("
        // The name ends at the first ':' or ')'; with neither, pos goes to the end and the check
        // for ')' below fails.
        const std::size_t nameEnd = text.find_first_of(":)", pos);
        const std::string_view name =
            text.substr(pos, nameEnd == std::string_view::npos ? std::string_view::npos : nameEnd - pos);
        const bool hasArgument = nameEnd != std::string_view::npos && text[nameEnd] == ':';
        pos = nameEnd == std::string_view::npos ? text.size() : nameEnd;
        bool skipLineBreak = false;

        if (EqualsNoCase(name, "Time") || EqualsNoCase(name, "File") || EqualsNoCase(name, "Key")) {
            if (!hasArgument) {
                return std::nullopt;
            }
            // For these three variables the argument ends at the first ')', with no escape, so it
            // cannot contain ')'. Example: "$(Time:%H)" gives the argument "%H".
            const std::size_t close = text.find(')', pos + 1);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            const std::string_view argument = text.substr(pos + 1, close - pos - 1);
            pos = close;
            if (EqualsNoCase(name, "Time")) {
                if (const auto now = sources.LocalTime()) {
                    out.AppendText(FormatTime(*now, argument));
                }
            } else if (EqualsNoCase(name, "File")) {
                std::string contents = sources.FileContents(std::string(argument));
                // The file's contents are cut at the first null byte.
                out.AppendText(std::string_view(contents).substr(0, contents.find('\0')));
            } else {
                const auto key = ReadKeyArgument(argument);
                if (!key) {
                    return std::nullopt;
                }
                // In clipboard mode, or with a zero key byte, $(Key:...) adds nothing. Example:
                // "$(Key:10,41)" while typing gives kCodeKey, 0x11, 0x41.
                if (typing && (key->second & 0xFF) != 0) {
                    const char codes[] = {kCodeKey, static_cast<char>((key->first + 1) & 0xFF),
                                          static_cast<char>(key->second & 0xFF)};
                    out.AppendKeys(std::string_view(codes, sizeof codes));
                }
            }
        } else if (EqualsNoCase(name, "input")) {
            if (!hasArgument) {
                return std::nullopt;
            }
            // The input argument may hold escaped ')'; the piece keeps the whole variable text for
            // the prompt to read.
            const std::size_t close = FindUnescapedClose(text, pos + 1);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            out.AppendPrompt("$(input:" + std::string(text.substr(pos + 1, close - pos - 1)) + ")");
            pos = close;
        } else if (hasArgument) {
            return std::nullopt;
        } else if (EqualsNoCase(name, "Tab")) {
            out.AppendKeys(std::string_view(&kCodeTab, 1));
            // Tab, Enter and Ctrl+Enter each swallow one following line break (CR, LF or CRLF), so
            // the macro text can put them at line ends without a doubled break.
            skipLineBreak = true;
        } else if (EqualsNoCase(name, "Enter")) {
            out.AppendKeys("\r\n");
            skipLineBreak = true;
        } else if (EqualsNoCase(name, "Ctrl+Enter")) {
            // In clipboard mode Ctrl+Enter becomes a plain line break.
            out.AppendKeys(typing ? std::string_view(&kCodeControlEnter, 1) : std::string_view("\r\n"));
            skipLineBreak = true;
        } else if (EqualsNoCase(name, "Escape")) {
            if (typing) {
                out.AppendKeys(std::string_view(&kCodeEscape, 1));
            }
        } else if (EqualsNoCase(name, "Currency")) {
            out.AppendText(sources.CurrencySymbol());
        } else if (EqualsNoCase(name, "selection")) {
            out.AppendPrompt("$(selection)");
        } else if (EqualsNoCase(name, "clipboard")) {
            out.AppendPrompt("$(clipboard)");
        } else {
            return std::nullopt;
        }

        // Every variable has to end at ')'. For Time, File, Key and input, pos already stands on
        // the closing ')'.
        if (pos >= text.size() || text[pos] != ')') {
            return std::nullopt;
        }
        ++pos;
        if (skipLineBreak) {
            if (pos < text.size() && text[pos] == '\r') {
                ++pos;
            }
            if (pos < text.size() && text[pos] == '\n') {
                ++pos;
            }
        }
    }
    return out;
}

} // namespace kv
