/*
 * Tests the key list text format. ParseKeyList reads a bracketed keyboard name line followed by
 * code=name lines into a KeyList. FormatKeyList, KeyListNameLine and KeyListKeyLine write that
 * text, and ReadKeyListFile reads a file's bytes into the same result as ParseKeyList. Reader
 * tests pin edge cases, writer tests check exact text, and a seeded random round trip checks that
 * writing then reading gives back the same list and the same lines. File tests write bytes through
 * TempFiles and compare with ParseKeyList on those bytes. One last test builds only when
 * KV_SHIPPED_DEFAULT_KEYLIST names a file, and checks the list that ships with the program.
 */
#include "keyscout/key_list.h"

#include "temp_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace kv {

// Lets gtest print entries as key lines, with names cut to 60 characters plus "..." so long random
// names stay readable.
void PrintTo(const KeyListEntry& entry, std::ostream* os) {
    *os << KeyListKeyLine(entry.code, entry.name.size() > 60 ? entry.name.substr(0, 60) + "..." : entry.name);
}

namespace {

using Entries = std::vector<KeyListEntry>;

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // The next search starts after the inserted text, so a replacement that contains from is not
    // replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

struct FirstLineCase {
    const char* label;
    std::string text;
    // nullopt means the parser must refuse the whole text.
    std::optional<std::string> keyboardName; // nothing: the list is refused
};

TEST(KeyListReader, FirstLineMustBeANameInBrackets) {
    const std::string name498(498, 'n');
    // The first line must start with '[' and end with ']' around a name that is not empty, and it
    // may be at most 500 characters with the brackets. The name may hold ']'. The line may end in
    // CR LF, LF, CR or nothing.
    const FirstLineCase cases[] = {
        {"empty file", "", std::nullopt},
        {"empty brackets", "[]\r\n0x00AD=Mute\r\n", std::nullopt},
        {"one bracket", "[\r\n", std::nullopt},
        {"one letter", "[a]\r\n", "a"},
        {"no opening bracket", "a]\r\n", std::nullopt},
        {"no closing bracket", "[a\r\n", std::nullopt},
        {"text after the bracket", "[ab]cd\r\n", std::nullopt},
        {"leading space", " [ab]\r\n", std::nullopt},
        {"bracket inside", "[a]b]\r\n", "a]b"},
        {"key line first", "0x00AD=Mute\r\n", std::nullopt},
        {"LF only", "[kb]\n", "kb"},
        {"no line end", "[kb]", "kb"},
        {"CR only", "[kb]\r", "kb"},
        {"500 characters", "[" + name498 + "]\r\n", name498},
        {"501 characters", "[" + name498 + "x]\r\n", std::nullopt},
        {"501 characters, bracket at 500", "[" + name498 + "]]\r\n", std::nullopt},
    };
    for (const FirstLineCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<KeyList> list = ParseKeyList(c.text);
        ASSERT_EQ(list.has_value(), c.keyboardName.has_value());
        if (list) {
            EXPECT_EQ(list->keyboardName, *c.keyboardName);
        }
    }
}

struct KeyLinesCase {
    const char* label;
    std::string lines; // after a valid first line
    Entries expected;
};

TEST(KeyListReader, KeyLinesAsThePatternReadsThem) {
    const std::string name500(500, 'k');
    // Codes are masked to 9 bits (0x2AD gives 0x0AD). The number may take at most six characters,
    // prefix included, and may carry a sign ("-1" wraps to 0x1FF). Reading stops at the first
    // malformed line or empty name but keeps the earlier entries. Names keep their spaces and '='
    // signs; a name over 500 characters is cut to 500 and ends the reading.
    const KeyLinesCase cases[] = {
        {"highest code", "0x1FF=A\r\n", {{0x1FF, "A"}}},
        {"code masked to 9 bits", "0x2AD=B\r\n", {{0x0AD, "B"}}},
        {"four digits masked", "0x02AD=B\r\n", {{0x0AD, "B"}}},
        {"six digits without prefix", "FFFFFF=C\r\n", {{0x1FF, "C"}}},
        {"three digits without prefix", "165=My Favorites\r\n", {{0x165, "My Favorites"}}},
        {"lower-case digits and prefix", "0X00ad=x\r\n", {{0x0AD, "x"}}},
        {"number wider than six characters", "0x00ADD=x\r\n", {}},
        {"seven digits", "1000000=x\r\n", {}},
        {"negative number wraps", "-1=x\r\n", {{0x1FF, "x"}}},
        {"plus sign", "+0x1F=x\r\n", {{0x01F, "x"}}},
        {"prefix without digits", "0x=x\r\n", {}},
        {"no number", "=x\r\n", {}},
        {"not hexadecimal", "x0010=x\r\n", {}},
        {"space before the equals sign", "0x0010 =x\r\n", {}},
        {"empty name stops", "0x0010=\r\n0x0011=b\r\n", {}},
        {"name keeps its spaces and equals signs", "0x0010= a=b \r\n", {{0x010, " a=b "}}},
        {"bytes above 0x7F", "0x0010=\xE4\xF6\r\n", {{0x010, "\xE4\xF6"}}},
        {"white space and empty lines between lines",
         "  0x0010=a\r\n\r\n\t\r\n   0x0011=b",
         {{0x010, "a"}, {0x011, "b"}}},
        {"stops at the first malformed line", "0x0010=a\r\nnot a key\r\n0x0011=b\r\n", {{0x010, "a"}}},
        {"same code twice stays in file order",
         "0x00AD=Mute\r\n0x00AD=Stumm\r\n",
         {{0x0AD, "Mute"}, {0x0AD, "Stumm"}}},
        {"CR alone ends a line", "0x0010=a\r0x0011=b\r", {{0x010, "a"}, {0x011, "b"}}},
        {"name of 500 characters",
         "0x0010=" + name500 + "\r\n0x0011=b\r\n",
         {{0x010, name500}, {0x011, "b"}}},
        {"name over 500 is cut and ends the reading",
         "0x0010=" + name500 + "tail\r\n0x0011=b\r\n",
         {{0x010, name500}}},
        {"over 500, the rest looking like a key line",
         "0x0010=" + name500 + " 0x0011=b\r\n",
         {{0x010, name500}}},
    };
    for (const KeyLinesCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row's lines follow a valid first line.
        const std::optional<KeyList> list = ParseKeyList("[Keyboard]\r\n" + c.lines);
        ASSERT_TRUE(list.has_value());
        EXPECT_EQ(list->keyboardName, "Keyboard");
        EXPECT_EQ(list->keys, c.expected);
    }
}

TEST(KeyListReader, LineFeedsAloneReadLikeCrLf) {
    const std::string crlf =
        "[Example keyboard 105]\r\n0x00AD=Mute\r\n0x0165=My Favorites\r\n\r\n0x01FF=Last\r\n";
    const std::optional<KeyList> withCr = ParseKeyList(crlf);
    const std::optional<KeyList> withoutCr = ParseKeyList(Replace(crlf, "\r\n", "\n"));
    ASSERT_TRUE(withCr.has_value());
    ASSERT_EQ(withCr->keys.size(), 3u);
    // The empty line is skipped in both texts, leaving three keys either way.
    EXPECT_EQ(withoutCr, withCr);
}

TEST(KeyListWriter, WritesTheNameLineAndOneKeyLinePerKey) {
    const Entries keys = {{0x0AD, "Mute"}, {0x165, "My Favorites"}, {0x001, "x"}};
    EXPECT_EQ(FormatKeyList("Example keyboard 105", keys),
              "[Example keyboard 105]\r\n0x00AD=Mute\r\n0x0165=My Favorites\r\n0x0001=x\r\n");
    // With no keys only the name line is written.
    EXPECT_EQ(FormatKeyList("Empty", {}), "[Empty]\r\n");
    EXPECT_EQ(KeyListNameLine("Kb"), "[Kb]");
    // Codes are written as 0x and four upper-case hex digits, and the writer does not mask them.
    EXPECT_EQ(KeyListKeyLine(0xABCD, "n"), "0xABCD=n");
}

// Lists as Keyscout holds them: a keyboard name, key codes 0x001-0x1FF, names without line ends.
KeyList RandomList(std::mt19937& rng) {
    // Random bytes 0-255 except CR and LF, since a line end inside a name would split the line.
    auto text = [&rng](size_t minLength, size_t maxLength) {
        std::uniform_int_distribution<size_t> length(minLength, maxLength);
        std::uniform_int_distribution<int> byte(0, 255);
        std::string s(length(rng), ' ');
        for (char& c : s) {
            do {
                c = static_cast<char>(byte(rng));
            } while (c == '\r' || c == '\n');
        }
        return s;
    };
    KeyList list;
    // Name length stops at kKeyListLineLimit - 2, so the name line with its brackets stays within
    // the line limit.
    list.keyboardName = text(1, kKeyListLineLimit - 2);
    std::uniform_int_distribution<size_t> count(0, 40);
    std::uniform_int_distribution<int> code(1, kKeyCodeMask);
    // One name in ten may reach the full kKeyListLineLimit length, testing names at the limit.
    std::bernoulli_distribution longName(0.1);
    for (size_t n = count(rng); n > 0; --n) {
        list.keys.push_back(
            {static_cast<uint16_t>(code(rng)), text(1, longName(rng) ? kKeyListLineLimit : 20)});
    }
    return list;
}

TEST(KeyListWriter, WrittenListsReadBackLineForLine) {
    // A fixed seed makes every round reproducible.
    std::mt19937 rng(20261216);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const KeyList original = RandomList(rng);
        const std::string text = FormatKeyList(original.keyboardName, original.keys);
        const std::optional<KeyList> read = ParseKeyList(text);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, original);
        // The lines Keyscout shows for the read list are the lines of the file.
        std::string lines = KeyListNameLine(read->keyboardName) + "\r\n";
        for (const KeyListEntry& entry : read->keys) {
            lines += KeyListKeyLine(entry.code, entry.name) + "\r\n";
        }
        EXPECT_EQ(lines, text);
    }
}

