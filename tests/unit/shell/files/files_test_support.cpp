/*
 * Builds small macro trees for the file tests, renders a tree as a compact string, and answers
 * file questions from queued scripts. FilesTest::SetUp runs the macro state fixture first and only
 * then connects the scheduler to the macro model, so that every test starts with that link in
 * place. Each Add helper creates a macro of the requested class with a new identifier and hands it
 * to the folder, which keeps ownership; the caller gets back a raw pointer to fill in.
 * ScriptedQuestions pops answers in order, records every question, and fails the test when a
 * question comes with no answer queued.
 */
#include "files_test_support.h"

#include "scheduler/macro_model.h"

#include <gtest/gtest.h>

namespace kv::test {

void FilesTest::SetUp() {
    MacroStateTest::SetUp();
    ConnectSchedulerToMacroModel();
}

// The static_cast relies on AddChild returning the child it was given, which is the T made here.
template <class T> static T* Add(CMenuMacro& folder, const std::string& name) {
    auto macro = std::make_unique<T>();
    macro->name = name;
    macro->guid = NewMacroGuid();
    return static_cast<T*>(folder.AddChild(std::move(macro)));
}

CPasteMacro* AddText(CMenuMacro& folder, const std::string& name, const std::string& text) {
    CPasteMacro* macro = Add<CPasteMacro>(folder, name);
    macro->text = text;
    return macro;
}

CMenuMacro* AddFolder(CMenuMacro& folder, const std::string& name) {
    return Add<CMenuMacro>(folder, name);
}

CExecuteMacro* AddProgram(CMenuMacro& folder, const std::string& name, const std::string& command) {
    CExecuteMacro* macro = Add<CExecuteMacro>(folder, name);
    macro->command = command;
    return macro;
}

CLinkMacro* AddLink(CMenuMacro& folder, const std::string& name, const MacroGuid& target) {
    CLinkMacro* macro = Add<CLinkMacro>(folder, name);
    macro->target = target;
    return macro;
}

// Walks the folder recursively; for example, a root with text "a" of "b" and folder F holding "in"
// of "side" gives "a=b,F[in=side]". The text, program and link kinds are tested before the folder
// kind, and any other kind shows only its name. Each visited child also has its parent link
// checked, so a test fails when a tree operation leaves a stale parent.
std::string Shape(const CMenuMacro& folder) {
    std::string text;
    for (const auto& child : folder.children) {
        if (!text.empty()) {
            text += ",";
        }
        text += child->name;
        if (const auto* paste = DynamicDowncast<CPasteMacro>(child.get())) {
            text += "=" + paste->text;
        } else if (DynamicDowncast<CExecuteMacro>(child.get()) != nullptr) {
            text += "!";
        } else if (DynamicDowncast<CLinkMacro>(child.get()) != nullptr) {
            text += "->";
        } else if (const auto* menu = DynamicDowncast<CMenuMacro>(child.get())) {
            text += "[" + Shape(*menu) + "]";
        }
        EXPECT_EQ(child->parent, &folder) << "parent link of " << child->name;
    }
    return text;
}

// The start time is fixed apart from the day, which is passed through unchecked, so different days
// give otherwise identical events.
CTimerEvent OnceFor(const MacroGuid& macro, int day) {
    CTimerEvent event(macro);
    event.kind = EventKind::Once;
    event.start = EventTime{2030, 1, day, 10, 0};
    return event;
}

// The question is recorded before the queue is checked, so `conflicts` also holds unexpected
// questions. When the queue is empty, a default answer is returned after the failure is reported.
ConflictAnswer ScriptedQuestions::AskConflict(const ConflictQuestion& question) {
    conflicts.push_back(question);
    if (conflictAnswers.empty()) {
        ADD_FAILURE() << "unexpected conflict question about " << question.macroName;
        return {};
    }
    ConflictAnswer answer = conflictAnswers.front();
    conflictAnswers.pop_front();
    return answer;
}

// Works like AskConflict, but an unscripted question is answered Cancel, so a flow that asks more
// than expected stops instead of carrying on.
YesNoCancel ScriptedQuestions::AskYesNoCancel(uint32_t stringId) {
    asked.push_back(stringId);
    if (yesNoAnswers.empty()) {
        ADD_FAILURE() << "unexpected question " << stringId;
        return YesNoCancel::Cancel;
    }
    YesNoCancel answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

} // namespace kv::test
