#pragma once
// The insert menu of variables (menu 131 of the language library): its command items read
// "Caption\t$(Template)"; the menu shows the caption and the pick gives the template, with the file
// command's and the custom key command's insert 1 filled in.

#include <windows.h>

#include <cstdint>
#include <string>

namespace kv {

// Shows the insert menu for `owner` at `screenPoint`: the whole menu for a submenu index below 0,
// else that submenu of it; a position that holds a command is taken at once. The text to insert, or
// an empty string when nothing was chosen.
std::string InsertMenuPick(HWND owner, POINT screenPoint, int submenu);

// The template of an insert command (empty when it has none).
std::string InsertTemplate(UINT command);
// The command at position `submenu` of the menu when it is a command rather than a submenu; 0
// otherwise.
UINT InsertDirectCommand(int submenu);
// What choosing `command` inserts: the file command asks for a file, the custom key command for a
// key; the others give their template.
std::string InsertCommandText(HWND owner, UINT command);
// The custom key command's insert: "%02X,%02X" of the modifiers and the key.
std::string CustomKeyInsert(const std::string& pattern, uint16_t modifiers, uint16_t key);

} // namespace kv
