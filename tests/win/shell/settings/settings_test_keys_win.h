#pragma once
// Registry keys of the settings tests: each test gets a scratch key of its own under the current
// user's and the local machine's roots, removed afterwards, and can compare whole subtrees.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace kv::test {

class ScratchKeyTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The test's own key path, the same under both roots; it exists under HKEY_CURRENT_USER.
    const std::string& Scratch() const { return m_scratch; }

private:
    std::string m_scratch;
};

// Every value and subkey below the key, one sorted line each ("subkey\name = type: hex bytes"),
// so that two subtrees compare as text. Empty when the key does not exist.
std::string DumpKey(HKEY root, const std::string& path);

} // namespace kv::test
