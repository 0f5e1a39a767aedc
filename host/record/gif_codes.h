// The codes of a GIF image's LZW data, written and read as GIF stores them: the minimum code
// size, then the codes least significant bit first in sub-blocks of at most 255 bytes, each led
// by its length, and the empty block after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host::record {

// GIF's LZW codes are at most 12 bits wide: 4095 is the last dictionary entry.
constexpr uint32_t kMaxCode = 4095;

// The width of the next code and the number of the next dictionary entry, counted as GIF's decoder
// counts them, for an alphabet of minCodeSize bits.
class CodeCounter {
 public:
  explicit CodeCounter(int minCodeSize) : minCodeSize_(minCodeSize) { Clear(); }

  // After a clear code.
  void Clear() {
    size_ = minCodeSize_ + 1;
    next_ = (1u << minCodeSize_) + 2;
    full_ = false;
  }
  // After a code that begins the entry next(): the decoder widens its codes once the next free
  // code no longer fits, and adds no entry past the last.
  [[gnu::always_inline]] void Count() {
    if (next_ >= (1u << size_) && size_ < 12) ++size_;
    if (next_ == kMaxCode) {
      full_ = true;
    } else {
      ++next_;
    }
  }
  int size() const { return size_; }
  uint32_t next() const { return next_; }
  // The last entry is taken: a clear code must come next.
  bool full() const { return full_; }

 private:
  int minCodeSize_;
  int size_ = 0;
  uint32_t next_ = 0;
  bool full_ = false;
};

// Appends codes to out, from the minimum code size to the empty block (Close).
class CodeWriter {
 public:
  CodeWriter(int minCodeSize, std::vector<uint8_t>& out) : out_(out) {
    out_.push_back(static_cast<uint8_t>(minCodeSize));
    block_ = out_.size();
    out_.push_back(0);
  }

  [[gnu::always_inline]] void Put(uint32_t code, int size) {
    bits_ |= uint64_t{code} << bitCount_;
    bitCount_ += size;
    while (bitCount_ >= 8) {
      out_.push_back(static_cast<uint8_t>(bits_));
      bits_ >>= 8;
      bitCount_ -= 8;
      if (out_.size() - block_ == 256) {
        out_[block_] = 255;
        block_ = out_.size();
        out_.push_back(0);
      }
    }
  }

  void Close() {
    if (bitCount_ > 0) Put(0, 8 - bitCount_);
    if (out_.size() - block_ > 1) {
      out_[block_] = static_cast<uint8_t>(out_.size() - block_ - 1);
      out_.push_back(0);
    }
  }

 private:
  std::vector<uint8_t>& out_;
  size_t block_ = 0;
  uint64_t bits_ = 0;
  int bitCount_ = 0;
};

// Reads codes from an image's data with its sub-blocks joined.
class CodeReader {
 public:
  CodeReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // False when the data end first.
  [[gnu::always_inline]] bool Get(int size, uint32_t& code) {
    if (bitCount_ < size) {
      // Eight bytes at a time where there are eight, else byte by byte.
      if (size_ - at_ >= 8) {
        uint64_t word = 0;
        for (int i = 0; i < 8; ++i)
          word |= uint64_t{data_[at_ + static_cast<size_t>(i)]} << (8 * i);
        const int take = (63 - bitCount_) / 8;
        bits_ |= (take == 8 ? word : word & ((uint64_t{1} << (8 * take)) - 1)) << bitCount_;
        at_ += static_cast<size_t>(take);
        bitCount_ += 8 * take;
      }
      while (bitCount_ < size) {
        if (at_ == size_) return false;
        bits_ |= uint64_t{data_[at_++]} << bitCount_;
        bitCount_ += 8;
      }
    }
    code = static_cast<uint32_t>(bits_ & ((uint64_t{1} << size) - 1));
    bits_ >>= size;
    bitCount_ -= size;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  uint64_t bits_ = 0;
  int bitCount_ = 0;
};

}  // namespace host::record
