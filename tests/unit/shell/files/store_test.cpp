// The local macro data's place and its safety: registry value up to 10240 bytes and data file above,
// saves that fail or stop at any write call, damaged data kept aside, the GUID switch retried, and the
// migration of an older data file.

#include "files_test_support.h"

#include "shell/files/file_framings.h"
#include "shell/files/macro_store.h"
#include "shell/files/memory_file_system.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// The tests expect the store to use kFile for DataFileName(4, 2) inside this folder.
const std::string kFolder = "C:\\Users\\u\\AppData\\Roaming\\Keyvane\\";
const std::string kFile = kFolder + "keyvane_4_2.data";

class StoreTest : public FilesTest {
protected:
    // Builds a new MacroStore on each call over the same files and value. Anything carried from
    // one call to the next must therefore live in them.
    MacroStore Store() { return MacroStore(files, value, kFolder, DataFileName(4, 2)); }

    // A tree of `count` text macros of 100 characters each, with one event.
    static std::vector<uint8_t> DataOf(int count, char fill) {
        CRootMacro root;
        MacroGuid first;
        for (int i = 0; i < count; ++i) {
            const MacroGuid id = AddText(root, "m" + std::to_string(i), std::string(100, fill))->guid;
            if (i == 0) {
                first = id;
            }
        }
        return WriteMacroData(root, TimerEventArray{OnceFor(first, 3)});
    }

    // What a load finds, written again; empty when it found nothing or could not read it.
    std::vector<uint8_t> Loaded() {
        MacroStore store = Store();
        LoadResult result = store.Load(true, kToday, "test");
        if (result.status != LoadResult::Status::Loaded) {
            return {};
        }
        return WriteMacroData(*result.data->root, result.data->events);
    }

    // Shared by `files` and `value`, both declared after it. Resetting it therefore resets the
    // fault injection and the `calls` count for both.
    FaultPlan plan;
    MemoryFileSystem files{plan};
    MemoryMacroDataValue value{plan};
};

TEST_F(StoreTest, TheRegistryValueHoldsUpTo10240BytesAndTheDataFileWhatIsLarger) {
    MacroStore store = Store();
    const std::vector<uint8_t> limit(10240, 1);
    const std::vector<uint8_t> above(10241, 2);
    // Exactly 10240 bytes still fit in the value.
    ASSERT_EQ(store.SaveBytes(limit, true), SaveResult::Saved);
    EXPECT_EQ(value.value, limit);
    EXPECT_FALSE(files.Exists(kFile));
    ASSERT_EQ(store.SaveBytes(above, true), SaveResult::Saved);
    // Moving to the data file clears the value, so only one place holds data at a time. The third
    // save shows the move also works the other way, removing the file.
    EXPECT_FALSE(value.value);
    EXPECT_EQ(files.files.at(kFile), above);
    ASSERT_EQ(store.SaveBytes(limit, true), SaveResult::Saved);
    EXPECT_EQ(value.value, limit);
    EXPECT_FALSE(files.Exists(kFile));
}

TEST_F(StoreTest, ATreeGrowingPast10240BytesMovesToTheDataFileAndBackWhenItShrinks) {
    CRootMacro root;
    MacroStore store = Store();
    for (int i = 0; i < 150; ++i) {
        AddText(root, "m" + std::to_string(i), std::string(100, 'x'));
    }
    ASSERT_EQ(store.Save(root, {}, true), SaveResult::Saved);
    EXPECT_TRUE(files.Exists(kFile));
    EXPECT_FALSE(value.value);
    EXPECT_EQ(Loaded(), WriteMacroData(root, {}));

    // Ten macros make about 1000 characters, so the data falls back under the limit.
    root.children.resize(10);
    ASSERT_EQ(store.Save(root, {}, true), SaveResult::Saved);
    EXPECT_FALSE(files.Exists(kFile));
    EXPECT_TRUE(value.value);
    EXPECT_EQ(Loaded(), WriteMacroData(root, {}));
}

