/*
 * Parses a macro's expanded text into items and rebuilds it. The constructor walks the pieces and
 * collects keys, text and expanded sources into a pending literal. Each field that is asked for
 * closes that literal into a new item, and what remains after the last field becomes a
 * literal-only closing item. A field whose text equals an earlier one points at it through sameAs,
 * so only the first of them is counted and holds the answer. Join and the preview functions read
 * answers through that link, so every duplicate shows the shared answer.
 */
#include "editing/input_prompt/input_prompt.h"

#include <cctype>
#include <optional>
#include <utility>

namespace kv {

namespace {

// Compared case-insensitively with the start of each prompt piece; the closing ")" is optional and
// is stripped when present.
constexpr std::string_view kFieldMarker = "$(input:";

// Copies a piece with its kind, so key commands in literals are still key commands after the split
// and the join.
void AppendPiece(ExpandedText& to, const ExpandedPiece& piece) {
    switch (piece.kind) {
    case ExpandedPiece::Kind::Keys:
        to.AppendKeys(piece.text);
        break;
    case ExpandedPiece::Kind::Prompt:
        to.AppendPrompt(piece.text);
        break;
    case ExpandedPiece::Kind::Text:
        to.AppendText(piece.text);
        break;
    }
}

// Reads each source at most once.
class CachedSources {
public:
    explicit CachedSources(IPromptSources& sources) : m_sources(sources) {}
    // Reading the selection plays keys and empties and restores the clipboard, so caching means a
    // text with several selection sources makes only one copy.
    const std::string& Clipboard() {
        if (!m_clipboard) {
            m_clipboard = m_sources.ClipboardText();
        }
        return *m_clipboard;
    }
    const std::string& Selection() {
        if (!m_selection) {
            m_selection = m_sources.SelectionText();
        }
        return *m_selection;
    }

private:
    IPromptSources& m_sources;
    // An empty optional means not read yet; an empty string that was read is cached like any
    // other.
    std::optional<std::string> m_clipboard;
    std::optional<std::string> m_selection;
};

std::string Quoted(const std::string& answer) {
    return "'" + answer + "'";
}

} // namespace

std::string UnescapeFieldText(std::string_view written) {
    std::string field;
    field.reserve(written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\\' && i + 1 < written.size()) {
            ++i;
        }
        field += written[i];
    }
    return field;
}

std::string TextOfClipboardBlock(const char* data, std::size_t size) {
    if (data == nullptr) {
        return {};
    }
    std::size_t length = 0;
    // Stops at the first NUL or at `size`, whichever comes first; a null pointer or a size of 0
    // gives empty text.
    while (length < size && data[length] != '\0') {
        ++length;
    }
    return std::string(data, length);
}

EventArray BuildCopyKeys(uint32_t heldNow, bool numLockOn, const IKeyboardLayout& layout, uint32_t time) {
    KeyStrokes strokes;
    uint32_t from = heldNow;
    // With Alt or a Windows key held, the strokes first go to the held set plus kTapControl, and
    // the release to no modifiers starts from there; otherwise the release starts from heldNow.
    if ((heldNow & held::kAltOrWin) != 0) {
        from = heldNow | held::kTapControl;
        ChangeModifiers(heldNow, from, layout, strokes);
    }
    ChangeModifiers(from, 0, layout, strokes);
    const auto tap = [&](uint32_t key) {
        strokes.push_back(MakeKeyStroke(key, true, layout));
        strokes.push_back(MakeKeyStroke(key, false, layout));
    };
    // Num Lock is tapped before and after, so it ends in the state it started in; Insert is tapped
    // between them while Left Control is down.
    if (numLockOn) {
        tap(vkey::kNumLock);
    }
    strokes.push_back(MakeKeyStroke(vkey::kLeftControl, true, layout));
    tap(vkey::kInsert);
    strokes.push_back(MakeKeyStroke(vkey::kLeftControl, false, layout));
    if (numLockOn) {
        tap(vkey::kNumLock);
    }
    // Last, the user's own modifiers are pressed again, so the held state after playing matches
    // the state before.
    ChangeModifiers(0, heldNow, layout, strokes);
    EventArray events;
    AppendRecords(strokes, time, events);
    return events;
}

