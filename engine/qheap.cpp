#include "engine/qheap.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "pc/pc.h"

namespace engine {

namespace {

// The caller's bytes start this far into the allocation, so that they are aligned for any type
// (the frame table holds pointers); the size word sits in the two bytes just before them.
constexpr size_t kLead = alignof(std::max_align_t);
constexpr size_t kSizeWord = 2;

}  // namespace

void* AllocBlock(uint32_t size) {
  if (size == 0 || size > kMaxBlockSize) QHeapError(0);
  const uint16_t total = static_cast<uint16_t>(size + kSizeWord);
  // Taking the memory is the test: a failed request has taken nothing.
  auto* start = static_cast<uint8_t*>(::operator new(kLead + size, std::nothrow));
  if (start == nullptr) QHeapError(0);
  uint8_t* block = start + kLead;
  std::memcpy(block - kSizeWord, &total, kSizeWord);
  return block;
}

void* FreeBlock(void* block) {
  // The size word tells the block's length; the allocator needs only the start.
  ::operator delete(static_cast<uint8_t*>(block) - kLead);
  return nullptr;
}

void QHeapError(uint8_t code) {
  std::string line = "QHeap - ";
  if (code == 0) line += "Не удалось создать буфер требуемого размера в динамической памяти";
  pc::ConsoleWriteLine(line);
  pc::Exit(code);
}

}  // namespace engine
