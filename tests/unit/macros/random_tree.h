#pragma once
// Random macro trees of every kind with random field values, for round-trip tests and benchmarks.

#include "macros/menu_macro.h"

#include <cstdint>
#include <memory>
#include <random>

namespace kv::test {

struct RandomTreeShape {
    size_t macroCount = 200; // macros below the root, about
    int maxDepth = 6;
    size_t maxTextLength = 40;
    bool includeLongStrings = true; // now and then a string past the one-byte length form

    RandomTreeShape() = default;
    RandomTreeShape(size_t macros, int depth, size_t textLength, bool longStrings)
        : macroCount(macros), maxDepth(depth), maxTextLength(textLength), includeLongStrings(longStrings) {}
};

std::unique_ptr<CRootMacro> MakeRandomTree(std::mt19937& random, const RandomTreeShape& shape = {});

} // namespace kv::test
