/*
 * Turns a handed-over piece of text into a new macro. SuggestKind classifies the trimmed,
 * lower-cased text by line breaks, address prefixes, backslashes, domain endings, host-like path
 * parts and a single-point file name. NameFromContent names the macro from its first line or its
 * command path. CreateNewMacro builds the macro for a code and calls NameFromContent only when no
 * name was given. ResolveTargetFolder walks the folder path below the root, reusing or creating
 * folders and recording the new ones. The functions keep no shared state.
 */
#include "shell/new_macro/new_macro_rules.h"

#include "macros/command_line.h"
#include "macros/macro.h"
#include "macros/macro_kinds.h"
#include "macros/menu_macro.h"

#include <algorithm>
#include <array>

namespace kv {

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

// An empty or all-blank text gives an empty view; otherwise the length is last minus first plus
// one, so "  ab " gives first 2, last 3 and "ab".
std::string_view Trim(std::string_view text) noexcept {
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// Only ASCII A to Z change; bytes above 127 stay as they are, so the result does not depend on the
// locale.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// substr clamps a prefix longer than the text, so a shorter text compares unequal instead of
// throwing.
bool StartsWith(std::string_view text, std::string_view prefix) noexcept {
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) noexcept {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Every byte up to the space counts as blank, tabs and line breaks included; the unsigned cast
// keeps bytes above 127 out even where char is signed.
bool IsControlOrBlank(char c) noexcept {
    return static_cast<unsigned char>(c) <= ' ';
}

// Two points with at least one character between them.
bool HasTwoSeparatePoints(std::string_view part) noexcept {
    const size_t first = part.find('.');
    // Searching from first + 2 demands a character between the points: "a.b.c" finds points at 1
    // and 3, while "a..b" fails.
    return first != std::string_view::npos && part.find('.', first + 2) != std::string_view::npos;
}

constexpr std::array<std::string_view, 13> kAddressPrefixes = {"http://",   "https://",  "ftp://",
                                                               "telnet://", "gopher://", "file://",
                                                               "mailto:",   "www.",      "ftp.",
                                                               "home.",     "gopher.",   "mosaic.",
                                                               "support."};
constexpr std::array<std::string_view, 6> kDomainEndings = {".com", ".org", ".net", ".edu", ".mil", ".gov"};

// The first line word by word: whole words while they fit into kWordNameLength characters, a first
// word alone cut there.
std::string NameFromFirstLine(std::string_view content) {
    // Leading blanks and control characters, line breaks included, are skipped, so the first
    // non-empty line is used.
    size_t i = 0;
    while (i < content.size() && IsControlOrBlank(content[i])) {
        ++i;
    }
    std::string name;
    while (i < content.size() && content[i] != '\r' && content[i] != '\n' && name.size() < kWordNameLength) {
        // A word and the blank or control character after it.
        std::string word;
        while (i < content.size() && content[i] != '\r' && content[i] != '\n') {
            const char c = content[i++];
            if (IsControlOrBlank(c)) {
                word.push_back(' ');
                break;
            }
            word.push_back(c);
        }
        // A word's trailing blank does not count toward the limit, so a word ending exactly at 25
        // characters still fits; the blank is trimmed at the end.
        const size_t visible = word.size() - (word.back() == ' ' ? 1 : 0);
        if (name.size() + visible > kWordNameLength) {
            // A first word longer than 25 characters is cut there; a later word that would
            // overflow ends the name before it. Example: "Hello world\r\nmore" gives "Hello " (6),
            // then "world" (6 + 5 = 11), stopping at the line break.
            if (name.empty()) {
                name = word.substr(0, kWordNameLength);
            }
            break;
        }
        name += word;
    }
    return std::string(Trim(name));
}

// The program or folder named by a command line: the part after its last backslash or slash. A
// folder written with a closing backslash is named by its last folder.
std::string NameFromPath(std::string_view content) {
    const auto split = SplitCommand(content);
    // When the command line cannot be split, the name is empty.
    if (!split) {
        return {};
    }
    std::string_view path = split->file;
    // Closing slashes are dropped, keeping at least one character, so "c:\tools\" is named
    // "tools".
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) {
        path.remove_suffix(1);
    }
    const size_t slash = path.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The first child menu with exactly this name is reused; otherwise a new folder is appended and
// pushed to target.created, which therefore lists outer folders before inner ones.
CMenuMacro* FindOrCreateFolder(CMenuMacro& parent, std::string_view name, TargetFolder& target) {
    for (const auto& child : parent.children) {
        if (auto* menu = DynamicDowncast<CMenuMacro>(child.get()); menu != nullptr && menu->name == name) {
            return menu;
        }
    }
    auto folder = std::make_unique<CMenuMacro>();
    folder->name = std::string(name);
    folder->guid = NewMacroGuid();
    auto* added = static_cast<CMenuMacro*>(parent.AddChild(std::move(folder)));
    target.created.push_back(added);
    return added;
}

} // namespace

uint32_t SuggestKind(std::string_view original) {
    const std::string text = Lower(Trim(original));
    if (text.empty()) {
        return kNewMacroNone;
    }
    // Line breaks and tabs are tested first, so several addresses on separate lines become text.
    if (text.find_first_of("\r\n\t") != std::string::npos) {
        return kNewMacroText;
    }
    const bool hasBlank = text.find(' ') != std::string::npos;
    if (!hasBlank && std::any_of(kAddressPrefixes.begin(), kAddressPrefixes.end(),
                                 [&](std::string_view prefix) { return StartsWith(text, prefix); })) {
        return kNewMacroWebPage;
    }
    // A backslash decides before the domain endings, so "c:\x.com" is a program.
    if (text.find('\\') != std::string::npos) {
        return text.back() == '\\' ? kNewMacroFolder : kNewMacroProgram;
    }
    const std::string_view view = text;
    if (!hasBlank) {
        // With no slash, find gives npos and the whole text is the host.
        const std::string_view host = view.substr(0, view.find('/'));
        if (std::any_of(kDomainEndings.begin(), kDomainEndings.end(),
                        [&](std::string_view ending) { return EndsWith(host, ending); })) {
            return kNewMacroWebPage;
        }
        // Every part but the last: something like a host name with two points.
        const size_t lastSlash = view.rfind('/');
        if (lastSlash != std::string_view::npos) {
            std::string_view parts = view.substr(0, lastSlash);
            for (;;) {
                const size_t slash = parts.find('/');
                if (HasTwoSeparatePoints(parts.substr(0, slash))) {
                    return kNewMacroWebPage;
                }
                if (slash == std::string_view::npos) {
                    break;
                }
                parts.remove_prefix(slash + 1);
            }
        }
    }
    // Texts with blanks reach this too, so "my docs/" is a folder.
    if (view.back() == '/') {
        return kNewMacroFolder;
    }
    const size_t lastSlash = view.rfind('/');
    const std::string_view fileName = lastSlash == std::string_view::npos ? view : view.substr(lastSlash + 1);
    const size_t point = fileName.find('.');
    // Exactly one point, not leading: "setup.exe" is a program, while ".profile" and "x.tar.gz"
    // are text.
    if (point != std::string_view::npos && point != 0 &&
        fileName.find('.', point + 1) == std::string_view::npos) {
        return kNewMacroProgram;
    }
    return kNewMacroText;
}

std::string NameFromContent(uint32_t code, std::string_view content) {
    // Program and folder content with line breaks is named like text; web pages and other codes
    // take the first line cut to 128 characters.
    const bool lineBreaks = content.find_first_of("\r\n") != std::string_view::npos;
    switch (code) {
    case kNewMacroProgram:
    case kNewMacroFolder:
        return lineBreaks ? NameFromFirstLine(content) : NameFromPath(content);
    case kNewMacroText:
    case kNewMacroReminder:
        return NameFromFirstLine(content);
    default: {
        const std::string_view line = content.substr(0, content.find_first_of("\r\n"));
        return std::string(line.substr(0, kLineNameLength));
    }
    }
}

std::unique_ptr<CMacro> CreateNewMacro(uint32_t code, const std::string& name, const std::string& content) {
    std::unique_ptr<CMacro> macro;
    switch (code) {
    case kNewMacroText: {
        auto text = std::make_unique<CPasteMacro>();
        text->text = content;
        macro = std::move(text);
        break;
    }
    case kNewMacroProgram: {
        auto program = std::make_unique<CExecuteMacro>();
        program->command = content;
        macro = std::move(program);
        break;
    }
    case kNewMacroFolder: {
        auto folder = std::make_unique<COpenFolderMacro>();
        folder->path = content;
        macro = std::move(folder);
        break;
    }
    case kNewMacroWebPage: {
        auto page = std::make_unique<CBrowseMacro>();
        page->url = content;
        page->newWindow = 0; // a plain address
        macro = std::move(page);
        break;
    }
    case kNewMacroReminder: {
        auto reminder = std::make_unique<CReminderMacro>();
        reminder->message = content;
        macro = std::move(reminder);
        break;
    }
    default:
        return nullptr;
    }
    // Naming comes after the switch, so every kind is named alike; other codes have already
    // returned null.
    macro->name = name.empty() ? NameFromContent(code, content) : name;
    macro->guid = NewMacroGuid();
    return macro;
}

TargetFolder ResolveTargetFolder(CMenuMacro& root, std::string_view folderPath, uint32_t macroKind,
                                 const CommonWordTable& words) {
    TargetFolder target;
    target.folder = &root;
    // A kind outside the word table, or an empty word, leaves the macro in the root without
    // creating a folder.
    if (folderPath.size() == 1 && folderPath.front() == kFolderOfKind) {
        const std::string& word = macroKind < words.size() ? words[macroKind] : std::string();
        if (!word.empty()) {
            target.folder = FindOrCreateFolder(root, word, target);
        }
        return target;
    }
    if (!folderPath.empty() && (folderPath.front() == '\x02' || folderPath.front() == '\x03')) {
        folderPath.remove_prefix(1); // server storages: the local tree stands in for them
    }
    // "Work\\Mail\" yields the parts "Work", "" and "Mail" and then stops on the last backslash's
    // empty tail; empty parts are skipped, so Mail ends up below Work.
    while (!folderPath.empty()) {
        const size_t slash = folderPath.find('\\');
        const std::string_view part = folderPath.substr(0, slash);
        if (!part.empty()) {
            target.folder = FindOrCreateFolder(*target.folder, part, target);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        folderPath.remove_prefix(slash + 1);
    }
    return target;
}

} // namespace kv
