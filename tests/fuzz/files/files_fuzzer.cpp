// Fuzzer over the macro file framings. The first byte chooses the framing (macro data with or without
// identifiers, exchange file, backup file) and the merge policy; the rest is the file. Whatever reads
// must write and read again to the same bytes, and merge into a small tree without fault.

#include "shell/files/file_framings.h"
#include "shell/files/merge.h"

#include "macros/macro_kinds.h"
#include "macros/macro_process.h"
#include "scheduler/macro_model.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

// Every read gets the same fixed date, so the outcome depends only on the input.
const kv::CalendarDate kToday{2024, 5, 6};

// Conflicts cycle through replace, keep and add; the flag is computed after the increment, so it
// is true on every fifth call, e.g. the fifth call answers keep with the flag set.
class Answers final : public kv::IFileQuestions {
public:
    uint32_t next = 0;
    kv::ConflictAnswer AskConflict(const kv::ConflictQuestion&) override {
        static const uint32_t kButtons[] = {kv::kAnswerReplace, kv::kAnswerKeep, kv::kAnswerAdd};
        return kv::ConflictAnswer{kButtons[next++ % 3], (next % 5) == 0};
    }
    // Every yes/no/cancel question gets No, and messages are dropped.
    kv::YesNoCancel AskYesNoCancel(uint32_t) override { return kv::YesNoCancel::No; }
    void ShowMessage(uint32_t) override {}
};

// A small tree whose names collide with common incoming ones.
void FillLocal(kv::CRootMacro& root) {
    auto text = std::make_unique<kv::CPasteMacro>();
    text->name = "a";
    text->guid = kv::NewMacroGuid();
    root.AddChild(std::move(text));
    auto folder = std::make_unique<kv::CMenuMacro>();
    folder->name = "F";
    folder->guid = kv::NewMacroGuid();
    root.AddChild(std::move(folder));
}

void MergeAndCheck(kv::CRootMacro& incoming, const kv::TimerEventArray& events, uint8_t choice) {
    kv::CRootMacro local;
    FillLocal(local);
    // Bits 2 and up of the choice byte pick the policy, e.g. choice 0x0C gives 3 % 5 = 3.
    kv::MergePolicy policy = static_cast<kv::MergePolicy>((choice >> 2) % 5);
    kv::IdentifierRecord record;
    Answers answers;
    kv::Merge(incoming, local, policy, record, answers);
    kv::TimerEventArray list;
    // Every restored event must then name a macro that is present in the merged local tree.
    kv::AddRestoredEvents(list, events, record, local);
    for (const kv::CTimerEvent& event : list) {
        if (local.FindByGuid(event.macro) == nullptr) {
            std::abort();
        }
    }
    // The merged tree must also write to non-empty bytes.
    if (kv::WriteMacroData(local, list).empty()) {
        std::abort();
    }
}

void CheckSame(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a != b) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Class registration and the scheduler connection happen once per process through the static
    // initializer.
    static const bool registered = [] {
        kv::RegisterMacroClasses();
        kv::ConnectSchedulerToMacroModel();
        return true;
    }();
    (void)registered;
    if (size == 0) {
        return 0;
    }
    const uint8_t choice = data[0];
    const std::span<const uint8_t> file(data + 1, size - 1);
    // Reset for each input, so every case starts with guids present.
    kv::MacroState().guidsPresent = true;

    // The low two bits choose the framing; 0 and 1 are both macro data.
    switch (choice & 3) {
    case 0:
    case 1: {
        // Choice 0 reads with guids present and 1 without, for the scope of this case only.
        kv::ScopedMacroSwitch guids(kv::MacroState().guidsPresent, (choice & 1) == 0);
        std::optional<kv::MacroData> read = kv::ReadMacroData(file, kToday);
        if (!read) {
            return 0;
        }
        const std::vector<uint8_t> written = kv::WriteMacroData(*read->root, read->events);
        // The rewrite is read back with guids on; writing that result again must give the same
        // bytes.
        kv::ScopedMacroSwitch withGuids(kv::MacroState().guidsPresent, true);
        std::optional<kv::MacroData> again = kv::ReadMacroData(written, kToday);
        if (!again) {
            std::abort();
        }
        CheckSame(written, kv::WriteMacroData(*again->root, again->events));
        MergeAndCheck(*read->root, read->events, choice);
        break;
    }
    case 2: {
        std::optional<kv::ExchangeContents> read = kv::ReadExchangeFile(file);
        if (!read) {
            return 0;
        }
        // A fixed writer version keeps the two writes comparable byte for byte, and the reread
        // must report carried guids.
        const std::vector<uint8_t> written = kv::WriteExchangeFile(*read->root, kv::WriterVersion{4, 2, 1});
        std::optional<kv::ExchangeContents> again = kv::ReadExchangeFile(written);
        if (!again || !again->carriedGuids) {
            std::abort();
        }
        CheckSame(written, kv::WriteExchangeFile(*again->root, kv::WriterVersion{4, 2, 1}));
        // An exchange file carries no events, so the merge gets an empty list.
        MergeAndCheck(*read->root, {}, choice);
        break;
    }
    case 3: {
        std::optional<kv::BackupContents> read = kv::ReadBackupFile(file, kToday);
        if (!read) {
            return 0;
        }
        kv::BackupSource source;
        // Each of the three storages goes into the source as read, including null roots.
        for (size_t i = 0; i < 3; ++i) {
            source.roots[i] = read->storages[i].root.get();
            source.events[i] = &read->storages[i].events;
        }
        source.settings = &read->settings;
        const std::vector<uint8_t> written = kv::WriteBackupFile(source, kv::BackupStamp{});
        // A backup only has to read again; its bytes are not compared.
        if (!kv::ReadBackupFile(written, kToday)) {
            std::abort();
        }
        // Only the first storage is merged, and only when it has a root.
        if (read->storages[0].root != nullptr) {
            MergeAndCheck(*read->storages[0].root, read->storages[0].events, choice);
        }
        break;
    }
    }
    return 0;
}
