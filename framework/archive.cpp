/*
 * Implements CArchive: bounds-checked little-endian reads over a span, appends to a vector when
 * storing, and the object-reference scheme with class and object tables. Writing gives each new
 * class and object the next index from nextStoreIndex_ and records it in storedClasses_ and
 * storedObjects_, so a repeated object becomes a back reference. Reading rebuilds the same
 * numbering in loaded_, whose slot 0 stands for null. Each loading archive links itself into a
 * thread-local list, so ForgetDestroyedObject can mark a deleted object Gone in every archive
 * reading on that thread.
 */
#include "archive.h"

#include <bit>
#include <cstring>
#include <limits>
#include <new>

namespace kv {

namespace {

constexpr uint16_t kNullTag = 0x0000;
constexpr uint16_t kNewClassTag = 0xFFFF;
// 0x7FFF is also the first index that no longer fits a WORD tag, so WriteClassIndex and
// WriteObjectIndex switch to the DWORD form at that value.
constexpr uint16_t kBigIndexTag = 0x7FFF;
constexpr uint16_t kClassTagBit = 0x8000;
constexpr uint32_t kBigClassBit = 0x80000000u;
// The second WORD of a string length that says UTF-16 units follow; ReadStringLength accepts it
// only once per string.
constexpr uint16_t kWideMarker = 0xFFFE;

// The archives being read on this thread, newest first.
thread_local CArchive* t_loadingArchives = nullptr;

} // namespace

// Pushes this archive onto the front of the thread's loading list; the destructor searches the
// list and unlinks it, so archives may be destroyed in any order.
CArchive::CArchive(std::span<const uint8_t> data, const IAnsiConverter* ansi) noexcept
    : data_(data), ansi_(ansi != nullptr ? ansi : &SystemAnsiConverter()) {
    nextLoading_ = t_loadingArchives;
    t_loadingArchives = this;
}

// A storing archive never joins the loading list, so its destructor's search finds nothing to
// unlink.
CArchive::CArchive(std::vector<uint8_t>* out) noexcept : out_(out) {}

CArchive::~CArchive() {
    // Walking the links by address makes unlinking the head and unlinking a later node the same
    // assignment.
    for (CArchive** link = &t_loadingArchives; *link != nullptr; link = &(*link)->nextLoading_) {
        if (*link == this) {
            *link = nextLoading_;
            break;
        }
    }
}

namespace detail {

// Each archive on the list checks its own map; an object that none of them read costs only the
// lookups.
void ForgetDestroyedObject(const CObject* object) noexcept {
    for (CArchive* ar = t_loadingArchives; ar != nullptr; ar = ar->nextLoading_) {
        ar->ForgetObject(object);
    }
}

} // namespace detail

// The slot stays in loaded_ so later indices keep their positions; only its kind changes to Gone,
// which ReadBackReference then refuses.
void CArchive::ForgetObject(const CObject* object) noexcept {
    auto found = loadedObjects_.find(object);
    if (found == loadedObjects_.end()) {
        return;
    }
    LoadEntry& entry = loaded_[found->second];
    entry.kind = EntryKind::Gone;
    entry.object = nullptr;
    loadedObjects_.erase(found);
}

// A later call never overwrites the first error, so Error names the first cause.
void CArchive::Fail(ArchiveError error) noexcept {
    if (error_ == ArchiveError::None) {
        error_ = error;
    }
}

// Checks that size bytes can be read, without moving pos_. A storing archive records BadData,
// which is kept only when no error exists yet; short data records Truncated.
bool CArchive::Take(size_t size) noexcept {
    if (Failed() || !IsLoading()) {
        Fail(ArchiveError::BadData);
        return false;
    }
    if (size > Remaining()) {
        Fail(ArchiveError::Truncated);
        return false;
    }
    return true;
}

bool CArchive::CheckRemaining(uint64_t count, uint64_t elementSize) noexcept {
    if (Failed()) {
        return false;
    }
    // A zero element size counts as 1, so the division below never divides by zero.
    if (elementSize == 0) {
        elementSize = 1;
    }
    // Dividing the remaining bytes, rather than multiplying count by size, cannot overflow: with
    // 10 bytes left and size 4, count 2 passes and count 3 fails.
    if (count > Remaining() / elementSize) {
        Fail(ArchiveError::Truncated);
        return false;
    }
    return true;
}

// ---- Writing primitives

void CArchive::Put(const void* bytes, size_t size) noexcept {
    if (Failed()) {
        return;
    }
    if (!IsStoring()) {
        Fail(ArchiveError::BadData);
        return;
    }
    // insert may throw when the vector cannot grow; the catch turns that into OutOfMemory so that
    // no exception leaves.
    try {
        const auto* p = static_cast<const uint8_t*>(bytes);
        out_->insert(out_->end(), p, p + size);
    } catch (...) {
        Fail(ArchiveError::OutOfMemory);
    }
}

void CArchive::WriteByte(uint8_t value) noexcept {
    Put(&value, 1);
}

// Low byte first: 0x1234 is written as 34 12.
void CArchive::WriteWord(uint16_t value) noexcept {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    Put(bytes, sizeof bytes);
}

void CArchive::WriteDword(uint32_t value) noexcept {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    Put(bytes, sizeof bytes);
}

// The IEEE bits go as two DWORDs, low half first, the order in which ReadDouble reassembles them.
void CArchive::WriteDouble(double value) noexcept {
    const auto bits = std::bit_cast<uint64_t>(value);
    WriteDword(static_cast<uint32_t>(bits));
    WriteDword(static_cast<uint32_t>(bits >> 32));
}

void CArchive::WriteBytes(std::span<const uint8_t> bytes) noexcept {
    Put(bytes.data(), bytes.size());
}

// Lengths 0 to 254 take one byte; 255 to 65533 take 0xFF and a WORD; longer ones take 0xFF, 0xFFFF
// and a DWORD. The WORD form stops below 0xFFFE because 0xFFFE marks a wide string and 0xFFFF the
// DWORD form. For example, 300 is written FF 2C 01.
void CArchive::WriteString(std::string_view text) noexcept {
    const uint64_t length = text.size();
    if (length < 0xFF) {
        WriteByte(static_cast<uint8_t>(length));
    } else if (length < kWideMarker) {
        WriteByte(0xFF);
        WriteWord(static_cast<uint16_t>(length));
    } else if (length <= std::numeric_limits<uint32_t>::max()) {
        WriteByte(0xFF);
        WriteWord(0xFFFF);
        WriteDword(static_cast<uint32_t>(length));
    } else {
        Fail(ArchiveError::LimitExceeded);
        return;
    }
    Put(text.data(), text.size());
}

// 0xFFFF itself must use the long form, because a reader takes that WORD as the escape: 70000 is
// written FF FF 70 11 01 00.
void CArchive::WriteCount(uint32_t count) noexcept {
    if (count < 0xFFFF) {
        WriteWord(static_cast<uint16_t>(count));
    } else {
        WriteWord(0xFFFF);
        WriteDword(count);
    }
}

// ---- Reading primitives

uint8_t CArchive::ReadByte() noexcept {
    // On failure returns 0 without moving pos_.
    if (!Take(1)) {
        return 0;
    }
    return data_[pos_++];
}

uint16_t CArchive::ReadWord() noexcept {
    if (!Take(2)) {
        return 0;
    }
    const auto value = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return value;
}

uint32_t CArchive::ReadDword() noexcept {
    if (!Take(4)) {
        return 0;
    }
    const uint32_t value = static_cast<uint32_t>(data_[pos_]) | static_cast<uint32_t>(data_[pos_ + 1]) << 8 |
                           static_cast<uint32_t>(data_[pos_ + 2]) << 16 |
                           static_cast<uint32_t>(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return value;
}

double CArchive::ReadDouble() noexcept {
    const uint64_t low = ReadDword();
    const uint64_t high = ReadDword();
    // A failure in either half yields 0.0 rather than a half-built value.
    return Failed() ? 0.0 : std::bit_cast<double>(low | high << 32);
}

bool CArchive::ReadBytes(std::span<uint8_t> bytes) noexcept {
    if (!Take(bytes.size())) {
        // The buffer is zeroed so that a caller ignoring the result never sees its earlier
        // contents.
        std::memset(bytes.data(), 0, bytes.size());
        return false;
    }
    // memcpy is skipped for an empty span, whose data pointer may be null.
    if (!bytes.empty()) {
        std::memcpy(bytes.data(), data_.data() + pos_, bytes.size());
    }
    pos_ += bytes.size();
    return true;
}

std::vector<uint8_t> CArchive::ReadByteVector(size_t size) noexcept {
    // Take checks the size against the data before the vector is allocated.
    if (!Take(size)) {
        return {};
    }
    try {
        std::vector<uint8_t> bytes(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                   data_.begin() + static_cast<std::ptrdiff_t>(pos_ + size));
        pos_ += size;
        return bytes;
    } catch (...) {
        Fail(ArchiveError::OutOfMemory);
        return {};
    }
}

// Returns the length in characters and sets wide when the 0xFFFE marker appears. The recursive
// call passes allowWideMarker false, so a second marker is read as the ordinary length 0xFFFE. For
// example, FF FE FF 03 gives a wide string of 3 units.
uint64_t CArchive::ReadStringLength(bool allowWideMarker, bool& wide) noexcept {
    const uint8_t shortLength = ReadByte();
    if (shortLength < 0xFF) {
        return shortLength;
    }
    const uint16_t wordLength = ReadWord();
    if (wordLength == kWideMarker && allowWideMarker) {
        wide = true;
        return ReadStringLength(false, wide);
    }
    if (wordLength < 0xFFFF) {
        // After the wide marker 0xFFFE is an ordinary length.
        return wordLength;
    }
    return ReadDword();
}

std::string CArchive::ReadString() noexcept {
    bool wide = false;
    const uint64_t length = ReadStringLength(true, wide);
    // Checks the bytes, two per unit when wide, before any allocation, so a huge claimed length
    // fails as Truncated.
    if (!CheckRemaining(length, wide ? 2 : 1)) {
        return {};
    }
    try {
        if (!wide) {
            std::string text(reinterpret_cast<const char*>(data_.data() + pos_), static_cast<size_t>(length));
            pos_ += static_cast<size_t>(length);
            return text;
        }
        // Each UTF-16 unit is little-endian; the converted ANSI text may differ in length from the
        // unit count.
        std::u16string units(static_cast<size_t>(length), u'\0');
        for (char16_t& unit : units) {
            unit = static_cast<char16_t>(data_[pos_] | data_[pos_ + 1] << 8);
            pos_ += 2;
        }
        return ansi_->FromUtf16(units);
    } catch (...) {
        Fail(ArchiveError::OutOfMemory);
        return {};
    }
}

// The WORD 0xFFFF escapes to a DWORD, mirroring WriteCount; a count that cannot fit in the
// remaining bytes returns 0 with Truncated recorded.
uint32_t CArchive::ReadCount(uint64_t minElementSize) noexcept {
    uint32_t count = ReadWord();
    if (count == 0xFFFF) {
        count = ReadDword();
    }
    return CheckRemaining(count, minElementSize) ? count : 0;
}

// ---- Object references: writing

void CArchive::WriteClassIndex(uint32_t index) noexcept {
    // Below 0x7FFF the index goes in the WORD with bit 15 set, so class 5 is 0x8005; from 0x7FFF
    // up, the WORD 0x7FFF is followed by the index with bit 31 set.
    if (index < kBigIndexTag) {
        WriteWord(static_cast<uint16_t>(kClassTagBit | index));
    } else {
        WriteWord(kBigIndexTag);
        WriteDword(kBigClassBit | index);
    }
}

// An object index uses the WORD without bit 15, so it never collides with a class tag; indices
// from 0x7FFF up take the DWORD form.
void CArchive::WriteObjectIndex(uint32_t index) noexcept {
    if (index < kBigIndexTag) {
        WriteWord(static_cast<uint16_t>(index));
    } else {
        WriteWord(kBigIndexTag);
        WriteDword(index);
    }
}

void CArchive::WriteObject(CObject* object) noexcept {
    if (Failed()) {
        return;
    }
    if (!IsStoring()) {
        Fail(ArchiveError::BadData);
        return;
    }
    if (object == nullptr) {
        WriteWord(kNullTag);
        return;
    }
    try {
        // An object already written gets only its index, so a shared or repeated object is stored
        // once.
        if (auto found = storedObjects_.find(object); found != storedObjects_.end()) {
            WriteObjectIndex(found->second);
            return;
        }
        const CRuntimeClass* cls = object->GetRuntimeClass();
        if (cls->schema == kNoSchema || cls->className == nullptr) {
            Fail(ArchiveError::WrongClass);
            return;
        }
        // A class that is not in the registration table could not be read back.
        if (FindRuntimeClass(cls->className) != cls) {
            Fail(ArchiveError::UnknownClass);
            return;
        }
        if (depth_ >= kMaxObjectDepth) {
            Fail(ArchiveError::NestedTooDeep);
            return;
        }
        // Never write more than a reader accepts.
        const uint32_t needed = storedClasses_.contains(cls) ? 1 : 2;
        // nextStoreIndex_ - 1 counts the indices used so far. A new class needs one index for
        // itself and one for the object, which matches the reader's kMaxArchiveObjects check in
        // AddLoadEntry.
        if (nextStoreIndex_ - 1 + needed > kMaxArchiveObjects) {
            Fail(ArchiveError::LimitExceeded);
            return;
        }
        if (auto known = storedClasses_.find(cls); known != storedClasses_.end()) {
            WriteClassIndex(known->second);
        } else {
            const size_t nameLength = std::strlen(cls->className);
            WriteWord(kNewClassTag);
            WriteWord(cls->schema);
            WriteWord(static_cast<uint16_t>(nameLength));
            Put(cls->className, nameLength);
            // The class takes its index before the object does, the same order in which ReadObject
            // adds the class entry and then the object entry.
            storedClasses_.emplace(cls, nextStoreIndex_++);
        }
        // The object is recorded before Serialize runs, so a reference to it from inside its own
        // Serialize is written as a back reference, which a reader refuses as incomplete.
        storedObjects_.emplace(object, nextStoreIndex_++);

        // The schema is saved and restored around Serialize so that GetObjectSchema reports the
        // innermost object's schema.
        const uint16_t outerSchema = currentSchema_;
        currentSchema_ = cls->schema;
        ++depth_;
        object->Serialize(*this);
        --depth_;
        currentSchema_ = outerSchema;
    } catch (const std::bad_alloc&) {
        Fail(ArchiveError::OutOfMemory);
    } catch (...) {
        Fail(ArchiveError::BadData);
    }
}

// ---- Object references: reading

bool CArchive::AddLoadEntry(const LoadEntry& entry) noexcept {
    // The first entry also creates slot 0 for null, so indices from the data match positions in
    // loaded_.
    if (loaded_.empty()) {
        try {
            loaded_.reserve(64);
            loaded_.push_back(LoadEntry{}); // index 0: null
        } catch (...) {
            Fail(ArchiveError::OutOfMemory);
            return false;
        }
    }
    // size - 1 is the number of classes and objects held: the millionth is accepted, and the next
    // one is refused.
    if (loaded_.size() - 1 >= kMaxArchiveObjects) {
        Fail(ArchiveError::LimitExceeded);
        return false;
    }
    try {
        loaded_.push_back(entry);
        if (entry.kind == EntryKind::Object) {
            // Only object entries go into loadedObjects_, the map ForgetObject uses to find a
            // deleted object's slot.
            loadedObjects_.emplace(entry.object, static_cast<uint32_t>(loaded_.size() - 1));
        }
        return true;
    } catch (...) {
        Fail(ArchiveError::OutOfMemory);
        return false;
    }
}

const CArchive::LoadEntry* CArchive::ClassEntry(uint32_t index) noexcept {
    // Index 0 is null and an object entry is not a class, so both are BadIndex.
    if (index == 0 || index >= loaded_.size() || loaded_[index].kind != EntryKind::Class) {
        Fail(ArchiveError::BadIndex);
        return nullptr;
    }
    return &loaded_[index];
}

ObjectRead CArchive::ReadBackReference(uint32_t index, const CRuntimeClass* expected,
                                       BackReference refs) noexcept {
    // A back reference must name an object entry, live or Gone; a class index here is BadIndex.
    if (index == 0 || index >= loaded_.size() || loaded_[index].kind == EntryKind::Class) {
        Fail(ArchiveError::BadIndex);
        return {};
    }
    const LoadEntry& entry = loaded_[index];
    // Refused, an object still being read (a cycle), or one deleted since.
    if (refs == BackReference::Refuse || entry.kind == EntryKind::Gone || !entry.complete) {
        Fail(ArchiveError::BackReference);
        return {};
    }
    // The earlier object must still be of the kind this caller expects.
    if (!entry.object->IsKindOf(expected)) {
        Fail(ArchiveError::WrongClass);
        return {};
    }
    ObjectRead read;
    read.earlier = entry.object;
    return read;
}

ObjectRead CArchive::ReadNewObjectOf(uint32_t classIndex, const CRuntimeClass* expected) noexcept {
    const LoadEntry* classEntry = ClassEntry(classIndex);
    if (classEntry == nullptr) {
        return {};
    }
    const CRuntimeClass* cls = classEntry->cls;
    const uint16_t schema = classEntry->schema;
    if (!cls->IsDerivedFrom(expected)) {
        Fail(ArchiveError::WrongClass);
        return {};
    }
    if (depth_ >= kMaxObjectDepth) {
        Fail(ArchiveError::NestedTooDeep);
        return {};
    }
    ObjectRead read;
    // read.created owns the new object, so returning an empty ObjectRead after a later failure
    // destroys it.
    read.created = cls->CreateObject();
    if (!read.created) {
        // Without a factory the class cannot be created; otherwise a null result is taken as an
        // allocation failure.
        Fail(cls->factory == nullptr ? ArchiveError::UnknownClass : ArchiveError::OutOfMemory);
        return {};
    }
    LoadEntry objectEntry;
    objectEntry.kind = EntryKind::Object;
    objectEntry.cls = cls;
    objectEntry.object = read.created.get();
    // The object entry is added before Serialize, so nested records take later indices, in the
    // same order the writer numbered them.
    if (!AddLoadEntry(objectEntry)) {
        return {};
    }
    // The index is kept because nested reads append to loaded_ and move its back.
    const size_t objectIndex = loaded_.size() - 1;

    const uint16_t outerSchema = currentSchema_;
    currentSchema_ = schema;
    ++depth_;
    try {
        read.created->Serialize(*this);
    } catch (const std::bad_alloc&) {
        Fail(ArchiveError::OutOfMemory);
    } catch (...) {
        Fail(ArchiveError::BadData);
    }
    --depth_;
    currentSchema_ = outerSchema;

    if (Failed()) {
        // The entry would dangle; a failed archive never reads it again.
        return {};
    }
    // Only now may a back reference name this object; until then ReadBackReference sees it
    // incomplete and refuses the cycle.
    loaded_[objectIndex].complete = true;
    return read;
}

ObjectRead CArchive::ReadObject(const CRuntimeClass* expected, BackReference refs) noexcept {
    if (Failed()) {
        return {};
    }
    if (!IsLoading()) {
        Fail(ArchiveError::BadData);
        return {};
    }
    const uint16_t tag = ReadWord();
    if (Failed() || tag == kNullTag) {
        return {};
    }
    // A new class record: its schema, name length and name come before the object itself.
    if (tag == kNewClassTag) {
        const uint16_t schema = ReadWord();
        const uint16_t nameLength = ReadWord();
        if (!CheckRemaining(nameLength, 1)) {
            return {};
        }
        // The name is viewed in place, not copied; CheckRemaining has ensured it lies inside
        // data_.
        const std::string_view name(reinterpret_cast<const char*>(data_.data() + pos_), nameLength);
        pos_ += nameLength;
        const CRuntimeClass* cls = FindRuntimeClass(name);
        if (cls == nullptr || cls->factory == nullptr) {
            Fail(ArchiveError::UnknownClass);
            return {};
        }
        // A class with readsOldSchemas accepts any stored schema and can ask GetObjectSchema which
        // one it got; any other class needs an exact match.
        if (cls->schema == kNoSchema || (!cls->readsOldSchemas && schema != cls->schema)) {
            Fail(ArchiveError::BadSchema);
            return {};
        }
        LoadEntry classEntry;
        classEntry.kind = EntryKind::Class;
        classEntry.cls = cls;
        classEntry.schema = schema;
        if (!AddLoadEntry(classEntry)) {
            return {};
        }
        // The class entry just added is at the back, so its index is loaded_.size() - 1.
        return ReadNewObjectOf(static_cast<uint32_t>(loaded_.size() - 1), expected);
    }
    // With bit 15 set, the low 15 bits name a class read earlier; 0xFFFF was handled above.
    if ((tag & kClassTagBit) != 0) {
        return ReadNewObjectOf(tag & ~kClassTagBit, expected);
    }
    // The escape for indices too large for a WORD; bit 31 of the DWORD chooses between a class and
    // an object.
    if (tag == kBigIndexTag) {
        const uint32_t big = ReadDword();
        if (Failed()) {
            return {};
        }
        if ((big & kBigClassBit) != 0) {
            return ReadNewObjectOf(big & ~kBigClassBit, expected);
        }
        return ReadBackReference(big, expected, refs);
    }
    // Any remaining tag, 1 to 0x7FFE, is the index of an object read earlier.
    return ReadBackReference(tag, expected, refs);
}

} // namespace kv
