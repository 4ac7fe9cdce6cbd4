#pragma once
// Resource strings of key names for tests, in place of the language library.

#include "framework/resource_strings.h"
#include "macros/keynames/hotkey_text.h"

#include <map>
#include <string>

namespace kv::test {

class FakeKeyStrings final : public IResourceStrings {
public:
    std::string Load(uint32_t id) const override {
        const auto found = texts.find(id);
        return found == texts.end() ? std::string() : found->second;
    }

    std::map<uint32_t, std::string> texts = {
        {kStrKeyWithoutName, "Key 0x%1"}, {kStrWindowsModifier, "Win"},       {kStrScanCodeKey, "Scan %1"},
        {kStrLeftWindowsKey, "Left Win"}, {kStrRightWindowsKey, "Right Win"},
    };
};

} // namespace kv::test
