#pragma once
// Pictures of the screen taken at the moment an expectation or assertion fails, while the test's
// windows are still there: <Suite>.<Test>.png for a test's first failure, <Suite>.<Test>.2.png and
// .3.png for the next two, in the test's output folder. Each path is printed as it is written.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

namespace kv_test {

// The folder for a test's output files: KV_TEST_OUT_WIN, else KV_TEST_OUT (a Unix path is given its
// Wine drive Z:); empty when neither is set.
std::string TestOutputFolder();

// A file name made of the test's names: characters a file name cannot hold become '_'. `number` 1
// gives <suite>.<test>.png, higher numbers <suite>.<test>.<number>.png.
std::string FailurePictureName(const std::string& suite, const std::string& test, int number);

class FailurePictures final : public ::testing::EmptyTestEventListener {
public:
    static constexpr int kPicturesPerTest = 3;

    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestPartResult(const ::testing::TestPartResult& result) override;

private:
    std::mutex m_mutex;
    std::map<std::string, int> m_taken; // pictures per test, by the test's full name
};

// Adds FailurePictures to GoogleTest's listeners (after InitGoogleTest).
void InstallFailurePictures();

} // namespace kv_test
