#pragma once
// Small macro trees written as text for the tree tests: "F[A B] C" is a folder F holding A and B, then
// a macro C, at the top level of a root; and the same text read back from a model or a tree view.

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "macros/menu_macro.h"

namespace kv_test {

// A root holding the tree; every macro gets a new MacroGuid, folders are popups.
std::unique_ptr<kv::CRootMacro> TreeOf(std::string_view text);
// The children of a folder as text.
std::string Render(const kv::CMenuMacro& folder);
// One macro as text ("A", or "F[...]" for a folder).
std::string RenderOne(const kv::CMacro& macro);
// What a tree view shows, in the same form (folders recognised by the item's macro); an item whose text
// differs from its macro's name shows as "text!name".
std::string RenderView(HWND tree);

} // namespace kv_test
