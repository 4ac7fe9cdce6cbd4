#pragma once
// Macro identifiers: 128-bit values with the layout of a Windows GUID, and maps keyed by them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kv {

class CArchive;

struct MacroGuid {
    // Data1; Data2 | Data3 << 16; Data4[0..3] and Data4[4..7] as little-endian words.
    std::array<uint32_t, 4> words{};

    bool IsNone() const noexcept { return words[0] == 0 && words[1] == 0 && words[2] == 0 && words[3] == 0; }
    friend bool operator==(const MacroGuid&, const MacroGuid&) = default;

    // The 16 bytes of a Windows GUID in memory (four little-endian words); the stored form as well.
    static MacroGuid FromBytes(const std::array<uint8_t, 16>& bytes) noexcept;
    std::array<uint8_t, 16> ToBytes() const noexcept;

    // Stored as 16 raw bytes; reads or writes as the archive's direction says.
    void Serialize(CArchive& ar) noexcept;
};

// Generation of fresh identifiers goes through one replaceable function: CoCreateGuid in the Windows
// build, a random version-4 value elsewhere; tests install their own. Never returns the all-zero value.
using MacroGuidGenerator = MacroGuid (*)();
// Installs a generator (null: the platform's own); returns the previous one.
MacroGuidGenerator SetMacroGuidGenerator(MacroGuidGenerator generator) noexcept;
MacroGuid NewMacroGuid();

// The map hash: the four words combined by exclusive or, shifted right by 4.
inline uint32_t HashMacroGuid(const MacroGuid& key) noexcept {
    return (key.words[0] ^ key.words[1] ^ key.words[2] ^ key.words[3]) >> 4;
}

// A hash map keyed by MacroGuid: the bucket is the hash modulo the bucket count, each entry keeps its
// hash, and a lookup compares the hash before the whole key. Grows when it holds more than two entries
// per bucket. V is a pointer (not owned), an integer or a MacroGuid.
template <class V> class MacroGuidMap {
public:
    struct Entry {
        MacroGuid key;
        V value;
        uint32_t hash;
    };

    explicit MacroGuidMap(size_t bucketCount = 17) : buckets_(bucketCount == 0 ? 1 : bucketCount) {}

    size_t Size() const noexcept { return size_; }
    bool Empty() const noexcept { return size_ == 0; }
    size_t BucketCount() const noexcept { return buckets_.size(); }
    size_t BucketOf(const MacroGuid& key) const noexcept { return HashMacroGuid(key) % buckets_.size(); }

    V* Find(const MacroGuid& key) noexcept { return FindIn(key); }
    const V* Find(const MacroGuid& key) const noexcept {
        return const_cast<MacroGuidMap*>(this)->FindIn(key);
    }
    bool Contains(const MacroGuid& key) const noexcept { return Find(key) != nullptr; }

    // Inserts or replaces the value under `key`.
    void Set(const MacroGuid& key, V value) {
        if (V* existing = FindIn(key)) {
            *existing = std::move(value);
            return;
        }
        if (size_ + 1 > buckets_.size() * 2) {
            Rehash(buckets_.size() * 2 + 1);
        }
        uint32_t hash = HashMacroGuid(key);
        buckets_[hash % buckets_.size()].push_back(Entry{key, std::move(value), hash});
        ++size_;
    }

    bool Erase(const MacroGuid& key) noexcept {
        uint32_t hash = HashMacroGuid(key);
        auto& bucket = buckets_[hash % buckets_.size()];
        for (size_t i = 0; i < bucket.size(); ++i) {
            if (bucket[i].hash == hash && bucket[i].key == key) {
                if (i + 1 != bucket.size()) {
                    bucket[i] = std::move(bucket.back());
                }
                bucket.pop_back();
                --size_;
                return true;
            }
        }
        return false;
    }

    void Clear() noexcept {
        for (auto& bucket : buckets_) {
            bucket.clear();
        }
        size_ = 0;
    }

    // Calls f(key, value) for every entry, in the map's internal order.
    template <class F> void ForEach(F&& f) const {
        for (const auto& bucket : buckets_) {
            for (const Entry& entry : bucket) {
                f(entry.key, entry.value);
            }
        }
    }

private:
    V* FindIn(const MacroGuid& key) noexcept {
        uint32_t hash = HashMacroGuid(key);
        for (Entry& entry : buckets_[hash % buckets_.size()]) {
            if (entry.hash == hash && entry.key == key) {
                return &entry.value;
            }
        }
        return nullptr;
    }

    void Rehash(size_t bucketCount) {
        std::vector<std::vector<Entry>> grown(bucketCount);
        for (auto& bucket : buckets_) {
            for (Entry& entry : bucket) {
                grown[entry.hash % bucketCount].push_back(std::move(entry));
            }
        }
        buckets_.swap(grown);
    }

    std::vector<std::vector<Entry>> buckets_;
    size_t size_ = 0;
};

} // namespace kv
