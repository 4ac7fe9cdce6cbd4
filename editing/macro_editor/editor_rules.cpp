/*
 * Holds the macro editor's checks and conversions that use no window. ValidateEditorFields looks
 * at the fields read from the controls and returns the string id of the first rule they break. It
 * checks text macros by running the expander with sources that read nothing from the system, and
 * volume text through ParseVolumeCommand. The other functions map slider positions to speed pairs,
 * parse typed numbers and clamp them, put key variables in front of line breaks, list menu paths
 * depth first, follow link chains with a step limit and fill a one-time reminder event. None of
 * them keeps state between calls.
 */
#include "editing/macro_editor/editor_rules.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "actions/text/text_expand.h"
#include "editing/macro_editor/volume_command.h"
#include "framework/resource_strings.h"
#include "macros/macro_kinds.h"
#include "macros/macro_tree.h"
#include "macros/menu_macro.h"
#include "resources/macro_editor_ids.h"
#include "scheduler/seams.h"
#include "scheduler/timer_event.h"

namespace kv {

namespace {

bool IsBlank(char c) noexcept {
    return c == ' ' || c == '\t';
}

// Only spaces and tabs are removed; CR and LF stay part of the text.
std::string_view Trim(std::string_view text) noexcept {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool IsLineBreak(char c) noexcept {
    return c == '\r' || c == '\n';
}

// Whether a variable's name is the start of one of the line-break variables' names.
bool IsLineBreakVariableName(std::string_view name) noexcept {
    // A case-insensitive prefix match: "ent" matches Enter and "Ctrl" matches Ctrl+Enter. An empty
    // name never matches, so "$()" does not count as a line-break variable.
    if (name.empty()) {
        return false;
    }
    for (const std::string_view full : {std::string_view("Enter"), std::string_view("Ctrl+Enter"),
                                        std::string_view("Tab")}) {
        if (name.size() <= full.size() && EqualsNoCase(name, full.substr(0, name.size()))) {
            return true;
        }
    }
    return false;
}

// Sources for checking a text's variables: nothing is read from the system.
class CheckOnlySources final : public IExpandSources {
public:
    // A fixed time built from a zeroed tm, so date variables expand without reading the clock;
    // only whether Expand succeeds is used.
    std::optional<std::tm> LocalTime() override {
        std::tm time{};
        time.tm_year = 100;
        time.tm_mday = 1;
        return time;
    }
    // Returns empty instead of reading the named file.
    std::string FileContents(const std::string&) override { return {}; }
    std::string CurrencySymbol() override { return "$"; }
};

} // namespace

// A linear search whose result is the table index: {1, 1} gives 7 and {0, 1} gives 15.
std::optional<int> SpeedPosition(SpeedPair pair) noexcept {
    for (size_t i = 0; i < kSpeedPairs.size(); ++i) {
        if (kSpeedPairs[i] == pair) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

// The inverse of SpeedPosition; the bounds check keeps a bad slider value from indexing past the
// table.
std::optional<SpeedPair> SpeedAt(int position) noexcept {
    if (position < 0 || static_cast<size_t>(position) >= kSpeedPairs.size()) {
        return std::nullopt;
    }
    return kSpeedPairs[static_cast<size_t>(position)];
}

// Half the label count minus one: 16 labels give 7. With 0 or 1 labels the value would be -1, and
// 0 is used instead.
int DefaultSpeedPosition(size_t labelCount) noexcept {
    const int middle = static_cast<int>(labelCount / 2) - 1;
    return middle < 0 ? 0 : middle;
}

std::string SpeedLabel(const std::vector<std::string>& labels, int position) {
    if (position < 0 || static_cast<size_t>(position) >= labels.size()) {
        return {};
    }
    return labels[static_cast<size_t>(position)];
}

std::vector<std::string> SplitListItems(std::string_view text) {
    // One separator is chosen for the whole text, so when a '|' is present any '/' stays inside an
    // item: "a/b|c" gives "a/b" and "c". Empty text gives no items, but "|" gives two empty ones.
    const char separator = text.find('|') != std::string_view::npos ? '|' : '/';
    std::vector<std::string> items;
    if (text.empty()) {
        return items;
    }
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        items.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return items;
}

// Each entry runs up to the next ';'. "a;;b" fails at the middle entry, "a;" fails at the trailing
// empty one, and "" fails because it is one empty entry.
bool FilterListValid(std::string_view list) {
    size_t start = 0;
    for (;;) {
        const size_t end = list.find(';', start);
        const std::string_view entry =
            list.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (Trim(entry).empty()) {
            return false;
        }
        if (end == std::string_view::npos) {
            return true;
        }
        start = end + 1;
    }
}

std::string FirstLine(std::string_view text) {
    // When there is no CR or LF, npos makes substr take the whole text.
    const size_t end = text.find_first_of("\r\n");
    return std::string(text.substr(0, end));
}

bool TextMacroParses(std::string_view text, bool typed) {
    CheckOnlySources sources;
    // The output mode is passed because typing and the clipboard can accept different variables;
    // any expansion result counts as valid.
    return Expand(text, typed ? OutputMode::Typing : OutputMode::Clipboard, sources).has_value();
}

uint32_t ValidateEditorFields(const EditorFields& f) {
    // The order of the checks sets which message is shown: the name first, then the filter list,
    // then the rules of the kind. Kinds without a case pass once these two checks pass. An empty
    // name is accepted while a default name exists.
    if (f.name.empty() && f.defaultName.empty()) {
        return IDS_ED_NO_NAME;
    }
    if (f.filterMode != kFilterEveryWindow && !FilterListValid(f.filterList)) {
        return IDS_ED_EMPTY_FILTER_ENTRY;
    }
    switch (f.kind) {
    case kKindPaste:
        if (f.text.empty()) {
            return IDS_ED_NO_TEXT;
        }
        if (!TextMacroParses(f.text, f.textTyped)) {
            return IDS_ED_BAD_TEXT;
        }
        break;
    case kKindPlay:
        if (!f.hasEvents) {
            return IDS_ED_NO_RECORDING;
        }
        break;
    case kKindExecute:
        if (f.command.empty()) {
            return IDS_ED_NO_COMMAND;
        }
        break;
    case kKindWndManipulation:
        if (f.windowOperation == CWndManipulationMacro::kActivateByTitle && f.windowTitle.empty()) {
            return IDS_ED_NO_WINDOW_TITLE;
        }
        if (f.windowOperation == CWndManipulationMacro::kMoveAndSize && (f.left >= f.right || f.top >= f.bottom)) {
            return IDS_ED_BAD_RECTANGLE;
        }
        break;
    case kKindOpenFolder:
        // A path that starts with '<' counts as no folder; an item list makes an empty path
        // acceptable.
        if ((f.folderPath.empty() || f.folderPath.front() == '<') && !f.hasItemList) {
            return IDS_ED_NO_FOLDER;
        }
        break;
    case kKindVolume:
        // -1 is the field's default, so no line was chosen.
        if (f.volumeControl == -1) {
            return IDS_ED_NO_VOLUME_LINE;
        }
        if (!ParseVolumeCommand(f.volumeText)) {
            return IDS_ED_BAD_VOLUME;
        }
        break;
    case kKindReplace:
        if (f.abbreviation.empty()) {
            return IDS_ED_NO_ABBREVIATION;
        }
        // The replace kind keeps its replacement in `text`, so it gets the same expander check as
        // a text macro.
        if (!TextMacroParses(f.text, f.textTyped)) {
            return IDS_ED_BAD_TEXT;
        }
        break;
    case kKindBrowse:
        if (f.url.empty()) {
            return IDS_ED_NO_URL;
        }
        break;
    case kKindReminder:
        if (f.reminderText.empty()) {
            return IDS_ED_NO_REMINDER_TEXT;
        }
        break;
    default:
        break;
    }
    return 0;
}

// The length check counts bytes of the finished name: a 45-byte name becomes its first 37 bytes
// followed by `ellipsis`; a name of exactly 40 bytes is kept whole.
std::string DefaultMacroName(const std::string& kindName, const std::string& detail, const std::string& pattern,
                             const std::string& ellipsis) {
    std::string name = kindName;
    if (!detail.empty()) {
        const std::string inserts[2] = {kindName, detail};
        name = FormatInserts(pattern, inserts, 2);
    }
    constexpr size_t kLongest = 40;
    constexpr size_t kKept = 37;
    if (name.size() > kLongest) {
        name.resize(kKept);
        name += ellipsis;
    }
    return name;
}

std::string LineBreakVariable(int answer) {
    switch (answer) {
    case kLineBreakEnter:
        return "$(Enter)";
    case kLineBreakCtrlEnter:
        return "$(Ctrl+Enter)";
    case kLineBreakTab:
        return "$(Tab)";
    default:
        return {};
    }
}

bool HasCarriageReturn(std::string_view text) noexcept {
    return text.find('\r') != std::string_view::npos;
}

// Example with "$(Enter)": "a\r\nb" becomes "a$(Enter)\r\nb", while "a$(Enter)\nb" is copied
// unchanged because the break already follows that variable.
std::string InsertLineBreakVariables(std::string_view text, std::string_view variable) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    bool afterLineBreakVariable = false;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // A variable's name ends at its first ':' or ')', so "$(Tab:2)" is named "Tab". Without a
        // closing ')' the rest of the text is copied as it stands and does not count as a
        // line-break variable.
        if (c == '$' && i + 1 < text.size() && text[i + 1] == '(') {
            const size_t close = text.find(')', i + 2);
            const size_t nameEnd = text.find_first_of(":)", i + 2);
            const std::string_view name =
                text.substr(i + 2, (nameEnd == std::string_view::npos ? text.size() : nameEnd) - (i + 2));
            const size_t end = close == std::string_view::npos ? text.size() : close + 1;
            out.append(text.substr(i, end - i));
            afterLineBreakVariable = close != std::string_view::npos && IsLineBreakVariableName(name);
            i = end;
            continue;
        }
        if (IsLineBreak(c)) {
            if (!afterLineBreakVariable) {
                out.append(variable);
            }
            out += c;
            ++i;
            // The other half of a CR LF (or LF CR) pair belongs to the same line break.
            if (i < text.size() && IsLineBreak(text[i]) && text[i] != c) {
                out += text[i];
                ++i;
            }
            // The flag covers only the character right after the variable; a blank between them
            // means a second variable is inserted.
            afterLineBreakVariable = false;
            continue;
        }
        out += c;
        afterLineBreakVariable = false;
        ++i;
    }
    return out;
}

// "-5" gives 0 and "+7" gives 7. Every character is still checked to be a digit, so "-x" gives
// nothing.
std::optional<uint32_t> ParseMenuRepeat(std::string_view text) noexcept {
    text = Trim(text);
    if (text.empty()) {
        return std::nullopt;
    }
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // Digits stop adding once the value passes 1000, which keeps long input from overflowing:
        // "99999" stops growing at 9999 and is clamped to 1000.
        if (value <= kMaxMenuRepeat) {
            value = value * 10 + (c - '0');
        }
    }
    if (negative) {
        return 0;
    }
    return static_cast<uint32_t>(value > kMaxMenuRepeat ? kMaxMenuRepeat : value);
}

// Example: 0.3 stepped by -1 gives 0.2, and 0.1 stepped by -1 gives 0 and is raised to 0.1. A NaN
// or infinite start counts as 0.
double StepDelaySeconds(double seconds, int delta) noexcept {
    if (!std::isfinite(seconds)) {
        seconds = 0.0;
    }
    double next = seconds + delta * 0.1;
    if (next < kMinDelayStep) {
        next = kMinDelayStep;
    }
    if (next > kMaxDelaySeconds) {
        next = kMaxDelaySeconds;
    }
    // Keep tenths exact enough that repeated steps show no long fractions.
    return std::round(next * 1000.0) / 1000.0;
}

std::optional<double> ParseDelaySeconds(std::string_view text) noexcept {
    const std::string trimmed(Trim(text));
    if (trimmed.empty()) {
        return std::nullopt;
    }
    // Only digits and dots pass, so signs, exponents and "inf" are refused before strtod sees
    // them. "1.2.3" stops strtod at the second dot, and "." parses nothing, so `end` is not at the
    // terminator and both give nothing. 0 is accepted, although a spin step never goes below 0.1.
    for (const char c : trimmed) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.')) {
            return std::nullopt;
        }
    }
    char* end = nullptr;
    const double value = std::strtod(trimmed.c_str(), &end);
    if (end == nullptr || *end != '\0' || !std::isfinite(value) || value < 0.0 || value > kMaxDelaySeconds) {
        return std::nullopt;
    }
    return value;
}

