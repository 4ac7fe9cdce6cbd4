// New macros from a handed-over selection: the kind a text suggests, the name taken from the
// content, the macro made for each request code, and the folder it goes to (created when missing).

#include "shell/new_macro/new_macro_rules.h"

#include "macros/macro.h"
#include "macros/macro_kinds.h"
#include "macros/menu_macro.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

TEST(NewMacroRulesTest, SuggestedKindFollowsTheFirstRuleThatApplies) {
    struct Case {
        const char* text;
        uint32_t kind;
    };
    const Case cases[] = {
        // Empty or blank: no suggestion.
        {"", 0},
        {" \t\r\n ", 0},
        // Line breaks or tabs inside: text, even for an address or a path.
        {"www.example.com\r\nwww.example.org", 1},
        {"C:\\Tools\\\tx.exe", 1},
        {"line one\nline two", 1},
        // Address prefixes without blanks, in any case, trimmed first.
        {"  WWW.Example.de  ", 4},
        {"http://host/a b", 1}, // a blank: no address
        {"https://x", 4},
        {"mailto:someone", 4},
        {"support.vendor.example/help", 4},
        {"ftp.site", 4},
        // Backslashes: folder when the last character is one, else program.
        {"C:\\Program Files\\", 3},
        {"C:\\Program Files\\Tool\\tool.exe -x", 2},
        {"\\\\server\\share", 2},
        // Domain endings of the part before the first "/".
        {"example.com", 4},
        {"example.ORG/page.html", 4},
        {"example.gov.uk", 1},
        // A part before the last "/" with two separate points.
        {"intranet.corp.local/start", 4},
        {"a..b/c", 1}, // no character between the points
        // Ending in "/": folder.
        {"some/folder/", 3},
        {"a.b/", 3},
        // One point after the last "/", not at its start: program.
        {"notepad.exe", 2},
        {"tools/run.bat", 2},
        {"my notes.txt", 2},
        {"file.", 2},
        // Otherwise text.
        {".profile", 1},
        {"archive.tar.gz", 1},
        {"hello world", 1},
        {"word", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SuggestKind(c.text), c.kind) << '"' << c.text << '"';
    }
}

TEST(NewMacroRulesTest, NameComesFromThePathOrTheFirstLineOrTheLine) {
    struct Case {
        uint32_t code;
        std::string content;
        const char* name;
    };
    const Case cases[] = {
        // Programs and folders: the file of the command line, after its last separator.
        {2, "C:\\Tools\\tool.exe -quiet", "tool.exe"},
        {2, "\"C:\\Program Files\\Big Tool\\big.exe\" /x", "big.exe"},
        {2, "  notepad.exe readme.txt", "notepad.exe"},
        {2, "tools/run.bat", "run.bat"},
        {3, "C:\\Users\\me\\Documents\\", "Documents"},
        {3, "D:\\", "D:"},
        {2, "", ""},
        // With line breaks the first line's words count.
        {2, "first line words\r\nC:\\x.exe", "first line words"},
        // Text and reminders: whole words that fit into 25 characters.
        {1, "  \t\r\n  The quick brown fox jumps over the lazy dog", "The quick brown fox jumps"},
        {1, "aaaaaaaaaaaa bbbbbbbbbbbb cc", "aaaaaaaaaaaa bbbbbbbbbbbb"},
        {1, "aaaaaaaaaaaa bbbbbbbbbbbbb cc", "aaaaaaaaaaaa"},
        {5, "Call\tthe office\nabout the meeting", "Call the office"},
        {5, "Supercalifragilisticexpialidocious and more", "Supercalifragilisticexpia"},
        {1, "short", "short"},
        {1, "", ""},
        // Web pages: the first line, at most 128 characters.
        {4, "www.example.com/a b\r\nsecond", "www.example.com/a b"},
        {4, std::string(200, 'x'), nullptr},
    };
    for (const Case& c : cases) {
        const std::string expected = c.name != nullptr ? c.name : std::string(kLineNameLength, 'x');
        EXPECT_EQ(NameFromContent(c.code, c.content), expected) << c.code << " \"" << c.content << '"';
    }
}

