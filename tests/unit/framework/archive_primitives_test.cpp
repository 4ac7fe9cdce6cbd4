// Archive primitives and strings: exact bytes written, and what the reader accepts.

#include "byte_builder.h"

#include "framework/archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace kv {
namespace {

using kvtest::ByteBuilder;
using Bytes = std::vector<uint8_t>;

// Runs write on a storing archive over a fresh vector, expects no error and returns the bytes
// produced.
Bytes Stored(const std::function<void(CArchive&)>& write) {
    Bytes out;
    CArchive ar(&out);
    write(ar);
    EXPECT_TRUE(ar.Ok()) << ArchiveErrorName(ar.Error());
    return out;
}

struct PrimitiveCase {
    const char* name;
    std::function<void(CArchive&)> write;
    Bytes expected;
};

// Counts below 0xFFFF take one word. 0xFFFF and above take the word 0xFFFF followed by a dword, so
// 0xFFFF itself becomes FF FF FF FF 00 00.
TEST(ArchivePrimitives, WriteLittleEndianFixedWidths) {
    const PrimitiveCase cases[] = {
        {"byte", [](CArchive& ar) { ar.WriteByte(0xAB); }, {0xAB}},
        {"word", [](CArchive& ar) { ar.WriteWord(0x1234); }, {0x34, 0x12}},
        {"dword", [](CArchive& ar) { ar.WriteDword(0x12345678); }, {0x78, 0x56, 0x34, 0x12}},
        {"double 1.5", [](CArchive& ar) { ar.WriteDouble(1.5); }, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {"double -2", [](CArchive& ar) { ar.WriteDouble(-2.0); }, {0, 0, 0, 0, 0, 0, 0x00, 0xC0}},
        {"count 0", [](CArchive& ar) { ar.WriteCount(0); }, {0x00, 0x00}},
        {"count 0xFFFE", [](CArchive& ar) { ar.WriteCount(0xFFFE); }, {0xFE, 0xFF}},
        {"count 0xFFFF", [](CArchive& ar) { ar.WriteCount(0xFFFF); }, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {"count 0x12345678",
         [](CArchive& ar) { ar.WriteCount(0x12345678); },
         {0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}},
        {"raw bytes",
         [](CArchive& ar) {
             ar.WriteBytes(Bytes{1, 2, 3});
         },
         {1, 2, 3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Stored(c.write), c.expected) << c.name;
    }
}

TEST(ArchivePrimitives, ReadWhatTheEncoderBuilt) {
    // Negative zero and the subnormal 1e-310 are compared as bytes with memcmp, because -0.0 ==
    // 0.0 would hide a lost sign.
    const double special[] = {0.0, -0.0, 1e-310, std::numeric_limits<double>::infinity(), 123456.789};
    ByteBuilder b;
    b.Byte(0xAB).Word(0xBEEF).Dword(0xCAFEBABE).Count(7).Count(0x10000).Raw("xyz");
    for (double d : special) {
        b.Double(d);
    }
    CArchive ar(b.bytes);
    EXPECT_EQ(ar.ReadByte(), 0xAB);
    EXPECT_EQ(ar.ReadWord(), 0xBEEF);
    EXPECT_EQ(ar.ReadDword(), 0xCAFEBABEu);
    // The argument is the element size; with size 0 any count passes the remaining-bytes check.
    EXPECT_EQ(ar.ReadCount(0), 7u);
    // The second count must fit in what is left: 0x10000 elements of one byte do not.
    const size_t before = ar.Position();
    // The check runs on a second archive over the remaining bytes, so the error does not stop the
    // main archive.
    CArchive probe(std::span<const uint8_t>(b.bytes).subspan(before));
    EXPECT_EQ(probe.ReadCount(1), 0u);
    EXPECT_EQ(probe.Error(), ArchiveError::Truncated);
    // Skips the 0xFFFF marker; the dword after it is the count.
    ar.ReadWord();
    EXPECT_EQ(ar.ReadDword(), 0x10000u);
    uint8_t raw[3];
    ASSERT_TRUE(ar.ReadBytes(raw));
    EXPECT_EQ(std::memcmp(raw, "xyz", 3), 0);
    for (double d : special) {
        const double read = ar.ReadDouble();
        EXPECT_EQ(std::memcmp(&read, &d, sizeof d), 0) << d;
    }
    EXPECT_TRUE(ar.Ok());
    EXPECT_TRUE(ar.AtEnd());
}

// A quiet NaN with a payload must come back with all 64 bits unchanged.
TEST(ArchivePrimitives, NanKeepsItsBits) {
    const uint64_t bits = 0x7FF8000000000123ull;
    double nan;
    std::memcpy(&nan, &bits, sizeof nan);
    Bytes out = Stored([&](CArchive& ar) { ar.WriteDouble(nan); });
    CArchive ar(out);
    const double read = ar.ReadDouble();
    uint64_t readBits;
    std::memcpy(&readBits, &read, sizeof readBits);
    EXPECT_EQ(readBits, bits);
}

struct LengthCase {
    size_t length;
    Bytes prefix;
};

// Lengths below 255 take one byte and lengths up to 0xFFFD take 0xFF plus a word. Longer ones take
// 0xFF, 0xFFFF and a dword; for example 70000 = 0x11170 gives 70 11 01 00.
TEST(ArchiveStrings, LengthFormsAtEveryBoundary) {
    const LengthCase cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {300, {0xFF, 0x2C, 0x01}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        std::string text(c.length, 'x');
        // A letter every 7 bytes makes a misplaced start or end show up in the comparison.
        for (size_t i = 0; i < text.size(); i += 7) {
            text[i] = static_cast<char>('a' + i % 26);
        }
        const Bytes out = Stored([&](CArchive& ar) { ar.WriteString(text); });
        ASSERT_EQ(out.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), out.begin())) << c.length;
        EXPECT_EQ(std::string(out.begin() + static_cast<std::ptrdiff_t>(c.prefix.size()), out.end()), text);

        CArchive ar(out);
        EXPECT_EQ(ar.ReadString(), text) << c.length;
        EXPECT_TRUE(ar.Ok());
        EXPECT_TRUE(ar.AtEnd());
    }
}

// The word and dword length forms are accepted even for lengths that fit in one byte.
TEST(ArchiveStrings, ReaderAcceptsLongerFormsThanNeeded) {
    ByteBuilder b;
    b.WordLengthString("abc").DwordLengthString("de").ByteLengthString("");
    CArchive ar(b.bytes);
    EXPECT_EQ(ar.ReadString(), "abc");
    EXPECT_EQ(ar.ReadString(), "de");
    EXPECT_EQ(ar.ReadString(), "");
    EXPECT_TRUE(ar.Ok());
    EXPECT_TRUE(ar.AtEnd());
}

struct WideCase {
    const char* name;
    std::u16string text;
    std::string ansi;
};

// A wide string is 0xFF, the marker 0xFFFE, a length and UTF-16 units. It is turned into code page
// 1252; characters with no mapping, lone surrogates and surrogate pairs become '?'.
TEST(ArchiveStrings, WideStringsAreReadInTheAnsiCodePage) {
    const WideCase cases[] = {
        {"ascii", u"Hello, world", "Hello, world"},
        {"latin-1", u"Gr\u00FC\u00DFe \u00E9\u00FF",
         "Gr\xFC\xDF"
         "e \xE9\xFF"},
        {"1252 specials", u"\u20AC\u201C\u201D\u2122\u0178", "\x80\x93\x94\x99\x9F"},
        {"undefined 1252 bytes keep their control", u"\u0081\u009D", "\x81\x9D"},
        {"other C1 control", u"\u0080", "?"},
        {"not in the code page", u"\u4E2D\u6587", "??"},
        {"surrogate pair is one character", u"a\U0001F600b", "a?b"},
        {"lone surrogate", std::u16string{u'a', char16_t(0xD800), u'b'}, "a?b"},
        {"empty", u"", ""},
        {"long", std::u16string(300, u'\u00E4'), std::string(300, '\xE4')},
    };
    for (const auto& c : cases) {
        ByteBuilder b;
        b.WideString(c.text).Dword(0x01020304);
        CArchive ar(b.bytes, &Cp1252Converter());
        EXPECT_EQ(ar.ReadString(), c.ansi) << c.name;
        EXPECT_EQ(ar.ReadDword(), 0x01020304u) << c.name << ": the string's end was misplaced";
        EXPECT_TRUE(ar.Ok()) << c.name;
    }
}

TEST(ArchiveStrings, WideStringWithDwordLength) {
    ByteBuilder b;
    // After the wide marker comes 0xFF 0xFFFF, so the character count 2 is read from the following
    // dword.
    b.Byte(0xFF).Word(0xFFFE).Byte(0xFF).Word(0xFFFF).Dword(2).Word(u'o').Word(u'k');
    CArchive ar(b.bytes, &Cp1252Converter());
    EXPECT_EQ(ar.ReadString(), "ok");
    EXPECT_TRUE(ar.AtEnd());
}

// A second 0xFFFE after the wide marker is a length of 0xFFFE characters, not another marker.
TEST(ArchiveStrings, AfterTheWideMarker0xFFFEIsALength) {
    ByteBuilder b;
    b.Byte(0xFF).Word(0xFFFE).Byte(0xFF).Word(0xFFFE);
    for (int i = 0; i < 0xFFFE; ++i) {
        b.Word(u'w');
    }
    CArchive ar(b.bytes, &Cp1252Converter());
    EXPECT_EQ(ar.ReadString(), std::string(0xFFFE, 'w'));
    EXPECT_TRUE(ar.Ok());
    EXPECT_TRUE(ar.AtEnd());
}

class RecordingConverter final : public IAnsiConverter {
public:
    // mutable because FromUtf16 is const, and it records its input here.
    mutable std::u16string seen;
    std::string FromUtf16(std::u16string_view text) const override {
        seen = text;
        return "converted";
    }
};

TEST(ArchiveStrings, WideStringsGoThroughTheGivenConverter) {
    RecordingConverter converter;
    ByteBuilder b;
    b.WideString(u"\u3042\u3044").ByteLengthString("plain");
    CArchive ar(b.bytes, &converter);
    EXPECT_EQ(ar.ReadString(), "converted");
    EXPECT_EQ(converter.seen, u"\u3042\u3044");
    converter.seen.clear();
    EXPECT_EQ(ar.ReadString(), "plain");
    EXPECT_TRUE(converter.seen.empty()) << "a single-byte string must not be converted";
}

// CheckRemaining(count, size) compares count * size with the bytes left, computed in 64 bits, and
// records Truncated when it fails.
TEST(ArchiveLimits, CountsAreCheckedIn64Bits) {
    const Bytes eight(8, 0);
    {
        CArchive ar(eight);
        // 2 * 4 = 8 equals the eight bytes present, and 0 * 1000 = 0 always fits.
        EXPECT_TRUE(ar.CheckRemaining(2, 4));
        EXPECT_TRUE(ar.CheckRemaining(0, 1000));
        EXPECT_TRUE(ar.Ok());
    }
    {
        CArchive ar(eight);
        // 0x40000001 * 4 wraps to 4 in 32 bits.
        EXPECT_FALSE(ar.CheckRemaining(0x40000001u, 4));
        EXPECT_EQ(ar.Error(), ArchiveError::Truncated);
    }
    {
        // 0x0CCCCCCD * 20 wraps to 4 in 32 bits; four bytes follow the count.
        ByteBuilder b;
        b.Count(0x0CCCCCCD).Dword(0);
        CArchive ar(b.bytes);
        EXPECT_EQ(ar.ReadCount(20), 0u);
        EXPECT_EQ(ar.Error(), ArchiveError::Truncated);
    }
    {
        CArchive ar(eight);
        // The product does not fit in 64 bits either, and it is still refused.
        EXPECT_FALSE(ar.CheckRemaining(UINT64_MAX, UINT64_MAX));
        EXPECT_EQ(ar.Error(), ArchiveError::Truncated);
    }
}

// In the third case, 0x80000001 two-byte characters wrap to 2 bytes in 32 bits while 4 bytes
// follow, so only a wide check rejects it.
TEST(ArchiveLimits, HugeLengthsFailBeforeAllocating) {
    // Under the sanitizers an attempt to allocate these sizes would abort the test.
    const Bytes cases[] = {
        ByteBuilder().Byte(0xFF).Word(0xFFFF).Dword(0xFFFFFFFF).Raw("abc").bytes,
        ByteBuilder().Byte(0xFF).Word(0xFFFE).Byte(0xFF).Word(0xFFFF).Dword(0xFFFFFFFF).Raw("ab").bytes,
        ByteBuilder().Byte(0xFF).Word(0xFFFE).Byte(0xFF).Word(0xFFFF).Dword(0x80000001).Raw("abcd").bytes,
    };
    for (const auto& bytes : cases) {
        CArchive ar(bytes);
        EXPECT_EQ(ar.ReadString(), "");
        EXPECT_EQ(ar.Error(), ArchiveError::Truncated);
    }
    CArchive ar(cases[0]);
    // A byte vector longer than the ten bytes present fails with Truncated and returns empty.
    EXPECT_TRUE(ar.ReadByteVector(0xFFFFFFFF).empty());
    EXPECT_EQ(ar.Error(), ArchiveError::Truncated);
}

// After the first error, each read returns zero or empty, does not move the position, and leaves
// the error as it was.
TEST(ArchiveErrors, TheFirstErrorSticksAndReadsStop) {
    ByteBuilder b;
    b.Byte(0x01);
    const Bytes tail = ByteBuilder().Dword(0x11111111).String("later").bytes;
    CArchive ar(b.Append(tail).bytes);
    EXPECT_EQ(ar.ReadByte(), 1);
    ar.Fail(ArchiveError::BadData);
    ar.Fail(ArchiveError::Truncated);
    EXPECT_EQ(ar.Error(), ArchiveError::BadData);
    const size_t position = ar.Position();

    EXPECT_EQ(ar.ReadByte(), 0);
    EXPECT_EQ(ar.ReadWord(), 0);
    EXPECT_EQ(ar.ReadDword(), 0u);
    EXPECT_EQ(ar.ReadDouble(), 0.0);
    EXPECT_EQ(ar.ReadString(), "");
    EXPECT_EQ(ar.ReadCount(1), 0u);
    EXPECT_TRUE(ar.ReadByteVector(1).empty());
    uint8_t raw[2] = {7, 7};
    EXPECT_FALSE(ar.ReadBytes(raw));
    // A failed ReadBytes fills the buffer with zeros instead of leaving stale contents.
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[1], 0);
    EXPECT_EQ(ar.Position(), position);
    EXPECT_EQ(ar.Error(), ArchiveError::BadData);
}

TEST(ArchiveErrors, TruncationAtEachPrimitive) {
    const std::function<void(CArchive&)> reads[] = {
        [](CArchive& ar) { ar.ReadWord(); },   [](CArchive& ar) { ar.ReadDword(); },
        [](CArchive& ar) { ar.ReadDouble(); }, [](CArchive& ar) { ar.ReadString(); },
        [](CArchive& ar) { ar.ReadCount(1); },
    };
    // One byte 0xFF: too short for a word, or a string marker with no length word after it.
    const Bytes one = {0xFF};
    for (const auto& read : reads) {
        CArchive ar(one);
        read(ar);
        EXPECT_EQ(ar.Error(), ArchiveError::Truncated);
    }
}

// Writes after a failure add no bytes; only the word written first remains.
TEST(ArchiveErrors, WritingStopsAfterAFailure) {
    Bytes out;
    CArchive ar(&out);
    ar.WriteWord(1);
    ar.Fail(ArchiveError::LimitExceeded);
    ar.WriteDword(2);
    ar.WriteString("abc");
    EXPECT_EQ(out, (Bytes{1, 0}));
    EXPECT_EQ(ar.Error(), ArchiveError::LimitExceeded);
}

// Reading from a storing archive, or writing to a loading one, sets BadData.
TEST(ArchiveErrors, WrongDirectionIsAnError) {
    Bytes out;
    CArchive storing(&out);
    storing.ReadDword();
    EXPECT_EQ(storing.Error(), ArchiveError::BadData);

    const Bytes data = {1, 2, 3, 4};
    CArchive loading(data);
    loading.WriteDword(5);
    EXPECT_EQ(loading.Error(), ArchiveError::BadData);
}

} // namespace
} // namespace kv
