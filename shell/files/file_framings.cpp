/*
 * Encodes and decodes macro data, exchange files and backups as fixed sequences of archive fields
 * over a byte vector. Each writer emits its fields in order and returns an empty vector once the
 * archive has failed. Each reader reads the same order, reports the archive's error through the
 * optional out-parameter and returns nothing when the archive failed. The exchange and backup
 * readers set the process's GUIDs-present switch around reading trees; the macro data reader
 * leaves it alone.
 */
#include "file_framings.h"

#include "macros/macro_process.h"
#include "macros/macro_tree.h"

#include "framework/archive.h"

#include <cstdio>

namespace kv {

namespace {

void SetError(ArchiveError* error, ArchiveError value) {
    if (error != nullptr) {
        *error = value;
    }
}

// A presence dword of 1 precedes a root and its event list, and 0 stands alone; a root with null
// events still gets an empty list, so the reader always finds one.
void WriteStorageBlock(CArchive& ar, CRootMacro* root, const TimerEventArray* events) {
    ar.WriteDword(root != nullptr ? 1 : 0);
    if (root != nullptr) {
        WriteMacroTree(ar, *root);
        static const TimerEventArray kNone;
        WriteEventList(ar, events != nullptr ? *events : kNone);
    }
}

// A value of 0 yields a block with no root and no events; any value other than 0 or 1 fails as
// BadData.
bool ReadStorageBlock(CArchive& ar, StorageBlock& block, const CalendarDate& today) {
    const uint32_t present = ar.ReadDword();
    if (ar.Failed()) {
        return false;
    }
    if (present == 0) {
        return true;
    }
    if (present != 1) {
        ar.Fail(ArchiveError::BadData);
        return false;
    }
    block.root = ReadMacroTree(ar);
    return block.root != nullptr && ReadEventList(ar, block.events, today);
}

} // namespace

std::vector<uint8_t> WriteMacroData(CRootMacro& root, const TimerEventArray& events) {
    std::vector<uint8_t> bytes;
    bytes.reserve(4096);
    CArchive ar(&bytes);
    WriteMacroTree(ar, root);
    ar.WriteDword(kEventListMarker);
    WriteEventList(ar, events);
    if (ar.Failed()) {
        // An empty result is how callers see a write failure.
        bytes.clear();
    }
    return bytes;
}

std::optional<MacroData> ReadMacroData(std::span<const uint8_t> bytes, const CalendarDate& today,
                                       ArchiveError* error) {
    CArchive ar(bytes);
    MacroData data;
    data.root = ReadMacroTree(ar);
    if (data.root != nullptr) {
        // Macro data with the marker reads a counted list next; in the older form this dword is
        // the count itself, so 3 means three events follow at once.
        const uint32_t next = ar.ReadDword();
        if (ar.Ok()) {
            if (next == kEventListMarker) {
                ReadEventList(ar, data.events, today);
            } else {
                ReadEvents(ar, next, data.events, today);
            }
        }
    }
    SetError(error, ar.Error());
    if (ar.Failed()) {
        return std::nullopt;
    }
    return data;
}

std::vector<uint8_t> WriteExchangeFile(CRootMacro& root, const WriterVersion& version) {
    std::vector<uint8_t> bytes;
    CArchive ar(&bytes);
    ar.WriteString(kExchangeHeader);
    ar.WriteDword(version.major);
    ar.WriteDword(version.minor);
    ar.WriteDword(version.build);
    WriteMacroTree(ar, root);
    if (ar.Failed()) {
        bytes.clear();
    }
    return bytes;
}

std::optional<ExchangeContents> ReadExchangeFile(std::span<const uint8_t> bytes, ArchiveError* error) {
    CArchive ar(bytes);
    ExchangeContents contents;
    const std::string header = ar.ReadString();
    if (ar.Ok()) {
        if (header == kExchangeHeader) {
            contents.carriedGuids = true;
            // The writer's version is skipped; only the header decides whether records carry
            // identifiers.
            ar.ReadDword();
            ar.ReadDword();
            ar.ReadDword();
        } else if (header != kExchangeHeaderPlain) {
            ar.Fail(ArchiveError::BadData);
        }
    }
    if (ar.Ok()) {
        ScopedMacroSwitch guids(MacroState().guidsPresent, contents.carriedGuids);
        contents.root = ReadMacroTree(ar);
    }
    SetError(error, ar.Error());
    if (ar.Failed()) {
        return std::nullopt;
    }
    return contents;
}

std::string BackupDescription(const BackupStamp& s) {
    char text[160];
    // Month 3 prints as 03 and minute 5 as 05; the version fields print unpadded.
    std::snprintf(text, sizeof text, "Keyvane version: %i.%i.%i\nCreated: %04i.%02i.%02i, %02i:%02i\n",
                  static_cast<int>(s.version.major), static_cast<int>(s.version.minor),
                  static_cast<int>(s.version.build), s.year, s.month, s.day, s.hour, s.minute);
    return text;
}

std::vector<uint8_t> WriteBackupFile(const BackupSource& source, const BackupStamp& stamp) {
    std::vector<uint8_t> bytes;
    CArchive ar(&bytes);
    ar.WriteString(kBackupHeader);
    ar.WriteString(BackupDescription(stamp));
    ar.WriteDword(kBackupBodyVersion);
    for (size_t i = 0; i < 3; ++i) {
        WriteStorageBlock(ar, source.roots[i], source.events[i]);
    }
    static const Settings kDefaults;
    WriteBackupSettings(ar, source.settings != nullptr ? *source.settings : kDefaults);
    if (ar.Failed()) {
        bytes.clear();
    }
    return bytes;
}

std::optional<BackupContents> ReadBackupFile(std::span<const uint8_t> bytes, const CalendarDate& today,
                                             ArchiveError* error) {
    CArchive ar(bytes);
    BackupContents contents;
    // BadData is set only when the read itself worked, so a short file keeps the archive's own
    // error.
    if (ar.ReadString() != kBackupHeader && ar.Ok()) {
        ar.Fail(ArchiveError::BadData);
    }
    contents.description = ar.ReadString();
    ar.ReadDword(); // body version
    {
        // Backups are always written with identifiers.
        ScopedMacroSwitch guids(MacroState().guidsPresent, true);
        // A failing block stops the loop, and the blocks after it stay empty.
        for (StorageBlock& block : contents.storages) {
            if (ar.Failed() || !ReadStorageBlock(ar, block, today)) {
                break;
            }
        }
    }
    if (ar.Ok()) {
        ReadBackupSettings(ar, contents.settings);
    }
    SetError(error, ar.Error());
    if (ar.Failed()) {
        return std::nullopt;
    }
    return contents;
}

} // namespace kv
