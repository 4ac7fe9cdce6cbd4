#pragma once
// Files of one test in the temporary folder, removed when the test ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace kv::test {

class TempFiles {
public:
    TempFiles() {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() /
                  (std::string("kv_keynames_") + info->test_suite_name() + "_" + info->name() + "_" +
                   std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_);
    }
    ~TempFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TempFiles(const TempFiles&) = delete;
    TempFiles& operator=(const TempFiles&) = delete;

    // Writes the bytes to a file of the folder (creating its subfolders) and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = folder_ / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        EXPECT_TRUE(out.good()) << path.string();
        return path.string();
    }
    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

private:
    std::filesystem::path folder_;
};

} // namespace kv::test
