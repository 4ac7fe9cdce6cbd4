#pragma once
// The program's message box. Its text is a string of the resource module by number, with %1, %2 ...
// filled from the arguments; its caption is string 10000 when it shows the error icon and string
// 10020 otherwise; the string's number is its help context.

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "framework/resource_strings.h"

namespace kv {

constexpr uint32_t kCaptionErrorStringId = 10000;
constexpr uint32_t kCaptionStringId = 10020;

// The caption string for a box of this MB_* type.
uint32_t ProgramMessageCaptionId(UINT type) noexcept;

// The text of string `id` with its inserts filled.
std::string FormatProgramMessage(const IResourceStrings& strings, uint32_t id,
                                 std::span<const std::string> inserts);

// Shows the box for string `id` and returns the button chosen (IDOK, IDYES ...), or 0 when the box
// could not be shown.
int ProgramMessageBox(HWND owner, uint32_t id, UINT type, std::span<const std::string> inserts);
inline int ProgramMessageBox(HWND owner, uint32_t id, UINT type,
                             std::initializer_list<std::string> inserts = {}) {
    return ProgramMessageBox(owner, id, type, std::span<const std::string>(inserts.begin(), inserts.size()));
}

// The same box for a text made elsewhere (the class library's own prompts), with `helpId` as its
// help context.
int ShowProgramMessage(HWND owner, const std::string& text, UINT type, uint32_t helpId);

} // namespace kv
