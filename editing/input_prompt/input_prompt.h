#pragma once
// The input prompt's text: a macro's expanded text cut into pieces, each the literal text before an
// input field and the field itself. Sources ("$(clipboard)", "$(selection)", and the field texts
// "$clipboard", "$selection" and "$selinput") are put into the literals as text; every other field
// is asked for. Fields with equal texts (case-sensitive) share one answer. Portable: the clipboard
// and the selection are read through IPromptSources, each at most once per text.

#include "actions/output/key_events.h"
#include "actions/text/text_expand.h"

#include <cstddef>
#include <cstdint>

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// One piece of the parsed text.
struct CInputItem {
    ExpandedText literal;     // what comes before the field (sources expanded, key commands kept)
    std::string value;        // the field's text as written; the user's answer while the prompt runs
    int sameAs = -1;          // index of the first earlier item with an equal field text, or -1
    bool literalOnly = false; // the closing piece, which has no field
};

// What the prompt reads from the system.
class IPromptSources {
public:
    virtual ~IPromptSources() = default;
    // The clipboard's text; empty when there is none.
    virtual std::string ClipboardText() = 0;
    // The text selected in the window that has the focus; empty when nothing is selected.
    virtual std::string SelectionText() = 0;
};

// One stretch of the preview line.
struct PreviewSegment {
    enum class Style { Literal, Answer, Field };
    Style style = Style::Literal;
    std::string text;

    friend bool operator==(const PreviewSegment&, const PreviewSegment&) = default;
};

class InputPromptText {
public:
    // Parses `text`, reading the clipboard and the selection where it asks for them.
    InputPromptText(const ExpandedText& text, IPromptSources& sources);

    const std::vector<CInputItem>& Items() const noexcept { return m_items; }
    // The number of distinct fields: items with a field and no sameAs.
    int FieldCount() const noexcept { return m_fieldCount; }
    // The item of field k (0 to FieldCount() - 1), or -1.
    int ItemOfField(int k) const noexcept;

    // The answer of field k (at first the field text); set while the prompt runs.
    const std::string& Answer(int k) const;
    void SetAnswer(int k, std::string answer);

    // The literals and the answers in order; key commands of the literals stay key commands, answers
    // and sources are text. Without fields this is the text with its sources put in.
    ExpandedText Join() const;

    // The preview around field k: leftwards from the field (nearest first) and rightwards from it.
    // Literals show a line feed as "|" and leave carriage returns and key commands out; answers are
    // in quotes. Nothing when k is not a field.
    std::vector<PreviewSegment> PreviewLeft(int k) const;
    std::vector<PreviewSegment> PreviewRight(int k) const;
    // The field k itself as the preview shows it.
    PreviewSegment PreviewField(int k) const;
    // The whole line in reading order (for tests and diagnostics).
    std::string PreviewLine(int k) const;

private:
    const std::string& AnswerOfItem(int index) const;
    void AddField(ExpandedText& pending, std::string field);

    std::vector<CInputItem> m_items;
    int m_fieldCount = 0;
};

// The field text of "$(input:...)": a backslash makes the next character part of it (a ")" or a
// backslash too) and is dropped; a backslash at the very end is kept.
std::string UnescapeFieldText(std::string_view written);

// A literal as the preview shows it.
std::string PreviewLiteral(const ExpandedText& literal);

// The text of a clipboard block of `size` bytes: up to its first NUL, and never past the block, which
// another program may have filled without a terminator.
std::string TextOfClipboardBlock(const char* data, std::size_t size);

// Control+Insert, which copies the selection: the held modifiers released (Alt and Windows keys
// neutralised with Control), Num Lock turned off around Insert when it is on, and the user's
// modifiers pressed again.
EventArray BuildCopyKeys(uint32_t heldNow, bool numLockOn, const IKeyboardLayout& layout, uint32_t time);

} // namespace kv
