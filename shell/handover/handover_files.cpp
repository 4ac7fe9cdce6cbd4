/*
 * Carries out the handed-over file operations: each checks its path, then delegates to the macro
 * file functions with the injected file seam, version and storages. An empty path shows the
 * operation's failure message and returns failure, without touching the file system. Backup and
 * restore read the clock when they are called, and the storages are taken at that moment too.
 */
#include "handover_files.h"

namespace kv {

// A request may name no file ("-export" with only a macro name): that is the operation's failure, on
// any file system.

bool HandoverFiles::Export(const std::string& path, CRootMacro& root, CMacro* single,
                           IFileQuestions& questions) {
    if (path.empty()) {
        questions.ShowMessage(file_messages::kExportFailed);
        return false;
    }
    return ExportMacros(files_, path, root, single, version_, questions);
}

bool HandoverFiles::Import(const std::string& path, CRootMacro& destination, MergePolicy policy,
                           IFileQuestions& questions) {
    if (path.empty()) {
        questions.ShowMessage(file_messages::kImportFailed);
        return false;
    }
    // Success here means the file was read, whatever became of the merge, a cancelled one
    // included.
    return ImportMacros(files_, path, destination, policy, questions).read;
}

bool HandoverFiles::WriteBackup(const std::string& path, IFileQuestions& questions) {
    if (path.empty()) {
        questions.ShowMessage(file_messages::kBackupFailed);
        return false;
    }
    // The backup stamp keeps the local time down to the minute; seconds are not recorded.
    const EventTime now = clock_.Now();
    BackupStamp stamp;
    stamp.version = version_;
    stamp.year = now.year;
    stamp.month = now.month;
    stamp.day = now.day;
    stamp.hour = now.hour;
    stamp.minute = now.minute;
    return kv::WriteBackup(files_, path, storages_.BackupSourceNow(), stamp, questions);
}

RestoreOutcome HandoverFiles::Restore(const std::string& path, RestorePolicies policies,
                                      IFileQuestions& questions) {
    if (path.empty()) {
        questions.ShowMessage(file_messages::kRestoreFailed);
        return RestoreOutcome::Failed;
    }
    const EventTime now = clock_.Now();
    RestoreTarget target = storages_.RestoreTargetNow();
    return RestoreBackup(files_, path, policies, target, questions,
                         CalendarDate{now.year, now.month, now.day});
}

} // namespace kv