class KeyListFileTest : public testing::Test {
protected:
    // Writes the bytes to list.txt in the test's temporary files; Path names the same file.
    void Write(const std::string& bytes) { path_ = files_.Write("list.txt", bytes); }
    std::string Path() const { return files_.PathOf("list.txt"); }

private:
    test::TempFiles files_;
    std::string path_;
};

TEST_F(KeyListFileTest, FileReadsLikeItsBytes) {
    std::mt19937 rng(7);
    const KeyList list = RandomList(rng);
    // Cases: a random list in CR LF and in LF form, a 600-character name that is cut and ends the
    // reading, a broken line, refused empty brackets, and a name line alone.
    const std::string cases[] = {
        FormatKeyList(list.keyboardName, list.keys),
        Replace(FormatKeyList(list.keyboardName, list.keys), "\r\n", "\n"),
        "[kb]\r\n0x0010=a\r\n0x0011=" + std::string(600, 'z') + "\r\n0x0012=c\r\n",
        "[kb]\r\n0x0010=a\r\nbroken\r\n0x0012=c",
        "[]\r\n0x0010=a\r\n",
        "[kb]",
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.substr(0, 40));
        Write(bytes);
        EXPECT_EQ(ReadKeyListFile(Path()), ParseKeyList(bytes));
    }
}

