#include "key_list.h"

#include <cstdio>
#include <memory>

namespace kv {

namespace {

// A key line's number field: at most this many characters, sign and "0x" included.
constexpr size_t kNumberWidth = 6;

constexpr int kEnd = -1;

bool IsLineEnd(int c) noexcept {
    return c == kEnd || c == '\r' || c == '\n';
}

// White space as the C locale knows it.
bool IsSpace(int c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexDigit(int c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Bytes of a string, one at a time with one byte of lookahead.
class BytesSource {
public:
    explicit BytesSource(std::string_view bytes) noexcept : bytes_(bytes) {}
    int Peek() const noexcept {
        return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_]) : kEnd;
    }
    void Next() noexcept {
        if (pos_ < bytes_.size()) {
            ++pos_;
        }
    }

private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Bytes of an open file; a read error counts as the end.
class FileSource {
public:
    explicit FileSource(std::FILE* file) noexcept : file_(file) {}
    int Peek() noexcept {
        if (!havePeek_) {
            const int c = std::getc(file_);
            peek_ = c == EOF ? kEnd : c;
            havePeek_ = true;
        }
        return peek_;
    }
    void Next() noexcept {
        Peek();
        if (peek_ != kEnd) {
            havePeek_ = false;
        }
    }

private:
    std::FILE* file_;
    int peek_ = kEnd;
    bool havePeek_ = false;
};

// Appends the bytes up to the line end, at most `limit` of them. True when the line end was reached,
// false when the line goes on past the limit.
template <class Source> bool ReadLineText(Source& in, size_t limit, std::string& text) {
    for (;;) {
        const int c = in.Peek();
        if (IsLineEnd(c)) {
            return true;
        }
        if (text.size() == limit) {
            return false;
        }
        text.push_back(static_cast<char>(c));
        in.Next();
    }
}

template <class Source> void SkipSpace(Source& in) {
    while (IsSpace(in.Peek())) {
        in.Next();
    }
}

// A hexadecimal number of at most kNumberWidth characters: optional sign, optional "0x" or "0X", at
// least one digit. Six characters hold at most six digits, so the value fits in 32 bits; a minus sign
// gives the two's complement, as an unsigned conversion does.
template <class Source> bool ReadNumber(Source& in, uint32_t& value) {
    size_t used = 0;
    bool negative = false;
    if (in.Peek() == '+' || in.Peek() == '-') {
        negative = in.Peek() == '-';
        in.Next();
        ++used;
    }
    uint32_t number = 0;
    size_t digits = 0;
    if (in.Peek() == '0') {
        in.Next();
        ++used;
        ++digits;
        if (used < kNumberWidth && (in.Peek() == 'x' || in.Peek() == 'X')) {
            in.Next(); // the zero was the start of the prefix; a digit must follow
            ++used;
            digits = 0;
        }
    }
    while (used < kNumberWidth) {
        const int digit = HexDigit(in.Peek());
        if (digit < 0) {
            break;
        }
        number = number * 16 + static_cast<uint32_t>(digit);
        ++digits;
        ++used;
        in.Next();
    }
    if (digits == 0) {
        return false;
    }
    value = negative ? 0u - number : number;
    return true;
}

template <class Source> std::optional<KeyList> Parse(Source& in) {
    KeyList list;
    std::string first;
    if (!ReadLineText(in, kKeyListLineLimit, first)) {
        return std::nullopt;
    }
    if (first.size() < 3 || first.front() != '[' || first.back() != ']') {
        return std::nullopt;
    }
    list.keyboardName = first.substr(1, first.size() - 2);

    for (;;) {
        SkipSpace(in);
        uint32_t number = 0;
        if (!ReadNumber(in, number) || in.Peek() != '=') {
            break;
        }
        in.Next();
        std::string name;
        const bool whole = ReadLineText(in, kKeyListLineLimit, name);
        if (name.empty()) {
            break;
        }
        list.keys.push_back({static_cast<uint16_t>(number & kKeyCodeMask), std::move(name)});
        if (!whole) {
            break; // the rest of an overlong name is no key line
        }
    }
    return list;
}

char HexUpper(unsigned value) noexcept {
    return "0123456789ABCDEF"[value & 0xF];
}

} // namespace

std::optional<KeyList> ParseKeyList(std::string_view bytes) {
    BytesSource in(bytes);
    return Parse(in);
}

std::optional<KeyList> ReadKeyListFile(const std::string& path) {
    const FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return std::nullopt;
    }
    FileSource in(file.get());
    return Parse(in);
}

std::string KeyListNameLine(std::string_view keyboardName) {
    std::string line;
    line.reserve(keyboardName.size() + 2);
    line += '[';
    line += keyboardName;
    line += ']';
    return line;
}

std::string KeyListKeyLine(uint16_t code, std::string_view name) {
    std::string line = "0x";
    line += HexUpper(code >> 12);
    line += HexUpper(code >> 8);
    line += HexUpper(code >> 4);
    line += HexUpper(code);
    line += '=';
    line += name;
    return line;
}

std::string FormatKeyList(std::string_view keyboardName, std::span<const KeyListEntry> keys) {
    std::string text = KeyListNameLine(keyboardName);
    text += "\r\n";
    for (const KeyListEntry& entry : keys) {
        text += KeyListKeyLine(entry.code, entry.name);
        text += "\r\n";
    }
    return text;
}

} // namespace kv
