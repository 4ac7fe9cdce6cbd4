#pragma once
// Key list files: single-byte text that names the keys of one keyboard. The first line is the keyboard
// name in brackets, every further line a key code and its name:
//
//     [Example keyboard 105]
//     0x00AD=Mute
//     0x0165=My Favorites
//
// Keyscout writes and reads these files; the main program reads them to name keys the system cannot.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Key code: 9 bits, a virtual-key code 0x01-0xFE or 0x100 plus the scan code of a key that has none.
inline constexpr uint16_t kKeyCodeMask = 0x1FF;
inline constexpr size_t kKeyCodeCount = 512;

// The reader takes at most this many characters of the keyboard name line and of a key name.
inline constexpr size_t kKeyListLineLimit = 500;

struct KeyListEntry {
    uint16_t code = 0; // as read: masked to 9 bits
    std::string name;  // 1 to kKeyListLineLimit bytes, no CR or LF

    bool operator==(const KeyListEntry&) const = default;
};

struct KeyList {
    std::string keyboardName;       // the text between the brackets of the first line
    std::vector<KeyListEntry> keys; // in file order; a code may occur more than once (the later wins)

    bool operator==(const KeyList&) const = default;
};

// Reads a key list. Nothing (no value) when the first line is not a keyboard name line: longer than
// kKeyListLineLimit, shorter than 3 characters, or not "[" ... "]". Key lines are read until the first
// line that is not one: optional white space, a hexadecimal number of at most 6 characters (sign and
// "0x" included), "=", a name of 1 to kKeyListLineLimit characters up to CR, LF or the end. A longer
// name is cut at the limit and ends the reading. Lines may end in CR LF or LF alone; white space and
// empty lines between key lines are skipped.
std::optional<KeyList> ParseKeyList(std::string_view bytes);

// The same for a file, path in the system's code page. Nothing when the file cannot be opened.
// The file is read as it goes: its size is not limited, and only one line is held at a time.
std::optional<KeyList> ReadKeyListFile(const std::string& path);

// "[name]": the first line of a list (also Keyscout's list line 0).
std::string KeyListNameLine(std::string_view keyboardName);

// "0x%04X=name": a key line without its line end (also the text of Keyscout's list lines).
std::string KeyListKeyLine(uint16_t code, std::string_view name);

// The whole file: the name line and the key lines in the given order, each ended with CR LF.
std::string FormatKeyList(std::string_view keyboardName, std::span<const KeyListEntry> keys);

} // namespace kv
