#pragma once
// Resource strings by number. The program takes every user-visible text from the language library;
// portable code reaches it through this interface so that it can run and be tested without Windows.

#include <cstdint>
#include <string>

namespace kv {

class IResourceStrings {
public:
    virtual ~IResourceStrings() = default;
    // The string with this id in the system's ANSI code page; empty when the id does not exist.
    virtual std::string Load(uint32_t id) const = 0;
};

// Fills %1, %2 ... in `pattern` from `inserts` (the program message box's insert rule).
// An insert number without an argument is replaced by nothing; "%%" stands for a single "%".
std::string FormatInserts(const std::string& pattern, const std::string* inserts, size_t count);

} // namespace kv
