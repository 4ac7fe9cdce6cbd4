#pragma once
// A small keyboard layout for the output engine's tests: scan codes of a US keyboard and the key
// words of a few characters, among them one typed with AltGr (Control+Alt) and one with Alt alone.

#include "actions/output/key_events.h"

#include <cctype>
#include <map>

namespace kv::test {

class FakeLayout : public IKeyboardLayout {
public:
    uint32_t ScanCode(uint32_t virtualKey) const override {
        static const std::map<uint32_t, uint32_t> scans = {
            {vkey::kShift, 0x2A},
            {vkey::kLeftShift, 0x2A},
            {vkey::kRightShift, 0x36},
            {vkey::kControl, 0x1D},
            {vkey::kLeftControl, 0x1D},
            {vkey::kRightControl, 0x1D},
            {vkey::kMenu, 0x38},
            {vkey::kLeftMenu, 0x38},
            {vkey::kRightMenu, 0x38},
            {vkey::kLeftWin, 0x5B},
            {vkey::kRightWin, 0x5C},
            {vkey::kReturn, 0x1C},
            {vkey::kTab, 0x0F},
            {vkey::kEscape, 0x01},
            {vkey::kInsert, 0x52},
            {vkey::kNumLock, 0x45},
            {'A', 0x1E},
            {'B', 0x30},
            {'H', 0x23},
            {'I', 0x17},
            {'E', 0x12},
            {'Q', 0x10},
            {'4', 0x05},
            {0xBA, 0x27},
        };
        const auto it = scans.find(virtualKey);
        return it == scans.end() ? 0 : it->second;
    }
    uint16_t UnicodeOf(char character) const override { return static_cast<unsigned char>(character); }
    uint16_t KeyScan(char character) const override {
        const auto c = static_cast<unsigned char>(character);
        if (std::islower(c) != 0) {
            return static_cast<uint16_t>(std::toupper(c));
        }
        if (std::isupper(c) != 0) {
            return static_cast<uint16_t>(0x100 | c);
        }
        if (std::isdigit(c) != 0 || c == ' ') {
            return c;
        }
        switch (c) {
        case '$':
            return 0x100 | '4';
        case '@':
            return 0x600 | 'Q'; // AltGr
        case 0xE9:
            return 0x400 | 'E'; // Alt alone
        case 0x02:
            return 0x200 | 'B'; // what a real layout says for a control character: Control+B
        default:
            return 0xFFFF;
        }
    }
};

} // namespace kv::test
