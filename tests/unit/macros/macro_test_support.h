#pragma once
// Shared pieces of the macro model tests: a fixture that keeps the process-wide macro state apart between
// tests, resource strings that show their inserts, and a record encoder written apart from the writer.

#include "macros/hotkey.h"
#include "macros/macro_process.h"

#include "framework/macro_guid.h"
#include "framework/resource_strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kv::test {

// Strings of the form "<id:%1|%2>" so that tests see which string was used with which inserts; ids given
// a text of their own return that text.
class EchoStrings : public IResourceStrings {
public:
    std::map<uint32_t, std::string> texts;
    std::string Load(uint32_t id) const override {
        auto found = texts.find(id);
        return found != texts.end() ? found->second : "<" + std::to_string(id) + ":%1|%2|%3|%4>";
    }
};

// Keeps the process-wide macro state as it was before the test, installs the echo strings and a counting
// GUID generator.
class MacroStateTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    EchoStrings strings;

private:
    MacroProcessState saved_;
    MacroGuidGenerator savedGenerator_ = nullptr;
};

// A MacroGuid whose words are n, n+1, n+2, n+3.
MacroGuid GuidOf(uint32_t n);

// Encodes records byte by byte, apart from the archive writer.
class RecordBuilder {
public:
    std::vector<uint8_t> bytes;

    RecordBuilder& Byte(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    RecordBuilder& Word(uint16_t v) {
        return Byte(static_cast<uint8_t>(v)).Byte(static_cast<uint8_t>(v >> 8));
    }
    RecordBuilder& Dword(uint32_t v) {
        return Word(static_cast<uint16_t>(v)).Word(static_cast<uint16_t>(v >> 16));
    }
    RecordBuilder& Double(double v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return Dword(static_cast<uint32_t>(bits)).Dword(static_cast<uint32_t>(bits >> 32));
    }
    RecordBuilder& Raw(std::string_view text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    RecordBuilder& String(std::string_view text) {
        if (text.size() < 0xFF) {
            Byte(static_cast<uint8_t>(text.size()));
        } else if (text.size() < 0xFFFE) {
            Byte(0xFF).Word(static_cast<uint16_t>(text.size()));
        } else {
            Byte(0xFF).Word(0xFFFF).Dword(static_cast<uint32_t>(text.size()));
        }
        return Raw(text);
    }
    RecordBuilder& Guid(const MacroGuid& guid) {
        for (uint32_t word : guid.words) {
            Dword(word);
        }
        return *this;
    }
    RecordBuilder& NewClass(std::string_view name, uint16_t schema) {
        return Word(0xFFFF).Word(schema).Word(static_cast<uint16_t>(name.size())).Raw(name);
    }
    RecordBuilder& ClassIndex(uint16_t index) { return Word(static_cast<uint16_t>(0x8000 | index)); }

    struct MacroFields {
        MacroGuid guid;
        std::string name;
        uint16_t key = 0;
        uint16_t modifiers = 0;
        uint32_t kind = 0;
        uint32_t filterMode = 0;
        std::string filterList;
        uint8_t notify = 1;
        bool withGuid = true;
        bool withMarker = true; // false: an older record that ends with the filter list

        MacroFields() = default;
        MacroFields(MacroGuid id, std::string macroName, uint32_t kindCode)
            : guid(id), name(std::move(macroName)), kind(kindCode) {}
        MacroFields& Hotkey(uint16_t keyWord, uint16_t modifierWord) {
            key = keyWord;
            modifiers = modifierWord;
            return *this;
        }
        MacroFields& Filter(uint32_t mode, std::string list) {
            filterMode = mode;
            filterList = std::move(list);
            return *this;
        }
        MacroFields& Notify(uint8_t value) {
            notify = value;
            return *this;
        }
    };
    // The fields every record starts with.
    RecordBuilder& Macro(const MacroFields& f) {
        if (f.withGuid) {
            Guid(f.guid);
        }
        String(f.name).Word(f.key).Word(f.modifiers).Dword(f.kind).Dword(f.filterMode);
        if (f.withMarker) {
            String("\x01_FMFC\x01").Dword(2).String(f.filterList).Byte(f.notify);
        } else {
            String(f.filterList);
        }
        return *this;
    }
};

} // namespace kv::test
