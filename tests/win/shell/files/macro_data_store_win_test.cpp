// The local macro data in the real registry and data folder: the registry value holds it up to 10240
// bytes and the data file above, a save that fails at any step against the real registry and files
// leaves the old data or the new, damaged data is kept aside, and what a killed save left is removed at
// the next start.

#include "shell/files/macro_data_store_win.h"

#include <gtest/gtest.h>

#include "files_win_test_support.h"
#include "framework/win/handle_win.h"
#include "macros/macro_kinds.h"
#include "macros/macro_process.h"
#include "scheduler/macro_model.h"
#include "shell/files/file_system_win.h"
#include "shell/files/memory_file_system.h"
#include "shell/settings/settings.h"

namespace kv_test {
namespace {

using kv::CRootMacro;

// The members are built in the order folder, key, files, each test getting its own. They exist
// before SetUp runs.
class MacroDataStoreWinTest : public ::testing::Test {
protected:
    // The macro kinds are registered and the scheduler connected in every test, before any store
    // writes or reads macro data.
    void SetUp() override {
        kv::RegisterMacroClasses();
        kv::ConnectSchedulerToMacroModel();
        kv::MacroState().guidsPresent = true;
    }

    // Replaces all children with `count` paste macros, each with 100 characters of text and a
    // fresh guid. The tests assert that 10 of them fit under the registry limit and 150 do not.
    static void Fill(CRootMacro& root, int count, char fill) {
        root.children.clear();
        for (int i = 0; i < count; ++i) {
            auto macro = std::make_unique<kv::CPasteMacro>();
            macro->name = "m" + std::to_string(i);
            macro->text = std::string(100, fill);
            macro->guid = kv::NewMacroGuid();
            root.AddChild(std::move(macro));
        }
    }

    std::string DataFile() const { return folder.Path() + "Keyvane\\keyvane_4_2.data"; }
    // The trailing backslash matches how file names are appended to the folder and how ListFiles
    // is given it.
    std::string DataFolder() const { return folder.Path() + "Keyvane\\"; }

    // What a fresh start loads, written again.
    std::vector<uint8_t> LoadedBytes() {
        // A new LocalMacros and a new store read the same key and folder, as a restart does. The
        // tree is written back to bytes so that it can be compared with the expected serialized
        // data.
        kv::LocalMacros loaded;
        kv::MacroDataStoreWin store(files, DataFolder(), "keyvane_4_2.data", loaded);
        store.LoadMacroData(&key.Key(), true);
        EXPECT_NE(loaded.root, nullptr);
        return kv::WriteMacroData(*loaded.root, loaded.events);
    }

