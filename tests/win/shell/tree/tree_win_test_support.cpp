/*
 * Builds macro trees from a bracketed text and turns models and tree views back into that text, so
 * tests can compare whole trees as strings. Parse walks the text once, adding each name to the
 * current folder and recursing when a name is directly followed by '['. Render and RenderOne walk
 * a model's children the same way. RenderItems walks a tree view's items by sibling and child
 * links and reads each item's text and the macro pointer stored in its lParam.
 */
#include "tree_win_test_support.h"

#include <commctrl.h>

namespace kv_test {

namespace {

// Returns the index just past the ']' that closes this folder, or text.size() once the text runs
// out. For "F[A B] C": F ends at the '[' at 1, so the recursion starts at 2, adds A and B, and
// returns 6. The outer loop then adds C and returns 8.
size_t Parse(std::string_view text, size_t at, kv::CMenuMacro& folder) {
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        if (text[at] == ']') {
            return at + 1;
        }
        size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '[' && text[end] != ']') {
            ++end;
        }
        if (end < text.size() && text[end] == '[') {
            auto menu = std::make_unique<kv::CMenuMacro>();
            menu->displayMode = kv::kDisplayPopup;
            menu->name = std::string(text.substr(at, end - at));
            menu->guid = kv::NewMacroGuid();
            // The reference is taken before the move, because menu is empty afterwards. The
            // pointed-to object keeps its address, so the recursion fills the child the folder now
            // owns.
            kv::CMenuMacro& inner = *menu;
            folder.AddChild(std::move(menu));
            at = Parse(text, end + 1, inner);
            continue;
        }
        auto macro = std::make_unique<kv::CMacro>();
        macro->name = std::string(text.substr(at, end - at));
        macro->guid = kv::NewMacroGuid();
        folder.AddChild(std::move(macro));
        // end stops on a space, ']' or the end of the text, and the next pass handles that
        // character.
        at = end;
    }
    return at;
}

// Item text longer than the 255 characters that fit in buffer is cut short. An item descends into
// its children only when its lParam macro is a CMenuMacro.
std::string RenderItems(HWND tree, HTREEITEM first) {
    std::string text;
    for (HTREEITEM item = first; item != nullptr; item = TreeView_GetNextSibling(tree, item)) {
        char buffer[256] = {};
        TVITEMA data{};
        data.mask = TVIF_TEXT | TVIF_PARAM;
        data.hItem = item;
        data.pszText = buffer;
        data.cchTextMax = sizeof buffer;
        TreeView_GetItem(tree, &data);
        const auto* macro = reinterpret_cast<const kv::CMacro*>(data.lParam);
        if (!text.empty()) {
            text += ' ';
        }
        text += buffer;
        // A null lParam shows as "text!null", and a name that differs from the label shows as
        // "text!name".
        if (macro == nullptr || macro->name != buffer) {
            text += '!' + (macro != nullptr ? macro->name : std::string("null"));
        }
        if (macro != nullptr && kv::DynamicDowncast<kv::CMenuMacro>(macro) != nullptr) {
            text += '[' + RenderItems(tree, TreeView_GetChild(tree, item)) + ']';
        }
    }
    return text;
}

} // namespace

std::unique_ptr<kv::CRootMacro> TreeOf(std::string_view text) {
    auto root = std::make_unique<kv::CRootMacro>();
    root->guid = kv::NewMacroGuid();
    Parse(text, 0, *root);
    return root;
}

std::string RenderOne(const kv::CMacro& macro) {
    std::string text = macro.name;
    if (const auto* menu = kv::DynamicDowncast<kv::CMenuMacro>(&macro)) {
        text += '[' + Render(*menu) + ']';
    }
    return text;
}

std::string Render(const kv::CMenuMacro& folder) {
    std::string text;
    for (const auto& child : folder.children) {
        if (!text.empty()) {
            text += ' ';
        }
        text += RenderOne(*child);
        // Each child whose parent pointer is not this folder gets "!parent" appended.
        if (child->parent != &folder) {
            text += "!parent";
        }
    }
    return text;
}

std::string RenderView(HWND tree) {
    return RenderItems(tree, TreeView_GetRoot(tree));
}

} // namespace kv_test