TEST(NewMacroRulesTest, EachCodeMakesItsKindWithTheContentNameAndANewGuid) {
    const std::string content = "C:\\Data\\report.doc";
    struct Case {
        uint32_t code;
        uint32_t kind;
    };
    const Case cases[] = {
        {1, kKindPaste}, {2, kKindExecute}, {3, kKindOpenFolder}, {4, kKindBrowse}, {5, kKindReminder}};
    MacroGuid previous;
    for (const Case& c : cases) {
        const auto macro = CreateNewMacro(c.code, "", content);
        ASSERT_NE(macro, nullptr) << c.code;
        EXPECT_EQ(macro->ClassKind(), c.kind) << c.code;
        EXPECT_FALSE(macro->guid.IsNone()) << c.code;
        EXPECT_FALSE(macro->guid == previous) << c.code;
        previous = macro->guid;
        EXPECT_EQ(macro->name, NameFromContent(c.code, content)) << c.code;
    }
    EXPECT_EQ(DynamicDowncast<CPasteMacro>(CreateNewMacro(1, "n", content).get())->text, content);
    EXPECT_EQ(DynamicDowncast<CExecuteMacro>(CreateNewMacro(2, "n", content).get())->command, content);
    EXPECT_EQ(DynamicDowncast<COpenFolderMacro>(CreateNewMacro(3, "n", content).get())->path, content);
    const auto page = CreateNewMacro(4, "Start page", "www.example.com");
    EXPECT_EQ(page->name, "Start page");
    EXPECT_EQ(DynamicDowncast<CBrowseMacro>(page.get())->url, "www.example.com");
    EXPECT_EQ(DynamicDowncast<CBrowseMacro>(page.get())->newWindow, 0u);
    EXPECT_EQ(DynamicDowncast<CReminderMacro>(CreateNewMacro(5, "n", content).get())->message, content);
    EXPECT_EQ(CreateNewMacro(0, "n", content), nullptr);
    EXPECT_EQ(CreateNewMacro(6, "n", content), nullptr);
}

class TargetFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        tools = Folder(root, "Tools");
        Folder(*tools, "Mail");
        // A macro, not a folder, with a folder's name: never taken as one.
        root.AddChild(std::make_unique<CPasteMacro>())->name = "Web";
        words[kKindBrowse] = "Web pages";
    }
    static CMenuMacro* Folder(CMenuMacro& parent, const std::string& name) {
        auto* folder = static_cast<CMenuMacro*>(parent.AddChild(std::make_unique<CMenuMacro>()));
        folder->name = name;
        return folder;
    }
    static std::vector<std::string> Names(const TargetFolder& target) {
        std::vector<std::string> names;
        for (const CMenuMacro* folder : target.created) {
            names.push_back(folder->name);
        }
        return names;
    }

    CRootMacro root;
    CMenuMacro* tools = nullptr;
    CommonWordTable words;
};

TEST_F(TargetFolderTest, ExistingFoldersAreFoundExactly) {
    EXPECT_EQ(ResolveTargetFolder(root, "", kKindPaste, words).folder, &root);
    const TargetFolder mail = ResolveTargetFolder(root, "Tools\\Mail", kKindPaste, words);
    EXPECT_EQ(mail.folder, tools->children[0].get());
    EXPECT_TRUE(mail.created.empty());
    // Empty parts are skipped; a leading server storage byte stands for the local tree.
    EXPECT_EQ(ResolveTargetFolder(root, "\\Tools\\\\", kKindPaste, words).folder, tools);
    EXPECT_EQ(ResolveTargetFolder(root, "\x02Tools", kKindPaste, words).folder, tools);
    EXPECT_EQ(ResolveTargetFolder(root, "\x03Tools\\Mail", kKindPaste, words).folder,
              tools->children[0].get());
    EXPECT_EQ(root.children.size(), 2u);
}

TEST_F(TargetFolderTest, MissingFoldersAreCreatedOnTheWay) {
    struct Case {
        const char* path;
        std::vector<std::string> created;
    };
    const Case cases[] = {
        {"tools", {"tools"}}, // names are compared with their case
        {"Tools\\New\\Deeper", {"New", "Deeper"}},
        {"Web", {"Web"}}, // the macro named Web is no folder
    };
    for (const Case& c : cases) {
        const TargetFolder target = ResolveTargetFolder(root, c.path, kKindPaste, words);
        EXPECT_EQ(Names(target), c.created) << c.path;
        ASSERT_FALSE(target.created.empty()) << c.path;
        EXPECT_EQ(target.folder, target.created.back()) << c.path;
        for (CMenuMacro* folder : target.created) {
            EXPECT_FALSE(folder->guid.IsNone()) << c.path;
            ASSERT_NE(folder->parent, nullptr) << c.path;
            EXPECT_EQ(folder->parent->children.back().get(), folder) << "appended last: " << c.path;
        }
        // Asked again, the same folder is found and nothing more is created.
        const TargetFolder again = ResolveTargetFolder(root, c.path, kKindPaste, words);
        EXPECT_EQ(again.folder, target.folder) << c.path;
        EXPECT_TRUE(again.created.empty()) << c.path;
    }
}

TEST_F(TargetFolderTest, TheKindByteNamesTheFolderOfTheKindsCommonWord) {
    const TargetFolder first = ResolveTargetFolder(root, "\x01", kKindBrowse, words);
    ASSERT_NE(first.folder, &root);
    EXPECT_EQ(first.folder->name, "Web pages");
    EXPECT_EQ(first.folder->parent, &root);
    EXPECT_EQ(Names(first), std::vector<std::string>{"Web pages"});
    EXPECT_EQ(ResolveTargetFolder(root, "\x01", kKindBrowse, words).folder, first.folder);
    // A kind without a word goes to the root.
    EXPECT_EQ(ResolveTargetFolder(root, "\x01", kKindReminder, words).folder, &root);
}

} // namespace
} // namespace kv
