#pragma once
// Item texts of popup menus, with their accelerator letters.

#include "hotkey.h"
#include "macro_process.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

inline constexpr size_t kMenuLetterCount = 35;

// The letters given to items whose names claim none, in order, through one menu.
class MenuLetters {
public:
    explicit MenuLetters(bool lettersFirst) noexcept : lettersFirst_(lettersFirst) {}
    // The next alphabet letter, or 0 once 35 have been given.
    char Next() noexcept;

private:
    bool lettersFirst_;
    size_t index_ = 0;
};

// The text of one item: '&', its letter upper-cased and two spaces before the name (the letter the name
// marks with '&', else the next of `letters`), '&' marks removed from the name (a doubled or final '&'
// stays doubled), then a tab and the hotkey's text when the item has a hotkey and `hotkeyText` is set.
std::string MenuItemText(std::string_view name, Hotkey hotkey, MenuLetters& letters,
                         const HotkeyTextFunction& hotkeyText);

} // namespace kv
