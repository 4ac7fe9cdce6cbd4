/*
 * Splits a macro's command into the file to run, its arguments and the file's folder, using only
 * trimming and a quote or blank scan.
 */
#include "command_line.h"

namespace kv {

namespace {

// The same six characters the C locale treats as white space.
constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

std::string_view TrimLeft(std::string_view text) noexcept {
    const size_t first = text.find_first_not_of(kWhiteSpace);
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view Trim(std::string_view text) noexcept {
    text = TrimLeft(text);
    const size_t last = text.find_last_not_of(kWhiteSpace);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

} // namespace

std::optional<SplitCommandLine> SplitCommand(std::string_view command) {
    command = Trim(command);
    if (command.empty()) {
        return std::nullopt;
    }
    SplitCommandLine split;
    if (command.front() == '"') {
        const std::string_view rest = command.substr(1);
        // Example: "\"C:\\Tools\\a b.exe\" -x" gives file C:\Tools\a b.exe and arguments -x. With
        // no closing quote, the file takes the rest of the text and there are no arguments.
        const size_t close = rest.find('"');
        split.file = std::string(rest.substr(0, close));
        if (close != std::string_view::npos) {
            split.arguments = std::string(TrimLeft(rest.substr(close + 1)));
        }
    } else {
        // Only a blank or tab ends an unquoted file; the command is already trimmed, so this never
        // finds the outer white space.
        const size_t blank = command.find_first_of(" \t");
        split.file = std::string(command.substr(0, blank));
        if (blank != std::string_view::npos) {
            split.arguments = std::string(TrimLeft(command.substr(blank)));
        }
    }
    const size_t slash = split.file.find_last_of("\\/");
    if (slash != std::string::npos) {
        split.directory = split.file.substr(0, slash);
        // Examples: "C:x.exe" or "C:\\x.exe" give "C:" then "C:\\"; "\\x.exe" gives an empty part
        // then "\\", the root.
        if (split.directory.empty() || split.directory.back() == ':') {
            split.directory.push_back('\\');
        }
    }
    return split;
}

} // namespace kv