// Example: the text a\r\nb shows as a|b. In a Keys piece line feeds still show as "|", every other
// character is dropped, and a kCodeKey also skips its two following bytes.
std::string PreviewLiteral(const ExpandedText& literal) {
    std::string shown;
    for (const ExpandedPiece& piece : literal.Pieces()) {
        const bool keys = piece.kind == ExpandedPiece::Kind::Keys;
        for (std::size_t i = 0; i < piece.text.size(); ++i) {
            const char c = piece.text[i];
            if (c == '\n') {
                shown += '|';
            } else if (c == '\r') {
                continue;
            } else if (keys) {
                if (c == kCodeKey) {
                    i += 2; // modifiers and virtual key
                }
            } else {
                shown += c;
            }
        }
    }
    return shown;
}

InputPromptText::InputPromptText(const ExpandedText& text, IPromptSources& sources) {
    CachedSources cached(sources);
    ExpandedText pending;
    for (const ExpandedPiece& piece : text.Pieces()) {
        // Keys and text pieces go into the pending literal unchanged; only prompt pieces are
        // examined.
        if (piece.kind != ExpandedPiece::Kind::Prompt) {
            AppendPiece(pending, piece);
            continue;
        }
        const std::string_view variable = piece.text;
        if (variable.size() >= kFieldMarker.size() &&
            EqualsNoCase(variable.substr(0, kFieldMarker.size()), kFieldMarker)) {
            std::string_view written = variable.substr(kFieldMarker.size());
            // Without the ")" the rest is taken as written.
            if (!written.empty() && written.back() == ')') {
                written.remove_suffix(1);
            }
            std::string field = UnescapeFieldText(written);
            if (EqualsNoCase(field, "$clipboard")) {
                pending.AppendText(cached.Clipboard());
            } else if (EqualsNoCase(field, "$selection")) {
                pending.AppendText(cached.Selection());
            } else if (EqualsNoCase(field, "$selinput")) {
                const std::string& selection = cached.Selection();
                // A selection with at least one character other than CR or LF goes in as text. An
                // empty selection, or one of line breaks only, becomes a field with empty text,
                // and that field is shared with any other empty-text field.
                if (selection.find_first_not_of("\r\n") != std::string::npos) {
                    pending.AppendText(selection);
                } else {
                    AddField(pending, std::string());
                }
            } else {
                AddField(pending, std::move(field));
            }
        } else if (EqualsNoCase(variable, "$(clipboard)")) {
            pending.AppendText(cached.Clipboard());
        } else if (EqualsNoCase(variable, "$(selection)")) {
            pending.AppendText(cached.Selection());
        } else {
            pending.AppendText(variable); // no variable of the prompt's: it stays as written
        }
    }
    // A text ending with a field gets no closing item, so Join adds nothing after the last answer;
    // a text with no pieces gives no items at all.
    if (!pending.Pieces().empty()) {
        CInputItem closing;
        closing.literal = std::move(pending);
        closing.literalOnly = true;
        m_items.push_back(std::move(closing));
    }
}

void InputPromptText::AddField(ExpandedText& pending, std::string field) {
    CInputItem item;
    // std::exchange moves the pending literal into the item and leaves pending empty for what
    // follows.
    item.literal = std::exchange(pending, ExpandedText());
    // Compares case-sensitively with the field texts, which the values still hold while parsing.
    // The first match never has a sameAs of its own, so every link is one step long.
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (!m_items[i].literalOnly && m_items[i].value == field) {
            item.sameAs = static_cast<int>(i);
            break;
        }
    }
    // Only a field with no earlier twin adds to the count.
    if (item.sameAs < 0) {
        ++m_fieldCount;
    }
    item.value = std::move(field);
    m_items.push_back(std::move(item));
}

