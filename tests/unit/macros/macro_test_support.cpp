/*
 * Sets up the macro test fixture: it saves the process-wide macro state and GUID generator,
 * installs fresh state with echo strings and a counting generator, and restores both afterwards.
 */
#include "macro_test_support.h"

#include "macros/macro.h"

namespace kv::test {

namespace {

uint32_t g_nextGuid = 0x1000;

MacroGuid CountingGuid() {
    // Steps by four so consecutive GUIDs never share words: 0x1004 yields words 0x1004 to 0x1007,
    // and the next GUID starts at 0x1008.
    g_nextGuid += 4;
    return GuidOf(g_nextGuid);
}

} // namespace

MacroGuid GuidOf(uint32_t n) {
    MacroGuid guid;
    guid.words = {n, n + 1, n + 2, n + 3};
    return guid;
}

void MacroStateTest::SetUp() {
    RegisterMacroClasses();
    saved_ = MacroState();
    MacroState() = MacroProcessState{};
    MacroState().upperCase = DefaultUpperCaseTable();
    MacroState().strings = &strings;
    g_nextGuid = 0x1000;
    savedGenerator_ = SetMacroGuidGenerator(&CountingGuid);
}

void MacroStateTest::TearDown() {
    SetMacroGuidGenerator(savedGenerator_);
    MacroState() = saved_;
}

} // namespace kv::test
