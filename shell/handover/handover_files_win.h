/*
 * Wires HandoverFiles to the real file system and the local clock, both owned by this object, and
 * forwards each operation unchanged.
 */
#pragma once
// The file operations of handed-over requests on the real file system, with the system's local time.

#include "shell/files/file_system_win.h"
#include "shell/handover/handover_files.h"

#include "scheduler/clock_win.h"

namespace kv {

class HandoverFilesWin final : public IHandoverFiles {
public:
    HandoverFilesWin(WriterVersion version, IHandoverStorages& storages) noexcept
        : m_files(m_fileSystem, m_clock, version, storages) {}

    bool Export(const std::string& path, CRootMacro& root, CMacro* single,
                IFileQuestions& questions) override {
        return m_files.Export(path, root, single, questions);
    }
    bool Import(const std::string& path, CRootMacro& destination, MergePolicy policy,
                IFileQuestions& questions) override {
        return m_files.Import(path, destination, policy, questions);
    }
    bool WriteBackup(const std::string& path, IFileQuestions& questions) override {
        return m_files.WriteBackup(path, questions);
    }
    RestoreOutcome Restore(const std::string& path, RestorePolicies policies,
                           IFileQuestions& questions) override {
        return m_files.Restore(path, policies, questions);
    }

private:
    // Members are built in declaration order, so the file system and the clock exist before
    // m_files takes references to them. Moving m_files above them would hand it objects that are
    // not yet built.
    WindowsFileSystem m_fileSystem;
    LocalClock m_clock;
    HandoverFiles m_files;
};

} // namespace kv
