// The real file seam: a replace is atomic and leaves no temporary files, a failed replace keeps the
// old file, and the folder operations the macro files use.

#include "shell/files/file_system_win.h"
#include "shell/files/macro_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "files_win_test_support.h"
#include "framework/win/handle_win.h"

namespace kv_test {

namespace {
std::atomic<int> g_scratch{0};

// Deletes the folder's files, then its subfolders depth first, then the folder itself. The folder
// must end with a backslash, because "*" and each found name are appended to it directly. The
// results of the delete calls are not checked.
void DeleteTree(const std::string& folder) {
    WIN32_FIND_DATAA found{};
    HANDLE find = ::FindFirstFileA((folder + "*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // These entries stand for the folder and its parent. Recursing into them would never
            // end or would delete outside the tree.
            if (name == "." || name == "..") {
                continue;
            }
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                // The trailing backslash keeps the rule that every folder passed in ends with one.
                DeleteTree(folder + name + "\\");
            } else {
                ::DeleteFileA((folder + name).c_str());
            }
        } while (::FindNextFileA(find, &found));
        ::FindClose(find);
    }
    ::RemoveDirectoryA(folder.c_str());
}
} // namespace

// GetTempPathA gives a path that ends with a backslash. With process id 4120 and a counter at 3,
// the folder is "<temp>kvfiles-4120-3\". CreateDirectoryA also fails when the name already exists,
// so a test never starts in a leftover folder.
ScratchFolder::ScratchFolder() {
    char temp[MAX_PATH + 1] = {};
    ::GetTempPathA(MAX_PATH, temp);
    m_path = std::string(temp) + "kvfiles-" + std::to_string(::GetCurrentProcessId()) + "-" +
             std::to_string(++g_scratch) + "\\";
    if (!::CreateDirectoryA(m_path.c_str(), nullptr)) {
        throw std::runtime_error("cannot create " + m_path);
    }
}

ScratchFolder::~ScratchFolder() {
    DeleteTree(m_path);
}

// m_path is declared before m_key, so it is built first and is ready when the key is created from
// it. The shared counter gives a folder and a key of one fixture different numbers.
ScratchKey::ScratchKey()
    : m_path("Software\\KeyvaneTests\\files-" + std::to_string(::GetCurrentProcessId()) + "-" +
             std::to_string(++g_scratch)),
      m_key(kv::RegistryKey::Create(HKEY_CURRENT_USER, m_path)) {
    if (!m_key) {
        throw std::runtime_error("cannot create the test key");
    }
}

// The fixture's own handle is closed first, so no handle of its own stays open on the subtree
// being deleted.
ScratchKey::~ScratchKey() {
    m_key.Close();
    kv::RegistryKey parent =
        kv::RegistryKey::Open(HKEY_CURRENT_USER, "Software\\KeyvaneTests", KEY_ALL_ACCESS);
    // Only the last part of the path is passed, because the name is taken relative to the parent
    // key; for example "files-4120-5".
    parent.DeleteSubtree(m_path.substr(m_path.rfind('\\') + 1));
}

namespace {

// Builds a fixed pattern in which byte i is fill + 7·i truncated to 8 bits; Bytes(3, 1) gives {1,
// 8, 15}. A different fill gives different contents, so the tests can tell an old file from a new
// one.
std::vector<uint8_t> Bytes(size_t size, uint8_t fill) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(fill + i * 7);
    }
    return bytes;
}

TEST(WindowsFileSystem, ReplacesAtomicallyAndLeavesNoTemporaryFiles) {
    ScratchFolder folder;
    kv::WindowsFileSystem files(1000); // several write calls per file
    const std::string path = folder.Path() + "keyvane_4_2.data";
    ASSERT_TRUE(files.WriteAtomically(path, Bytes(5000, 1)));
    EXPECT_EQ(files.ReadAll(path), Bytes(5000, 1));
    // The shorter rewrite (700 of the previous 5000 bytes) checks that no tail of the old contents
    // stays behind.
    ASSERT_TRUE(files.WriteAtomically(path, Bytes(700, 9)));
    EXPECT_EQ(files.ReadAll(path), Bytes(700, 9));
    // An empty replacement leaves an empty file, not a missing one, since ReadAll returns an empty
    // vector and not nullopt.
    ASSERT_TRUE(files.WriteAtomically(path, {}));
    EXPECT_EQ(files.ReadAll(path), std::vector<uint8_t>{});
    // A listing of just the data file shows that no temporary file was left by the three replaces.
    EXPECT_EQ(files.ListFiles(folder.Path(), "", ""), std::vector<std::string>{"keyvane_4_2.data"});
}

