// Text expansion over any macro text, in both modes, and the typing keys of the result. Besides the
// sanitizers it checks that only the macro's own variables make key commands: a text without any
// variable types no key with Control or Alt (the layout below gives none for a character).

#include "actions/text/text_expand.h"
#include "actions/text/text_keys.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

class Sources : public kv::IExpandSources {
public:
    std::optional<std::tm> LocalTime() override {
        std::tm t{};
        t.tm_year = 124;
        t.tm_mday = 1;
        return t;
    }
    // The path itself comes back as the file's contents: data with any bytes in it.
    std::string FileContents(const std::string& path) override { return path; }
    std::string CurrencySymbol() override {
        return "\x02\x03"
               "A";
    }
};

class Layout : public kv::IKeyboardLayout {
public:
    uint32_t ScanCode(uint32_t virtualKey) const override { return (virtualKey * 7) & 0xFF; }
    uint16_t KeyScan(char c) const override {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 'a' && u <= 'z') {
            return static_cast<uint16_t>(u - 'a' + 'A');
        }
        if (u >= 'A' && u <= 'Z') {
            return static_cast<uint16_t>(0x100 | u);
        }
        return u < 0x80 ? u : 0xFFFF;
    }
    uint16_t UnicodeOf(char c) const override { return static_cast<unsigned char>(c); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Sources sources;
    const Layout layout;
    for (const kv::OutputMode mode : {kv::OutputMode::Clipboard, kv::OutputMode::Typing}) {
        const auto expanded = kv::Expand(text, mode, sources);
        if (!expanded) {
            continue;
        }
        (void)expanded->Joined();
        const std::vector<kv::TypingKeyWord> words = kv::TypingKeyWords(*expanded, layout);
        if (text.find("$(") == std::string_view::npos) {
            for (const kv::TypingKeyWord word : words) {
                if ((word & (kv::kKeyWordControl | kv::kKeyWordAlt)) != 0) {
                    std::abort(); // a key command from text
                }
            }
        }
        kv::EventArray events;
        kv::AppendTypingKeys(words, layout, 0, events);
    }
    return 0;
}
