#pragma once
// Shared pieces of the macro file tests: a fixture over the macro state with the event class
// registered, small tree builders, a readable shape of a tree, and scripted answers to questions.

#include "macros/macro_test_support.h"

#include "shell/files/merge.h"

#include "macros/macro_kinds.h"
#include "macros/menu_macro.h"
#include "scheduler/event_lists.h"

#include <deque>
#include <string>
#include <vector>

namespace kv::test {

class FilesTest : public MacroStateTest {
protected:
    void SetUp() override;
};

CPasteMacro* AddText(CMenuMacro& folder, const std::string& name, const std::string& text);
CMenuMacro* AddFolder(CMenuMacro& folder, const std::string& name);
CExecuteMacro* AddProgram(CMenuMacro& folder, const std::string& name, const std::string& command);
CLinkMacro* AddLink(CMenuMacro& folder, const std::string& name, const MacroGuid& target);

// "name=text" for text macros, "name!" for programs, "name->" for links, "name[children]" for folders,
// siblings joined with ",".
std::string Shape(const CMenuMacro& folder);

// A one-time event for the macro.
CTimerEvent OnceFor(const MacroGuid& macro, int day);

inline const CalendarDate kToday{2024, 5, 6};

// Answers questions from scripts; records what was asked and shown.
class ScriptedQuestions final : public IFileQuestions {
public:
    std::deque<ConflictAnswer> conflictAnswers;
    std::deque<YesNoCancel> yesNoAnswers;
    std::vector<ConflictQuestion> conflicts;
    std::vector<uint32_t> asked;
    std::vector<uint32_t> shown;

    ConflictAnswer AskConflict(const ConflictQuestion& question) override;
    YesNoCancel AskYesNoCancel(uint32_t stringId) override;
    void ShowMessage(uint32_t stringId) override { shown.push_back(stringId); }
};

} // namespace kv::test
