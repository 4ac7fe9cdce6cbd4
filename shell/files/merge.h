#pragma once
// Merging an incoming macro tree (from an exchange or backup file) into a folder of the program's
// tree, the identifier record that maps each incoming macro's identifier to the one it has after the
// merge, and the re-pointing of links and events through that record.

#include "macros/menu_macro.h"
#include "scheduler/event_lists.h"

#include "framework/macro_guid.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// What happens when an incoming macro meets one of the same name and kind in the same folder.
enum class MergePolicy : uint32_t {
    Replace = 0,
    Add = 1,
    Keep = 2,      // a folder's contents are still merged
    Ask = 3,       // ask the user for each case
    Untouched = 4, // restore only: leave the second server storage alone
};

// A letter of "-restore": O, A, N, C (any case); any other letter asks.
MergePolicy PolicyFromLetter(char letter) noexcept;
// The conflict letter of "-import": "o", "a", "n" (any case); anything else asks.
MergePolicy ImportPolicyFromLetter(std::string_view letter) noexcept;
// The three policies of "-restore": empty gives Ask three times; fewer than three letters give
// nothing (the request is refused).
std::optional<std::array<MergePolicy, 3>> RestorePoliciesFromLetters(std::string_view letters) noexcept;

// Identifier in the file -> identifier in the tree.
using IdentifierRecord = MacroGuidMap<MacroGuid>;

// The question asked for a conflict: string 10246 with these inserts.
struct ConflictQuestion {
    std::string macroName;
    std::string folderName;
    std::string existingDescription;
    std::string incomingDescription;
};

// Buttons of the macro question dialog.
inline constexpr uint32_t kAnswerReplace = 20081;
inline constexpr uint32_t kAnswerKeep = 20082;
inline constexpr uint32_t kAnswerAdd = 20083;

struct ConflictAnswer {
    uint32_t button = 0; // kAnswerReplace, kAnswerKeep, kAnswerAdd, or 0 for Cancel
    bool forAll = false;
};

enum class YesNoCancel { Yes, No, Cancel };

// The user interface of the file operations: questions and messages (the program message box and the
// macro question dialog in the program; scripted answers in tests).
class IFileQuestions {
public:
    virtual ~IFileQuestions() = default;
    virtual ConflictAnswer AskConflict(const ConflictQuestion& question) = 0;
    virtual YesNoCancel AskYesNoCancel(uint32_t stringId) = 0;
    virtual void ShowMessage(uint32_t stringId) = 0;
};

// Changes to a server storage are locked before and committed after on the macro server.
class IStorageChanges {
public:
    virtual ~IStorageChanges() = default;
    // False when the server refuses the lock; the merge is then cancelled.
    virtual bool Lock(CMacro& macro) = 0;
    virtual void Commit(CMacro& macro) = 0;
    // A folder of the storage kept its identifier while taking over an incoming folder: its scheduled
    // events are to be dropped.
    virtual void DropEventsOf(const MacroGuid& macro) = 0;
};

struct MergeOptions {
    bool serverStorage = false;         // folders keep their identifiers on replace
    IStorageChanges* changes = nullptr; // locks and commits (server storages)
};

enum class MergeOutcome { Completed, Cancelled };

// Merges the children of `incoming` into `destination`, in order, taking them out of `incoming`.
// `policy` may be changed by a "for all" answer. Every incoming macro that enters the tree gets an
// entry in `record`; an incoming macro dropped in favour of an existing one maps to that one, so that
// events and links that named it follow the kept macro. Links that entered are re-pointed through
// the record when the merge ends (completed or cancelled).
MergeOutcome Merge(CMenuMacro& incoming, CMenuMacro& destination, MergePolicy& policy,
                   IdentifierRecord& record, IFileQuestions& questions, const MergeOptions& options = {});

// The identifier an event or link names after the merge: its entry, or itself when it has none.
MacroGuid MapIdentifier(const IdentifierRecord& record, const MacroGuid& id);

// Re-points the incoming events through the record, appends them to `list` (an event equal to one
// already there is not added twice) and removes from `list` every event whose macro is not in `root`.
void AddRestoredEvents(TimerEventArray& list, TimerEventArray incoming, const IdentifierRecord& record,
                       CRootMacro& root);

} // namespace kv