    ScratchFolder folder;
    ScratchKey key;
    kv::WindowsFileSystem files{4096};
};

// The three fills go small, large, small. Each save must put the data in one place and remove the
// other copy, which the paired HasValue and Exists checks show.
TEST_F(MacroDataStoreWinTest, TheTreeMovesBetweenRegistryValueAndDataFileAt10240Bytes) {
    kv::LocalMacros macros;
    macros.root = std::make_unique<CRootMacro>();
    kv::MacroDataStoreWin store(files, DataFolder(), "keyvane_4_2.data", macros);

    Fill(*macros.root, 10, 's');
    // Asserting the size first keeps the test from passing when the fill does not actually stay
    // under, or go over, the limit.
    ASSERT_LE(kv::WriteMacroData(*macros.root, {}).size(), kv::kMaxRegistryMacroData);
    ASSERT_TRUE(store.SaveMacroData(&key.Key(), true));
    EXPECT_TRUE(key.Key().HasValue(kv::kValueMacroData));
    EXPECT_FALSE(files.Exists(DataFile()));
    EXPECT_EQ(LoadedBytes(), kv::WriteMacroData(*macros.root, {}));

    Fill(*macros.root, 150, 'L');
    ASSERT_GT(kv::WriteMacroData(*macros.root, {}).size(), kv::kMaxRegistryMacroData);
    ASSERT_TRUE(store.SaveMacroData(&key.Key(), true));
    EXPECT_FALSE(key.Key().HasValue(kv::kValueMacroData));
    EXPECT_TRUE(files.Exists(DataFile()));
    EXPECT_EQ(LoadedBytes(), kv::WriteMacroData(*macros.root, {}));

    Fill(*macros.root, 10, 'b');
    ASSERT_TRUE(store.SaveMacroData(&key.Key(), true));
    EXPECT_TRUE(key.Key().HasValue(kv::kValueMacroData));
    EXPECT_FALSE(files.Exists(DataFile()));
    EXPECT_EQ(LoadedBytes(), kv::WriteMacroData(*macros.root, {}));

    // Exactly at the limit and one byte above, as raw data.
    kv::RegistryMacroDataValue value(&key.Key());
    // A store given raw bytes skips tree serialization. The boundary is therefore tested exactly:
    // 10240 bytes go in the value and 10241 go in the file.
    kv::MacroStore raw(files, value, DataFolder(), "keyvane_4_2.data");
    ASSERT_EQ(raw.SaveBytes(std::vector<uint8_t>(10240, 1), true), kv::SaveResult::Saved);
    // The read cap of 20000 is above the 10240 expected, so a larger value would show as a larger
    // size rather than be cut.
    EXPECT_EQ(key.Key().ReadBinary(kv::kValueMacroData, 20000)->size(), 10240u);
    ASSERT_EQ(raw.SaveBytes(std::vector<uint8_t>(10241, 1), true), kv::SaveResult::Saved);
    EXPECT_FALSE(key.Key().HasValue(kv::kValueMacroData));
    EXPECT_EQ(files.ReadAll(DataFile())->size(), 10241u);
}

// Fails one changing step of the real file system or registry value, chosen by the plan.
class FailingFiles final : public kv::IFileSystem {
public:
    // Only the calls that change something (write, delete, rename) ask the plan, so the plan
    // counts just those steps. Reads, Exists, CreateFolder and ListFiles always reach the real
    // file system. The && skips the real call once the plan refuses.
    FailingFiles(kv::IFileSystem& real, kv::FaultPlan& plan) : real_(real), plan_(plan) {}
    bool WriteAtomically(const std::string& path, std::span<const uint8_t> bytes) override {
        return plan_.Allow() && real_.WriteAtomically(path, bytes);
    }
    std::optional<std::vector<uint8_t>> ReadAll(const std::string& path) override {
        return real_.ReadAll(path);
    }
    bool Delete(const std::string& path) override { return plan_.Allow() && real_.Delete(path); }
    bool Exists(const std::string& path) override { return real_.Exists(path); }
    bool Rename(const std::string& from, const std::string& to) override {
        return plan_.Allow() && real_.Rename(from, to);
    }
    bool CreateFolder(const std::string& path) override { return real_.CreateFolder(path); }
    std::vector<std::string> ListFiles(const std::string& f, std::string_view p,
                                       std::string_view s) override {
        return real_.ListFiles(f, p, s);
    }

private:
    kv::IFileSystem& real_;
    kv::FaultPlan& plan_;
};

// Write and Delete ask the same plan as the files do, so steps are counted across the registry
// value and the data file together. Read always passes through.
class FailingValue final : public kv::IMacroDataValue {
public:
    FailingValue(kv::IMacroDataValue& real, kv::FaultPlan& plan) : real_(real), plan_(plan) {}
    std::optional<std::vector<uint8_t>> Read() override { return real_.Read(); }
    bool Write(std::span<const uint8_t> bytes) override { return plan_.Allow() && real_.Write(bytes); }
    bool Delete() override { return plan_.Allow() && real_.Delete(); }

private:
    kv::IMacroDataValue& real_;
    kv::FaultPlan& plan_;
};

TEST_F(MacroDataStoreWinTest, ASaveStoppedAtAnyStepLeavesTheOldDataOrTheNew) {
    CRootMacro small;
    CRootMacro large;
    Fill(small, 5, 'o');
    Fill(large, 150, 'n');
    const std::vector<uint8_t> smallData = kv::WriteMacroData(small, {});
    const std::vector<uint8_t> largeData = kv::WriteMacroData(large, {});
    kv::RegistryMacroDataValue realValue(&key.Key());

    // Small to large moves the data from the registry value to the file, and large to small moves
    // it back.
    for (const auto& [from, to] : {std::pair{&smallData, &largeData}, std::pair{&largeData, &smallData}}) {
        for (kv::FaultPlan::Mode mode : {kv::FaultPlan::Mode::Fail, kv::FaultPlan::Mode::Stop}) {
            for (int at = 1; at <= 3; ++at) {
                kv::FaultPlan plan;
                FailingFiles failingFiles(files, plan);
                FailingValue failingValue(realValue, plan);
                kv::MacroStore store(failingFiles, failingValue, DataFolder(), "keyvane_4_2.data");
                // The first save runs under a default-constructed plan and must succeed, so that
                // `from` is really stored before the faulty save.
                ASSERT_EQ(store.SaveBytes(*from, true), kv::SaveResult::Saved);
                // The wrappers hold the plan by reference, so assigning a new plan here changes
                // what they do from the next call on.
                plan = kv::FaultPlan{mode, at, 0};
                // The result of the faulty save is ignored. The check is only what a fresh start
                // finds afterwards.
                store.SaveBytes(*to, true);
                // LoadedBytes reads through the real files and key, not the wrappers, so the load
                // itself cannot fail.
                const std::vector<uint8_t> found = LoadedBytes();
                EXPECT_TRUE(found == *from || found == *to)
                    << (from == &smallData ? "to the file" : "to the registry") << ", step " << at;
            }
        }
    }
}

TEST_F(MacroDataStoreWinTest, AnUnreadableDataFileIsKeptAsideAndTheNextSaveSucceeds) {
    ASSERT_TRUE(files.CreateFolder(DataFolder()));
    // These five bytes are the damaged file. The check after the load shows the kept-aside copy
    // holds exactly them.
    ASSERT_TRUE(files.WriteAtomically(DataFile(), std::vector<uint8_t>{0xFF, 0xFF, 1, 0, 9}));
    kv::LocalMacros macros;
    kv::MacroDataStoreWin store(files, DataFolder(), "keyvane_4_2.data", macros);
    store.LoadMacroData(&key.Key(), true);
    ASSERT_NE(macros.root, nullptr);
    EXPECT_TRUE(macros.root->children.empty());
    ASSERT_EQ(store.LastLoad().status, kv::LoadResult::Status::Damaged);
    EXPECT_EQ(files.ReadAll(store.LastLoad().keptAsidePath), (std::vector<uint8_t>{0xFF, 0xFF, 1, 0, 9}));
    // 150 macros are above the registry limit, so the next save goes to the data file's own name,
    // which the damaged file no longer occupies.
    Fill(*macros.root, 150, 'x');
    EXPECT_TRUE(store.SaveMacroData(&key.Key(), true));
    EXPECT_EQ(LoadedBytes(), kv::WriteMacroData(*macros.root, {}));
}

// The probe beside the test program, killed in the middle of saving `path`; its exit code.
int RunKilledSave(const std::string& path) {
    char self[MAX_PATH] = {};
    // GetModuleFileNameA returns the length written, so the string is built without relying on the
    // terminator. The erase keeps everything up to the last separator, which leaves this program's
    // folder.
    const DWORD length = ::GetModuleFileNameA(nullptr, self, sizeof self);
    std::string command(self, length);
    command.erase(command.find_last_of("\\/") + 1);
    // Both paths are quoted, so folders with spaces still split into exactly two arguments for the
    // probe.
    command = "\"" + command + "kv_killed_save_probe.exe\" \"" + path + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &info)) {
        ADD_FAILURE() << "cannot start " << command << ": error " << ::GetLastError();
        return -1;
    }
    kv::UniqueKernelHandle process(info.hProcess);
    kv::UniqueKernelHandle thread(info.hThread);
    // The wait of 60 seconds is longer than the probe's own 20-second watch. A probe that still
    // runs is ended and briefly awaited, so it does not outlive the test.
    if (::WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 1);
        ::WaitForSingleObject(process.get(), 5000);
        ADD_FAILURE() << "the probe did not end";
        return -1;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    return static_cast<int>(code);
}

