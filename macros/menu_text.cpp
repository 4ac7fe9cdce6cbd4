/*
 * Turns a macro's name into a popup-menu item text. MenuItemText removes the name's '&' marks and
 * uses the first character one marks as the item's accelerator. Otherwise it takes the next
 * character from MenuLetters, whose position moves on with each call, so one object serves all the
 * items of one menu.
 */
#include "menu_text.h"

namespace kv {

namespace {

constexpr std::string_view kDigitsFirst = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_______";
constexpr std::string_view kLettersFirst = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789_______";

char ToUpperAscii(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

char MenuLetters::Next() noexcept {
    if (index_ >= kMenuLetterCount) {
        return 0;
    }
    // Only the first 35 characters of either alphabet are reached (9 digits plus 26 letters), so
    // the trailing underscores are never returned.
    return (lettersFirst_ ? kLettersFirst : kDigitsFirst)[index_++];
}

std::string MenuItemText(std::string_view name, Hotkey hotkey, MenuLetters& letters,
                         const HotkeyTextFunction& hotkeyText) {
    std::string copied;
    copied.reserve(name.size() + 2);
    char letter = 0;
    // Example: "Sa&ve && exit" gives copied "Save && exit" and letter 'v', so the text is "&V
    // Save && exit" and `letters` is not consulted.
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c != '&') {
            copied.push_back(c);
        } else if (i + 1 == name.size()) {
            copied += "&&";
        } else if (name[i + 1] == '&') {
            copied += "&&";
            ++i;
        } else {
            const char marked = name[++i];
            copied.push_back(marked);
            if (letter == 0) {
                letter = marked;
            }
        }
    }
    if (letter == 0) {
        letter = letters.Next();
    }
    std::string text;
    if (letter != 0) {
        text.push_back('&');
        text.push_back(ToUpperAscii(letter));
        text += "  ";
    }
    text += copied;
    if (!hotkey.IsNone() && hotkeyText) {
        text.push_back('\t');
        text += hotkeyText(hotkey, false);
    }
    return text;
}

} // namespace kv
