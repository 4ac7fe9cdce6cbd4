#pragma once
// Expansion of a text macro's variables ($(Time:...), $(File:...), $(Enter), $(Key:m,k) ...).
// The result keeps apart what the macro's own variables ask for (key commands) from text, whatever
// its source: the macro text itself, a file, the clock, later the input prompt's answers. Only key
// commands can press Control+Enter, Escape or an arbitrary combination; control characters in text
// never become keys. Portable: the clock, files and the locale are reached through IExpandSources.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Whether two texts are equal apart from the case of ASCII letters.
bool EqualsNoCase(std::string_view a, std::string_view b) noexcept;

// How the expanded text reaches the window.
enum class OutputMode { Clipboard, Typing };

// Control codes of key commands.
inline constexpr char kCodeControlEnter = 0x01;
inline constexpr char kCodeKey = 0x02; // followed by modifiers + 1 and the virtual key
inline constexpr char kCodeTab = 0x09;
inline constexpr char kCodeEscape = 0x1B;

struct ExpandedPiece {
    enum class Kind {
        Text,   // characters to put in as they are
        Keys,   // control codes of the macro's own variables
        Prompt, // a variable the input prompt resolves: "$(input:...)", "$(selection)", "$(clipboard)"
    };
    Kind kind = Kind::Text;
    std::string text;

    friend bool operator==(const ExpandedPiece&, const ExpandedPiece&) = default;
};

class ExpandedText {
public:
    void AppendText(std::string_view text) { Append(ExpandedPiece::Kind::Text, text); }
    void AppendKeys(std::string_view codes) { Append(ExpandedPiece::Kind::Keys, codes); }
    void AppendPrompt(std::string_view variable) { Append(ExpandedPiece::Kind::Prompt, variable); }

    const std::vector<ExpandedPiece>& Pieces() const noexcept { return pieces_; }
    // Everything in order as one string (what clipboard mode pastes).
    std::string Joined() const;
    bool HasPromptVariables() const noexcept;

private:
    void Append(ExpandedPiece::Kind kind, std::string_view text);
    std::vector<ExpandedPiece> pieces_;
};

// What the variables read from the system.
class IExpandSources {
public:
    virtual ~IExpandSources() = default;
    // The local time now; nothing when the clock cannot be read.
    virtual std::optional<std::tm> LocalTime() = 0;
    // The contents of the file at `path` (a bounded read of an ordinary disk file); empty when it
    // cannot be opened or read.
    virtual std::string FileContents(const std::string& path) = 0;
    // The user's currency symbol.
    virtual std::string CurrencySymbol() = 0;
};

// Expands `text` for `mode`. Nothing when a variable is unknown or malformed; then the macro does
// nothing.
std::optional<ExpandedText> Expand(std::string_view text, OutputMode mode, IExpandSources& sources);

// The time formatted with a strftime format of the supported conversions (%a %A %b %B %c %d %H %I %j
// %m %M %p %S %U %w %W %x %X %y %Y %z %Z %%, each optionally with '#'). Empty for any other format and
// for a result longer than 1023 characters.
std::string FormatTime(const std::tm& time, std::string_view format);
bool IsSupportedTimeFormat(std::string_view format) noexcept;

inline constexpr std::size_t kMaxTimeText = 1023;

} // namespace kv