// The trailing-zero loop stops at the dot, so zeros before it stay: 1.5 gives "1.500" and then
// "1.5", 10 gives "10.000" and then "10", and 0 gives "0".
std::string FormatDelaySeconds(double seconds) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", std::isfinite(seconds) ? seconds : 0.0);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

namespace {
// Each menu's path is added before its submenus are visited. Non-menu children are skipped.
void CollectMenuPaths(const CMenuMacro& menu, const std::string& prefix, std::vector<std::string>& out) {
    for (const auto& child : menu.children) {
        if (const auto* sub = DynamicDowncast<CMenuMacro>(child.get())) {
            std::string path = prefix.empty() ? sub->name : prefix + "\\" + sub->name;
            out.push_back(path);
            CollectMenuPaths(*sub, path, out);
        }
    }
}
} // namespace

std::vector<std::string> MenuMacroPaths(const CMenuMacro& root) {
    std::vector<std::string> paths;
    CollectMenuPaths(root, {}, paths);
    return paths;
}

// A null `picked`, an empty `lookup` and a target that lookup does not find all end with `final`
// null and `refused` false. A chain that reaches the step limit ends the same way. With no edited
// guid, no refusal is possible.
LinkChain CheckLinkChain(const CMacro* picked, const MacroGuid& edited,
                         const std::function<const CMacro*(const MacroGuid&)>& lookup) {
    LinkChain chain;
    const CMacro* current = picked;
    for (int step = 0; current != nullptr; ++step) {
        // The edited macro becomes a link on OK: reaching it, link or not, closes a circle.
        if (!edited.IsNone() && current->guid == edited) {
            chain.refused = true;
            return chain;
        }
        const auto* link = DynamicDowncast<CLinkMacro>(current);
        if (link == nullptr) {
            chain.final = current;
            return chain;
        }
        // `step` counts the links passed through, so at most kMaxLinkSteps lookups are made.
        if (step >= kMaxLinkSteps) {
            return chain;
        }
        current = lookup ? lookup(link->target) : nullptr;
    }
    return chain;
}

// The repeat flag and the end date are reset so that nothing from an earlier schedule stays on the
// event. The next time is computed last because it reads the fields set above it.
void ScheduleOnceIn(CTimerEvent& event, const MacroGuid& macro, int minutes, const IClock& clock,
                    const ISchedulerLocale& locale) {
    event.kind = EventKind::Once;
    event.start = AddMinutes(clock.Now(), minutes);
    event.repeat = false;
    event.endYear = 0;
    event.endMonth = 0;
    event.endDay = 0;
    event.macro = macro;
    event.ComputeNextFromNow(clock, locale);
}

} // namespace kv
