#pragma once
// Key events for a keyboard layout: the held-modifier word, single key presses and releases, the
// presses and releases that turn one modifier state into another, and the event records they
// become in an event array. Portable: the layout is reached through IKeyboardLayout.

#include "macros/event_array.h"

#include <cstdint>
#include <vector>

namespace kv {

// Virtual-key codes the output engine names.
namespace vkey {
inline constexpr uint8_t kTab = 0x09;
inline constexpr uint8_t kReturn = 0x0D;
inline constexpr uint8_t kShift = 0x10;
inline constexpr uint8_t kControl = 0x11;
inline constexpr uint8_t kMenu = 0x12;
inline constexpr uint8_t kEscape = 0x1B;
inline constexpr uint8_t kInsert = 0x2D;
inline constexpr uint8_t kLeftWin = 0x5B;
inline constexpr uint8_t kRightWin = 0x5C;
inline constexpr uint8_t kNumLock = 0x90;
inline constexpr uint8_t kLeftShift = 0xA0;
inline constexpr uint8_t kRightShift = 0xA1;
inline constexpr uint8_t kLeftControl = 0xA2;
inline constexpr uint8_t kRightControl = 0xA3;
inline constexpr uint8_t kLeftMenu = 0xA4;
inline constexpr uint8_t kRightMenu = 0xA5;
// Not a key: a character sent as itself (a Unicode key event), for one no key of the layout types.
inline constexpr uint8_t kPacket = 0xE7;
} // namespace vkey

// Held-modifier word: the modifier keys the user holds, generic and left/right.
namespace held {
inline constexpr uint32_t kShift = 0x0001;
inline constexpr uint32_t kControl = 0x0002;
inline constexpr uint32_t kAlt = 0x0004;
inline constexpr uint32_t kWin = 0x0010;
inline constexpr uint32_t kLeftControl = 0x0100;
inline constexpr uint32_t kLeftAlt = 0x0200;
inline constexpr uint32_t kLeftShift = 0x0400;
inline constexpr uint32_t kRightControl = 0x0800;
inline constexpr uint32_t kRightAlt = 0x1000;
inline constexpr uint32_t kRightShift = 0x2000;
inline constexpr uint32_t kLeftWin = 0x4000;
inline constexpr uint32_t kRightWin = 0x8000;
// As a starting state: every modifier down, so that a change to 0 releases everything.
inline constexpr uint32_t kAll = 0xFFFF;
// Alt or a Windows key: their bare release opens the menu bar or the Start menu.
inline constexpr uint32_t kAltOrWin = kAlt | kWin;
// Control, generic and left: pressed between the press and the release of Alt or a Windows key.
inline constexpr uint32_t kTapControl = kControl | kLeftControl;
// Shift, generic and left.
inline constexpr uint32_t kPressShift = kShift | kLeftShift;
} // namespace held

// The keyboard layout of the window that receives the keys.
class IKeyboardLayout {
public:
    virtual ~IKeyboardLayout() = default;
    // The scan code of a virtual key (0 when the layout has none).
    virtual uint32_t ScanCode(uint32_t virtualKey) const = 0;
    // The key word that types `character`: low byte the virtual key, bit 8 Shift, bit 9 Control,
    // bit 10 Alt; 0xFFFF when no key of the layout types it.
    virtual uint16_t KeyScan(char character) const = 0;
    // The UTF-16 code unit of a character of the system's code page.
    virtual uint16_t UnicodeOf(char character) const = 0;
};

// One key press or release as the system is given it.
struct KeyStroke {
    uint8_t virtualKey = 0;
    uint8_t scan = 0;
    bool extended = false;
    bool release = false;
    uint16_t unicode = 0; // with vkey::kPacket: the character (its record keeps it in paramL bits 16-31)

    friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

using KeyStrokes = std::vector<KeyStroke>;

// A press or release of `virtualKey`: left and right Shift, Control and Alt go out as the generic key
// with the specific key's scan code (the right ones extended); the Windows keys are extended.
KeyStroke MakeKeyStroke(uint32_t virtualKey, bool down, const IKeyboardLayout& layout);

// Appends the presses and releases that turn modifier state `from` into `to`: left Control, left Alt,
// left Shift, right Control, right Alt, right Shift, left Windows, right Windows, each pressed when its
// bit is set in `to` and released otherwise. With `onlyIfHeld`, keys whose real state `heldNow`
// differs from `from` are left out.
void ChangeModifiers(uint32_t from, uint32_t to, const IKeyboardLayout& layout, KeyStrokes& out,
                     bool onlyIfHeld = false, uint32_t heldNow = 0);

// Appends the release of every modifier in `heldNow`. When Alt or a Windows key is held, Control is
// pressed first, so that their release never comes right after their press.
void ReleaseHeldModifiers(uint32_t heldNow, const IKeyboardLayout& layout, KeyStrokes& out);

// Appends the presses and releases that bring the modifiers down now (`passed`: what the system was
// given) to the ones the user holds (`user`). Modifiers the user let go of, or that an output left
// down, are released; modifiers the user still holds but an output released are pressed again. Before
// Alt or a Windows key is released, Control is pressed (and released again unless the user holds it),
// so that the release never opens the menu bar or the Start menu.
void MatchModifiers(uint32_t passed, uint32_t user, const IKeyboardLayout& layout, KeyStrokes& out);

// The event record of a key stroke made at `time` (WM_KEYDOWN or WM_KEYUP).
EventMsg ToEventRecord(const KeyStroke& stroke, uint32_t time);
// The key stroke of a key record (WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP).
KeyStroke FromEventRecord(const EventMsg& record);
bool IsKeyRecord(const EventMsg& record) noexcept;

void AppendRecords(const KeyStrokes& strokes, uint32_t time, EventArray& events);

inline constexpr uint32_t kMsgKeyDown = 0x0100;
inline constexpr uint32_t kMsgKeyUp = 0x0101;
inline constexpr uint32_t kMsgSysKeyDown = 0x0104;
inline constexpr uint32_t kMsgSysKeyUp = 0x0105;

} // namespace kv