// Counts down through items that are fields and the first of their text. Example: items [field A,
// field B, field A (sameAs 0), closing] map k=0 to item 0 and k=1 to item 1, and k=2 gives -1
// because m_fieldCount is 2.
int InputPromptText::ItemOfField(int k) const noexcept {
    if (k < 0 || k >= m_fieldCount) {
        return -1;
    }
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (!m_items[i].literalOnly && m_items[i].sameAs < 0 && k-- == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const std::string& InputPromptText::Answer(int k) const {
    // A shared empty string lets an out-of-range k still return a reference.
    static const std::string none;
    const int item = ItemOfField(k);
    return item < 0 ? none : m_items[static_cast<std::size_t>(item)].value;
}

// An out-of-range k changes nothing.
void InputPromptText::SetAnswer(int k, std::string answer) {
    const int item = ItemOfField(k);
    if (item >= 0) {
        m_items[static_cast<std::size_t>(item)].value = std::move(answer);
    }
}

// Follows sameAs to the item that holds the shared answer; `index` must be in range.
const std::string& InputPromptText::AnswerOfItem(int index) const {
    const CInputItem* item = &m_items[static_cast<std::size_t>(index)];
    while (item->sameAs >= 0) {
        item = &m_items[static_cast<std::size_t>(item->sameAs)];
    }
    return item->value;
}

ExpandedText InputPromptText::Join() const {
    ExpandedText joined;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        for (const ExpandedPiece& piece : m_items[i].literal.Pieces()) {
            AppendPiece(joined, piece);
        }
        // Every item except the closing one is followed by its answer, always appended as text.
        if (!m_items[i].literalOnly) {
            joined.AppendText(AnswerOfItem(static_cast<int>(i)));
        }
    }
    return joined;
}

std::vector<PreviewSegment> InputPromptText::PreviewLeft(int k) const {
    std::vector<PreviewSegment> segments;
    const int current = ItemOfField(k);
    if (current < 0) {
        return segments;
    }
    // Walks from the current item back to the first, nearest first. The current item gives only
    // its literal, since its answer is the centred field; earlier items give their answer, then
    // their literal, so reversing the list gives reading order.
    for (int i = current; i >= 0; --i) {
        if (i != current) {
            segments.push_back({PreviewSegment::Style::Answer, Quoted(AnswerOfItem(i))});
        }
        segments.push_back(
            {PreviewSegment::Style::Literal, PreviewLiteral(m_items[static_cast<std::size_t>(i)].literal)});
    }
    return segments;
}

std::vector<PreviewSegment> InputPromptText::PreviewRight(int k) const {
    std::vector<PreviewSegment> segments;
    const int current = ItemOfField(k);
    if (current < 0) {
        return segments;
    }
    // From the next item on, each literal is followed by that item's quoted answer; the closing
    // item adds its literal only.
    for (std::size_t i = static_cast<std::size_t>(current) + 1; i < m_items.size(); ++i) {
        segments.push_back({PreviewSegment::Style::Literal, PreviewLiteral(m_items[i].literal)});
        if (!m_items[i].literalOnly) {
            segments.push_back({PreviewSegment::Style::Answer, Quoted(AnswerOfItem(static_cast<int>(i)))});
        }
    }
    return segments;
}

PreviewSegment InputPromptText::PreviewField(int k) const {
    return {PreviewSegment::Style::Field, Quoted(Answer(k))};
}

// Example: items [literal "Hi ", field name] and [literal ", ", field x] with k=1 give Hi 'name',
// 'x': the left segments ", ", "'name'" and "Hi " are reversed, then the field is added.
std::string InputPromptText::PreviewLine(int k) const {
    if (ItemOfField(k) < 0) {
        return {};
    }
    std::string line;
    const std::vector<PreviewSegment> left = PreviewLeft(k);
    for (auto it = left.rbegin(); it != left.rend(); ++it) {
        line += it->text;
    }
    line += PreviewField(k).text;
    for (const PreviewSegment& segment : PreviewRight(k)) {
        line += segment.text;
    }
    return line;
}

} // namespace kv
