#pragma once
// The file operations of handed-over requests over a file seam: the macro files' export, import,
// backup and restore with the program's storages, clock and version. The Windows build gives it the
// real file system (handover_files_win.h); tests give it the memory one.

#include "handover_processing.h"

#include "scheduler/seams.h"
#include "shell/files/file_seam.h"

namespace kv {

// The program's storages as a backup reads them and a restore changes them, taken when the operation
// runs.
class IHandoverStorages {
public:
    virtual ~IHandoverStorages() = default;
    virtual BackupSource BackupSourceNow() = 0;
    virtual RestoreTarget RestoreTargetNow() = 0;
};

class HandoverFiles final : public IHandoverFiles {
public:
    HandoverFiles(IFileSystem& files, const IClock& clock, WriterVersion version,
                  IHandoverStorages& storages) noexcept
        : files_(files), clock_(clock), version_(version), storages_(storages) {}

    bool Export(const std::string& path, CRootMacro& root, CMacro* single,
                IFileQuestions& questions) override;
    bool Import(const std::string& path, CRootMacro& destination, MergePolicy policy,
                IFileQuestions& questions) override;
    bool WriteBackup(const std::string& path, IFileQuestions& questions) override;
    RestoreOutcome Restore(const std::string& path, RestorePolicies policies,
                           IFileQuestions& questions) override;

private:
    IFileSystem& files_;
    const IClock& clock_;
    WriterVersion version_;
    IHandoverStorages& storages_;
};

} // namespace kv
