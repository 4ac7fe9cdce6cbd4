/*
 * Splits a command line into tokens with TokenWalk and turns known options into flags and handover
 * requests. WalkOptions pulls tokens one at a time. An option's arguments are taken from the same
 * walk, so an argument is never read again as an option. Once the walk meets an empty token, Next
 * keeps returning nothing, which is how a missing argument stops all further parsing.
 */
#include "command_line.h"

#include <algorithm>
#include <utility>

namespace kv {

namespace {

bool IsSeparator(char c) {
    return c == ' ' || c == '\t';
}

char LowerAscii(char c) {
    // ASCII only; every byte outside A to Z, non-ASCII bytes included, is compared unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// `lower` is already in lower case.
bool MatchesOption(std::string_view token, std::string_view lower) {
    // Sizes are compared first, and only the token is lowered, so "-MINIMIZED" matches
    // "-minimized".
    return token.size() == lower.size() && std::equal(token.begin(), token.end(), lower.begin(),
                                                      [](char a, char b) { return LowerAscii(a) == b; });
}

void WalkOptions(TokenWalk& walk, CommandLineOptions& options) {
    // Takes the next token as a string; nothing ends the walk.
    const auto take = [&walk]() -> std::optional<std::string> {
        const std::optional<std::string_view> token = walk.Next();
        if (!token) {
            return std::nullopt;
        }
        return std::string(*token);
    };

    while (const std::optional<std::string_view> token = walk.Next()) {
        if (MatchesOption(*token, "-minimized")) {
            options.minimized = true;
        } else if (MatchesOption(*token, "-setupwizard")) {
            options.setupWizard = true;
        } else if (MatchesOption(*token, "-tutorial")) {
            options.tutorial = true;
        } else if (MatchesOption(*token, "-notray")) {
            options.noTray = true;
        } else if (MatchesOption(*token, "-import")) {
            // The conflict letter comes first on the line but travels second.
            std::optional<std::string> letter = take();
            if (!letter) {
                return;
            }
            std::optional<std::string> file = take();
            if (!file) {
                return;
            }
            options.requests.push_back({kHandoverImport, std::move(*file), std::move(*letter), {}});
        } else if (MatchesOption(*token, "-export")) {
            std::optional<std::string> name = take();
            if (!name) {
                return;
            }
            // The file may be missing; the walk has then ended and the export goes ahead with an
            // empty file name.
            std::optional<std::string> file = take();
            options.requests.push_back({kHandoverExport, std::move(*name), file.value_or(std::string()), {}});
            options.activate = false;
        } else if (MatchesOption(*token, "-backup")) {
            std::optional<std::string> file = take();
            if (!file) {
                return;
            }
            options.requests.push_back({kHandoverBackup, std::move(*file), {}, {}});
            options.activate = false;
        } else if (MatchesOption(*token, "-restore")) {
            std::optional<std::string> file = take();
            if (!file) {
                return;
            }
            // Optional: without it the restore gets empty letters, and the walk has ended.
            std::optional<std::string> letters = take();
            options.requests.push_back(
                {kHandoverRestore, std::move(*file), letters.value_or(std::string()), {}});
        } else if (MatchesOption(*token, "-runmacro")) {
            std::optional<std::string> name = take();
            if (!name) {
                return;
            }
            options.requests.push_back({kHandoverRunMacro, std::move(*name), {}, {}});
            options.activate = false;
        }
    }
}

} // namespace

std::optional<std::string_view> TokenWalk::Next() {
    if (ended_) {
        return std::nullopt;
    }
    while (position_ < line_.size() && IsSeparator(line_[position_])) {
        ++position_;
    }
    std::string_view token;
    if (position_ < line_.size() && line_[position_] == '"') {
        const size_t start = position_ + 1;
        const size_t close = line_.find('"', start);
        // An unclosed quote takes the rest of the line, e.g. "\"C:\a b" gives "C:\a b".
        if (close == std::string_view::npos) {
            token = line_.substr(start);
            position_ = line_.size();
        } else {
            token = line_.substr(start, close - start);
            // The character after the closing quote need not be a separator, so "\"a\"b" gives "a"
            // and then "b".
            position_ = close + 1;
        }
    } else {
        const size_t start = position_;
        while (position_ < line_.size() && !IsSeparator(line_[position_])) {
            ++position_;
        }
        token = line_.substr(start, position_ - start);
    }
    // A quoted "" yields an empty token and ends the walk as well, so in "\"\" -tutorial" the
    // option is never read.
    if (token.empty()) {
        ended_ = true;
        return std::nullopt;
    }
    return token;
}

CommandLineOptions ParseCommandLineArguments(std::string_view arguments) {
    CommandLineOptions options;
    TokenWalk walk(arguments);
    WalkOptions(walk, options);
    return options;
}

CommandLineOptions ParseFullCommandLine(std::string_view line) {
    CommandLineOptions options;
    TokenWalk walk(line);
    // The first token, the program path, is skipped; an empty line parses to the defaults.
    if (walk.Next()) {
        WalkOptions(walk, options);
    }
    return options;
}

} // namespace kv
