/*
 * Carries out export, import, backup, restore and tutorial loading. Bytes come from and go to
 * IFileSystem, file_framings encodes and decodes them, Merge joins trees, and IFileQuestions shows
 * each failure message and asks each question. Each failure shows one message and returns a
 * failure value. A restore reads and checks the whole backup first and asks the questions that can
 * stop it. It then changes the local storage, then the two server storages while connected, and
 * last the settings, reporting server events and settings through the target's callbacks.
 */
#include "file_operations.h"

#include "macros/macro_process.h"

#include <utility>

namespace kv {

namespace {

// A temporary root that holds one macro of the user's tree without owning it: the macro goes back to
// its own parent, untouched, however the export ends.
class BorrowedRoot {
public:
    // The macro is added as a raw pointer to the temporary root's children, and its parent is
    // saved for the destructor.
    explicit BorrowedRoot(CMacro& macro) : macro_(macro), parent_(macro.parent) {
        root_.children.emplace_back(&macro);
    }
    ~BorrowedRoot() {
        // Releasing rather than destroying each child keeps the user's macro alive, and the saved
        // parent pointer is then put back.
        for (auto& child : root_.children) {
            (void)child.release();
        }
        root_.children.clear();
        macro_.parent = parent_;
    }
    BorrowedRoot(const BorrowedRoot&) = delete;
    BorrowedRoot& operator=(const BorrowedRoot&) = delete;
    CRootMacro& Root() noexcept { return root_; }

private:
    CRootMacro root_;
    CMacro& macro_;
    CMenuMacro* parent_;
};

// With a change tracker the storage must be locked first, or nothing is deleted, and the clear is
// then committed; without one the children are cleared directly.
void DeleteChildren(CRootMacro& root, IStorageChanges* changes) {
    if (changes != nullptr && !changes->Lock(root)) {
        return;
    }
    root.children.clear();
    if (changes != nullptr) {
        changes->Commit(root);
    }
}

} // namespace

// NestedTooDeep gets its own message; every other error gets the generic one, including None when
// the file could not be read.
uint32_t ImportFailedMessage(ArchiveError error) noexcept {
    return error == ArchiveError::NestedTooDeep ? file_messages::kImportNestedTooDeep
                                                : file_messages::kImportFailed;
}

uint32_t RestoreFailedMessage(ArchiveError error) noexcept {
    return error == ArchiveError::NestedTooDeep ? file_messages::kRestoreNestedTooDeep
                                                : file_messages::kRestoreFailed;
}

bool ExportMacros(IFileSystem& files, const std::string& path, CRootMacro& root, CMacro* single,
                  const WriterVersion& version, IFileQuestions& questions) {
    std::vector<uint8_t> bytes;
    // Null or the root itself exports the whole tree; any other macro is wrapped in a
    // BorrowedRoot, which is gone before the file is written.
    if (single == nullptr || single == &root) {
        bytes = WriteExchangeFile(root, version);
    } else {
        BorrowedRoot borrowed(*single);
        bytes = WriteExchangeFile(borrowed.Root(), version);
    }
    if (bytes.empty() || !files.WriteAtomically(path, bytes)) {
        questions.ShowMessage(file_messages::kExportFailed);
        return false;
    }
    return true;
}

ImportResult ImportMacros(IFileSystem& files, const std::string& path, CRootMacro& destination,
                          MergePolicy policy, IFileQuestions& questions) {
    ImportResult result;
    std::optional<ExchangeContents> contents;
    ArchiveError error = ArchiveError::None;
    if (std::optional<std::vector<uint8_t>> bytes = files.ReadAll(path)) {
        contents = ReadExchangeFile(*bytes, &error);
    }
    if (!contents) {
        questions.ShowMessage(ImportFailedMessage(error));
        return result;
    }
    // Set before merging, so the caller knows the file was read even when the merge is cancelled.
    result.read = true;
    // An import always merges, so Untouched is turned into Ask.
    if (policy == MergePolicy::Untouched) {
        policy = MergePolicy::Ask;
    }
    result.merge = Merge(*contents->root, destination, policy, result.record, questions);
    return result;
}

bool WriteBackup(IFileSystem& files, const std::string& path, const BackupSource& source,
                 const BackupStamp& stamp, IFileQuestions& questions) {
    const std::vector<uint8_t> bytes = WriteBackupFile(source, stamp);
    if (bytes.empty() || !files.WriteAtomically(path, bytes)) {
        questions.ShowMessage(file_messages::kBackupFailed);
        return false;
    }
    return true;
}

RestoreOutcome RestoreBackup(IFileSystem& files, const std::string& path, RestorePolicies policies,
                             RestoreTarget& target, IFileQuestions& questions, const CalendarDate& today) {
    std::optional<std::vector<uint8_t>> bytes = files.ReadAll(path);
    if (!bytes) {
        questions.ShowMessage(file_messages::kRestoreFailed);
        return RestoreOutcome::Failed;
    }
    return RestoreFromBytes(*bytes, policies, target, questions, today);
}

RestoreOutcome RestoreBackup(IFileSystem& files, const std::string& path, std::string_view letters,
                             RestoreTarget& target, IFileQuestions& questions, const CalendarDate& today) {
    // Bad letters are reported before the file is opened.
    const std::optional<RestorePolicies> policies = RestorePoliciesFromLetters(letters);
    if (!policies) {
        questions.ShowMessage(file_messages::kRestoreBadLetters);
        return RestoreOutcome::BadLetters;
    }
    return RestoreBackup(files, path, *policies, target, questions, today);
}

RestoreOutcome RestoreFromBytes(std::span<const uint8_t> bytes, RestorePolicies policies,
                                RestoreTarget& target, IFileQuestions& questions, const CalendarDate& today) {
    ArchiveError error = ArchiveError::None;
    std::optional<BackupContents> contents = ReadBackupFile(bytes, today, &error);
    // A good file with no local root still fails, with the generic message.
    if (!contents || target.local.root == nullptr) {
        questions.ShowMessage(contents ? file_messages::kRestoreFailed : RestoreFailedMessage(error));
        return RestoreOutcome::Failed;
    }
    auto [mergePolicy, localPolicy, commonPolicy] = policies;
    if (mergePolicy == MergePolicy::Untouched) {
        mergePolicy = MergePolicy::Ask;
    }
    CRootMacro& local = *target.local.root;
    CRootMacro* personal = target.connected ? target.servers[0].root : nullptr;
    CRootMacro* common = target.connected ? target.servers[1].root : nullptr;

    // Every question that can stop the restore comes before the first change.
    const bool occupied = !local.children.empty() || (personal != nullptr && !personal->children.empty());
    if (!occupied) {
        localPolicy = MergePolicy::Replace;
    } else if (localPolicy == MergePolicy::Ask) {
        switch (questions.AskYesNoCancel(file_messages::kRestoreReplaceLocal)) {
        case YesNoCancel::Yes:
            localPolicy = MergePolicy::Replace;
            break;
        // No keeps the policy as it was, so the storages are merged instead of replaced.
        case YesNoCancel::No:
            break;
        case YesNoCancel::Cancel:
            return RestoreOutcome::Cancelled;
        }
    }
    if (common != nullptr && common->children.empty()) {
        commonPolicy = MergePolicy::Replace;
    }
    if (common != nullptr && commonPolicy == MergePolicy::Ask) {
        switch (questions.AskYesNoCancel(file_messages::kRestoreReplaceCommon)) {
        case YesNoCancel::Yes:
            commonPolicy = MergePolicy::Replace;
            break;
        case YesNoCancel::No:
            commonPolicy = MergePolicy::Keep;
            break;
        case YesNoCancel::Cancel:
            // Cancel here only skips the common storage; the restore goes on.
            commonPolicy = MergePolicy::Untouched;
            break;
        }
    }

    MergeOutcome outcome = MergeOutcome::Completed;
    bool serverEventsChanged = false;

    // Local storage.
    {
        StorageBlock& block = contents->storages[0];
        IdentifierRecord record;
        if (localPolicy == MergePolicy::Replace) {
            // The file's tree is taken over unchanged: its identifiers stay, events map to themselves.
            local.children.clear();
            if (target.local.events != nullptr) {
                target.local.events->clear();
            }
            if (block.root != nullptr) {
                for (auto& child : block.root->children) {
                    // Each child is detached from the file's root before the move, and the emptied
                    // list is cleared after the loop.
                    child->parent = nullptr;
                    local.AddChild(std::move(child));
                }
                block.root->children.clear();
            }
        } else if (block.root != nullptr) {
            outcome = Merge(*block.root, local, mergePolicy, record, questions);
        }
        // Events are added even when the block had no tree; after a replace the record is empty,
        // and after a merge it holds what Merge recorded.
        if (target.local.events != nullptr) {
            AddRestoredEvents(*target.local.events, std::move(block.events), record, local);
        }
    }

    // Server storages, only while connected; their blocks were read all the same.
    for (size_t i = 0; i < 2 && outcome == MergeOutcome::Completed; ++i) {
        // A merge cancelled in an earlier storage stops the loop before any later one.
        CRootMacro* root = i == 0 ? personal : common;
        const MergePolicy storagePolicy = i == 0 ? localPolicy : commonPolicy;
        if (root == nullptr || storagePolicy == MergePolicy::Untouched) {
            continue;
        }
        RestoreStorage& storage = target.servers[i];
        StorageBlock& block = contents->storages[i + 1];
        // A replaced server storage is emptied through its change tracker and then filled by
        // merging the file's tree with the merge policy.
        if (storagePolicy == MergePolicy::Replace) {
            DeleteChildren(*root, storage.changes);
        }
        IdentifierRecord record;
        if (block.root != nullptr) {
            MergeOptions options;
            options.serverStorage = true;
            options.changes = storage.changes;
            outcome = Merge(*block.root, *root, mergePolicy, record, questions, options);
        }
        if (storage.events != nullptr) {
            AddRestoredEvents(*storage.events, std::move(block.events), record, *root);
            // Set whenever the storage has an event list, even if the block added nothing.
            serverEventsChanged = true;
        }
    }
    // Reported before the cancel check, so server events changed before a cancelled merge are
    // still announced.
    if (serverEventsChanged && target.serverEventsChanged) {
        target.serverEventsChanged();
    }
    // A cancel leaves the storages already changed as they are and the settings untouched.
    if (outcome == MergeOutcome::Cancelled) {
        return RestoreOutcome::Cancelled;
    }

    if (target.settings != nullptr) {
        TakeOverBackupSettings(*target.settings, contents->settings);
        if (target.settingsRestored) {
            target.settingsRestored();
        }
    }
    return RestoreOutcome::Restored;
}

std::unique_ptr<CRootMacro> LoadTutorial(IFileSystem& files, const std::string& path) {
    std::optional<std::vector<uint8_t>> bytes = files.ReadAll(path);
    if (!bytes) {
        return nullptr;
    }
    // The tutorial switch is set only while the file is read; any failure gives null with no
    // message.
    ScopedMacroSwitch tutorial(MacroState().loadingTutorial, true);
    std::optional<ExchangeContents> contents = ReadExchangeFile(*bytes);
    return contents ? std::move(contents->root) : nullptr;
}

} // namespace kv
