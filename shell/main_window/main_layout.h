#pragma once
// The main window's layout and the texts its template carries with prefixes. When the client area
// changes size, each control moves or stretches by the change according to its anchor flags.
// Portable: rectangles are plain numbers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kv {

// Anchor flags of a control.
inline constexpr uint32_t kAnchorLeft = 0x01;   // the left edge stays; else it moves with the width change
inline constexpr uint32_t kAnchorRight = 0x02;  // the right edge moves with the width change
inline constexpr uint32_t kAnchorTop = 0x04;    // the top edge stays; else it moves with the height change
inline constexpr uint32_t kAnchorBottom = 0x08; // the bottom edge moves with the height change

struct LayoutRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const LayoutRect&) const = default;
};

// The anchor flags of a main window control by id (static texts are asked for with `isStaticText`);
// nothing for controls that keep their place.
std::optional<uint32_t> MainWindowAnchors(int controlId, bool isStaticText) noexcept;

// Where a control with `anchors` goes when the client area grows by dx, dy.
LayoutRect MoveByAnchors(const LayoutRect& rect, uint32_t anchors, int dx, int dy) noexcept;

// The part of a template text after its first '/' (the whole text without one): the window title.
std::string TextAfterFirstSlash(std::string_view text);

// The hotkey field's two labels, for ordinary macros and for replace macros, from "a/b"; without a
// '/' the same text serves both.
std::pair<std::string, std::string> SplitHotkeyLabels(std::string_view text);

// A text cut to fit a system field of `capacity` characters including the terminator.
std::string CutToField(std::string_view text, size_t capacity);

} // namespace kv
