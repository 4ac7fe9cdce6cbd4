#pragma once
// The operations on macro files that the program's commands and handed-over requests call: export,
// import, backup, restore and the tutorial. They report failures to the user through IFileQuestions
// (messages 10012, 10013, 10243, 10244, 10248, and 10256, 10257 for a file nested too deep) and change
// nothing when the file cannot be read.
// Raising and lowering the main window's tree update count and rebuilding the tree view are the
// caller's.

#include "file_framings.h"
#include "file_seam.h"
#include "merge.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace kv {

namespace file_messages {
inline constexpr uint32_t kImportFailed = 10012;
inline constexpr uint32_t kExportFailed = 10013;
inline constexpr uint32_t kBackupFailed = 10243;
inline constexpr uint32_t kRestoreFailed = 10244;
inline constexpr uint32_t kRestoreReplaceLocal = 10245; // Yes replaces, No merges, Cancel stops
inline constexpr uint32_t kConflictQuestion = 10246;    // %1 macro, %2 folder, %3 existing, %4 incoming
inline constexpr uint32_t kRestoreReplaceCommon = 10247;
inline constexpr uint32_t kRestoreBadLetters = 10248;
// The file is a macro file (a backup) whose folders lie deeper than kMaxStoredTreeLevel; the text
// names that limit.
inline constexpr uint32_t kImportNestedTooDeep = 10256;
inline constexpr uint32_t kRestoreNestedTooDeep = 10257;
} // namespace file_messages

// The message for an import (a restore) whose file could not be taken: `error` is what the reader
// reported, None when the file could not be read at all.
uint32_t ImportFailedMessage(ArchiveError error) noexcept;
uint32_t RestoreFailedMessage(ArchiveError error) noexcept;

// Writes the whole tree (`single` null) or one macro of it. A single macro is written inside a
// temporary root that does not own it: the user's tree is not changed. False after message 10013.
bool ExportMacros(IFileSystem& files, const std::string& path, CRootMacro& root, CMacro* single,
                  const WriterVersion& version, IFileQuestions& questions);

struct ImportResult {
    bool read = false; // the file was read (false: message 10012 was shown)
    MergeOutcome merge = MergeOutcome::Completed;
    IdentifierRecord record;
};
// Reads the exchange file and merges its macros into `destination` with `policy` (Ask from the menu).
ImportResult ImportMacros(IFileSystem& files, const std::string& path, CRootMacro& destination,
                          MergePolicy policy, IFileQuestions& questions);

// False after message 10243; an existing file is then unchanged.
bool WriteBackup(IFileSystem& files, const std::string& path, const BackupSource& source,
                 const BackupStamp& stamp, IFileQuestions& questions);

// One storage of the program as a restore sees it.
struct RestoreStorage {
    CRootMacro* root = nullptr;         // null: the storage is not there (not connected)
    TimerEventArray* events = nullptr;  // its event list
    IStorageChanges* changes = nullptr; // server storages: locks, commits, events handed to the server
};

struct RestoreTarget {
    RestoreStorage local;
    bool connected = false;
    std::array<RestoreStorage, 2> servers; // personal, common
    // The settings the backup's block is taken over into (none: the block is read and ignored). A
    // restore that moves the server address or port clears the remembered password digest.
    Settings* settings = nullptr;
    // After the settings were taken over: key lists read again, the macro model told.
    std::function<void()> settingsRestored;
    // The server event lists changed: hand them to the server.
    std::function<void()> serverEventsChanged;
};

enum class RestoreOutcome {
    Restored,
    Cancelled,  // the user cancelled; what was merged before stays
    Failed,     // the file could not be read or is not a backup (message 10244); nothing changed
    BadLetters, // message 10248; nothing changed
};

using RestorePolicies = std::array<MergePolicy, 3>;

// Restores from a backup. The whole file is read and checked before anything changes; all three
// storage blocks are read, and the server ones are applied only when connected.
RestoreOutcome RestoreBackup(IFileSystem& files, const std::string& path, RestorePolicies policies,
                             RestoreTarget& target, IFileQuestions& questions, const CalendarDate& today);
// The same with the option letters of "-restore".
RestoreOutcome RestoreBackup(IFileSystem& files, const std::string& path, std::string_view letters,
                             RestoreTarget& target, IFileQuestions& questions, const CalendarDate& today);
// The restore of bytes already read.
RestoreOutcome RestoreFromBytes(std::span<const uint8_t> bytes, RestorePolicies policies,
                                RestoreTarget& target, IFileQuestions& questions, const CalendarDate& today);

// The tutorial file read like an import, with the tutorial translations on; nothing when it cannot be
// read.
std::unique_ptr<CRootMacro> LoadTutorial(IFileSystem& files, const std::string& path);

} // namespace kv
