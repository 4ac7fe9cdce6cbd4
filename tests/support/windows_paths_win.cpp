/*
 * Turns harness paths into Windows form: "/tmp/x/" becomes "Z:\tmp\x", while a root like "Z:\"
 * keeps its backslash, since only longer paths lose trailing ones.
 */
#include "windows_paths_win.h"

#include <cstdlib>

namespace kv_test {

std::string WindowsPath(std::string path) {
    if (!path.empty() && path[0] == '/') {
        path = "Z:" + path;
    }
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    while (path.size() > 3 && path.back() == '\\') {
        path.pop_back();
    }
    return path;
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace kv_test