TEST_F(StoreTest, WithoutLeaveToWriteTheDataFileNothingChanges) {
    MacroStore store = Store();
    const std::vector<uint8_t> small = DataOf(2, 's');
    ASSERT_EQ(store.SaveBytes(small, true), SaveResult::Saved);
    // The false argument forbids writing the data file. A save that needs the file is Deferred and
    // leaves the earlier small value as it was.
    EXPECT_EQ(store.SaveBytes(DataOf(150, 'L'), false), SaveResult::Deferred);
    EXPECT_EQ(value.value, small);
    EXPECT_FALSE(files.Exists(kFile));
}

struct CrashCase {
    const char* name;
    int oldCount; // text macros before the save (0: nothing stored)
    int newCount;
};

class SaveCrash : public StoreTest, public ::testing::WithParamInterface<CrashCase> {};

// A save that fails or stops at any of its changing calls leaves the old data or the new data, never
// nothing and never a mix; after a failure the next save completes.
TEST_P(SaveCrash, LeavesTheOldDataOrTheNewData) {
    const CrashCase& c = GetParam();
    const std::vector<uint8_t> oldData = DataOf(c.oldCount, 'o');
    const std::vector<uint8_t> newData = DataOf(c.newCount, 'n');

    // How many changing calls a whole save takes.
    plan = FaultPlan{};
    ASSERT_EQ(Store().SaveBytes(oldData, true), SaveResult::Saved);
    plan = FaultPlan{};
    ASSERT_EQ(Store().SaveBytes(newData, true), SaveResult::Saved);
    const int calls = plan.calls;
    ASSERT_GT(calls, 0);

    for (FaultPlan::Mode mode : {FaultPlan::Mode::Fail, FaultPlan::Mode::Stop}) {
        // Each round starts from empty storage with the old data saved cleanly, then injects the
        // mode at call `at`, from the first changing call to the last.
        for (int at = 1; at <= calls; ++at) {
            files.files.clear();
            value.value.reset();
            plan = FaultPlan{};
            ASSERT_EQ(Store().SaveBytes(oldData, true), SaveResult::Saved);
            plan = FaultPlan{mode, at, 0};
            const SaveResult result = Store().SaveBytes(newData, true);
            // Reset before Loaded so the check load itself is not faulted.
            plan = FaultPlan{};
            const std::vector<uint8_t> found = Loaded();
            const bool isOld = found == oldData;
            const bool isNew = found == newData;
            EXPECT_TRUE(isOld || isNew) << (mode == FaultPlan::Mode::Fail ? "fail" : "stop") << " at call "
                                        << at << " of " << calls << ": " << found.size() << " bytes";
            // Only after Fail does the test require that a retry completes, or that a reported
            // success really left the new data.
            if (mode == FaultPlan::Mode::Fail) {
                if (result != SaveResult::Saved) {
                    EXPECT_EQ(Store().SaveBytes(newData, true), SaveResult::Saved);
                    EXPECT_EQ(Loaded(), newData) << "retry after a failure at call " << at;
                } else {
                    EXPECT_TRUE(isNew) << "reported saved at call " << at;
                }
            }
        }
    }
}

// 120 macros make 12000 characters, above the limit, so the four cases cover value to value, value
// to file, file to file and file to value.
INSTANTIATE_TEST_SUITE_P(Moves, SaveCrash,
                         ::testing::Values(CrashCase{"ValueToValue", 3, 5}, CrashCase{"ValueToFile", 3, 150},
                                           CrashCase{"FileToFile", 120, 150},
                                           CrashCase{"FileToValue", 150, 3}),
                         [](const ::testing::TestParamInfo<CrashCase>& crash) {
                             return std::string(crash.param.name);
                         });

TEST_F(StoreTest, AnUnreadableDataFileIsKeptAsideBeforeAnySave) {
    files.files[kFile] = {0xFF, 0xFF, 0x05, 0x00, 0x02};
    MacroStore store = Store();
    LoadResult result = store.Load(true, kToday, "20240506-1200");
    EXPECT_EQ(result.status, LoadResult::Status::Damaged);
    // The name of the kept copy is the data file's path, then ".damaged-", then the stamp passed
    // to Load.
    EXPECT_EQ(result.keptAsidePath, kFile + ".damaged-20240506-1200");
    EXPECT_EQ(files.files.at(result.keptAsidePath), (std::vector<uint8_t>{0xFF, 0xFF, 0x05, 0x00, 0x02}));
    const std::vector<uint8_t> large = DataOf(150, 'x');
    EXPECT_EQ(store.SaveBytes(large, true), SaveResult::Saved);
    // The large save rewrites kFile but must leave the kept copy at its 5 bytes.
    EXPECT_EQ(files.files.at(result.keptAsidePath).size(), 5u);
}