TEST(WindowsFileSystem, AReplaceThatCannotHappenKeepsTheOldFile) {
    ScratchFolder folder;
    kv::WindowsFileSystem files;
    const std::string path = folder.Path() + "export.kvm";
    ASSERT_TRUE(files.WriteAtomically(path, Bytes(300, 3)));
    {
        // Another program holds the file open without letting it be replaced.
        kv::UniqueFileHandle held(
            ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        // The handle shares only reading, which denies the write and delete access a replace
        // needs. The replace therefore fails while the handle is held.
        ASSERT_TRUE(held);
        EXPECT_FALSE(files.WriteAtomically(path, Bytes(900, 4)));
    }
    // The old contents and a single name remain, so the failed replace also removed its temporary
    // file.
    EXPECT_EQ(files.ReadAll(path), Bytes(300, 3));
    EXPECT_EQ(files.ListFiles(folder.Path(), "", ""), std::vector<std::string>{"export.kvm"});
    // A folder that does not exist cannot take a file.
    EXPECT_FALSE(files.WriteAtomically(folder.Path() + "missing\\x.kvm", Bytes(10, 1)));
}

TEST(WindowsFileSystem, FolderOperations) {
    ScratchFolder folder;
    kv::WindowsFileSystem files;
    const std::string nested = folder.Path() + "AppData\\Keyvane";
    EXPECT_TRUE(files.CreateFolder(nested));
    // Creating a folder that exists already, with or without the trailing backslash, still reports
    // success.
    EXPECT_TRUE(files.CreateFolder(nested + "\\"));
    const std::string inside = nested + "\\";
    ASSERT_TRUE(files.WriteAtomically(inside + "keyvane_4_1.data", Bytes(4, 1)));
    ASSERT_TRUE(files.WriteAtomically(inside + "KEYVANE_3_0.DATA", Bytes(4, 2)));
    ASSERT_TRUE(files.WriteAtomically(inside + "keyvane_4_1.data.damaged-1", Bytes(4, 3)));
    // The expected names show that the prefix and suffix match without regard to case, and that
    // the suffix must end the name: ".damaged-1" is left out.
    auto names = files.ListFiles(inside, "keyvane_", ".data");
    // The names are sorted because the test assumes no listing order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"KEYVANE_3_0.DATA", "keyvane_4_1.data"}));

    EXPECT_FALSE(files.Rename(inside + "keyvane_4_1.data", inside + "KEYVANE_3_0.DATA")) << "never replaces";
    EXPECT_TRUE(files.Rename(inside + "keyvane_4_1.data", inside + "keyvane_4_2.data"));
    EXPECT_TRUE(files.Exists(inside + "keyvane_4_2.data"));
    EXPECT_FALSE(files.Exists(inside + "keyvane_4_1.data"));
    EXPECT_FALSE(files.Exists(nested)) << "a folder is not a file";
    EXPECT_TRUE(files.Delete(inside + "keyvane_4_2.data"));
    // Deleting a file that is already gone still reports success.
    EXPECT_TRUE(files.Delete(inside + "keyvane_4_2.data")) << "already gone";
    EXPECT_EQ(files.ReadAll(inside + "keyvane_4_2.data"), std::nullopt);
}

TEST(WindowsFileSystem, TheHighestOlderDataFileIsRenamedToTheCurrentOne) {
    ScratchFolder folder;
    kv::WindowsFileSystem files;
    for (const char* name : {"keyvane_3_0.data", "keyvane_4_1.data", "keyvane_5_0.data"}) {
        // "keyvane_" has eight characters, so name[8] is the major version digit ('3', '4' or
        // '5'). Each file's bytes therefore show which file was renamed.
        ASSERT_TRUE(files.WriteAtomically(folder.Path() + name, Bytes(8, static_cast<uint8_t>(name[8]))));
    }
    // For current version 4.2, keyvane_4_1 is the one renamed. Both keyvane_3_0 and keyvane_5_0
    // stay where they are.
    EXPECT_TRUE(kv::MigrateDataFile(files, folder.Path(), 4, 2));
    EXPECT_EQ(files.ReadAll(folder.Path() + "keyvane_4_2.data"), Bytes(8, '4'));
    EXPECT_FALSE(files.Exists(folder.Path() + "keyvane_4_1.data"));
    EXPECT_TRUE(files.Exists(folder.Path() + "keyvane_3_0.data"));
    EXPECT_TRUE(files.Exists(folder.Path() + "keyvane_5_0.data"));
}

} // namespace
} // namespace kv_test
