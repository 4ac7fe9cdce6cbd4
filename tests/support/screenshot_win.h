#pragma once
// A picture of the whole screen as a 24-bit BMP file, for a person to look at after a test.

#include <string>

namespace kv::e2e {

bool SaveScreen(const std::string& path);

} // namespace kv::e2e