TEST_F(KeyListFileTest, LongFileIsReadToTheEnd) {
    std::string bytes = "[Long]\r\n";
    Entries expected;
    for (uint32_t i = 0; i < 20000; ++i) {
        // Codes cycle through 1-0x1FF, so each repeats many times and must stay in file order.
        const uint16_t code = static_cast<uint16_t>(i % 0x1FF + 1);
        expected.push_back({code, "Key number " + std::to_string(i)});
        bytes += KeyListKeyLine(code, expected.back().name) + "\r\n";
    }
    Write(bytes);
    const std::optional<KeyList> list = ReadKeyListFile(Path());
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->keys, expected);
}

TEST_F(KeyListFileTest, MissingFileIsRefused) {
    // Nothing was written, so the file does not exist and the read is refused.
    EXPECT_FALSE(ReadKeyListFile(Path()).has_value());
}

#ifdef KV_SHIPPED_DEFAULT_KEYLIST
// The default list that ships with the program: every line is read, lines end in CR LF, and every code
// is a key code (a virtual-key code or 0x100 plus a scan code).
TEST(ShippedDefaultKeyList, EveryLineIsAKeyLine) {
    std::ifstream in(KV_SHIPPED_DEFAULT_KEYLIST, std::ios::binary);
    ASSERT_TRUE(in.good()) << KV_SHIPPED_DEFAULT_KEYLIST;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GE(bytes.size(), 2u);
    // The last line must end in CR LF like every other.
    ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    size_t lineEnds = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ++lineEnds;
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "line " << lineEnds << " does not end in CR LF";
        }
    }
    const std::optional<KeyList> list = ParseKeyList(bytes);
    ASSERT_TRUE(list.has_value());
    EXPECT_FALSE(list->keyboardName.empty());
    // The name line takes one line end, so one key per remaining line end shows every line was
    // read as a key line.
    EXPECT_EQ(list->keys.size(), lineEnds - 1);
    std::vector<bool> seen(kKeyCodeCount);
    for (const KeyListEntry& entry : list->keys) {
        SCOPED_TRACE(KeyListKeyLine(entry.code, entry.name));
        // Each code must be 0x01-0xFE or above 0x100, which excludes 0, 0xFF and 0x100 itself.
        EXPECT_TRUE((entry.code >= 0x01 && entry.code <= 0xFE) || entry.code > 0x100);
        EXPECT_FALSE(seen[entry.code]) << "named twice";
        seen[entry.code] = true;
    }
    // Formatting the parsed list must give the file back byte for byte.
    EXPECT_EQ(FormatKeyList(list->keyboardName, list->keys), bytes);
}
#endif

} // namespace
} // namespace kv
