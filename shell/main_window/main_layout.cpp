/*
 * Decides how each main-window control follows a resize of the client area and splits the texts
 * that the template carries with '/' prefixes. MainWindowAnchors chooses a control's flags and
 * MoveByAnchors applies them to the size change.
 */
#include "shell/main_window/main_layout.h"

#include "resources/main_window_ids.h"

namespace kv {

std::optional<uint32_t> MainWindowAnchors(int controlId, bool isStaticText) noexcept {
    switch (controlId) {
    case IDC_TREE_LABEL:
        return kAnchorLeft | kAnchorTop;
    case IDC_MACRO_TREE:
        return kAnchorLeft | kAnchorRight | kAnchorTop | kAnchorBottom;
    case IDC_HOTKEY_LABEL:
    case IDC_HOTKEY_TEXT:
        return kAnchorRight | kAnchorTop;
    case IDC_DESCRIPTION:
        return kAnchorRight | kAnchorTop | kAnchorBottom;
    case IDC_EDIT:
    case IDC_SCHEDULE:
    case IDC_DELETE:
    case IDC_NEW:
        return kAnchorRight | kAnchorBottom;
    case IDC_AUTOSTART:
        return kAnchorLeft | kAnchorBottom;
    case IDC_DETAIL_FRAME:
        return kAnchorRight | kAnchorTop | kAnchorBottom;
    default:
        break;
    }
    // A static text with no case of its own follows the top-right corner, as the hotkey label
    // does.
    if (isStaticText) {
        return kAnchorRight | kAnchorTop;
    }
    return std::nullopt;
}

// With Left|Right|Top, dx 30 and dy 20, the rectangle {10,10,100,50} becomes {10,10,130,50}: it
// widens and keeps its height. With Right alone, both horizontal edges move, so the control slides
// sideways instead.
LayoutRect MoveByAnchors(const LayoutRect& rect, uint32_t anchors, int dx, int dy) noexcept {
    LayoutRect moved = rect;
    if ((anchors & kAnchorLeft) == 0) {
        moved.left += dx;
    }
    if ((anchors & kAnchorRight) != 0) {
        moved.right += dx;
    }
    if ((anchors & kAnchorTop) == 0) {
        moved.top += dy;
    }
    if ((anchors & kAnchorBottom) != 0) {
        moved.bottom += dy;
    }
    return moved;
}

std::string TextAfterFirstSlash(std::string_view text) {
    const size_t slash = text.find('/');
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

// Only the first slash splits the text, so "a/b/c" gives ("a", "b/c").
std::pair<std::string, std::string> SplitHotkeyLabels(std::string_view text) {
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        return {std::string(text), std::string(text)};
    }
    return {std::string(text.substr(0, slash)), std::string(text.substr(slash + 1))};
}

std::string CutToField(std::string_view text, size_t capacity) {
    if (capacity == 0) {
        return {};
    }
    // The capacity counts the terminator, so a capacity of 5 keeps at most four characters.
    return std::string(text.substr(0, capacity - 1));
}

} // namespace kv
