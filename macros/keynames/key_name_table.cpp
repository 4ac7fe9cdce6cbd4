/*
 * Fills custom-name tables from key list files. Apply lays a list over the names already there, so
 * reading the default list and then a chosen one lets the chosen list replace and add names.
 * SwitchKeyNames clears the table before re-reading, so names from the list picked before do not
 * linger.
 */
#include "key_name_table.h"

namespace kv {

void KeyNameTable::Clear() {
    for (std::string& name : names_) {
        name.clear();
    }
    keyboardName_.clear();
}

void KeyNameTable::Apply(const KeyList& list) {
    for (const KeyListEntry& entry : list.keys) {
        SetName(entry.code, entry.name);
    }
    keyboardName_ = list.keyboardName;
}

KeyNameTable& CustomKeyNames() noexcept {
    static KeyNameTable table;
    return table;
}

// "C:\Prog" gives "C:\Prog\Keyboards\default.txt"; an empty folder gives the relative
// "Keyboards\default.txt".
std::string DefaultKeyListPath(std::string_view programFolder) {
    std::string path(programFolder);
    if (!path.empty() && path.back() != '\\' && path.back() != '/') {
        path += '\\';
    }
    path += "Keyboards\\default.txt";
    return path;
}

bool ReadKeyNames(KeyNameTable& table, const std::string& path) {
    const std::optional<KeyList> list = ReadKeyListFile(path);
    if (!list) {
        return false;
    }
    table.Apply(*list);
    return true;
}

// Results are ignored: a default list that cannot be read still lets the chosen list load, and a
// chosen list that fails leaves the defaults.
void LoadKeyNames(KeyNameTable& table, const std::string& defaultPath, const std::string* chosenPath) {
    ReadKeyNames(table, defaultPath);
    if (chosenPath != nullptr) {
        ReadKeyNames(table, *chosenPath);
    }
}

bool SwitchKeyNames(KeyNameTable& table, const std::string& defaultPath, const std::string& pickedPath) {
    std::optional<KeyList> picked = ReadKeyListFile(pickedPath);
    if (!picked) {
        return false;
    }
    // The table is emptied only after the picked file was read, so a failed pick leaves the
    // current names intact.
    table.Clear();
    ReadKeyNames(table, defaultPath);
    // The picked list as tested; reading it a second time could meet a file changed in between.
    table.Apply(*picked);
    return true;
}

} // namespace kv
