/*
 * Builds key strokes for single keys and modifier changes, and converts strokes to and from event
 * records; no state is shared. ChangeModifiers compares two held-modifier words and emits strokes
 * in kModifierOrder. ReleaseHeldModifiers and MatchModifiers build on it, putting a Control press
 * before Alt or Windows releases. ToEventRecord and FromEventRecord pack and unpack stroke fields
 * in paramL and paramH.
 */
#include "actions/output/key_events.h"

#include <array>

namespace kv {

namespace {

// Pairs a held-word bit with the virtual key pressed or released for it.
struct ModifierKey {
    uint32_t bit;
    uint8_t virtualKey;
};

// The order in which modifier changes go out.
constexpr std::array<ModifierKey, 8> kModifierOrder = {{
    {held::kLeftControl, vkey::kLeftControl},
    {held::kLeftAlt, vkey::kLeftMenu},
    {held::kLeftShift, vkey::kLeftShift},
    {held::kRightControl, vkey::kRightControl},
    {held::kRightAlt, vkey::kRightMenu},
    {held::kRightShift, vkey::kRightShift},
    {held::kLeftWin, vkey::kLeftWin},
    {held::kRightWin, vkey::kRightWin},
}};

// The paramH bit marking an extended key in records built here.
constexpr uint32_t kParamHExtended = 0x8000;

} // namespace

KeyStroke MakeKeyStroke(uint32_t virtualKey, bool down, const IKeyboardLayout& layout) {
    KeyStroke stroke;
    // The scan code is truncated to its low 8 bits.
    stroke.scan = static_cast<uint8_t>(layout.ScanCode(virtualKey));
    stroke.release = !down;
    uint32_t sent = virtualKey;
    switch (virtualKey) {
    case vkey::kRightShift:
    case vkey::kRightControl:
    case vkey::kRightMenu:
        stroke.extended = true;
        [[fallthrough]];
    case vkey::kLeftShift:
    case vkey::kLeftControl:
    case vkey::kLeftMenu:
        // 0xA0/0xA1 -> Shift, 0xA2/0xA3 -> Control, 0xA4/0xA5 -> Alt
        sent = vkey::kShift + (virtualKey - vkey::kLeftShift) / 2;
        break;
    case vkey::kLeftWin:
    case vkey::kRightWin:
        stroke.extended = true;
        break;
    default:
        break;
    }
    stroke.virtualKey = static_cast<uint8_t>(sent);
    return stroke;
}

void ChangeModifiers(uint32_t from, uint32_t to, const IKeyboardLayout& layout, KeyStrokes& out,
                     bool onlyIfHeld, uint32_t heldNow) {
    // Only the specific bits listed in kModifierOrder produce strokes; generic bits in the words
    // are ignored.
    uint32_t diff = from ^ to;
    if (onlyIfHeld) {
        // Drops keys whose real state differs from `from`. With from = left Shift, to = 0 and
        // heldNow = 0, the XOR marks left Shift, so no release is sent for it.
        diff &= ~(heldNow ^ from);
    }
    for (const ModifierKey& key : kModifierOrder) {
        if ((diff & key.bit) != 0) {
            out.push_back(MakeKeyStroke(key.virtualKey, (to & key.bit) != 0, layout));
        }
    }
}

void ReleaseHeldModifiers(uint32_t heldNow, const IKeyboardLayout& layout, KeyStrokes& out) {
    // Tests the generic Alt and Win bits, so a word holding only specific bits gets no Control
    // tap.
    if ((heldNow & held::kAltOrWin) != 0) {
        const uint32_t tapped = heldNow | held::kTapControl;
        // With heldNow = kAlt|kLeftAlt, this presses left Control. The next call then releases
        // left Control and then left Alt, in kModifierOrder.
        ChangeModifiers(heldNow, tapped, layout, out);
        ChangeModifiers(tapped, 0, layout, out);
    } else {
        ChangeModifiers(heldNow, 0, layout, out);
    }
}

void MatchModifiers(uint32_t passed, uint32_t user, const IKeyboardLayout& layout, KeyStrokes& out) {
    constexpr uint32_t kSpecific = 0xFF00;
    constexpr uint32_t kAltWinKeys = held::kLeftAlt | held::kRightAlt | held::kLeftWin | held::kRightWin;
    passed &= kSpecific;
    user &= kSpecific;
    // Control is added only when an Alt or Windows key is about to be released.
    if ((passed & ~user & kAltWinKeys) != 0) {
        // A Control press while Alt or the Windows key is still down, whether or not Control is.
        out.push_back(MakeKeyStroke(vkey::kLeftControl, true, layout));
        // Marked as passed, so ChangeModifiers releases it unless the user holds left Control.
        // Example: passed = left Alt, user = 0 sends Control down, Control up, Alt up.
        passed |= held::kLeftControl;
    }
    ChangeModifiers(passed, user, layout, out);
}

EventMsg ToEventRecord(const KeyStroke& stroke, uint32_t time) {
    EventMsg record;
    record.message = stroke.release ? kMsgKeyUp : kMsgKeyDown;
    // paramL holds the virtual key in bits 0-7 and the scan code in bits 8-15; paramH holds a
    // count of 1 plus the extended flag.
    record.paramL = static_cast<uint32_t>(stroke.scan) << 8 | stroke.virtualKey;
    if (stroke.virtualKey == vkey::kPacket) {
        record.paramL |= static_cast<uint32_t>(stroke.unicode) << 16;
    }
    record.paramH = 1 | (stroke.extended ? kParamHExtended : 0);
    record.time = time;
    return record;
}

bool IsKeyRecord(const EventMsg& record) noexcept {
    return record.message == kMsgKeyDown || record.message == kMsgKeyUp || record.message == kMsgSysKeyDown ||
           record.message == kMsgSysKeyUp;
}

KeyStroke FromEventRecord(const EventMsg& record) {
    KeyStroke stroke;
    stroke.virtualKey = static_cast<uint8_t>(record.paramL & 0xFF);
    stroke.scan = static_cast<uint8_t>(record.paramL >> 8 & 0xFF);
    const bool system = record.message == kMsgSysKeyDown || record.message == kMsgSysKeyUp;
    // A system key record carries the scan code in paramH instead of the repeat count and flag.
    stroke.extended = !system && (record.paramH & kParamHExtended) != 0;
    stroke.release = record.message == kMsgKeyUp || record.message == kMsgSysKeyUp;
    if (stroke.virtualKey == vkey::kPacket) {
        stroke.unicode = static_cast<uint16_t>(record.paramL >> 16);
    }
    return stroke;
}

// Every record from one call gets the same `time`.
void AppendRecords(const KeyStrokes& strokes, uint32_t time, EventArray& events) {
    for (const KeyStroke& stroke : strokes) {
        events.push_back(ToEventRecord(stroke, time));
    }
}

} // namespace kv
