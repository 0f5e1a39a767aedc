// Memory blocks that carry their own size word, so that a block is given back by its address.
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace engine
