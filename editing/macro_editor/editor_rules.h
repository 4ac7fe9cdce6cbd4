#pragma once
// The macro editor's rules that need no window: the kinds it offers, the validation of its fields,
// the default name, the rewrite of line breaks into key variables, the playback speed pairs, the
// window-title filter list check, the link chain check, the folder paths of the tree and the
// reminder's "in N minutes" schedule.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/macro_guid.h"

namespace kv {

class CMacro;
class CMenuMacro;
class CTimerEvent;
class IClock;
class ISchedulerLocale;

// The kinds of the action combo, in the order they are listed (0 is the plain macro).
inline constexpr std::array<uint32_t, 18> kEditorKindOrder = {0, 6, 3, 10, 9, 4, 11, 1, 8,
                                                              2, 13, 7, 12, 15, 5, 14, 16, 17};
// The kinds a SmartAdd macro can create, in the order of its list (item index = stored `newKind`).
inline constexpr std::array<uint32_t, 6> kSmartAddKinds = {5, 1, 3, 6, 10, 13};

// --- Playback speed -------------------------------------------------------------------------------

struct SpeedPair {
    uint32_t num;
    uint32_t den;
    friend bool operator==(const SpeedPair&, const SpeedPair&) = default;
};
// Fastest first; the last entry plays without delays.
inline constexpr std::array<SpeedPair, 16> kSpeedPairs = {{{20, 1}, {10, 1}, {5, 1}, {4, 1}, {3, 1}, {2, 1},
                                                           {3, 2}, {1, 1}, {2, 3}, {1, 2}, {1, 3}, {1, 4},
                                                           {1, 5}, {1, 10}, {1, 20}, {0, 1}}};
// The slider position of the pair; nothing when it is not in the table.
std::optional<int> SpeedPosition(SpeedPair pair) noexcept;
// The pair of a slider position; nothing outside the table.
std::optional<SpeedPair> SpeedAt(int position) noexcept;
// The slider's position for a macro whose pair is not in the table: the middle of the labels.
int DefaultSpeedPosition(size_t labelCount) noexcept;
// The label of a slider position; empty outside the labels.
std::string SpeedLabel(const std::vector<std::string>& labels, int position);

// The items of a list kept in one resource string: separated by "|" when it holds one, else by "/".
std::vector<std::string> SplitListItems(std::string_view text);

// --- Fields ---------------------------------------------------------------------------------------

// True when every ';'-separated entry of the list, trimmed of blanks at both ends, is non-empty (an
// empty list has one empty entry).
bool FilterListValid(std::string_view list);

// The text up to its first CR or LF.
std::string FirstLine(std::string_view text);

// What the validation looks at, read from the controls.
struct EditorFields {
    uint32_t kind = 0;
    std::string name;
    std::string defaultName;
    uint32_t filterMode = 0;
    std::string filterList;
    std::string text; // text macro's text or replace macro's replacement
    bool textTyped = false;
    bool hasEvents = false;
    std::string command;
    uint32_t windowOperation = 0;
    std::string windowTitle;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::string folderPath;
    bool hasItemList = false;
    int32_t volumeControl = -1;
    std::string volumeText;
    std::string abbreviation;
    std::string url;
    std::string reminderText;
};

// True when `text` is a well-formed text macro (every variable known and complete).
bool TextMacroParses(std::string_view text, bool typed);

// The first rule the fields break, as the string id that explains it; 0 when they pass.
uint32_t ValidateEditorFields(const EditorFields& fields);

// The default name: `kindName`, or `pattern` (string 10155) with the kind's name as insert 1 and the
// detail as insert 2 when there is a detail; longer than 40 characters, the first 37 and `ellipsis`.
std::string DefaultMacroName(const std::string& kindName, const std::string& detail, const std::string& pattern,
                             const std::string& ellipsis);

// --- Line breaks typed as keys ---------------------------------------------------------------------

// The answers of the question how line breaks are typed, and their variables.
inline constexpr int kLineBreakEnter = 3;
inline constexpr int kLineBreakCtrlEnter = 4;
inline constexpr int kLineBreakTab = 5;
// "$(Enter)", "$(Ctrl+Enter)" or "$(Tab)"; empty for any other answer.
std::string LineBreakVariable(int answer);
bool HasCarriageReturn(std::string_view text) noexcept;
// Puts `variable` in front of every line break (a CR, an LF, or a CR LF / LF CR pair) that does not
// already follow a line-break variable; everything else is copied unchanged.
std::string InsertLineBreakVariables(std::string_view text, std::string_view variable);

// --- Counts and steps -----------------------------------------------------------------------------

inline constexpr int32_t kMaxMenuRepeat = 1000;
inline constexpr double kMaxDelaySeconds = 100000.0;
inline constexpr double kMinDelayStep = 0.1;
// A repeat count typed into the menu's field, clamped to the spin's range; nothing when it is no number.
std::optional<uint32_t> ParseMenuRepeat(std::string_view text) noexcept;
// The delay after a spin step of `delta` tenths of a second: never below 0.1, never above the range.
double StepDelaySeconds(double seconds, int delta) noexcept;
// The delay's text as typed ("1.5"); nothing for text that is no number in the range 0 to 100000.
std::optional<double> ParseDelaySeconds(std::string_view text) noexcept;
std::string FormatDelaySeconds(double seconds);

// --- The tree -------------------------------------------------------------------------------------

// The paths of every menu macro below `root`, depth first: a child's path is its parent's path, a
// backslash and its name (menus directly in the root give their bare name).
std::vector<std::string> MenuMacroPaths(const CMenuMacro& root);

// What choosing `picked` as a link's target leads to.
struct LinkChain {
    bool refused = false;          // the chain leads back to the edited macro
    const CMacro* final = nullptr; // the first macro of the chain that is no link; null when it breaks
};
// Follows links from `picked` through `lookup`, at most kMaxLinkSteps of them, so that a circle of
// links that does not touch the edited macro ends too.
LinkChain CheckLinkChain(const CMacro* picked, const MacroGuid& edited,
                         const std::function<const CMacro*(const MacroGuid&)>& lookup);

// --- Reminder -------------------------------------------------------------------------------------

// Makes `event` fire once for `macro`, `minutes` from the clock's now, and computes its next time.
void ScheduleOnceIn(CTimerEvent& event, const MacroGuid& macro, int minutes, const IClock& clock,
                    const ISchedulerLocale& locale);

} // namespace kv
