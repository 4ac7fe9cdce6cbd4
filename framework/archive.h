#pragma once
// The archive: fixed-width little-endian primitives, length-prefixed strings, counts and object references
// with class tags, over a byte span (loading) or a growable byte vector (storing).
//
// Errors are sticky: the first one is kept, and once the archive has failed every read returns zero or
// empty without allocating, and every write does nothing. No exception leaves the public functions.
// Every length or count read from the data is checked against the bytes left before anything is allocated.
//
// Object references: 0x0000 null; 0xFFFF new class (WORD schema, WORD name length, name); 0x8000 + n class
// index n; 0x7FFF big index (DWORD, bit 31 set = class index, else object index); other values: an object
// read earlier (back reference). Indices count from 1 per archive; each new class and each new object
// takes the next one in order of appearance.

#include "ansi_codepage.h"
#include "archive_error.h"
#include "object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv {

// Deepest nesting of object records a reader accepts (and a writer writes).
inline constexpr uint32_t kMaxObjectDepth = 64;
// Most classes plus objects one archive may hold; guards memory against hostile input.
inline constexpr uint32_t kMaxArchiveObjects = 1'000'000;
// Fewest bytes an object reference takes (its WORD tag): the element size for counts of references.
inline constexpr uint64_t kMinObjectReferenceSize = 2;

enum class BackReference : uint8_t {
    Refuse, // a reference to an object read earlier is an error (children lists)
    Allow,  // it is returned as a pointer to that object, which the archive does not own
};

namespace detail {
// Called by ~CObject: marks the object gone in every archive being read on this thread.
void ForgetDestroyedObject(const CObject* object) noexcept;
} // namespace detail

// The result of reading one object reference.
struct ObjectRead {
    std::unique_ptr<CObject> created; // a new object; the caller owns it
    CObject* earlier = nullptr;       // a back reference (only with BackReference::Allow), owned elsewhere

    CObject* get() const noexcept { return created ? created.get() : earlier; }
};

// An archive is used on one thread.
class CArchive {
public:
    // Loading from `data`, which must outlive the archive. Wide strings are converted with `ansi`
    // (null: SystemAnsiConverter()).
    explicit CArchive(std::span<const uint8_t> data, const IAnsiConverter* ansi = nullptr) noexcept;
    // Storing: appends to `*out`, which must outlive the archive. (A pointer, so that a vector passed by
    // name is always read from, never written to.)
    explicit CArchive(std::vector<uint8_t>* out) noexcept;
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const noexcept { return out_ == nullptr; }
    bool IsStoring() const noexcept { return out_ != nullptr; }

    // Error state.
    bool Ok() const noexcept { return error_ == ArchiveError::None; }
    bool Failed() const noexcept { return error_ != ArchiveError::None; }
    ArchiveError Error() const noexcept { return error_; }
    // Records an error (for example from a class's Serialize that rejects a value); the first one stays.
    void Fail(ArchiveError error) noexcept;

    // Loading: bytes read so far and bytes left.
    size_t Position() const noexcept { return pos_; }
    size_t Remaining() const noexcept { return data_.size() - pos_; }
    bool AtEnd() const noexcept { return pos_ == data_.size(); }
    // True when `count` elements of `elementSize` bytes (at least 1) can still be in the data; otherwise
    // records Truncated. Use before allocating for a count read with ReadDword.
    bool CheckRemaining(uint64_t count, uint64_t elementSize) noexcept;

    // The stored schema of the object whose Serialize is running (when storing: its class's schema);
    // kNoSchema outside any object.
    uint16_t GetObjectSchema() const noexcept { return currentSchema_; }

    // Primitives.
    void WriteByte(uint8_t value) noexcept;
    void WriteWord(uint16_t value) noexcept;
    void WriteDword(uint32_t value) noexcept;
    void WriteDouble(double value) noexcept;
    void WriteBytes(std::span<const uint8_t> bytes) noexcept;
    // Length prefix (1, 3 or 7 bytes) and the characters, no terminator.
    void WriteString(std::string_view text) noexcept;
    // A WORD below 0xFFFF, else 0xFFFF and a DWORD.
    void WriteCount(uint32_t count) noexcept;

    uint8_t ReadByte() noexcept;
    uint16_t ReadWord() noexcept;
    uint32_t ReadDword() noexcept;
    double ReadDouble() noexcept;
    // Fills `bytes` (zeros when the data is short, which records Truncated).
    bool ReadBytes(std::span<uint8_t> bytes) noexcept;
    // `size` bytes into a new vector; empty on failure.
    std::vector<uint8_t> ReadByteVector(size_t size) noexcept;
    // Any of the length forms; a wide string is converted to the ANSI code page.
    std::string ReadString() noexcept;
    // A count whose elements take at least `minElementSize` bytes each; 0 and Truncated when they cannot fit.
    uint32_t ReadCount(uint64_t minElementSize) noexcept;

    // Object references. Writing the same object twice writes a back reference the second time.
    void WriteObject(CObject* object) noexcept;
    // Reads one reference whose class must derive from `expected` (null: any class). A null reference
    // gives an empty result with no error. On any error the result is empty (a partly read object is
    // deleted). A back reference to an object that has been deleted since is an error; the objects it
    // names must otherwise stay alive while the archive reads.
    ObjectRead ReadObject(const CRuntimeClass* expected, BackReference refs) noexcept;
    // A new object of kind T (back references refused); null for a null reference or an error.
    template <class T> std::unique_ptr<T> ReadNewObject() noexcept {
        ObjectRead read = ReadObject(&T::classInfo, BackReference::Refuse);
        return std::unique_ptr<T>(static_cast<T*>(read.created.release()));
    }

private:
    enum class EntryKind : uint8_t { Class, Object, Gone };
    struct LoadEntry {
        EntryKind kind = EntryKind::Gone;
        const CRuntimeClass* cls = nullptr; // the class (of a class entry or of an object)
        CObject* object = nullptr;          // for object entries
        uint16_t schema = 0;                // stored schema of a class entry
        bool complete = false;              // an object entry whose reading has finished
    };
    friend void detail::ForgetDestroyedObject(const CObject* object) noexcept;
    void ForgetObject(const CObject* object) noexcept;

    bool Take(size_t size) noexcept; // checks and records Truncated
    void Put(const void* bytes, size_t size) noexcept;
    uint64_t ReadStringLength(bool allowWideMarker, bool& wide) noexcept;
    void WriteClassIndex(uint32_t index) noexcept;
    void WriteObjectIndex(uint32_t index) noexcept;
    bool AddLoadEntry(const LoadEntry& entry) noexcept;
    const LoadEntry* ClassEntry(uint32_t index) noexcept;
    ObjectRead ReadBackReference(uint32_t index, const CRuntimeClass* expected, BackReference refs) noexcept;
    ObjectRead ReadNewObjectOf(uint32_t classIndex, const CRuntimeClass* expected) noexcept;

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    std::vector<uint8_t>* out_ = nullptr;
    const IAnsiConverter* ansi_ = nullptr;
    ArchiveError error_ = ArchiveError::None;
    uint16_t currentSchema_ = kNoSchema;
    uint32_t depth_ = 0;

    std::vector<LoadEntry> loaded_; // index 0 stands for null
    std::unordered_map<const CObject*, uint32_t> loadedObjects_;
    CArchive* nextLoading_ = nullptr; // the thread's list of archives being read
    std::unordered_map<const CRuntimeClass*, uint32_t> storedClasses_;
    std::unordered_map<const CObject*, uint32_t> storedObjects_;
    uint32_t nextStoreIndex_ = 1;
};

} // namespace kv
