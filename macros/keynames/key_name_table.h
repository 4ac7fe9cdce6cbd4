#pragma once
// The custom key names: names the user supplies through key list files for keys the system cannot name
// (above all the extra keys of multimedia keyboards). 512 entries indexed by key code: 0-255 by
// virtual-key code, 256-511 by 256 plus the scan code of a key without a virtual-key code.

#include "keyscout/key_list.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

class KeyNameTable {
public:
    static constexpr size_t kSize = kKeyCodeCount;

    // The name at the key code (masked to 9 bits); empty when there is none.
    const std::string& Name(uint16_t code) const noexcept { return names_[code & kKeyCodeMask]; }
    void SetName(uint16_t code, std::string name) { names_[code & kKeyCodeMask] = std::move(name); }

    // The keyboard name of the last list read into the table; empty when none.
    const std::string& KeyboardName() const noexcept { return keyboardName_; }

    // Empties all names and the keyboard name.
    void Clear();

    // Sets the name of every key of the list, in list order (a later line for the same code wins);
    // entries the list does not name keep theirs.
    void Apply(const KeyList& list);

private:
    std::array<std::string, kSize> names_;
    std::string keyboardName_;
};

// The process-wide table, empty at start. Used on the user-interface thread only.
KeyNameTable& CustomKeyNames() noexcept;

// The default key list of a program folder: the folder (a backslash added when missing) followed by
// "Keyboards\default.txt".
std::string DefaultKeyListPath(std::string_view programFolder);

// Reads one key list file into the table. False (the table unchanged) when the file cannot be opened
// or its first line is not a keyboard name line.
bool ReadKeyNames(KeyNameTable& table, const std::string& path);

// Start of the program: reads the default list, then the chosen list (the setting that names it, when
// it exists) over it, so that the chosen names add to and replace the default ones. A list that cannot
// be read leaves the names that are there.
void LoadKeyNames(KeyNameTable& table, const std::string& defaultPath, const std::string* chosenPath);

// The user picks another list: it is read once as a test; when that fails nothing changes and the
// result is false. Otherwise the table is emptied and filled from the default list and then the
// picked one.
bool SwitchKeyNames(KeyNameTable& table, const std::string& defaultPath, const std::string& pickedPath);

} // namespace kv
