#pragma once

// Storage of the XML tree: fixed-size chunks (growing never copies what is stored, so a large
// document never needs twice its memory while it grows) and an interned string pool.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace lorvane::xml {

// An append-only array in chunks of 2^Bits elements; elements never move.
template <class T, int Bits = 12>
class ChunkedVector {
public:
    static constexpr size_t kChunk = size_t(1) << Bits;
    static constexpr size_t kMask = kChunk - 1;

    size_t size() const { return size_; }
    T& operator[](size_t i) { return chunks_[i >> Bits][i & kMask]; }
    const T& operator[](size_t i) const { return chunks_[i >> Bits][i & kMask]; }

    size_t push_back(const T& v) {
        if ((size_ & kMask) == 0 && (size_ >> Bits) == chunks_.size())
            chunks_.push_back(std::make_unique_for_overwrite<T[]>(kChunk));
        chunks_[size_ >> Bits][size_ & kMask] = v;
        return size_++;
    }
    void clear() {
        chunks_.clear();
        size_ = 0;
    }
    // Forgets the elements from n on; their chunks stay allocated for the next pushes.
    void shrink(size_t n) {
        if (n < size_)
            size_ = n;
    }
    size_t bytes() const { return chunks_.size() * kChunk * sizeof(T) + chunks_.capacity() * sizeof(void*); }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    size_t size_ = 0;
};

// Interned byte strings referred to by number; 0 is the empty string. Each string is stored once,
// prefixed by its length, in large pages. The lookup index is only needed while the document is
// built and is dropped afterwards.
class StringPool {
public:
    StringPool();
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    uint32_t Intern(const char* s, size_t n);
    uint32_t Intern(std::string_view s) { return Intern(s.data(), s.size()); }
    // Stores a string under a new number without looking for an equal one (values are rarely
    // repeated, and looking them up costs more than storing them). Not to be mixed with Intern.
    uint32_t Add(const char* s, size_t n);
    uint32_t Add(std::string_view s) { return Add(s.data(), s.size()); }

    // A point to come back to: Rewind forgets every string added after Mark (Add only), keeping
    // their pages for reuse, so a record-by-record reader stores each record in the same memory.
    struct Marker {
        size_t count = 0;
        size_t pages = 0;
        unsigned char* cur = nullptr;
        size_t left = 0;
        size_t pageBytes = 0;
    };
    Marker Mark() const { return {ptrs_.size(), pages_.size(), cur_, left_, pageBytes_}; }
    void Rewind(const Marker& m);
    std::string_view Get(uint32_t id) const {
        const unsigned char* p = ptrs_[id];
        size_t n = 0;
        int shift = 0;
        for (;;) {
            const unsigned char b = *p++;
            n |= size_t(b & 0x7F) << shift;
            if (b < 0x80)
                break;
            shift += 7;
        }
        return {reinterpret_cast<const char*>(p), n};
    }
    // Number of distinct strings, the empty one included.
    uint32_t Count() const { return uint32_t(ptrs_.size()); }
    void DropIndex();
    void Clear();
    size_t Bytes() const;

private:
    unsigned char* allocate(size_t n);
    unsigned char* store(const char* s, size_t n);
    void growIndex();

    std::vector<std::unique_ptr<unsigned char[]>> pages_;
    std::vector<size_t> pageSizes_;
    // Small pages given back by Rewind, taken again before new ones are allocated.
    std::vector<std::pair<std::unique_ptr<unsigned char[]>, size_t>> spare_;
    unsigned char* cur_ = nullptr;
    size_t left_ = 0;
    size_t pageBytes_ = 0;
    ChunkedVector<const unsigned char*> ptrs_;
    // Open addressing: high 32 bits hash, low 32 bits id (0 = free slot).
    std::vector<uint64_t> index_;
    size_t indexMask_ = 0;
};

uint32_t HashBytes(const char* s, size_t n);

} // namespace lorvane::xml
