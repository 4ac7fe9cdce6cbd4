#pragma once
// Paths the end-to-end drivers get from the test harness: Unix paths (Wine) are taken as Z:\ paths.

#include "windows_paths_win.h"

namespace kv::e2e {

using kv_test::Env;
using kv_test::WindowsPath;

} // namespace kv::e2e
