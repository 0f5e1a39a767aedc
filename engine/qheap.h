// Memory blocks that carry their own size word, so that a block is given back by its address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace engine {

// The largest block served: 65520 bytes (FFF0h).
constexpr uint32_t kMaxBlockSize = 65520;

// A block of size bytes, not cleared. A size of 0 or above 65520, or one the heap cannot serve,
// ends the program through QHeapError(0). The size is taken wide, so that a caller's product
// (a table of many references) is refused rather than cut to 16 bits.
void* AllocBlock(uint32_t size);
// Gives the block back; returns null for the caller to store in the freed reference.
void* FreeBlock(void* block);
// "QHeap - " and, for code 0, the message that the block could not be had; ends with code.
[[noreturn]] void QHeapError(uint8_t code);

// A table of count values of T in one block of its own, given back when the table goes: its
// values are made as new T[count] would make them (a Flake is left as the heap held it) and
// destroyed first to last. The block's size is count x sizeof(T), refused through QHeapError(0)
// when it is 0 or too large.
template <typename T>
class QHeapBlock {
 public:
  QHeapBlock() = default;
  explicit QHeapBlock(uint32_t count)
      : values_(static_cast<T*>(AllocBlock(BlockSize(count)))), count_(count) {
    std::uninitialized_default_construct_n(values_, count_);
  }
  ~QHeapBlock() { reset(); }
  QHeapBlock(QHeapBlock&& other) noexcept
      : values_(std::exchange(other.values_, nullptr)), count_(std::exchange(other.count_, 0)) {}
  QHeapBlock& operator=(QHeapBlock&& other) noexcept {
    if (this != &other) {
      reset();
      values_ = std::exchange(other.values_, nullptr);
      count_ = std::exchange(other.count_, 0);
    }
    return *this;
  }
  QHeapBlock(const QHeapBlock&) = delete;
  QHeapBlock& operator=(const QHeapBlock&) = delete;

  // Destroys the values and gives the block back; the table is then empty.
  void reset() {
    if (values_ == nullptr) return;
    std::destroy_n(values_, count_);
    values_ = static_cast<T*>(FreeBlock(values_));
    count_ = 0;
  }
  T* get() const { return values_; }
  T& operator[](size_t i) const { return values_[i]; }
  explicit operator bool() const { return values_ != nullptr; }

 private:
  // Taken wide, so that a table too large for a block is refused rather than cut.
  static uint32_t BlockSize(uint32_t count) {
    const uint64_t bytes = uint64_t{count} * sizeof(T);
    return bytes > kMaxBlockSize ? kMaxBlockSize + 1 : static_cast<uint32_t>(bytes);
  }

  T* values_ = nullptr;
  uint32_t count_ = 0;
};

}  // namespace engine
