/*
 * Builds archive input bytes through chained calls, each appending to the public vector and
 * returning the builder. Every multi-byte value is written little-endian and built up from Byte.
 * String and count helpers choose a length form using escape markers. The object-reference helpers
 * write the tag words that precede objects.
 */
#pragma once
// A small encoder for archive bytes, written independently of the archive writer so that tests and the
// fuzz corpus can build exact (and deliberately malformed) inputs.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kvtest {

class ByteBuilder {
public:
    // The output, in call order; tests read it directly after the chain.
    std::vector<uint8_t> bytes;

    ByteBuilder& Byte(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    // Low byte first, so Word(0x1234) appends 34 12.
    ByteBuilder& Word(uint16_t v) { return Byte(static_cast<uint8_t>(v)).Byte(static_cast<uint8_t>(v >> 8)); }
    ByteBuilder& Dword(uint32_t v) {
        return Word(static_cast<uint16_t>(v)).Word(static_cast<uint16_t>(v >> 16));
    }
    // Copies the double's raw bits out, then writes them as two dwords with the low half first, 8
    // bytes in all.
    ByteBuilder& Double(double v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return Dword(static_cast<uint32_t>(bits)).Dword(static_cast<uint32_t>(bits >> 32));
    }
    ByteBuilder& Raw(std::string_view text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    ByteBuilder& Append(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }

    // Strings in an explicitly chosen length form.
    ByteBuilder& ByteLengthString(std::string_view text) {
        return Byte(static_cast<uint8_t>(text.size())).Raw(text);
    }
    // A length byte of 0xFF escapes to a 16-bit length.
    ByteBuilder& WordLengthString(std::string_view text) {
        return Byte(0xFF).Word(static_cast<uint16_t>(text.size())).Raw(text);
    }
    // A word of 0xFFFF escapes again to a 32-bit length, giving 7 header bytes.
    ByteBuilder& DwordLengthString(std::string_view text) {
        return Byte(0xFF).Word(0xFFFF).Dword(static_cast<uint32_t>(text.size())).Raw(text);
    }
    // The shortest form, as the archive's rule says.
    ByteBuilder& String(std::string_view text) {
        // 0xFF is the byte escape, so byte lengths stop at 254. Word lengths stop below 0xFFFE,
        // since 0xFFFE marks a wide string and 0xFFFF the dword escape. For example, "hi" gives 02
        // 68 69, and 300 characters give FF 2C 01.
        if (text.size() < 0xFF) {
            return ByteLengthString(text);
        }
        if (text.size() < 0xFFFE) {
            return WordLengthString(text);
        }
        return DwordLengthString(text);
    }
    // The wide form: marker, length in characters (short form), UTF-16LE units.
    ByteBuilder& WideString(std::u16string_view text) {
        // The bytes FF FE FF mark a wide string; the length that follows counts UTF-16 units.
        Byte(0xFF).Word(0xFFFE);
        if (text.size() < 0xFF) {
            Byte(static_cast<uint8_t>(text.size()));
        } else {
            Byte(0xFF).Word(static_cast<uint16_t>(text.size()));
        }
        for (char16_t unit : text) {
            Word(unit);
        }
        return *this;
    }
    ByteBuilder& Count(uint32_t n) {
        // 0xFFFF escapes to a dword, so Count(0xFFFF) takes 6 bytes: FF FF FF FF 00 00.
        return n < 0xFFFF ? Word(static_cast<uint16_t>(n)) : Word(0xFFFF).Dword(n);
    }

    // Object references.
    ByteBuilder& Null() { return Word(0x0000); }
    // Tag 0xFFFF, the schema word, the name length word, then the name bytes with no terminator.
    ByteBuilder& NewClass(std::string_view name, uint16_t schema) {
        return Word(0xFFFF).Word(schema).Word(static_cast<uint16_t>(name.size())).Raw(name);
    }
    // The high bit marks a class index, so ClassIndex(1) is the word 0x8001, bytes 01 80.
    ByteBuilder& ClassIndex(uint16_t index) { return Word(static_cast<uint16_t>(0x8000 | index)); }
    // 0x7FFF escapes to a dword that carries the class mark in its top bit.
    ByteBuilder& BigClassIndex(uint32_t index) { return Word(0x7FFF).Dword(0x80000000u | index); }
    // Without the high bit the word is an object index; the word 0 is what Null writes.
    ByteBuilder& ObjectIndex(uint16_t index) { return Word(index); }
    ByteBuilder& BigObjectIndex(uint32_t index) { return Word(0x7FFF).Dword(index); }
};

} // namespace kvtest
