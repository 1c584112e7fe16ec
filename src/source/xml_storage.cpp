/*
 * Implements the string pool of the XML tree. Strings are copied into pages behind a 7-bit-group
 * length prefix and found by id through a chunked pointer array; Intern also keeps an
 * open-addressing hash index to reuse equal strings. Pages are filled front to back; Mark and
 * Rewind let a reader forget the strings added after a point and reuse their pages from spare_.
 * Strings longer than kOwnPage bytes get a page of their own that is never reused.
 */
#include "source/xml_storage.h"

#include <algorithm>

namespace lorvane::xml {

namespace {

constexpr size_t kPageSize = size_t(1) << 20;
constexpr size_t kOwnPage = 1024; // longer strings get a page of their own
// Must be a power of two, since indexMask_ is the size minus one.
constexpr size_t kInitialIndex = 1024;

inline uint64_t load64(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint64_t mix(uint64_t h) {
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return h;
}

} // namespace

// Hashes 8 bytes at a time, then the 0 to 7 remaining bytes as one zero-padded word, and folds 64
// bits to 32. The length is in the seed, so strings that differ only by trailing zero bytes still
// hash apart.
uint32_t HashBytes(const char* s, size_t n) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xFF51AFD7ED558CCDull);
    while (n >= 8) {
        h = (h ^ load64(s)) * 0x9E3779B97F4A7C15ull;
        h = (h << 29) | (h >> 35);
        s += 8;
        n -= 8;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, s, n);
    h = (h ^ tail) * 0x9E3779B97F4A7C15ull;
    return uint32_t(mix(h));
}

StringPool::StringPool() { Clear(); }

void StringPool::Clear() {
    pages_.clear();
    pageSizes_.clear();
    spare_.clear();
    cur_ = nullptr;
    left_ = 0;
    pageBytes_ = 0;
    ptrs_.clear();
    index_.assign(kInitialIndex, 0);
    indexMask_ = kInitialIndex - 1;
    // id 0: the empty string
    unsigned char* p = allocate(1);
    p[0] = 0;
    ptrs_.push_back(p);
}

unsigned char* StringPool::allocate(size_t n) {
    // An own page leaves cur_ and left_ alone, so the current page keeps filling afterwards; size
    // 0 keeps Rewind from making it spare.
    if (n > kOwnPage) {
        pages_.push_back(std::make_unique_for_overwrite<unsigned char[]>(n));
        pageSizes_.push_back(0); // never reused
        pageBytes_ += n;
        return pages_.back().get();
    }
    if (n > left_) {
        size_t size;
        // Any spare or new page has at least 4096 bytes, so it always fits n ≤ kOwnPage; what was
        // left in the previous page is abandoned.
        if (!spare_.empty()) {
            size = spare_.back().second;
            pages_.push_back(std::move(spare_.back().first));
            spare_.pop_back();
        } else {
            // Pages grow from 4 KiB, so that small documents stay small.
            size = std::min(kPageSize, size_t(4096) << std::min<size_t>(pages_.size(), 8));
            pages_.push_back(std::make_unique_for_overwrite<unsigned char[]>(size));
        }
        pageSizes_.push_back(size);
        pageBytes_ += size;
        cur_ = pages_.back().get();
        left_ = size;
    }
    unsigned char* p = cur_;
    cur_ += n;
    left_ -= n;
    return p;
}

// Slots are placed again from their stored hash, so no string is rehashed.
void StringPool::growIndex() {
    std::vector<uint64_t> old;
    old.swap(index_);
    const size_t size = old.size() * 2;
    index_.assign(size, 0);
    indexMask_ = size - 1;
    for (uint64_t slot : old) {
        if (uint32_t(slot) == 0)
            continue;
        size_t i = size_t(slot >> 32) & indexMask_;
        while (index_[i] != 0)
            i = (i + 1) & indexMask_;
        index_[i] = slot;
    }
}

// Probes linearly from the hash, comparing the stored hash before the bytes; the first free slot
// reached is where a new string goes.
uint32_t StringPool::Intern(const char* s, size_t n) {
    if (n == 0)
        return 0;
    const uint32_t h = HashBytes(s, n);
    size_t i = h & indexMask_;
    for (;;) {
        const uint64_t slot = index_[i];
        const uint32_t id = uint32_t(slot);
        if (id == 0)
            break;
        if (uint32_t(slot >> 32) == h) {
            const std::string_view have = Get(id);
            if (have.size() == n && std::memcmp(have.data(), s, n) == 0)
                return id;
        }
        i = (i + 1) & indexMask_;
    }
    const uint32_t id = uint32_t(ptrs_.push_back(store(s, n)));
    index_[i] = (uint64_t(h) << 32) | id;
    // Keep the load below 3/4.
    if (size_t(ptrs_.size()) * 4 > index_.size() * 3)
        growIndex();
    return id;
}

// Copies the string behind its length prefix.
unsigned char* StringPool::store(const char* s, size_t n) {
    // Ten 7-bit groups hold any 64-bit length. Example: n 300 gives 0xAC then 0x02, which Get
    // decodes back to 300.
    unsigned char head[10];
    size_t headLen = 0;
    size_t len = n;
    do {
        unsigned char b = len & 0x7F;
        len >>= 7;
        if (len)
            b |= 0x80;
        head[headLen++] = b;
    } while (len);
    unsigned char* p = allocate(headLen + n);
    std::memcpy(p, head, headLen);
    std::memcpy(p + headLen, s, n);
    return p;
}

// No index entry is made, so Intern will not find strings stored here.
uint32_t StringPool::Add(const char* s, size_t n) {
    if (n == 0)
        return 0;
    return uint32_t(ptrs_.push_back(store(s, n)));
}

// The index is left as it is, which is why only Add strings may come after a Mark. Later pages go
// to spare_, own pages are freed, and the marked page resumes where it was.
void StringPool::Rewind(const Marker& m) {
    ptrs_.shrink(m.count);
    while (pages_.size() > m.pages) {
        if (pageSizes_.back() != 0)
            spare_.emplace_back(std::move(pages_.back()), pageSizes_.back());
        pages_.pop_back();
        pageSizes_.pop_back();
    }
    cur_ = m.cur;
    left_ = m.left;
    pageBytes_ = m.pageBytes;
}

void StringPool::DropIndex() {
    // Swapping with an empty vector frees the capacity, which clear would keep.
    std::vector<uint64_t>().swap(index_);
    indexMask_ = 0;
}

// Spare pages are not counted.
size_t StringPool::Bytes() const { return pageBytes_ + ptrs_.bytes() + index_.capacity() * sizeof(uint64_t); }

} // namespace lorvane::xml
