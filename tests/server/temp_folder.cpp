/*
 * Creates a uniquely named folder under the system temp directory on construction and deletes it,
 * with its contents, on destruction.
 */
#include "temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace kv::server_test {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvserver-test-XXXXXX").string();
    // mkdtemp rewrites the trailing X's in place, so pattern then names the created folder.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace kv::server_test