TEST_F(MacroDataStoreWinTest, TheNextStartRemovesWhatAKilledSaveLeftAndNothingElse) {
    kv::LocalMacros macros;
    macros.root = std::make_unique<CRootMacro>();
    Fill(*macros.root, 150, 'k');
    kv::MacroDataStoreWin saver(files, DataFolder(), "keyvane_4_2.data", macros);
    // A complete save comes first, so that a data file exists for the killed save to try to
    // replace.
    ASSERT_TRUE(saver.SaveMacroData(&key.Key(), true));
    ASSERT_TRUE(files.Exists(DataFile()));
    const std::vector<uint8_t> saved = kv::WriteMacroData(*macros.root, {});

    // Exit code 9 is the probe ending itself while its temporary file existed. Any other code
    // means the kill did not happen during a save.
    ASSERT_EQ(RunKilledSave(DataFile()), 9) << "the probe was not killed during its save";
    const std::vector<std::string> leftovers =
        files.ListFiles(DataFolder(), kv::TemporaryNamePrefix("keyvane_4_2.data"), "");
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_TRUE(kv::IsTemporaryNameOf(leftovers[0], "keyvane_4_2.data")) << leftovers[0];

    // These files sit beside the data file. They are written before the next load, and every one
    // of them must survive it.
    const std::vector<std::string> others = {
        "keyvane_4_2.data.damaged-20240506-120000",
        "keyvane_4_2.data.tmp-12",
        "keyvane_4_2.data.tmp-1-2.bak",
        "keyvane_4_1.data.tmp-1-2",
        "notes.txt",
    };
    for (const std::string& name : others) {
        ASSERT_TRUE(files.WriteAtomically(DataFolder() + name, std::vector<uint8_t>{1, 2, 3})) << name;
    }

    // The load returns what the first save wrote, so the killed save did not put its partial data
    // in place.
    EXPECT_EQ(LoadedBytes(), saved);
    // The temporary file the probe left is gone after one load.
    EXPECT_FALSE(files.Exists(DataFolder() + leftovers[0]));
    // Of the names that begin like one, only the two that are no temporary files of the data file stay.
    EXPECT_EQ(files.ListFiles(DataFolder(), kv::TemporaryNamePrefix("keyvane_4_2.data"), "").size(), 2u);
    for (const std::string& name : others) {
        EXPECT_TRUE(files.Exists(DataFolder() + name)) << name;
    }
    EXPECT_EQ(files.ReadAll(DataFile()), saved);
}

} // namespace
} // namespace kv_test
