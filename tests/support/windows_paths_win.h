#pragma once
// Paths the test programs get from the test harness: Unix paths (Wine) are taken as Z:\ paths.

#include <string>

namespace kv_test {

// A path in Windows form, without a trailing backslash (except for a drive root).
std::string WindowsPath(std::string path);
// An environment variable, empty when unset.
std::string Env(const char* name);

} // namespace kv_test
