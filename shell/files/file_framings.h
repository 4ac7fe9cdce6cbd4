#pragma once
// The framings of the macro files: the macro data (data file, registry value, safety copy), the
// exchange file (export, import, tutorial) and the backup file. Readers check every length against
// the bytes left and return nothing on any error; writers never fail except for a tree the archive
// cannot write.

#include "macros/menu_macro.h"
#include "scheduler/event_lists.h"
#include "shell/settings/settings.h"

#include "framework/archive.h"
#include "framework/archive_error.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr uint32_t kEventListMarker = 0xFFFFFFFF;
inline constexpr std::string_view kExchangeHeader = "Keyvane exported macros file (version 1.7)";
inline constexpr std::string_view kExchangeHeaderPlain = "Keyvane exported macros file";
inline constexpr std::string_view kBackupHeader = "Keyvane Backup file";
inline constexpr uint32_t kBackupBodyVersion = 1;

// The deepest level at which a stored tree holds a macro or folder (the top level is 1): the root is
// one of the archive's nested object records. A deeper tree is neither read (NestedTooDeep) nor written.
inline constexpr uint32_t kMaxStoredTreeLevel = kMaxObjectDepth - 1;

// A macro tree with the events of its storage.
struct MacroData {
    std::unique_ptr<CRootMacro> root;
    TimerEventArray events;
};

// Macro data: the root, the marker, the event list.
std::vector<uint8_t> WriteMacroData(CRootMacro& root, const TimerEventArray& events);
// Reads either form (with the marker, or the older one whose count follows the root directly) with the
// process's GUIDs-present switch as it is. Nothing on any error; `error` says why.
std::optional<MacroData> ReadMacroData(std::span<const uint8_t> bytes, const CalendarDate& today,
                                       ArchiveError* error = nullptr);

struct WriterVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
};

// Exchange file with the 1.7 header, the writer's version and the tree.
std::vector<uint8_t> WriteExchangeFile(CRootMacro& root, const WriterVersion& version);
struct ExchangeContents {
    std::unique_ptr<CRootMacro> root;
    bool carriedGuids = false; // the 1.7 header; the plain header's records carry none
};
// Either header; records of the plain header get fresh identifiers.
std::optional<ExchangeContents> ReadExchangeFile(std::span<const uint8_t> bytes,
                                                 ArchiveError* error = nullptr);

// One storage of a backup: a root (absent when the storage had none) and its events.
struct StorageBlock {
    std::unique_ptr<CRootMacro> root;
    TimerEventArray events;
};

struct BackupContents {
    std::string description;
    std::array<StorageBlock, 3> storages; // local, first server storage, second server storage
    Settings settings;                    // the fields a backup carries; the others keep their defaults
};

struct BackupStamp {
    WriterVersion version;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};
// The description line of a backup written at `stamp`.
std::string BackupDescription(const BackupStamp& stamp);

// The storages' roots may be null (not connected); events belong to the storage of the same index.
struct BackupSource {
    std::array<CRootMacro*, 3> roots{};
    std::array<const TimerEventArray*, 3> events{};
    const Settings* settings = nullptr; // the settings block (the password digest is never written)
};
std::vector<uint8_t> WriteBackupFile(const BackupSource& source, const BackupStamp& stamp);
// The whole file, parsed and checked: all three storage blocks and the settings. Nothing on any error.
std::optional<BackupContents> ReadBackupFile(std::span<const uint8_t> bytes, const CalendarDate& today,
                                             ArchiveError* error = nullptr);

} // namespace kv