TEST_F(StoreTest, AnUnreadableRegistryValueIsWrittenToAFileAside) {
    value.value = std::vector<uint8_t>{1, 2, 3};
    MacroStore store = Store();
    LoadResult result = store.Load(true, kToday, "t");
    EXPECT_EQ(result.status, LoadResult::Status::Damaged);
    // The value has no place beside it, so its damaged bytes go to a file, whose path the result
    // reports.
    EXPECT_EQ(files.files.at(result.keptAsidePath), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(StoreTest, DamagedDataThatCannotBeKeptAsideIsNeverOverwritten) {
    files.files[kFile] = {1, 2, 3};
    // Stopping at the first changing call prevents the copy aside, so the result reports no path.
    plan = FaultPlan{FaultPlan::Mode::Stop, 1, 0};
    MacroStore store = Store();
    LoadResult result = store.Load(true, kToday, "t");
    EXPECT_EQ(result.status, LoadResult::Status::Damaged);
    EXPECT_TRUE(result.keptAsidePath.empty());
    plan = FaultPlan{};
    // The same store remembers the unsaved damage and refuses with Blocked, so the damaged bytes
    // stay in kFile.
    EXPECT_EQ(store.SaveBytes(DataOf(150, 'x'), true), SaveResult::Blocked);
    EXPECT_EQ(files.files.at(kFile), (std::vector<uint8_t>{1, 2, 3}));
}

// A save of the data file killed while it wrote leaves its temporary file; the next start removes
// such files, recognised by the exact naming of the save's temporary files, and nothing else.
TEST_F(StoreTest, AStartRemovesWhatKilledSavesLeftAndNothingElse) {
    const std::vector<uint8_t> oldData = DataOf(150, 'o');
    ASSERT_EQ(Store().SaveBytes(oldData, true), SaveResult::Saved);
    plan = FaultPlan{FaultPlan::Mode::Stop, 3, 0}; // after two write calls of the temporary file
    EXPECT_NE(Store().SaveBytes(DataOf(160, 'n'), true), SaveResult::Saved);
    plan = FaultPlan{};
    std::vector<std::string> leftovers;
    for (const auto& [path, bytes] : files.files) {
        if (path.starts_with(kFile + ".tmp-")) {
            leftovers.push_back(path);
        }
    }
    ASSERT_EQ(leftovers.size(), 1u) << "the stopped save left no temporary file";
    EXPECT_FALSE(files.files.at(leftovers[0]).empty());

    // Another killed run's (another process id), written in other letters.
    leftovers.push_back(kFolder + "KEYVANE_4_2.DATA.TMP-4242-17");
    const std::vector<std::string> others = {
        kFile,
        kFile + ".damaged-20240506-1200",
        kFile + ".damaged-20240506-1200.tmp-1-2",
        kFile + ".tmp-12",
        kFile + ".tmp--2",
        kFile + ".tmp-12-",
        kFile + ".tmp-12-3x",
        kFile + ".tmp-1-2.bak",
        kFile + ".tmp",
        kFolder + "keyvane_4_1.data.tmp-1-2",
        kFolder + "Backup123456.data.tmp-1-2",
        kFolder + "notes.txt",
        "C:\\Users\\u\\Documents\\keyvane_4_2.data.tmp-1-2",
    };
    for (const std::string& path : leftovers) {
        files.files[path] = {7};
    }
    for (const std::string& path : others) {
        // try_emplace leaves the entry for kFile, which already holds the old data, unchanged. The
        // later checks rely on that.
        files.files.try_emplace(path, std::vector<uint8_t>{9});
    }

    EXPECT_EQ(Store().RemoveSaveLeftovers(), leftovers.size());
    for (const std::string& path : leftovers) {
        EXPECT_FALSE(files.Exists(path)) << path;
    }
    for (const std::string& path : others) {
        EXPECT_TRUE(files.Exists(path)) << path;
    }
    EXPECT_EQ(files.files.at(kFile), oldData);
    EXPECT_EQ(Loaded(), oldData);
    // Nothing is left to remove, and without a data folder nothing is looked for.
    EXPECT_EQ(Store().RemoveSaveLeftovers(), 0u);
    files.files[leftovers.back()] = {7};
    // An empty folder makes the store look for nothing, so the leftover stays.
    EXPECT_EQ(MacroStore(files, value, "", DataFileName(4, 2)).RemoveSaveLeftovers(), 0u);
    EXPECT_TRUE(files.Exists(leftovers.back()));
}

TEST_F(StoreTest, DataWrittenWithIdentifiersLoadsWhenTheSwitchSaysOtherwise) {
    const std::vector<uint8_t> data = DataOf(3, 'g');
    value.value = data;
    MacroStore store = Store();
    // False is passed as the switch, but the data has identifiers. The load reports them and gives
    // back the exact bytes.
    LoadResult result = store.Load(false, kToday, "t");
    ASSERT_EQ(result.status, LoadResult::Status::Loaded);
    EXPECT_TRUE(result.guidsPresent);
    EXPECT_EQ(WriteMacroData(*result.data->root, result.data->events), data);
}

TEST_F(StoreTest, NothingStoredLoadsAsEmpty) {
    MacroStore store = Store();
    EXPECT_EQ(store.Load(true, kToday, "t").status, LoadResult::Status::Empty);
    EXPECT_EQ(store.SaveBytes(DataOf(1, 'a'), true), SaveResult::Saved);
}

TEST_F(StoreTest, WithoutADataFolderOnlyTheRegistryValueIsUsed) {
    MacroStore store(files, value, "", DataFileName(4, 2));
    EXPECT_EQ(store.SaveBytes(DataOf(2, 's'), true), SaveResult::Saved);
    // Without a folder, data above the limit has nowhere to go, so the save fails and no file is
    // made. The load that follows still finds the earlier small value.
    EXPECT_EQ(store.SaveBytes(DataOf(150, 'L'), true), SaveResult::Failed);
    EXPECT_TRUE(files.files.empty());
    EXPECT_EQ(store.Load(true, kToday, "t").status, LoadResult::Status::Loaded);
}

TEST_F(StoreTest, MigrationTakesTheHighestOlderVersion) {
    files.files[kFolder + "keyvane_3_0.data"] = {3};
    files.files[kFolder + "keyvane_4_1.data"] = {41};
    files.files[kFolder + "KEYVANE_4_0.DATA"] = {40};
    files.files[kFolder + "keyvane_5_0.data"] = {50};
    files.files[kFolder + "keyvane_x_1.data"] = {0};
    // 4_1 is the highest version below 4.2, above 4_0 and 3_0. 5_0 is newer and "x_1" does not
    // parse, so both are passed over. The chosen file is moved, not copied.
    EXPECT_TRUE(MigrateDataFile(files, kFolder, 4, 2));
    EXPECT_EQ(files.files.at(kFile), std::vector<uint8_t>{41});
    EXPECT_FALSE(files.Exists(kFolder + "keyvane_4_1.data"));
    EXPECT_TRUE(files.Exists(kFolder + "keyvane_5_0.data"));
    // With the current file present nothing more moves.
    EXPECT_FALSE(MigrateDataFile(files, kFolder, 4, 2));
    EXPECT_TRUE(files.Exists(kFolder + "keyvane_3_0.data"));
}

TEST_F(StoreTest, TheSafetyCopyHoldsTheMacroData) {
    CRootMacro root;
    AddText(root, "s", "safe");
    const std::optional<std::string> path = WriteSafetyCopy(files, kFolder, 123456, root, {});
    ASSERT_TRUE(path);
    // The name is "Backup", then the given number, then ".data", in the data folder.
    EXPECT_EQ(*path, kFolder + "Backup123456.data");
    EXPECT_EQ(files.files.at(*path), WriteMacroData(root, {}));
}

} // namespace
} // namespace kv::test
