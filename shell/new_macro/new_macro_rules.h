#pragma once
// New macros made from a piece of text (a selection handed over by another program): which kind the
// text suggests, the name it gives, the macro object itself, and the folder it goes to. Portable.

#include "shell/startup/common_words.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class CMacro;
class CMenuMacro;

// The kinds of new macros, by request code.
inline constexpr uint32_t kNewMacroNone = 0;
inline constexpr uint32_t kNewMacroText = 1;
inline constexpr uint32_t kNewMacroProgram = 2;
inline constexpr uint32_t kNewMacroFolder = 3;
inline constexpr uint32_t kNewMacroWebPage = 4;
inline constexpr uint32_t kNewMacroReminder = 5;

// The kind the text suggests (kNewMacroText ... kNewMacroReminder), or kNewMacroNone for empty text.
// The text is trimmed and lower-cased first.
uint32_t SuggestKind(std::string_view text);

// Longest names made from a text's first line, and from the content of other codes.
inline constexpr size_t kWordNameLength = 25;
inline constexpr size_t kLineNameLength = 128;

// The name a new macro of request code `code` gets from its content when none was given.
std::string NameFromContent(uint32_t code, std::string_view content);

// The macro for request code 1 to 5 with its content field set to `content`, named `name` (or from the
// content when `name` is empty), with a new MacroGuid. Null for other codes.
std::unique_ptr<CMacro> CreateNewMacro(uint32_t code, const std::string& name, const std::string& content);

// The folder a new macro is appended to.
struct TargetFolder {
    CMenuMacro* folder = nullptr;
    // Folders created on the way, outermost first; each is already in the tree below its parent.
    std::vector<CMenuMacro*> created;
};

// The byte that makes folder A name the folder of the common word for the macro's kind.
inline constexpr char kFolderOfKind = '\x01';

// Resolves folder A of a request below `root`: the single byte 1 means the top-level folder named by
// `words`' entry for `macroKind`; otherwise A is a path of folder names separated by backslashes,
// compared exactly (the first folder of that name in child order wins; empty parts are skipped). A
// leading 2 or 3 (a server storage) is skipped and the path is taken in `root`. Missing folders are
// created with new MacroGuids.
TargetFolder ResolveTargetFolder(CMenuMacro& root, std::string_view folderPath, uint32_t macroKind,
                                 const CommonWordTable& words);

} // namespace kv
