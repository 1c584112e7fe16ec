#pragma once

// Turns the raw bytes of an XML file into UTF-8, block by block, with every CR LF folded into LF.
// Characters and CR LF pairs split by a block end are carried over intact.

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

namespace lorvane::xml {

// Where the raw bytes come from (a file or memory).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills up to n bytes; fewer only at the end. Raises on read errors.
    virtual size_t Read(char* dst, size_t n) = 0;
    // The file the bytes come from, for messages; empty for memory.
    virtual QString Path() const { return {}; }
};

class Converter;

// The UTF-8 sequence at s (n bytes left): its length when complete and valid; 0 when invalid, with
// *bad the length of its maximal invalid part (what one U+FFFD stands for); -1 when the input
// ends inside a sequence that may still be valid.
int Utf8SequenceAt(const unsigned char* s, size_t n, size_t* bad);

class Decoder {
public:
    static constexpr size_t kBlock = 64 * 1024;

    explicit Decoder(ByteSource& source, size_t blockSize = kBlock);
    ~Decoder();

    // The first bytes of the input (up to n; fewer for a short input), before any is decoded.
    std::string_view Head(size_t n);
    // Drops n leading bytes (a byte-order mark) before decoding starts.
    void SkipHead(size_t n);

    // The decoding from here on: 65001 UTF-8, 1200 UTF-16LE, 1201 UTF-16BE, or a code page.
    // Returns false (and keeps UTF-8) when the code page cannot be decoded here.
    bool SetCodePage(int codePage);
    int CodePage() const;

    // Appends the next decoded block to out; false when the input is exhausted.
    bool Decode(std::string& out);

    // Decodes the input from decoded position `at` (absolute; it must lie in the last block
    // decoded) on with another code page: out, which holds decoded positions from outBase on,
    // is cut at `at` and the rest of the block decoded again.
    bool SwitchAt(uint64_t at, int codePage, std::string& out, uint64_t outBase);

    // Total decoded bytes handed out so far.
    uint64_t Decoded() const { return decoded_; }
    // Characters written as U+FFFD so far because the bytes were not valid in their encoding
    // (UTF-8 included: what comes out is valid UTF-8).
    uint64_t Replaced() const;

private:
    bool readBlock();
    void fold(const char* s, size_t n, std::string& out);

    ByteSource& source_;
    size_t blockSize_;
    std::unique_ptr<char[]> raw_;
    size_t rawLen_ = 0;
    size_t rawPos_ = 0;
    bool sourceDone_ = false;
    bool finished_ = false;
    bool started_ = false;
    bool pendingCR_ = false;
    uint64_t decoded_ = 0;
    std::unique_ptr<Converter> conv_;
    std::string tmp_;
    uint64_t replacedBefore_ = 0; // by converters used before the current one

    // State at the start of the last decoded block, to decode part of it again.
    struct BlockStart {
        uint64_t decoded = 0;
        size_t rawPos = 0;
        bool pendingCR = false;
        std::string carry;
        uint64_t replaced = 0;
    } block_;
};

} // namespace lorvane::xml
